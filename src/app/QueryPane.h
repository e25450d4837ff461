#pragma once

#include "grid/ResultGridModel.h"

#include <QString>

#include <cstdint>
#include <memory>

class DBNavigator;
class Query;
class QueryLogModel;
class QLabel;
class QListView;
class QStackedWidget;
class QWidget;
class SqlEditor;
class WindowedGridView;

// What one editor tab of the query tab shows of the statements it ran: the rows of its own query
// in a read-only grid with a navigator bar, the outcome line under the grid, and the log of its
// scripts. The first tab's pane holds the window's query ASQ_QuerySQL and the controls DBGrid2,
// DBNavigator2, QueryOutcome and QueryLog; a later tab's pane owns a query of its own, and its
// controls carry the number of its editor (QueryGrid<N>, QueryNavigator<N>, QueryOutcome<N>,
// QueryLog<N> beside QueryEditor<N>). The controls go into the three stacks of the query tab
// that show the current tab's (the navigators, the grids with their outcome lines, the logs),
// and go with the pane.
class QueryPane {
public:
    // The first tab's pane, over `query` (which outlives it).
    QueryPane(SqlEditor* editor, Query& query, QStackedWidget* navigators, QStackedWidget* grids,
              QStackedWidget* logs);
    // A later tab's pane, over a query of its own; `number` is its editor's.
    QueryPane(SqlEditor* editor, std::unique_ptr<Query> query, int number,
              QStackedWidget* navigators, QStackedWidget* grids, QStackedWidget* logs);
    // The pane's own query is closed first (whatever reads its rows in place lets go of them),
    // then the controls go, then the model they show and the query.
    ~QueryPane();
    QueryPane(const QueryPane&) = delete;
    QueryPane& operator=(const QueryPane&) = delete;

    SqlEditor* editor() const { return m_editor; }
    Query& query() const { return m_query; }
    ResultGridModel& model() { return m_model; }
    WindowedGridView* grid() const { return m_grid; }
    DBNavigator* navigator() const { return m_navigator; }
    QLabel* outcome() const { return m_outcome; }
    QueryLogModel& log() const { return *m_log; }
    QListView* logView() const { return m_logView; }
    // The grid with its outcome line under it: the page of the grids' stack.
    QWidget* gridPage() const { return m_gridPage; }

    // The rows of the result as the grid has them.
    std::int64_t rowCount() const { return m_model.totalRows(); }
    // Puts the grid's cursor on the first row when it has none and there are rows.
    void showFirstRow();
    // Shows `text` in the outcome line; an error stands out in red.
    void showOutcome(const QString& text, bool error);
    // "错误：<message>" in the outcome line.
    void showError(const QString& message);

    // "Last" was asked for before the last row was read: the grid goes there once it is.
    bool goLastWhenDone = false;

private:
    // `owned` is taken by reference, so that nothing moves out of it until the members are made:
    // the caller passes `*owned` beside it, and arguments are evaluated in no set order.
    QueryPane(SqlEditor* editor, Query& query, std::unique_ptr<Query>&& owned, int number,
              QStackedWidget* navigators, QStackedWidget* grids, QStackedWidget* logs);

    std::unique_ptr<Query> m_owned;
    Query& m_query;
    ResultGridModel m_model;
    std::unique_ptr<QueryLogModel> m_log;
    SqlEditor* m_editor;
    DBNavigator* m_navigator = nullptr;
    QWidget* m_gridPage = nullptr;
    WindowedGridView* m_grid = nullptr;
    QLabel* m_outcome = nullptr;
    QListView* m_logView = nullptr;
};
