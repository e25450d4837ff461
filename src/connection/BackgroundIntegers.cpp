#include "connection/BackgroundIntegers.h"

#include "connection/AppError.h"
#include "connection/SqliteDatabase.h"
#include "connection/Statement.h"

void BackgroundIntegers::Sink::flush() {
    const std::lock_guard lock(m_reader.m_work.mutex());
    m_reader.m_buffer.insert(m_reader.m_buffer.end(), m_batch.begin(), m_batch.end());
    m_batch.clear();
}

BackgroundIntegers::Work BackgroundIntegers::firstColumnOf(QString sql,
                                                           std::vector<CellValue> params) {
    return [sql = std::move(sql), params = std::move(params)](SqliteDatabase& db, Sink& out) {
        Statement stmt(db.api(), db.handle(), sql);
        stmt.bindAll(params);
        while (stmt.step())
            out.push(stmt.integer(0));
    };
}

BackgroundIntegers::BackgroundIntegers(Connection& db, const QString& sql,
                                       std::vector<CellValue> params)
    : BackgroundIntegers(db, firstColumnOf(sql, std::move(params))) {}

BackgroundIntegers::BackgroundIntegers(Connection& db, Work work) : m_work(db) {
    m_work.start([this, work = std::move(work)](SqliteDatabase& handle) {
        Sink sink(*this);
        try {
            work(handle, sink);
        } catch (const AppError&) {
            sink.flush(); // what was read before the failure is kept
            throw;
        }
        sink.flush();
    });
}

BackgroundIntegers::~BackgroundIntegers() {
    m_work.stop();
    m_work.join();
}

size_t BackgroundIntegers::take(std::vector<std::int64_t>& out) {
    const std::lock_guard lock(m_work.mutex());
    const size_t n = m_buffer.size();
    if (out.empty())
        out.swap(m_buffer);
    else
        out.insert(out.end(), m_buffer.begin(), m_buffer.end());
    m_buffer.clear();
    return n;
}

bool BackgroundIntegers::isDone() const {
    if (!m_work.finished())
        return false;
    const std::lock_guard lock(m_work.mutex());
    return m_buffer.empty();
}

std::optional<QString> BackgroundIntegers::error() const {
    return m_work.error();
}

void BackgroundIntegers::stop() {
    m_work.stop();
}
