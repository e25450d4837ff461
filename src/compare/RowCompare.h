#pragma once

#include "compare/SchemaCompare.h"
#include "connection/ResultSet.h"

#include <QString>

#include <atomic>
#include <cstdint>
#include <span>
#include <vector>

class SqliteDatabase;

// The rows of one table of two databases, read from both files at once in the same order and
// merged: streaming, so that memory does not grow with the table.

// The two SELECTs that read a table's rows for a comparison: the rowid first when `withRowid`
// (and the files reach it), then the values of TableComparison::columns in order, ordered as
// `match` merges them (the key with its collations; the rowid; every value by BINARY and then by
// storage class). The first file's SELECT gives a column only the second file has as its
// default value, or NULL when that is not known. Never throws.
struct RowStreamSql {
    QString first;
    QString second;
    bool withRowid = false;
};
RowStreamSql rowStreamSql(const TableComparison& table, RowMatch match, bool withRowid);

// Every row of `table` in rowid order (the rowid first when the table reaches it), for a table
// that only one file has or whose rows are written whole. Never throws.
QString allRowsSql(const TableShape& table, bool withRowid);

// One row read from one file: its rowid when read, and its values in the order of
// TableComparison::columns (valid until the reading moves on).
struct RowView {
    bool hasRowid = false;
    std::int64_t rowid = 0;
    std::span<const CellView> values;
};

// Where a merge reports what it finds; each call returns false to end the reading.
class RowDifferences {
public:
    virtual ~RowDifferences() = default;
    virtual bool onlyFirst(const RowView& row) = 0;
    virtual bool onlySecond(const RowView& row) = 0;
    // Matched rows whose values differ: `changed` marks the values that do.
    virtual bool changed(const RowView& first, const RowView& second,
                         const std::vector<bool>& changedValues) = 0;
    virtual bool same(const RowView& first, const RowView& second) {
        (void)first;
        (void)second;
        return true;
    }
};

// Reads the rows of `table` (present in both files) from both handles in the order of `match`
// and reports every row that is only in one file or differs. `rowsRead`, when given, grows by
// the rows read from either file. Throws AppError with SQLite's message (also "interrupted"
// when the work is stopped).
void compareRows(SqliteDatabase& first, SqliteDatabase& second, const TableComparison& table,
                 RowMatch match, bool withRowid, RowDifferences& out,
                 std::atomic<std::int64_t>* rowsRead = nullptr);

// Orders two rows of the same table as the merge does (negative: the first file's row comes
// first). Never throws.
int compareRowOrder(const TableComparison& table, RowMatch match, const RowView& first,
                    const RowView& second);
