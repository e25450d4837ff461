#pragma once

#include "connection/SlicedJob.h"
#include "rows/ChangeHistory.h"

#include <QString>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class Transaction;

// Undoes or redoes entries of a ChangeHistory, checked and never blind, in one transaction (begun
// immediate), in slices that a window runs between its events.
//
// Undoing goes through an entry's store from its last row back to its first: a row the change
// inserted is deleted, a row it updated gets its values before the update back (its rowid or key
// too), a row it deleted comes back with its rowid and every value. Each row is first checked to
// hold exactly what the change left there (a deleted row's address to be free): when another
// program, a trigger, a query or the user's own SQL changed it since, the job ends Refused with a
// message that names the entry, the table and the row, and nothing is written (everything is
// rolled back). Redoing goes forward and checks that the rows hold what the undo left. A write
// that a constraint refuses (a UNIQUE value taken since) ends it Refused as well, with SQLite's
// reason. An entry whose table's columns changed since it was recorded (or whose table is gone)
// is refused before anything is written. The connection's triggers do not fire while it writes:
// what the table's own triggers wrote during the change is in the store and is put back with it.
//
//     ChangeReplayJob job(history, ChangeReplayJob::Direction::Undo, 1);
//     job.runToEnd();
//     if (job.state() == ChangeReplayJob::State::Refused)
//         show(job.error());
//
// Once it has committed, it tells the history (noteUndone(), noteRedone()).
class ChangeReplayJob : public SlicedJob {
public:
    enum class Direction { Undo, Redo };
    enum class State { Ready, Running, Done, Refused, Cancelled };
    struct Progress {
        std::int64_t done = 0;  // rows of the stores replayed
        std::int64_t total = 0; // rows of the stores to replay
    };

    // The last `count` done entries, newest first (Undo), or the next `count` undone ones, oldest
    // first (Redo). Throws AppError when the history holds fewer.
    ChangeReplayJob(ChangeHistory& history, Direction direction, size_t count);
    // Rolls back a job that has not ended.
    ~ChangeReplayJob() override;
    ChangeReplayJob(const ChangeReplayJob&) = delete;
    ChangeReplayJob& operator=(const ChangeReplayJob&) = delete;

    bool step(std::chrono::nanoseconds budget) override;
    void cancel() override;
    bool isFinished() const override {
        return m_state != State::Ready && m_state != State::Running;
    }
    // Called after each row replayed with the rows so far (tests hold the job here).
    void setRowHook(std::function<void(std::int64_t rows)> hook) { m_rowHook = std::move(hook); }

    Direction direction() const { return m_direction; }
    State state() const { return m_state; }
    const QString& error() const { return m_error; }
    Progress progress() const { return {m_done, m_total}; }
    // The entries replayed, in the order they are replayed.
    const std::vector<ChangeEntry>& entries() const { return m_entries; }

private:
    struct Statements;
    void start();
    void openEntry();
    // Replays row `record` (of op `op`) of the current entry's store.
    void replay(std::int64_t record, int op);
    // Throws the refusal of row `record` for `reason` (a format with the entry, table and row).
    [[noreturn]] void refuse(std::int64_t record, const char* undoReason, const char* redoReason);
    QString rowText(std::int64_t record);
    void finish();
    void fail(const QString& message);

    ChangeHistory& m_history;
    Direction m_direction;
    std::vector<ChangeEntry> m_entries;
    size_t m_entry = 0; // the entry being replayed
    std::unique_ptr<Statements> m_statements;
    std::unique_ptr<Transaction> m_transaction;
    std::int64_t m_pending = 0; // the row of an update met first (its after-row when undoing)
    std::function<void(std::int64_t)> m_rowHook;
    State m_state = State::Ready;
    std::int64_t m_done = 0;
    std::int64_t m_total = 0;
    QString m_error;
};
