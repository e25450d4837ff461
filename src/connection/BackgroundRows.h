#pragma once

#include "connection/BackgroundWork.h"
#include "connection/ResultSet.h"

#include <QString>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <optional>

class Connection;
class SqliteDatabase;

// Reads every row of a statement (for example SELECT * FROM a view) on a thread of its own,
// through a read-only handle of its own on the connection's file and key, and hands the rows to
// the owner's thread in batches. At most about `bufferBytes` of rows wait to be taken: past that
// the reading pauses until the owner takes some, so that memory stays bounded however many rows
// the statement gives. The first batch is small, so that the first rows come at once.
//
//     BackgroundRows reader(db, "SELECT * FROM v", 4 << 20);
//     ResultSet batch;
//     while (!reader.isDone())
//         if (reader.take(batch)) use(batch); // from a timer
//
// The reading holds the file's read lock until it ends, or until a statement of the connection
// has to wait for a lock: the reading then stops (yielded()), so that the connection never waits
// for this program itself. The handle waits for locks as the
// connection does (busy timeout), and stop() interrupts it (BackgroundWork). The connection's
// library must stay loaded while the reader lives: drop the reader before the connection closes.
class BackgroundRows {
public:
    // The rows of the first batch: a screenful many times over, handed over as soon as read.
    static constexpr int firstBatchRows = 200;

    // Starts reading `sql` with `params` bound. Connects the connection implicitly (for its
    // library). Throws AppError when the connection cannot connect; errors of the statement come
    // later, from error().
    BackgroundRows(Connection& db, const QString& sql, size_t bufferBytes,
                   std::vector<CellValue> params = {});
    // Stops the statement and waits for the thread.
    ~BackgroundRows();
    BackgroundRows(const BackgroundRows&) = delete;
    BackgroundRows& operator=(const BackgroundRows&) = delete;

    // Moves the oldest batch read into `out` (replacing what it held); false when none waits.
    bool take(ResultSet& out);
    // Waits until a batch waits to be taken or the statement has ended, for at most `timeout`;
    // returns whether a batch waits.
    bool waitForBatch(std::chrono::milliseconds timeout);
    // True when the statement has ended (or failed, or was stopped) and every batch was taken.
    bool isDone() const;
    // The statement's failure (SQLite's message), once it has ended; "interrupted" after stop().
    std::optional<QString> error() const;
    // Asks the statement to stop as soon as it can. Safe at any moment, from any thread.
    void stop();
    // True when the reading was stopped because a statement of the connection had to wait for
    // a lock (the reader lets go of the file's read lock then, Connection::addOwnReader()).
    bool yielded() const { return m_yielded; }

private:
    // Reads `sql` through `db` and hands its rows over in batches.
    void read(SqliteDatabase& db, const QString& sql, const std::vector<CellValue>& params);
    // Queues `batch` for the owner, waiting while the buffer is full (or the test hold is on).
    // Returns false when the reading is to stop.
    bool hand(ResultSet& batch, bool first);

    Connection& m_db;
    const size_t m_bufferBytes;
    std::atomic<bool> m_yielded{false};
    // Waited on under m_work.mutex(), which guards the batches too.
    std::condition_variable m_taken;  // a batch was taken, or the reading is to stop
    std::condition_variable m_handed; // a batch was handed over, or the reading has ended
    std::deque<ResultSet> m_batches;  // read, not taken yet
    std::deque<size_t> m_batchBytes;  // the bytes of each
    size_t m_buffered = 0;            // bytes of m_batches
    // Declared last: its thread ends before the batches go.
    BackgroundWork m_work;
};
