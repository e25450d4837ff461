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
