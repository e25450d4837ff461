#pragma once

#include "connection/BackgroundIntegers.h"
#include "connection/ResultSet.h"

#include <QString>

#include <vector>

// The column an order follows and what its statements take first.
struct OrderedColumn {
    std::vector<CellValue> params;
    QString table;  // as named, unquoted
    QString column; // as named, unquoted
    bool descending = false;
};

// The statement of one sorted run: the rowid (first column) and the value (second column) of the
// next rows in rowid order from a rowid on, in the order of the value, rows of equal values in no
// given order. It takes `params`, then the rowid the run starts at, then how many rows it reads
// at most.
struct SortedRunSql : OrderedColumn {
    QString run;
};

// The run statement of `table`'s rowids (under `rowidName`) in the order of `column` (descending
// when `descending`), of the rows for which `where` (with `params`) holds; `where` may be empty.
SortedRunSql sortedRunSql(const QString& table, const QString& rowidName, const QString& column,
                          bool descending, const QString& where, std::vector<CellValue> params);

// Work for a BackgroundIntegers reader on an encrypted file that reads the whole order of a column
// in one pass over the table and within a bounded memory: the table is read in runs of at most
// `runRows` rows by rowid, each sorted by SQLite in memory (its temporary files would be plain
// text); the sorted runs are kept in a temporary database encrypted with a random key of its own,
// a chunk of about `chunkBytes` at a time, and merged from there. Only rowids reach the owner,
// in the order.
//
// The merge compares values as SQLite does (NULL, then numbers, then texts by the column's
// collation, then blobs). A column whose collation is not one of SQLite's own, a file whose text is
// not UTF-8, or a library that cannot tell the column's collation or has no sqlite3_key (the store
// could not be encrypted) is read by `fallback` instead (passes of top-N reads, orderPasses()).
// Errors come from the reader's error().
BackgroundIntegers::Work sortedRuns(SortedRunSql sql, int runRows, int chunkBytes,
                                    BackgroundIntegers::Work fallback);

// The statements of an order by the value alone: byValue reads the rowid (first column) and the
// value (second column) of the rows in the order of the value, rows of equal values in no given
// order; ofValue reads the rowids of the rows of one value in rowid order (the same direction as
// the values). Both take `params` first; ofValue then takes the value; either takes a limit last
// when it ends with "LIMIT ?".
struct TiedOrderSql : OrderedColumn {
    QString byValue;
    QString ofValue;
};

// Work for a BackgroundIntegers reader that reads a whole order through one sort by the value
// alone and puts the rows of equal values in rowid order itself (descending with the values):
// SQLite's sort does less than with the rowid as a second key. Values are compared as SQLite
// compares them; a column whose collation is not one of SQLite's own, a file whose text is not
// UTF-8 or a library that cannot tell the column's collation is read by `fallback` instead.
BackgroundIntegers::Work rowidOrderedTies(TiedOrderSql sql, BackgroundIntegers::Work fallback);

// Work for a BackgroundIntegers reader that reads the first `rows` rows of an order (at most; a
// few fewer where the limit cuts the rows of one value) through one top-N read by the value
// alone (byValue with a limit), the rows of equal values in rowid order, as rowidOrderedTies().
BackgroundIntegers::Work firstRowsByValue(TiedOrderSql sql, int rows,
                                          BackgroundIntegers::Work fallback);
