/*
 * Keeps a row of line edits lined up with a table view's columns. setColumns() builds one box per
 * column, and place() works out where each goes from the grid's current header state. Header
 * changes, sideways scrolling and resizing of the strip all lead to place(), so no position is
 * stored. Box index and the header's logical section index are the same number.
 */
#include "app/ColumnFilterBar.h"

#include <QHeaderView>
#include <QLineEdit>
#include <QScrollBar>
#include <QTableView>

ColumnFilterBar::ColumnFilterBar(QTableView* grid, QWidget* parent)
    : QWidget(parent), m_grid(grid) {
    setObjectName(QStringLiteral("ColumnFilterBar"));
    QHeaderView* titles = grid->horizontalHeader();
    connect(titles, &QHeaderView::sectionResized, this, &ColumnFilterBar::place);
    connect(titles, &QHeaderView::sectionMoved, this, &ColumnFilterBar::place);
    connect(titles, &QHeaderView::geometriesChanged, this, &ColumnFilterBar::place);
    connect(grid->horizontalScrollBar(), &QScrollBar::valueChanged, this, &ColumnFilterBar::place);
    // Wider row titles push the columns to the right, so the left offset has to be worked out
    // again.
    connect(grid->verticalHeader(), &QHeaderView::geometriesChanged, this, &ColumnFilterBar::place);
}

void ColumnFilterBar::setColumns(const QStringList& columns) {
    // An unchanged list keeps the boxes and the text typed in them.
    if (columns == m_columns)
        return;
    for (QLineEdit* box : m_boxes)
        delete box;
    m_boxes.clear();
    m_columns = columns;
    for (int c = 0; c < static_cast<int>(columns.size()); ++c) {
        auto* box = new QLineEdit(this);
        box->setObjectName(QStringLiteral("ColumnFilter%1").arg(c));
        box->setClearButtonEnabled(true);
        box->setPlaceholderText(tr("筛选"));
        box->setToolTip(
            tr("筛选“%1”：包含的文字，或比较：> 5、= 'abc'、= NULL；回车应用").arg(columns[c]));
        connect(box, &QLineEdit::returnPressed, this, &ColumnFilterBar::applyRequested);
        // Emptied (its clear button, or the text deleted), the box no longer narrows the rows.
        connect(box, &QLineEdit::textEdited, this, [this](const QString& text) {
            if (text.isEmpty())
                Q_EMIT applyRequested();
        });
        m_boxes.push_back(box);
    }
    // Boxes added to a strip already on screen stay hidden until place() shows them.
    place();
}

QString ColumnFilterBar::text(int column) const {
    return column >= 0 && column < static_cast<int>(m_boxes.size())
               ? m_boxes[static_cast<size_t>(column)]->text()
               : QString();
}

void ColumnFilterBar::clear() {
    // QLineEdit::clear() emits textChanged but not textEdited, so the handler from setColumns()
    // stays quiet.
    for (QLineEdit* box : m_boxes)
        box->clear();
}

QSize ColumnFilterBar::sizeHint() const {
    // A temporary line edit gives the height even while there are no boxes.
    QLineEdit probe;
    return {m_grid->width(), probe.sizeHint().height()};
}

void ColumnFilterBar::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    place();
}

void ColumnFilterBar::place() {
    // The grid's columns start past its frame and its row titles; the strip lies where the
    // grid does, so the same offsets hold.
    const QHeaderView* titles = m_grid->horizontalHeader();
    const int left =
        m_grid->frameWidth() +
        (m_grid->verticalHeader()->isVisible() ? m_grid->verticalHeader()->width() : 0);
    const int right = left + m_grid->viewport()->width();
    for (int c = 0; c < static_cast<int>(m_boxes.size()); ++c) {
        QLineEdit* box = m_boxes[static_cast<size_t>(c)];
        // Scrolled columns can start left of the viewport, which makes x smaller than left.
        const int x = left + titles->sectionViewportPosition(c);
        const int w = titles->sectionSize(c);
        const bool shown = !titles->isSectionHidden(c) && x + w > left && x < right;
        box->setVisible(shown);
        if (shown) {
            // Cut at the grid's edges, as the column is.
            const int from = std::max(x, left);
            // With left 40, right 340 and a 100 wide column at x 10, the box runs from 40 to 110,
            // 70 wide.
            const int to = std::min(x + w, right);
            box->setGeometry(from, 0, std::max(0, to - from), height());
        }
    }
}
