#pragma once

#include "connection/SqliteDatabase.h"

#include <QString>

#include <atomic>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

class Connection;
class SqliteDatabase;
struct SqliteApi;
struct sqlite3;

// A piece of reading on a thread of its own, through a read-only handle of its own on a
// connection's file and key, that can be stopped at any moment: what the background readers
// share. The handle is opened (and keyed) on the thread, waits for locks as the connection does
// (busy timeout), and stop() ends it: it interrupts a running statement, ends a wait for a lock,
// and is seen by a statement that has not begun to run yet. The reader keeps what is read.
//
// A piece of work may read a second file beside the first, on the same thread (a comparison of
// two databases): that handle is opened, keyed, waits and stops in the same way.
//
// The reader declares its BackgroundWork after the state its body touches and, in its own
// destructor, stops the body (waking whatever the body waits for) before the thread is joined.
// The connections' libraries must stay loaded while the work lives.
class BackgroundWork {
public:
    // The reading on the thread: reads through `db` (read-only, keyed, waiting for locks and
    // interrupted by stop()). Throws AppError on failure.
    using Body = std::function<void(SqliteDatabase& db)>;
    // The same over both files of work on two (`db` the first, `other` the second).
    using PairBody = std::function<void(SqliteDatabase& db, SqliteDatabase& other)>;

    // Work on `db`'s file. Connects the connection implicitly (for its library); throws AppError
    // when it cannot connect.
    explicit BackgroundWork(Connection& db);
    // Work on `db`'s file and, beside it, `other`'s. Connects both implicitly; throws AppError
    // when either cannot connect.
    BackgroundWork(Connection& db, Connection& other);
    // Stops the body and waits for the thread.
    ~BackgroundWork();
    BackgroundWork(const BackgroundWork&) = delete;
    BackgroundWork& operator=(const BackgroundWork&) = delete;

    // Runs `body` on the thread, on a handle opened with the connection's file, key and busy
    // timeout as they are now; `ended` (when set) runs on the thread once the work has ended
    // (finished() true, the error kept), outside mutex(). Called once.
    void start(Body body, std::function<void()> ended = {});
    // The same for work on two files: `body` gets both handles, each opened with its
    // connection's file, key and busy timeout.
    void start(PairBody body, std::function<void()> ended = {});
    // Waits for the thread to end.
    void join();

    const SqliteApi& api() const { return m_api; }
    // Guards the reader's state as well as the work's own. stop() takes it after asking to stop:
    // a thread that looks at stopping() under it before waiting on a condition is either told
    // or already waiting when stop() returns, so that a notify after stop() reaches it.
    std::mutex& mutex() const { return m_mutex; }
    // True once the body has ended (or failed, or was stopped).
    bool finished() const { return m_finished; }
    // True once stop() was asked.
    bool stopping() const { return m_stopping; }
    // The body's failure (SQLite's message), once it has ended.
    std::optional<QString> error() const;
    // Asks the body to stop as soon as it can. Safe at any moment, from any thread: before the
    // handle opens, while a statement runs or waits for a lock, and after the body has ended.
    void stop();

private:
    // What a handle is opened with, taken on the owner's thread when the work starts.
    struct Source {
        const SqliteApi* api = nullptr;
        DatabaseTarget target;
        int busyTimeoutMs = 0;
    };
    static Source sourceOf(Connection& db);
    void run(Source first, std::optional<Source> second, const PairBody& body);

    Connection& m_db;
    const SqliteApi& m_api;
    Connection* m_other = nullptr;
    mutable std::mutex m_mutex;
    std::optional<QString> m_error; // under m_mutex
    std::atomic<bool> m_finished{false};
    std::atomic<bool> m_stopping{false};
    // The handles while they are open (under m_mutex): cleared before a handle closes.
    sqlite3* m_handles[2] = {nullptr, nullptr};
    const SqliteApi* m_handleApis[2] = {nullptr, nullptr};
    std::thread m_thread;
};
