/*
 * Builds a row of tool buttons and turns their clicks into moves of a bound grid's current row or
 * into calls of the owner's command function. The bar keeps no row position of its own: each click
 * and each update asks the state function afresh. Until bind() supplies that function the buttons
 * stay disabled. Changes of the grid's model and current cell lead to updateButtons(), which also
 * runs after each click on a bound bar.
 */
#include "grid/DBNavigator.h"

#include "grid/WindowedGridView.h"

#include <QAbstractItemView>
#include <QHBoxLayout>
#include <QToolButton>

#include <algorithm>

namespace {
struct ButtonLook {
    const char* objectName;
    const char* glyph;
    const char* tip;
};
// Glyphs read well at small sizes and need no image files.
const ButtonLook kLooks[DBNavigator::ButtonCount] = {
    {"nbFirst", "|◀", QT_TRANSLATE_NOOP("DBNavigator", "第一条")},
    {"nbPrior", "◀", QT_TRANSLATE_NOOP("DBNavigator", "上一条")},
    {"nbNext", "▶", QT_TRANSLATE_NOOP("DBNavigator", "下一条")},
    {"nbLast", "▶|", QT_TRANSLATE_NOOP("DBNavigator", "最后一条")},
    {"nbInsert", "+", QT_TRANSLATE_NOOP("DBNavigator", "插入")},
    {"nbDelete", "−", QT_TRANSLATE_NOOP("DBNavigator", "删除")},
    {"nbEdit", "✎", QT_TRANSLATE_NOOP("DBNavigator", "编辑")},
    {"nbPost", "✔", QT_TRANSLATE_NOOP("DBNavigator", "保存")},
    {"nbCancel", "✖", QT_TRANSLATE_NOOP("DBNavigator", "取消")},
    {"nbRefresh", "⟳", QT_TRANSLATE_NOOP("DBNavigator", "刷新")},
};
} // namespace

DBNavigator::DBNavigator(std::initializer_list<Button> shown, QWidget* parent) : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(1);
    for (Button b : shown) {
        // The look is found by the button's numeric value, so kLooks must list its entries in the
        // order of the enum.
        const ButtonLook& look = kLooks[static_cast<size_t>(b)];
        auto* button = new QToolButton(this);
        button->setObjectName(QLatin1String(look.objectName));
        button->setText(QString::fromUtf8(look.glyph));
        button->setToolTip(tr(look.tip));
        button->setMinimumWidth(36);
        button->setEnabled(false);
        connect(button, &QToolButton::clicked, this, [this, b] { onClicked(b); });
        row->addWidget(button);
        // Buttons that are not shown keep a null entry here, which is why the readers of m_buttons
        // test the pointer.
        m_buttons[static_cast<size_t>(b)] = button;
    }
    row->addStretch(0);
}

bool DBNavigator::isButtonEnabled(Button b) const {
    const QToolButton* button = m_buttons[static_cast<size_t>(b)];
    return button && button->isEnabled();
}

void DBNavigator::bind(QAbstractItemView* grid, StateFn state, CommandFn command) {
    m_grid = grid;
    m_state = std::move(state);
    m_command = std::move(command);
    QAbstractItemModel* model = grid->model();
    // These connections go to the model and selection model the grid has now; a model set later
    // would not reach updateButtons().
    connect(model, &QAbstractItemModel::modelReset, this, &DBNavigator::updateButtons);
    connect(model, &QAbstractItemModel::rowsInserted, this, &DBNavigator::updateButtons);
    connect(model, &QAbstractItemModel::rowsRemoved, this, &DBNavigator::updateButtons);
    connect(grid->selectionModel(), &QItemSelectionModel::currentChanged, this,
            &DBNavigator::updateButtons);
    updateButtons();
}

void DBNavigator::updateButtons() {
    const NavigatorEnabling on = m_state ? navigatorEnabling(m_state()) : NavigatorEnabling();
    for (int i = 0; i < ButtonCount; ++i) {
        const auto b = static_cast<Button>(i);
        if (QToolButton* button = m_buttons[static_cast<size_t>(i)])
            button->setEnabled(on[b]);
    }
}

void DBNavigator::onClicked(Button b) {
    // The signal goes out before the state is read, so what its slots change already counts for
    // the move below.
    Q_EMIT clicked(b);
    if (!m_grid || !m_state)
        return;
    const NavigatorState s = m_state();
    std::int64_t target = -1;
    switch (b) {
    case First:
        target = 0;
        break;
    case Prior:
        // On the first row this gives -1, which the test below takes as no move. Next on the last
        // row gives s.rows, which is clamped back to the last row.
        target = s.current - 1;
        break;
    case Next:
        target = s.current + 1;
        break;
    case Last:
        // While the rows are still being counted, the owner goes to the last one when the count
        // ends.
        if (!s.complete && m_command)
            m_command(b);
        else
            target = s.rows - 1;
        break;
    default:
        if (m_command)
            m_command(b);
        break;
    }
    // The test for rows also keeps the clamp valid: with no rows its upper bound would be -1,
    // below its lower bound 0.
    if (target >= 0 && s.rows > 0) {
        // The grid's current row follows; for an editable grid that posts a changed row first.
        const QModelIndex current = m_grid->currentIndex();
        const int column = current.isValid() ? current.column() : 0;
        const std::int64_t row = std::clamp<std::int64_t>(target, 0, s.rows - 1);
        if (auto* windowed = qobject_cast<WindowedGridView*>(m_grid)) {
            // A windowed grid's model holds only part of the rows, so the target is passed as a
            // source row, not as a model index.
            windowed->setCurrentSourceCell(row, column);
        } else {
            // A plain grid shows every row of its model, which Qt counts in int.
            const int last = m_grid->model()->rowCount() - 1;
            const int viewRow = row < last ? static_cast<int>(row) : last;
            m_grid->setCurrentIndex(m_grid->model()->index(viewRow, column));
            m_grid->scrollTo(m_grid->currentIndex());
        }
    }
    // The click may have moved the focus to the button; the keyboard goes back to the grid,
    // whichever button it was.
    m_grid->setFocus();
    updateButtons();
}
