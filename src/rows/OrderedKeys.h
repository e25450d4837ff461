#pragma once

#include "connection/ResultSet.h"
#include "rows/RowSource.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <unordered_map>
#include <vector>

class BackgroundRows;
class Connection;

// The rows of a table without rowid in the order of a column (and, with a filter, only the rows
// for which it holds), found by their position: the keys of the rows are read in that order on a
// thread of its own (the key in the same direction breaking ties), and kept packed as the order
// of the view; rows are read a page at a time by their keys into a small cache. As OrderedRows
// does for a rowid table: the order is that of the moment the keys were read, a row the view
// edits stays where it is, one it inserts stands where the user put it, one deleted elsewhere
// shows as gone; the view should not write while the keys are still being read. When SQLite
// sorts for the order, a top-N read of the first page's keys runs beside the sort, so that the
// first page shows long before the sort ends.
class OrderedKeys : public RowSource {
public:
    static constexpr int kPageRows = 256;

    // The rows of `table` (whose primary key's columns are `keyColumns`, in key order) in the
    // order of `column`, descending when `descending`. Throws AppError with SQLite's message
    // when the table cannot be read.
    OrderedKeys(Connection& db, const QString& table, QStringList keyColumns, const QString& column,
                bool descending, RowFilter filter = {});
    ~OrderedKeys() override;

    const std::vector<ResultColumn>& columns() const override { return m_columns; }
    int keyColumn() const override { return -1; }
    std::vector<int> primaryKeyColumns() const override { return m_keyColumns; }

    std::int64_t scan(std::chrono::nanoseconds budget) override;
    bool isComplete() const override { return m_complete; }
    bool countsElsewhere() const override { return true; }
    std::int64_t rowCount() const override { return m_order.rowCount(); }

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
    // "(k1, k2) IN (VALUES (?, ?), ..)" over positions [first, end), their keys into `params`.
    QString keysAt(std::int64_t first, std::int64_t end, std::vector<CellValue>& params) const;
    // A key as bytes that tell it apart exactly (type and value), for looking rows up.
    QByteArray keyBytes(const ResultSet& rows, std::int64_t row,
                        const std::vector<int>& cols) const;
    void setKey(std::int64_t pos, const RowKey& key);
    void readPage(std::int64_t page);

    Connection& m_db;
    QString m_table;
    QStringList m_keyNames;
    std::vector<ResultColumn> m_columns;
    std::vector<int> m_keyColumns;
    std::vector<int> m_orderColumns; // 0, 1, ..: the key's columns in m_order

    // Places a batch of keys of the whole order at its next positions.
    void placeOrdered(const ResultSet& batch);

    std::unique_ptr<BackgroundRows> m_reader; // the keys in the order asked for
    std::unique_ptr<BackgroundRows> m_top;    // the first page's keys, while the whole is sorted
    ResultSet m_topKeys;                      // what m_top has read so far
    ResultSet m_order;                        // row i: the key of position i
    std::int64_t m_ordered = 0;               // positions the whole order has given
    bool m_complete = false;

    ResultSet m_cache;
    std::unordered_map<std::int64_t, std::vector<std::int64_t>> m_pages; // position -> cache row
};
