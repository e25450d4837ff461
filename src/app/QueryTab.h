#pragma once

#include "connection/Transaction.h"
#include "views/ResultGridModel.h"

#include <QElapsedTimer>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <optional>

class Connection;
class LongOperation;
class DBNavigator;
class Query;
class QAction;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTableView;
class QTimer;
class WindowedGridView;

// The query tab (TabSheet3): the SQL text box SqlMemo, the button QueryBySql ("执行") with F5 and
// Ctrl+Return, the read-only result grid DBGrid2 with its navigator bar DBNavigator2, and one
// outcome line. Running the text goes through the transaction bracket on the shared query.
//
// The statement runs on a thread of its own (Query::start()) while the window stays usable: its
// rows show as they are read, the status bar shows how many after 200 ms, and "停止" (the tab's
// button, Escape on the tab, or the status bar's button) interrupts it. The bracket commits after
// the statement's last row; a stopped or failed statement is rolled back.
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
    QTableView* resultGrid() const;
    // The shared query (read by tests: the column commands' statements run on it too).
    const Query& query() const { return ASQ_QuerySQL; }

    // Starts the first statement of the memo's text in the transaction bracket: "begin
    // transaction" (a failure escapes), then the statement; when it has run to its end, "commit
    // transaction". A failure inside is rolled back and shown only in the outcome line (a
    // failing rollback escapes).
    void QueryBySqlClick();
    // Interrupts the running statement (nothing when none runs).
    void stopQuery();

private:
    // The statement has ended: commit or roll back, and say how it went.
    void queryFinished();
    // Runs `step`; an error that escapes it (a failing begin or rollback) is shown in the outcome
    // line too.
    void showingFailures(const std::function<void()>& step);
    void showRowsRead();
    void showFirstRow();
    std::int64_t rowCount() const;

    Connection& m_db;
    Query& ASQ_QuerySQL;
    LongOperation& m_operation;
    Runner m_run;
    // The query grid's read-only model over ASQ_QuerySQL (DBGrid2 and DBNavigator2 read it).
    ResultGridModel DS_QUERY;
    QPlainTextEdit* SqlMemo = nullptr;
    DBNavigator* DBNavigator2 = nullptr;
    QPushButton* QueryBySql = nullptr;
    QPushButton* m_stopButton = nullptr;
    QAction* m_stopAction = nullptr;
    WindowedGridView* DBGrid2 = nullptr;
    // Rows returned and the time taken, rows changed, or the error of the last run.
    QLabel* QueryOutcome = nullptr;
    // The run in progress: its clock, the total changes before it, and whether "last" was asked
    // for before the last row was read.
    QElapsedTimer m_clock;
    qint64 m_changesBefore = 0;
    // The bracket around the running statement: committed when it succeeds, else rolled back.
    std::optional<Transaction> m_bracket;
    bool m_goLastWhenDone = false;
    QTimer* m_progressTick = nullptr;
};
