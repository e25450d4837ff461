#pragma once

#include "connection/BackgroundIntegers.h"
#include "connection/ResultSet.h"

#include <QString>

#include <vector>

class Connection;

// The statements that read a table's rowids in the order of one column, whole or a part at a
// time. Each takes `params` first:
//   - whole: the rowids (one column) of the whole order, without a limit, so that SQLite sorts
//     with its merge sort rather than keeping a tree it can cut;
// the others read the rowid (first column) and the ordering value (second column):
//   - byValue: the whole order by the value alone, rows of equal values in no given order;
// and the rest end with "LIMIT ?":
//   - firstByValue: the start of byValue;
//   - ofValue: the rowids (one column) of the rows of one value in rowid order; then takes that
//     value;
//   - first: the start of the order;
//   - afterNull: the rows after a row whose value is NULL; then takes that row's rowid;
//   - afterValue: the rows after a row with a value; then takes the value twice and the rowid.
struct OrderPassSql {
    QString whole;
    QString byValue;
    QString firstByValue;
    QString ofValue;
    QString first;
    QString afterNull;
    QString afterValue;
    std::vector<CellValue> params;
};

// The statements of `table`'s rowids in the order of `column` (a quoted identifier), with the
// rowid in the same direction breaking ties, as SQLite orders them (NULL first in ascending
// order), of the rows for which `where` (with `params`) holds; `where` may be empty.
OrderPassSql orderPassSql(const QString& table, const QString& rowidName, const QString& column,
                          bool descending, const QString& where, std::vector<CellValue> params);

// Whether SQLite sorts to run `sql` (rather than walking an index in the order asked for): the
// order then waits for the whole sort, and a top-N read of the first page is worth running
// beside it. Throws AppError with SQLite's message.
bool sqliteSortsFor(Connection& db, const QString& sql, const std::vector<CellValue>& params);
