#pragma once

#include "connection/AppError.h"
#include "connection/ResultSet.h"
#include "rows/RowKey.h"

#include <QCoreApplication>
#include <QString>
#include <QStringList>

#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

// A condition on a table's rows: SQL for a WHERE clause whose anonymous parameters (?) take
// `params` in order. Empty: every row.
struct RowFilter {
    QString sql;
    std::vector<CellValue> params;
    bool isEmpty() const { return sql.isEmpty(); }
};

// How statements name the row `key` of a table: "rowid = ?" (`rowidName`, quoted) for a rowid,
// or "k1 = ? AND k2 = ?" over the key's columns `keyColumns` (the key's collations apply, as the
// table's own lookup by its key does), with the values to bind in order.
RowFilter keyMatch(const RowKey& key, const QString& rowidName, const QStringList& keyColumns);

// The error of a row position outside a row source's rows: a caller's fault that must reach the
// user rather than read (or write) some other row.
inline AppError rowOutOfRange(std::int64_t pos, std::int64_t count) {
    return AppError(
        QCoreApplication::translate("RowSource", "行号 %1 超出了范围（共 %2 行），未读取任何内容")
            .arg(pos)
            .arg(count));
}

// The error of rows read with other columns than the source's (the schema changed meanwhile).
inline AppError columnsChanged(int read, int expected) {
    return AppError(QCoreApplication::translate(
                        "RowSource", "读取的行有 %1 列，而不是 %2 列：表的结构已改变，请重新读取")
                        .arg(read)
                        .arg(expected));
}

// A value the view itself wrote into a row, whose bytes are the stored ones (RowWriter's
// writtenInSlices()): the row is read back with this column's type alone, its bytes shared from
// `value` rather than read again. `column` is the source's result column.
struct WrittenValue {
    int column = -1;
    CellValue value;
};

// Where one row of a row source lives for reading: a row of a result set, or nothing when the
// row has gone (deleted by another program since the source counted it).
struct RowRef {
    const ResultSet* rows = nullptr;
    std::int64_t row = -1;
    explicit operator bool() const { return rows != nullptr; }
};

// The rows of one table in the order a view shows them, found by their position without holding
// them all: the positions are counted by reading the table in short slices (scan()), and rows are
// read around the ones asked for into a small cache. The rows the view itself inserts, updates
// and deletes are announced to the source, which keeps them where the user saw them.
class RowSource {
public:
    virtual ~RowSource() = default;

    // The result columns of a row: the table's columns, then (unless the table has no usable row
    // id) the row id under the name "rowid".
    virtual const std::vector<ResultColumn>& columns() const = 0;
    // The result column holding the row id, or -1.
    virtual int keyColumn() const = 0;
    // A table without rowid: the result columns of its primary key, in key order (a row's key
    // is their values); empty for a table with rowids.
    virtual std::vector<int> primaryKeyColumns() const { return {}; }

    // Counts further rows for about `budget` (at least one when any is left); returns the number
    // of rows added at the end. Throws AppError with SQLite's message.
    virtual std::int64_t scan(std::chrono::nanoseconds budget) = 0;
    virtual bool isComplete() const = 0;
    // Rows were added at the end of what the source reads (a store still being filled): the
    // scan goes on from where it ended.
    virtual void expectMoreRows() {}
    // Whether the rows are counted on another thread, so that scan() may find none yet; a source
    // that counts in scan() itself has read on when it adds none (its rows did not match).
    virtual bool countsElsewhere() const { return false; }
    // Rows counted so far (with the rows the view added).
    virtual std::int64_t rowCount() const = 0;
    // How many rows the whole source will hold, when known before the scan ends; -1 when not.
    virtual std::int64_t expectedRowCount() const { return -1; }

    // The row at `pos` (0 <= pos < rowCount()); reads it when it is not cached. The reference is
    // valid until the next call that reads or changes rows. Throws AppError.
    virtual RowRef row(std::int64_t pos) = 0;
    // Whether the row at `pos` can be read without a statement.
    virtual bool isCached(std::int64_t pos) const = 0;

    // The view inserted a row at `pos` that SQLite keys `key`: it stands there, read back.
    virtual void rowInserted(std::int64_t pos, const RowKey& key) = 0;
    // The row at `pos` was updated and now has `key`: it is read again where it stands.
    virtual void rowUpdated(std::int64_t pos, const RowKey& key) = 0;
    // The same, with values written whose bytes need not be read back (a source that cannot
    // use them reads the row as the calls above do).
    virtual void rowInsertedWith(std::int64_t pos, const RowKey& key,
                                 const std::vector<WrittenValue>& written) {
        Q_UNUSED(written);
        rowInserted(pos, key);
    }
    virtual void rowUpdatedWith(std::int64_t pos, const RowKey& key,
                                const std::vector<WrittenValue>& written) {
        Q_UNUSED(written);
        rowUpdated(pos, key);
    }
    // The row at `pos` was deleted.
    virtual void rowDeleted(std::int64_t pos) = 0;
    // Forgets the cached rows (they are read again when next shown).
    virtual void dropCache() = 0;

    // Looks for the first row at or after position `from` for which `match` holds, among the
    // rows counted, spending about `budget`: returns its position, or nothing with *next set to
    // where the search goes on (rowCount() once it has reached the end). Rows the view added or
    // re-keyed are searched where they stand. Throws AppError with SQLite's message.
    virtual std::optional<std::int64_t> find(const RowFilter& match, std::int64_t from,
                                             std::chrono::nanoseconds budget,
                                             std::int64_t* next) = 0;

    // Bytes held (for measurements).
    virtual size_t memoryUsage() const = 0;
};
