#pragma once

#include "connection/ResultSet.h"

#include <QByteArray>
#include <QString>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

class Connection;
struct SqliteApi;
struct sqlite3;

// Reads the integers of a statement's first column (for example the rowids of a table in some
// order) on a thread of its own, through a read-only handle of its own on the connection's file
// and key: the connection stays free for the window meanwhile, even while SQLite sorts. The
// owner's thread takes what has been read, in batches.
//
//     BackgroundIntegers reader(db, "SELECT rowid FROM t ORDER BY name, rowid", {});
//     while (!reader.isDone())
//         reader.take(rowids); // from a timer
//
// The handle waits for locks as the connection does (busy timeout), and stop() interrupts it.
// The connection's library must stay loaded while the reader lives: drop the reader before the
// connection closes (a dataset that holds one closes with the connection).
class BackgroundIntegers {
public:
    // Starts reading `sql` with `params` bound. Connects the connection implicitly (for its
    // library). Throws AppError when the connection cannot connect; errors of the statement come
    // later, from error().
    BackgroundIntegers(Connection& db, const QString& sql, std::vector<CellValue> params);
    // Stops the statement and waits for the thread.
    ~BackgroundIntegers();
    BackgroundIntegers(const BackgroundIntegers&) = delete;
    BackgroundIntegers& operator=(const BackgroundIntegers&) = delete;

    // Appends the integers read since the last call to `out`; returns how many.
    size_t take(std::vector<std::int64_t>& out);
    // True when the statement has ended (or failed, or was stopped) and everything read was taken.
    bool isDone() const;
    // The statement's failure (SQLite's message), once it has ended; "interrupted" after stop().
    std::optional<QString> error() const;
    // Asks the statement to stop as soon as it can. Safe at any moment, from any thread: before
    // the handle opens, while the statement runs, and after it has failed or ended.
    void stop();

private:
    void run(QString path, QByteArray key, QString sql, std::vector<CellValue> params,
             int busyTimeoutMs);

    const SqliteApi& m_api;
    std::thread m_thread;
    mutable std::mutex m_mutex;
    std::vector<std::int64_t> m_buffer;  // read, not taken yet (under m_mutex)
    std::optional<QString> m_error;      // under m_mutex
    std::atomic<bool> m_finished{false}; // the statement has ended
    std::atomic<bool> m_stopping{false};
    // The reader's handle while it is open (under m_mutex): cleared before the handle closes.
    sqlite3* m_handle = nullptr;
};
