#pragma once

#include "export/ExportSource.h"

#include <vector>

// The rows of a query's result held in memory, as the query grid shows them: its visible
// columns (rowid columns left out) under their titles (a repeated name numbered), every row in
// the order the statement returned them.
class ResultExportSource : public ExportSource {
public:
    // Exports the first `rowCount` rows of `rows`, which must neither change nor go while the
    // source reads them; the SQL form inserts them into `tableName`.
    ResultExportSource(const ResultSet& rows, std::int64_t rowCount, QString tableName);

    const QStringList& columnNames() const override { return m_names; }
    const QString& tableName() const override { return m_table; }
    const QString& createStatement() const override { return m_create; }
    std::int64_t expectedRows() const override { return m_rowCount; }
    bool read(const RowSink& sink, std::chrono::steady_clock::time_point deadline) override;

private:
    const ResultSet& m_rows;
    std::int64_t m_rowCount;
    QString m_table;
    QString m_create; // none: a result has no table definition
    QStringList m_names;
    std::vector<int> m_sources; // the result column of each exported column
    std::vector<CellView> m_row;
    std::int64_t m_next = 0;
};
