#pragma once

#include "connection/ResultSet.h"
#include "rows/RowPositions.h"
#include "rows/RowSource.h"

#include <QString>

#include <chrono>
#include <cstdint>
#include <unordered_map>
#include <vector>

class Connection;

// The rows of one table in rowid order, found by their position without holding them all.
//
// A sparse index records, for every block of about kBlockRows rows, the rowid that starts the
// block and how many rows it holds; it is built by reading the rowids in short slices (scan()),
// each a statement of its own, so that no read transaction stays open between slices. A row is
// read with the other rows of its block by a rowid seek (never by OFFSET) into a small cache.
// Memory: about 20 bytes per block for the index (8 MB for 100 million rows) and the cached
// rows.
//
// Positions count the table's rows in rowid order ("natural" rows) with the rows this view
// added or re-keyed itself ("pinned" rows) standing where the user put them, until the table is
// read again. Rows that another program adds, changes or deletes are seen as the blocks are
// read: a block shows the rows its rowid range holds now, at most as many as it counted, and a
// position whose row has gone shows as gone (row() gives no row).
//
// A table whose every name of the row id (rowid, _rowid_, oid) is taken by a column has no way
// to address one row: it is read in rowid order by position (LIMIT/OFFSET) and is read-only.
class TableRows : public RowSource {
public:
    static constexpr int kBlockRows = 256;

    // Prepares reading `table`. `rowidName` is the name under which the row id is reached
    // (rowid, _rowid_ or oid), empty when every one is taken by a column. Reads the result
    // columns: the table's columns, then the row id under the name "rowid" (absent when
    // rowidName is empty). Throws AppError with SQLite's message (no such table, a table
    // without rowid).
    // With a filter, only the rows for which it holds are counted and shown.
    TableRows(Connection& db, const QString& table, const QString& rowidName,
              RowFilter filter = {});

    const std::vector<ResultColumn>& columns() const override { return m_columns; }
    // The result column holding the row id, or -1 for a table read by position.
    int keyColumn() const override { return m_keyColumn; }

    // Reads further rowids into the index for about `budget` (at least one row when any is
    // left); returns the number of rows added. Throws AppError with SQLite's message.
    std::int64_t scan(std::chrono::nanoseconds budget) override;
    // Reads the index to its end.
    void scanToEnd();
    bool isComplete() const override { return m_complete; }
    void expectMoreRows() override { m_complete = false; }
    // Rows indexed so far.
    std::int64_t naturalCount() const { return m_positions.natural; }
    // Rows shown: the natural rows indexed so far and the pinned rows.
    std::int64_t rowCount() const override { return m_positions.rowCount(); }

    // The row at `pos` (0 <= pos < rowCount()); reads its block when it is not cached. The
    // reference is valid until the next call that reads or changes rows. Throws AppError.
    RowRef row(std::int64_t pos) override;
    // Whether the row at `pos` can be read without a statement.
    bool isCached(std::int64_t pos) const override;

    // Following the grid's own writes (positions as shown):
    // a row inserted at `pos` with the rowid SQLite gave it: it is pinned there and read back;
    void rowInserted(std::int64_t pos, const RowKey& key) override;
    // the row at `pos` was updated and now has `rowid` (its old one unless the key was edited):
    // it is read again; a changed rowid pins the row where it stands;
    void rowUpdated(std::int64_t pos, const RowKey& key) override;
    // the same, with values written whose bytes are taken as given: the row is read with their
    // types alone (in place, when its block is cached), and read whole as above when a type is
    // not a text's or a blob's;
    void rowInsertedWith(std::int64_t pos, const RowKey& key,
                         const std::vector<WrittenValue>& written) override;
    void rowUpdatedWith(std::int64_t pos, const RowKey& key,
                        const std::vector<WrittenValue>& written) override;
    // the row at `pos` was deleted.
    void rowDeleted(std::int64_t pos) override;
    // Forgets the cached rows (they are read again when next shown).
    void dropCache() override;

    std::optional<std::int64_t> find(const RowFilter& match, std::int64_t from,
                                     std::chrono::nanoseconds budget, std::int64_t* next) override;

    // Bytes held by the index and the cache (for measurements).
    size_t memoryUsage() const override;

private:
    struct CachedBlock {
        std::int64_t firstRow = 0; // in m_cache
        std::int64_t rows = 0;
    };

    // scan() without a filter: the rowids of every row.
    void scanRowids(std::chrono::steady_clock::time_point deadline);
    // scan() with a filter: the rowids of the rows that match.
    void scanFiltered(std::chrono::steady_clock::time_point deadline);
    // find() among the natural rows only.
    std::optional<std::int64_t> findNatural(const RowFilter& match, std::int64_t from,
                                            std::chrono::nanoseconds budget, std::int64_t* next);
    bool isPinnedRowid(std::int64_t rowid) const;
    void readBlock(std::int64_t block);
    // Adds a natural row with `rowid` at the end of the index.
    void appendNatural(std::int64_t rowid);
    void pin(std::int64_t pos, std::int64_t rowid, const std::vector<WrittenValue>& written = {});
    void readPin(size_t pin, const std::vector<WrittenValue>& written = {});
    // Reads the row `rowid` (that the filter keeps, when `filtered`) into row `at` of `into`,
    // the written values' bytes taken from them; false (nothing changed) when no row has the
    // rowid or a written value is stored as other than text or a blob.
    bool readWrittenRow(std::int64_t rowid, const std::vector<WrittenValue>& written, bool filtered,
                        ResultSet& into, std::int64_t at);
    void unpin(size_t pin);
    QString selectSql() const;
    QString excludedPins(std::int64_t from, std::int64_t to) const;
    // The highest rowid of block `block`'s range.
    std::int64_t blockEnd(std::int64_t block) const;
    // " AND (filter)" with its values appended to `params`; empty without a filter.
    QString filterSql(const RowFilter& filter, std::vector<CellValue>& params) const;
    // Whether the row keyed `rowid` is among the rows the filter lets through.
    bool matchesFilter(std::int64_t rowid) const;

    Connection& m_db;
    QString m_table;
    QString m_rowidName;
    RowFilter m_filter;
    std::vector<ResultColumn> m_columns;
    int m_keyColumn = -1;

    RowPositions m_positions;           // the natural rows' blocks and the pinned rows' places
    std::vector<std::int64_t> m_firsts; // the lowest rowid of each block's range (the position,
                                        // when read by position)
    bool m_complete = false;
    bool m_scanStarted = false;
    std::int64_t m_lastScanned = 0;   // highest rowid read by the scan
    std::int64_t m_rangeWidth = 4096; // rowids a filtered scan matches by one statement

    std::vector<std::int64_t> m_pinRowids; // the pinned rows' rowids, in display order
    ResultSet m_pinRows; // row i holds pin i (a row of no values when it has gone)
    std::vector<bool> m_pinGone;

    // Cached blocks share one result set; when it is full it is emptied and refilled.
    ResultSet m_cache;
    std::unordered_map<std::int64_t, CachedBlock> m_cached;
};
