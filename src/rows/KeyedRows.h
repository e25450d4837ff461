#pragma once

#include "connection/ResultSet.h"
#include "rows/RowPositions.h"
#include "rows/RowSource.h"

#include <QString>
#include <QStringList>

#include <chrono>
#include <cstdint>
#include <unordered_map>
#include <vector>

class Connection;
class Statement;

// The rows of a table without rowid in the order of its primary key, found by their position
// without holding them all, as TableRows finds a rowid table's.
//
// A sparse index records, for every block of about kBlockRows rows, the key that starts the
// block and how many rows it holds; it is built by reading the keys in short slices (scan()),
// each a statement of its own that goes on after the last key read. A row is read with the other
// rows of its block by a seek on the key range ((k1, k2) >= (..) AND (k1, k2) < (..), never by
// OFFSET) into a small cache, so that the first rows, and the last once the keys are counted,
// show as soon as a rowid table's. Memory: the index's keys (packed) and the cached rows.
//
// Positions count the table's rows in key order ("natural" rows) with the rows this view added or
// re-keyed standing where the user put them ("pinned" rows), as in TableRows. Rows that another
// program adds, changes or deletes are seen as the blocks are read.
class KeyedRows : public RowSource {
public:
    static constexpr int kBlockRows = 256;

    // Prepares reading `table` by its primary key, whose columns are `keyColumns` in key order.
    // Reads the result columns (the table's columns). With a filter, only the rows for which it
    // holds are counted and shown. Throws AppError with SQLite's message.
    KeyedRows(Connection& db, const QString& table, QStringList keyColumns, RowFilter filter = {});

    const std::vector<ResultColumn>& columns() const override { return m_columns; }
    // No result column holds a row id: the key's columns are the table's own.
    int keyColumn() const override { return -1; }
    std::vector<int> primaryKeyColumns() const override { return m_keyColumns; }

    std::int64_t scan(std::chrono::nanoseconds budget) override;
    bool isComplete() const override { return m_complete; }
    std::int64_t rowCount() const override { return m_positions.rowCount(); }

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
    struct CachedBlock {
        std::int64_t firstRow = 0; // in m_cache
        std::int64_t rows = 0;
    };

    // scan() without a filter: every key after the last one read.
    void scanKeys(std::chrono::steady_clock::time_point deadline);
    // scan() with a filter: the keys that match, a window of keys at a time.
    void scanFiltered(std::chrono::steady_clock::time_point deadline);
    void appendNatural(const std::vector<CellValue>& key);
    std::vector<CellValue> keyOf(const Statement& stmt, int from) const;
    std::vector<CellValue> firstKey(std::int64_t block) const;
    bool isPinnedKey(const std::vector<CellValue>& key) const;
    void readBlock(std::int64_t block);
    void pin(std::int64_t pos, const std::vector<CellValue>& key);
    void readPin(size_t pin);
    void unpin(size_t pin);

    // SQL pieces: "(k1, k2)", "k1, k2", "(?, ?)".
    QString keyTuple() const;
    QString keyList() const;
    QString marks() const;
    // " AND (k1, k2) >= (?, ?)" from `key` on, its values appended to `params`.
    QString atOrAfter(const std::vector<CellValue>& key, std::vector<CellValue>& params) const;
    // " AND (k1, k2) < (?, ?)": up to the end of block `last` (the key that starts the next
    // one, or the last key scanned while the scan goes on; nothing past the end).
    QString upTo(std::int64_t last, std::vector<CellValue>& params) const;
    // " AND (k1, k2) NOT IN (VALUES (..), ..)" over the pinned rows, or empty.
    QString excludedPins(std::vector<CellValue>& params) const;
    QString filterSql(const RowFilter& filter, std::vector<CellValue>& params) const;
    // Whether the row keyed `key` is among the rows the filter lets through.
    bool matchesFilter(const std::vector<CellValue>& key) const;
    QString selectSql() const;

    Connection& m_db;
    QString m_table;
    QStringList m_keyNames;
    RowFilter m_filter;
    std::vector<ResultColumn> m_columns;
    std::vector<int> m_keyColumns; // the key's result columns, in key order

    RowPositions m_positions; // the natural rows' blocks and the pinned rows' places
    ResultSet m_firstKeys;    // row i: the key that starts block i
    bool m_complete = false;
    bool m_scanStarted = false;
    std::vector<CellValue> m_lastKey; // the last key the scan has passed
    std::int64_t m_windowRows = 4096; // keys a filtered scan looks at by one statement

    std::vector<std::vector<CellValue>> m_pinKeys; // the pinned rows' keys, in display order
    ResultSet m_pinRows;                           // row i holds pinned row i
    std::vector<bool> m_pinGone;

    ResultSet m_cache;
    std::unordered_map<std::int64_t, CachedBlock> m_cached;
};
