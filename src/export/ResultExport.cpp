#include "export/ResultExport.h"

#include "connection/AppError.h"
#include "rows/CellKind.h"

#include <QCoreApplication>

#include <algorithm>

namespace {
// How many rows are read between looks at the clock.
constexpr int kResultRowsPerClockCheck = 16;
} // namespace

ResultExportSource::ResultExportSource(const ResultSet& rows, std::int64_t rowCount,
                                       QString tableName)
    : m_rows(rows), m_rowCount(std::min(rowCount, rows.rowCount())), m_table(std::move(tableName)) {
    for (const VisibleColumn& c : layoutColumns(rows).columns) {
        m_names << c.name;
        m_sources.push_back(c.source);
    }
    m_row.resize(m_sources.size());
}

bool ResultExportSource::read(const RowSink& sink, std::chrono::steady_clock::time_point deadline) {
    // The rows are read in place: a result that lost rows since (the query ran again or was
    // closed) cannot be read on.
    if (m_rows.rowCount() < m_rowCount)
        throw AppError(QCoreApplication::translate("ResultExport", "查询结果已改变"));
    while (m_next < m_rowCount) {
        for (size_t c = 0; c < m_sources.size(); ++c)
            m_row[c] = m_rows.cell(m_next, m_sources[c]);
        sink(m_row);
        ++m_next;
        if (m_next % kResultRowsPerClockCheck == 0 && std::chrono::steady_clock::now() >= deadline)
            break;
    }
    return m_next >= m_rowCount;
}
