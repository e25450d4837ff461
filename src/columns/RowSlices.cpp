#include "columns/RowSlices.h"

#include "connection/Connection.h"
#include "connection/Statement.h"

#include <algorithm>
#include <limits>

namespace {
constexpr std::int64_t kMinKey = std::numeric_limits<std::int64_t>::min();
constexpr std::int64_t kMaxKey = std::numeric_limits<std::int64_t>::max();
} // namespace

RowSlices::RowSlices(QString table, QString key)
    : m_table(std::move(table)), m_key(std::move(key)), m_next(kMinKey) {}

std::optional<RowSlices::Slice> RowSlices::next(Connection& db) {
    if (m_done)
        return std::nullopt;
    if (m_key.isEmpty()) {
        m_done = true;
        return Slice{};
    }
    // The slice ends at its m_size-th rowid from here on.
    Statement end =
        db.prepare(QStringLiteral("SELECT ") + m_key + QStringLiteral(" FROM ") + m_table +
                   QStringLiteral(" WHERE ") + m_key + QStringLiteral(" >= ?1 ORDER BY ") + m_key +
                   QStringLiteral(" LIMIT 1 OFFSET ?2"));
    end.bind(1, CellValue::fromInteger(m_next));
    end.bind(2, CellValue::fromInteger(m_size - 1));
    const bool full = end.step();
    const std::int64_t last = full ? end.integer(0) : kMaxKey;
    end.finalize();
    Slice s{QStringLiteral(" WHERE ") + m_key + QStringLiteral(" >= ?1 AND ") + m_key +
                QStringLiteral(" <= ?2"),
            {CellValue::fromInteger(m_next), CellValue::fromInteger(last)},
            full ? m_size : 0};
    if (last == kMaxKey)
        m_done = true;
    else
        m_next = last + 1;
    return s;
}

void RowSlices::tune(std::chrono::nanoseconds took, std::chrono::nanoseconds target) {
    const double scale = static_cast<double>(target.count()) /
                         static_cast<double>(std::max<std::int64_t>(took.count(), 1));
    m_size = std::clamp<std::int64_t>(
        static_cast<std::int64_t>(static_cast<double>(m_size) * std::min(scale, 4.0)), 64,
        std::int64_t{1} << 20);
}

std::chrono::nanoseconds RowSlices::targetFor(std::chrono::nanoseconds budget) {
    return std::clamp<std::chrono::nanoseconds>(budget / 2, std::chrono::milliseconds(1),
                                                std::chrono::milliseconds(250));
}
