#pragma once

#include "connection/BackgroundRows.h"
#include "connection/Connection.h"

#include <QList>
#include <QString>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>

// The columns of view `view`, named as CREATE TABLE ... AS SELECT names them (made unique by
// SQLite), each with the type it is declared with: from the view's own column list, or the
// declared type of the column its SELECT reads (none for an expression). Throws AppError with
// SQLite's message for a view that does not compile, "no such table: v" when there is none.
QList<FieldRecord> viewColumns(Connection& db, const QString& view);

// Creates the temporary table `store` (qualified and quoted) with `columns`, by their names and
// declared types, so that its rows show as the columns they were read from do (CREATE TABLE ...
// AS SELECT keeps only each column's affinity: VARCHAR(10) would become TEXT). Throws AppError
// with SQLite's message.
void createStore(Connection& db, const QString& store, const QList<FieldRecord>& columns);

// The rows of a view copied into a temporary table of the connection (the store), where they
// are read as a table's rows are, by rowid, in the view's order. The store is created at once,
// empty, with the view's columns and their declared types (viewColumns()); the view
// is read on a thread of its own (BackgroundRows) and its rows go into the store in short slices
// on the owner's thread (copy()), each in a savepoint of its own, so that the first rows can be
// shown before the view has been read whole, and the window never waits long. At most a few MB
// of rows wait between the reader and the store.
//
// While the connection has a transaction open, the view is copied in one step on the connection
// itself, which sees what the transaction changed.
//
// The reading holds the file's read lock until it ends: stop() (or dropping the copy) ends it,
// and so does a statement of the connection that has to wait for a lock (yielded()).
// The store stays; the owner drops it.
class ViewCopy {
public:
    // Replaces the store `store` with an empty one with the columns of `view`, and starts reading
    // the view. Throws AppError with SQLite's message (no such view, a view that fails to
    // compile).
    ViewCopy(Connection& db, const QString& view, const QString& store);
    ~ViewCopy();
    ViewCopy(const ViewCopy&) = delete;
    ViewCopy& operator=(const ViewCopy&) = delete;

    // Puts the rows read so far into the store, for about `budget`; returns how many. When the
    // view's reading or an insert fails, the copy ends (isDone()) with failure() saying why.
    // Never throws.
    std::int64_t copy(std::chrono::nanoseconds budget);
    // Waits for the view's first rows to be read, for at most `timeout` (a view that needs long
    // for them, a sort or a large aggregate, is not waited for). Never throws.
    void waitForFirstRows(std::chrono::milliseconds timeout) {
        if (m_reader)
            m_reader->waitForBatch(timeout);
    }
    // True once every row of the view is in the store (or the copy failed or was stopped).
    bool isDone() const { return m_done; }
    // Rows in the store so far.
    std::int64_t rowsCopied() const { return m_copied; }
    // Why the copy ended early (the reading's failure, "interrupted" after stop()), once done.
    const std::optional<QString>& failure() const { return m_failure; }
    // True when the copy ended early because a statement of the connection had to wait for a
    // lock and the reading let go of the file (BackgroundRows::yielded()): the view is to be
    // copied again once that statement has run.
    bool yielded() const { return m_yielded; }
    // Ends the reading now (the store keeps the rows copied so far). Never throws.
    void stop();

    // Bytes of rows waiting between the reader and the store, at most.
    static constexpr size_t kBufferBytes = size_t{4} << 20;

private:
    void finish(std::optional<QString> failure);

    Connection& m_db;
    QString m_store;
    int m_columns = 0;
    std::unique_ptr<BackgroundRows> m_reader;
    ResultSet m_batch; // taken from the reader, not all stored yet
    int m_batchRow = 0;
    std::int64_t m_copied = 0;
    bool m_done = false;
    bool m_yielded = false;
    std::optional<QString> m_failure;
};
