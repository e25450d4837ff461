#pragma once

#include "connection/ResultSet.h"
#include "rows/RowSource.h"

#include <QString>

#include <memory>
#include <unordered_map>
#include <vector>

class BackgroundIntegers;
class Connection;

// The rows of one table in the order of a column (and, with a filter, only the rows for which it
// holds), found by their position: the table's rowids are read in that order on a thread of its
// own, and kept as the order of the view, 4 bytes a row while rowids fit in 32 bits. Rows are
// read a page at a time by their rowids into a small cache.
//
// How the order is read depends on SQLite's plan for it:
//   - an index on the column (or the rowid itself) gives the order without a sort: it is walked,
//     and the first rows come at once;
//   - otherwise SQLite sorts. A top-N read of the first page (ORDER BY ... LIMIT) runs beside
//     the whole sort, on a thread of its own, so the first page shows long before the sort ends;
//     the rows past it come when the sort does. An encrypted file sorts the same way: SQLite's
//     temporary files of its sort are encrypted with a key that lives only in memory.
//
// The order is that of the moment the rowids were read: a row the view edits stays where it is
// (until the order is read again), one it inserts stands where the user put it, one it deletes
// leaves. A row deleted elsewhere shows as gone. The view should not write while the rowids are
// still being read (isComplete()), since the reading holds the file's read lock.
class OrderedRows : public RowSource {
public:
    static constexpr int kPageRows = 256;

    // The rows in the order of `column` (descending when `descending`), the rowid in the same
    // direction breaking ties. Throws AppError with SQLite's message when the table cannot be
    // read.
    OrderedRows(Connection& db, const QString& table, const QString& rowidName,
                const QString& column, bool descending, RowFilter filter = {});
    ~OrderedRows() override;

    const std::vector<ResultColumn>& columns() const override { return m_columns; }
    int keyColumn() const override { return m_keyColumn; }

    std::int64_t scan(std::chrono::nanoseconds budget) override;
    bool isComplete() const override { return m_complete; }
    bool countsElsewhere() const override { return true; }
    std::int64_t rowCount() const override { return static_cast<std::int64_t>(m_order.size()); }

    RowRef row(std::int64_t pos) override;
    bool isCached(std::int64_t pos) const override;

    void rowInserted(std::int64_t pos, const RowKey& key) override;
    void rowUpdated(std::int64_t pos, const RowKey& key) override;
    void rowDeleted(std::int64_t pos) override;
    void dropCache() override;

    std::optional<std::int64_t> find(const RowFilter& match, std::int64_t from,
                                     std::chrono::nanoseconds budget, std::int64_t* next) override;

    size_t memoryUsage() const override;

private:
    std::int64_t rowidAt(std::int64_t pos) const {
        return static_cast<std::int64_t>(m_order[static_cast<size_t>(pos)]);
    }
    void readPage(std::int64_t page);
    QString selectSql() const;

    Connection& m_db;
    QString m_table;
    QString m_rowidName;
    RowFilter m_filter;
    std::vector<ResultColumn> m_columns;
    int m_keyColumn = -1;

    // Places rowids the whole order gives at its next positions.
    void placeOrdered(const std::vector<std::int64_t>& rowids);

    std::unique_ptr<BackgroundIntegers> m_reader; // the whole order
    std::unique_ptr<BackgroundIntegers> m_top;    // the first page, while the whole order is sorted
    SlotArray m_order;                            // the rowid of every position
    size_t m_ordered = 0;                         // positions the whole order has given
    std::vector<std::int64_t> m_taken;
    std::vector<std::int64_t> m_topRows; // the first page, while it is read
    bool m_complete = false;

    // Cached pages share one result set, emptied when full; a page maps its positions to rows of
    // it (-1: the row has gone).
    ResultSet m_cache;
    std::unordered_map<std::int64_t, std::vector<std::int64_t>> m_pages;
};
