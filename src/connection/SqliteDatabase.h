#pragma once

#include "connection/ResultSet.h"
#include "connection/Statement.h"

#include <QByteArray>
#include <QString>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <thread>

struct SqliteApi;
struct sqlite3;
class KeyRegistration;

// A database file and, for an encrypted one, its key, registered for the program's VFS (which
// encrypts every file of the database with it). Shared by every handle on the file.
struct DatabaseTarget {
    QString path;
    std::shared_ptr<const KeyRegistration> key; // null: a plain file
    // The handle's temporary files encrypted also for a plain file (a copy of an encrypted one).
    bool encryptTemporaryFiles = false;
    bool encrypted() const { return key != nullptr; }
};

// How a connection waits for a lock that another connection or program holds: it retries for up
// to timeoutMs, then the statement fails with SQLite's "database is locked". `notify` (when set)
// hears true when a wait begins and false when the statement that waited has ended, however it
// ended. It runs inside sqlite3_step on the connection's thread and must not throw.
class BusyWait {
public:
    int timeoutMs = 5000;
    std::function<void(bool waiting)> notify;
    // When set, called on `pauseThread` instead of sleeping between tries, with the pause's
    // length; returns false to give up the wait. Must not throw.
    std::function<bool(int milliseconds)> pause;
    std::thread::id pauseThread;
    // When set, called as a statement begins to wait, before it tries again: lets go of locks
    // that this program itself holds on handles of its own. Runs on the waiting statement's
    // thread; must not throw.
    std::function<void()> beforeWaiting;
    // Set from any thread to end the wait of a statement that runs on another thread than
    // pauseThread: it gives up at its next try and fails with "database is locked". (SQLite's
    // sqlite3_interrupt does not reach a statement that waits for a lock.)
    std::atomic<bool> givenUp{false};

    // SQLite's busy handler: `self` is the BusyWait, `attempt` the number of earlier calls for
    // this lock. Returns nonzero to try again.
    static int handler(void* self, int attempt);
    // Ends the notice of a wait, when one was given.
    void finish();

private:
    void tell(bool waiting);

    bool m_waiting = false;
    std::chrono::steady_clock::time_point m_since;
};

// One open SQLite connection handle, closed when dropped: the only owner of a sqlite3* in the
// program. Every result code of its calls is checked; a failure throws AppError with SQLite's own
// message (sqliteError()).
class SqliteDatabase {
public:
    // Opens the plain file `path` with sqlite3_open_v2 and `flags` (SQLITE_OPEN_NOMUTEX added: a
    // connection is used from one thread at a time) through the program's VFS. Throws AppError
    // with SQLite's message when the open fails; no handle stays open then.
    SqliteDatabase(const SqliteApi& api, const QString& path, int flags);
    // Opens `target`, encrypted with its key when it has one (SQLITE_OPEN_URI added; the VFS
    // that encrypts the temporary files too). A new encrypted file gets the page size and the
    // reserved bytes of its settings before its first page is written. Throws as above.
    SqliteDatabase(const SqliteApi& api, const DatabaseTarget& target, int flags);
    // Opens another handle with the same library, as the constructor does.
    std::unique_ptr<SqliteDatabase> openAnother(const QString& path, int flags) const {
        return std::make_unique<SqliteDatabase>(*m_api, path, flags);
    }
    ~SqliteDatabase();
    SqliteDatabase(const SqliteDatabase&) = delete;
    SqliteDatabase& operator=(const SqliteDatabase&) = delete;

    // Lets statements wait for locks as `wait` says; `wait` must outlive this connection.
    // Throws AppError.
    void waitWhenBusy(BusyWait& wait);

    // Prepares the first statement of `sql` on this handle. Throws AppError with SQLite's message.
    Statement prepare(const QString& sql) { return Statement(*m_api, m_db, sql); }
    // Runs the first statement of `sql` with `params` bound (runFirstStatement()). Throws AppError.
    StatementOutcome run(const QString& sql, std::span<const CellValue> params = {});
    ResultSet fetch(const QString& sql, std::span<const CellValue> params = {}) {
        return run(sql, params).rows;
    }
    // The first cell of the first row as text; empty when there is none. Throws AppError.
    QString scalar(const QString& sql);
    // Compiles `sql` without running it: SQLite's message when it does not compile, nothing when
    // it does.
    std::optional<QString> compileError(const QString& sql);

    // The rowid of the last row inserted on this handle.
    std::int64_t lastInsertRowid() const;
    // The collation declared for `column` of `table` in the main database (sqlite3_
    // table_column_metadata); nothing when the library lacks that call or it fails.
    std::optional<QString> declaredCollation(const QString& table, const QString& column) const;

    // For a scratch database that is thrown away whole: begins a transaction that holds every
    // later write and is never committed (closing the handle drops it). Throws AppError.
    void beginScratchWrites();

    // Closes now (the destructor then does nothing). Throws AppError when SQLite refuses.
    void close();

    const SqliteApi& api() const { return *m_api; }
    sqlite3* handle() const { return m_db; }

private:
    void openWith(const QByteArray& name, int flags, const char* vfs);
    // Runs `fn`, ending a busy notice afterwards, however `fn` ends.
    template <typename Fn> decltype(auto) noticingBusy(Fn&& fn);

    const SqliteApi* m_api;
    sqlite3* m_db = nullptr;
    BusyWait* m_busyWait = nullptr;
};
