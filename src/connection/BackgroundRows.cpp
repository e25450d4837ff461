#include "connection/BackgroundRows.h"

#include "connection/AppError.h"
#include "connection/Connection.h"
#include "connection/SqliteDatabase.h"
#include "connection/Statement.h"
#include "connection/TestSeam.h"

#include <chrono>

namespace {
// Later batches than the first are handed over at about this size (or this many rows), so that
// the owner takes few, and none is large against the buffer.
constexpr int kBatchRows = 8192;
constexpr size_t kBatchBytes = size_t{512} << 10;
// How often a batch's size is looked at.
constexpr int kRowsPerSizeCheck = 256;
} // namespace

BackgroundRows::BackgroundRows(Connection& db, const QString& sql, size_t bufferBytes,
                               std::vector<CellValue> params)
    : m_db(db), m_bufferBytes(bufferBytes), m_work(db) {
    m_db.addOwnReader(this, [this] {
        if (m_work.finished())
            return; // the read lock has gone with the statement
        m_yielded = true;
        stop();
    });
    m_work.start([this, sql, params = std::move(params)](
                     SqliteDatabase& handle) { read(handle, sql, params); },
                 // The lock was taken as the work ended: a waitForBatch() that did not see the
                 // end is waiting by now.
                 [this] { m_handed.notify_all(); });
}

BackgroundRows::~BackgroundRows() {
    m_db.removeOwnReader(this);
    stop();
    m_work.join();
}

bool BackgroundRows::hand(ResultSet& batch, bool first) {
    const size_t bytes = batch.memoryUsage();
    std::unique_lock lock(m_work.mutex());
    // A batch is always taken into an empty buffer, so that a batch larger than the buffer
    // still goes through.
    m_taken.wait(
        lock, [&] { return m_work.stopping() || m_batches.empty() || m_buffered < m_bufferBytes; });
    if (m_work.stopping())
        return false;
    m_buffered += bytes;
    m_batchBytes.push_back(bytes);
    m_batches.push_back(std::move(batch));
    m_handed.notify_all();
    if (first)
        // The hold is looked at now and then: releasing it needs no word to each reader.
        while (TestSeam::holdRowsAfterFirstBatch && !m_work.stopping())
            m_taken.wait_for(lock, std::chrono::milliseconds(5));
    return !m_work.stopping();
}

void BackgroundRows::read(SqliteDatabase& db, const QString& sql,
                          const std::vector<CellValue>& params) {
    Statement stmt(db.api(), db.handle(), sql);
    stmt.bindAll(params);
    std::vector<ResultColumn> columns;
    for (int c = 0; c < stmt.columnCount(); ++c)
        columns.push_back({stmt.columnName(c), stmt.columnDeclType(c)});
    ResultSet batch(columns);
    bool first = true;
    int limit = firstBatchRows;
    while (stmt.step()) {
        stmt.appendRowTo(batch);
        const std::int64_t rows = batch.rowCount();
        if (rows < limit && (rows % kRowsPerSizeCheck != 0 || batch.memoryUsage() < kBatchBytes))
            continue;
        if (!hand(batch, first))
            break;
        batch = ResultSet(columns);
        first = false;
        limit = kBatchRows;
    }
    if (batch.rowCount() > 0)
        hand(batch, first);
    if (m_work.stopping())
        throw AppError(QStringLiteral("interrupted"));
}

bool BackgroundRows::waitForBatch(std::chrono::milliseconds timeout) {
    std::unique_lock lock(m_work.mutex());
    m_handed.wait_for(lock, timeout, [this] { return !m_batches.empty() || m_work.finished(); });
    return !m_batches.empty();
}

bool BackgroundRows::take(ResultSet& out) {
    {
        const std::lock_guard lock(m_work.mutex());
        if (m_batches.empty())
            return false;
        // Every batch waiting has its bytes counted in the buffer.
        Q_ASSERT(m_batchBytes.size() == m_batches.size() && m_buffered >= m_batchBytes.front());
        m_buffered -= m_batchBytes.front();
        m_batchBytes.pop_front();
        out = std::move(m_batches.front());
        m_batches.pop_front();
    }
    m_taken.notify_all();
    return true;
}

bool BackgroundRows::isDone() const {
    if (!m_work.finished())
        return false;
    const std::lock_guard lock(m_work.mutex());
    return m_batches.empty();
}

std::optional<QString> BackgroundRows::error() const {
    return m_work.error();
}

void BackgroundRows::stop() {
    // The work takes the lock after asking to stop: a hand() that waits for room is waiting by
    // now, and is woken.
    m_work.stop();
    m_taken.notify_all();
}
