#include "app/QueryPane.h"

#include "app/Controls.h"
#include "app/QueryLog.h"
#include "app/SqlEditor.h"
#include "connection/Query.h"
#include "grid/DBNavigator.h"
#include "grid/WindowedGridView.h"

#include <QCoreApplication>
#include <QLabel>
#include <QListView>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

// The first tab's controls keep their names; a later tab's carry its number.
QString nameOf(const char* first, const char* later, int number) {
    return number == 0 ? QLatin1String(first) : QLatin1String(later) + QString::number(number);
}

} // namespace

QueryPane::QueryPane(SqlEditor* editor, Query& query, QStackedWidget* navigators,
                     QStackedWidget* grids, QStackedWidget* logs)
    : QueryPane(editor, query, nullptr, 0, navigators, grids, logs) {}

QueryPane::QueryPane(SqlEditor* editor, std::unique_ptr<Query> query, int number,
                     QStackedWidget* navigators, QStackedWidget* grids, QStackedWidget* logs)
    : QueryPane(editor, *query, std::move(query), number, navigators, grids, logs) {}

QueryPane::QueryPane(SqlEditor* editor, Query& query, std::unique_ptr<Query>&& owned, int number,
                     QStackedWidget* navigators, QStackedWidget* grids, QStackedWidget* logs)
    : m_owned(std::move(owned)), m_query(query), m_model(query),
      m_log(std::make_unique<QueryLogModel>()), m_editor(editor) {
    using B = DBNavigator::Button;
    m_navigator = new DBNavigator({B::First, B::Prior, B::Next, B::Last, B::Refresh}, navigators);
    m_navigator->setObjectName(nameOf("DBNavigator2", "QueryNavigator", number));
    navigators->addWidget(m_navigator);

    m_gridPage = new QWidget(grids);
    auto* layout = new QVBoxLayout(m_gridPage);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The grid scrolls through every row of the result, however many.
    m_grid = new WindowedGridView(m_gridPage);
    setUpGrid(m_grid, "DBGrid2");
    m_grid->setObjectName(nameOf("DBGrid2", "QueryGrid", number));
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Ranges of cells are selected for copying; a click on a row's header selects the row.
    m_grid->setSelectionBehavior(QAbstractItemView::SelectItems);
    m_grid->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_grid->setWindowedModel(&m_model);
    layout->addWidget(m_grid, 1);
    m_outcome = new QLabel(m_gridPage);
    m_outcome->setObjectName(nameOf("QueryOutcome", "QueryOutcome", number));
    m_outcome->setTextFormat(Qt::PlainText);
    m_outcome->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_outcome->setContentsMargins(4, 2, 4, 2);
    layout->addWidget(m_outcome);
    grids->addWidget(m_gridPage);

    m_logView = new QListView(logs);
    m_logView->setObjectName(nameOf("QueryLog", "QueryLog", number));
    m_logView->setModel(m_log.get());
    m_logView->setUniformItemSizes(true);
    m_logView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_logView->setFont(editor->font());
    logs->addWidget(m_logView);

    m_navigator->bind(
        m_grid,
        [this] {
            NavigatorState s;
            s.open = m_query.isOpen();
            s.rows = rowCount();
            s.current = m_grid->currentSourceRow();
            s.complete = !m_query.isRunning();
            return s;
        },
        [this](NavigatorButton b) {
            // Refresh shows the rows already fetched again; the text is not run again.
            if (b == NavigatorButton::Refresh)
                m_grid->viewport()->update();
            // "Last" while rows are still read goes to the last row once they all are.
            if (b == NavigatorButton::Last)
                goLastWhenDone = true;
        });
}

QueryPane::~QueryPane() {
    // Whatever reads the rows in place (an export) lets go of them while the controls still
    // follow the query.
    if (m_owned)
        m_owned->close();
    delete m_navigator;
    delete m_gridPage;
    delete m_logView;
}

void QueryPane::showFirstRow() {
    if (m_grid->currentSourceRow() < 0 && rowCount() > 0 && m_model.columnCount() > 0)
        m_grid->setCurrentSourceCell(0, 0);
}

void QueryPane::showOutcome(const QString& text, bool error) {
    m_outcome->setStyleSheet(error ? QStringLiteral("color: #b00020;") : QString());
    m_outcome->setToolTip(text);
    m_outcome->setText(text);
}

void QueryPane::showError(const QString& message) {
    showOutcome(QCoreApplication::translate("QueryTab", "错误：%1").arg(message), true);
}
