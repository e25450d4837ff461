#pragma once

#include "connection/Connection.h"
#include "connection/ResultSet.h"
#include "connection/Transaction.h"

#include <QMutex>
#include <QObject>
#include <QString>

#include <atomic>
#include <map>
#include <memory>
#include <optional>
#include <thread>

// A statement run on the connection and the rows it returned (the query components of the main
// window). Opening runs the text: markers rewritten (unless raw), only the first statement
// prepared, every row kept. A statement without result columns runs once and leaves the column
// layout of the previous result in place, with no rows.
class Query : public QObject, public DatasetLink {
    Q_OBJECT
public:
    explicit Query(Connection& db, QObject* parent = nullptr);
    ~Query() override;

    void setSql(const QString& sql) { m_sql = sql; }
    const QString& sql() const { return m_sql; }
    // Raw text skips the marker rewrite: for statements the program composes itself.
    void setRawSql(bool raw) { m_raw = raw; }
    // Values that start() binds to the statement's parameters by name (Statement::bindNamed());
    // none: nothing is bound.
    void setParameters(std::shared_ptr<const std::map<QString, CellValue>> values) {
        m_parameters = std::move(values);
    }
    // A started statement that fails keeps the rows it returned before the failure, readable as
    // a stopped one's are: for a statement whose rows tell what it found (PRAGMA
    // integrity_check). Off unless set.
    void setKeepRowsOnFailure(bool keep) { m_keepRowsOnFailure = keep; }

    // Runs the text. Throws AppError: "no query specified" for empty or blank text, SQLite's
    // message when preparing or stepping fails, "SQLiteExecute error: N" when finalizing
    // fails. Connects implicitly. On failure the query stays closed.
    void open();
    void close();
    // Close, then open again.
    void execSql();
    bool isOpen() const { return m_open; }
    // Another feature ran a statement of its own where this query's rows show (the column
    // commands, on the query tab's first result): the rows go and the query stays open with the
    // column layout of its last result, as after a statement without result columns. A
    // statement still running is stopped first.
    void dropRows();

    // Runs the text as open() does, but steps it on a thread of its own: the rows become
    // readable as they come (rowsRead()), and finished() tells that the statement has run to its
    // end, failed or was stopped. The connection is leased to it meanwhile
    // (Connection::isLeased()). Throws as open() when the text cannot be prepared; the query then
    // stays closed. With `bracket`, the statement's thread first begins a transaction in that
    // mode (a bracket of writes waits there for another program's write lock): a begin that
    // fails is the run's failure, and the transaction is the caller's once finished()
    // (takeBracket()).
    void start(std::optional<TransactionMode> bracket = std::nullopt);
    // The transaction that start() began, after finished(); nothing when none was begun.
    std::optional<Transaction> takeBracket() { return std::exchange(m_bracket, std::nullopt); }
    bool isRunning() const { return m_running; }
    // Asks the running statement to stop; it then finishes with "interrupted".
    void stop();
    // Waits until a started statement has finished.
    void wait();
    // After finished(): SQLite's message when the run failed or was stopped, else nothing. A
    // failed run leaves the query closed (unless setKeepRowsOnFailure()); a stopped one keeps
    // the rows read until the stop.
    const std::optional<QString>& runError() const { return m_runError; }
    // SQLite's extended result code of that failure (0 when none or not SQLite's).
    int runErrorCode() const { return m_runErrorCode; }
    bool wasStopped() const { return m_stopped; }

    // The rows of the last run (and the retained column layout); empty when closed. While a
    // statement runs, read rows below recordCount() only, holding rowsLock().
    const ResultSet& result() const { return m_result; }
    QMutex& rowsLock() const { return m_rowsLock; }
    // Holds the rows still for reading while a started statement runs (nothing otherwise). The
    // statement ends the batch it is storing as soon as a reader waits for this.
    class ReadLock {
    public:
        explicit ReadLock(const Query& query);
        ~ReadLock();
        ReadLock(const ReadLock&) = delete;
        ReadLock& operator=(const ReadLock&) = delete;

    private:
        QMutex* m_locked = nullptr;
    };
    // Rows readable: all the rows of a finished run, the rows announced by rowsRead() while one
    // runs.
    std::int64_t recordCount() const { return m_open ? m_published : 0; }
    // Rows changed by the last statement without result columns.
    std::int64_t changes() const { return m_changes; }
    // Whether the last run's statement had result columns (false also while closed).
    bool returnedColumns() const { return m_open && m_returnedColumns; }

    void closeDataset() override { close(); }

Q_SIGNALS:
    void aboutToChange();
    void changed();
    // More rows of a running statement are readable (recordCount() grew).
    void rowsRead();
    void finished();

private:
    Connection& m_db;
    QString m_sql;
    bool m_raw = false;
    std::shared_ptr<const std::map<QString, CellValue>> m_parameters;
    bool m_keepRowsOnFailure = false;
    bool m_open = false;
    std::int64_t m_changes = 0;
    bool m_returnedColumns = false;
    ResultSet m_result;
    std::int64_t m_published = 0;

    // A statement run by start().
    void runOnWorker(Statement statement);
    void publish();
    void finishRun();
    std::thread m_worker;
    std::optional<ConnectionLease> m_lease;       // held while a started statement runs
    std::optional<TransactionMode> m_bracketMode; // begun by the worker before the statement
    std::optional<Transaction> m_bracket;         // begun by the worker, read after it has ended
    mutable QMutex m_rowsLock;
    mutable std::atomic<int> m_readersWaiting{0}; // readers waiting for m_rowsLock
    std::atomic<std::int64_t> m_readRows{0};
    std::atomic<bool> m_publishPending{false};
    // Set by stop(); the running statement checks it itself, so that a stop that comes before
    // the statement has begun to run is not lost.
    std::atomic<bool> m_stopRequested{false};
    bool m_running = false;
    bool m_stopped = false;
    std::optional<QString> m_runError;
    std::optional<QString> m_workerError; // set by the worker, read after it has ended
    int m_workerErrorCode = 0;
    int m_runErrorCode = 0;
};
