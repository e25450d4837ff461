#pragma once

#include "views/ResultGridModel.h"

#include <QWidget>

#include <functional>

class Connection;
class LongOperation;
class DBNavigator;
class Query;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTableView;

// The query tab (TabSheet3): the SQL text box SqlMemo, the button QueryBySql ("执行") with F5 and
// Ctrl+Return, the read-only result grid DBGrid2 with its navigator bar DBNavigator2, and one
// outcome line. Running the text goes through the transaction bracket on the shared query.
class QueryTab : public QWidget {
    Q_OBJECT
public:
    // Runs a command handler under the window's error guard.
    using Runner = std::function<void(const std::function<void()>&)>;

    // `query` is the window's shared query (ASQ_QuerySQL); both outlive the tab, as does the
    // window's long-operation indicator.
    QueryTab(Connection& db, Query& query, LongOperation& operation, Runner run,
             QWidget* parent = nullptr);

    // The controls whose enabled flags the window's control states set.
    QPlainTextEdit* sqlMemo() const { return SqlMemo; }
    QPushButton* executeButton() const { return QueryBySql; }
    QTableView* resultGrid() const { return DBGrid2; }
    // The shared query (read by tests: the column commands' statements run on it too).
    const Query& query() const { return ASQ_QuerySQL; }

    // Runs the first statement of the memo's text in the transaction bracket: "begin
    // transaction" (a failure escapes), then the statement and "commit transaction"; a failure
    // inside is rolled back and shown only in the outcome line (a failing rollback escapes).
    void QueryBySqlClick();

private:
    Connection& m_db;
    Query& ASQ_QuerySQL;
    LongOperation& m_operation;
    Runner m_run;
    // The query grid's read-only model over ASQ_QuerySQL (DBGrid2 and DBNavigator2 read it).
    ResultGridModel DS_QUERY;
    QPlainTextEdit* SqlMemo = nullptr;
    DBNavigator* DBNavigator2 = nullptr;
    QPushButton* QueryBySql = nullptr;
    QTableView* DBGrid2 = nullptr;
    // Rows returned and the time taken, rows changed, or the error of the last run.
    QLabel* QueryOutcome = nullptr;
};
