#pragma once

#include "connection/BackgroundWork.h"
#include "connection/ResultSet.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

class Connection;
class SqliteDatabase;

// Reads integers (for example the rowids of a table in some order) on a thread of its own,
// through a read-only handle of its own on the connection's file and key: the connection stays
// free for the window meanwhile, even while SQLite sorts. The owner's thread takes what has been
// read, in batches.
//
//     BackgroundIntegers reader(db, "SELECT rowid FROM t ORDER BY name, rowid", {});
//     while (!reader.isDone())
//         reader.take(rowids); // from a timer
//
// What is read is either the first column of one statement or the integers a piece of work
// hands on (Work), which may run several statements on the handle. The handle waits for locks as
// the connection does (busy timeout), and stop() interrupts it (BackgroundWork). The connection's
// library must stay loaded while the reader lives: drop the reader before the connection closes (a
// dataset that holds one closes with the connection).
class BackgroundIntegers {
public:
    // Where a piece of work hands its integers, on the reading thread.
    class Sink {
    public:
        // Hands `value` on (to the owner, in batches).
        void push(std::int64_t value) {
            m_batch.push_back(value);
            if (m_batch.size() == kBatch)
                flush();
        }
        // Hands on what is batched now.
        void flush();
        // Whether stop() was asked: the work should end (throwing "interrupted") soon.
        bool stopping() const { return m_reader.m_work.stopping(); }

    private:
        friend class BackgroundIntegers;
        static constexpr size_t kBatch = 4096;
        explicit Sink(BackgroundIntegers& reader) : m_reader(reader) { m_batch.reserve(kBatch); }
        BackgroundIntegers& m_reader;
        std::vector<std::int64_t> m_batch;
    };
    // The work on the reading thread: reads through `db` (the reader's handle, keyed, waiting for
    // locks and interrupted by stop()) and pushes integers to `out`. Throws AppError on failure.
    using Work = std::function<void(SqliteDatabase& db, Sink& out)>;

    // Starts reading the first column of `sql` with `params` bound. Connects the connection
    // implicitly (for its library). Throws AppError when the connection cannot connect; errors of
    // the statement come later, from error().
    BackgroundIntegers(Connection& db, const QString& sql, std::vector<CellValue> params);
    // The work of reading the first column of `sql` with `params` bound.
    static Work firstColumnOf(QString sql, std::vector<CellValue> params);
    // Starts `work`; the same as above otherwise.
    BackgroundIntegers(Connection& db, Work work);
    // Stops the work and waits for the thread.
    ~BackgroundIntegers();
    BackgroundIntegers(const BackgroundIntegers&) = delete;
    BackgroundIntegers& operator=(const BackgroundIntegers&) = delete;

    // Appends the integers read since the last call to `out`; returns how many.
    size_t take(std::vector<std::int64_t>& out);
    // True when the work has ended (or failed, or was stopped) and everything read was taken.
    bool isDone() const;
    // The work's failure (SQLite's message), once it has ended; "interrupted" after stop().
    std::optional<QString> error() const;
    // Asks the work to stop as soon as it can. Safe at any moment, from any thread: before the
    // handle opens, while a statement runs, and after the work has failed or ended.
    void stop();

private:
    std::vector<std::int64_t> m_buffer; // read, not taken yet (under m_work.mutex())
    // Declared last: its thread ends before the buffer goes.
    BackgroundWork m_work;
};
