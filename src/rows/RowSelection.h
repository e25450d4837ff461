#pragma once

#include "connection/Connection.h"
#include "rows/RowSource.h"

#include <QString>
#include <Qt>

#include <functional>
#include <memory>

// Which of a table's rows the data tab shows, and in which order: the order of one of its
// columns (or rowid order) and a filter.
struct RowSelection {
    int column = -1; // the column ordered by, by its place among the table's; -1: rowid order
    Qt::SortOrder direction = Qt::AscendingOrder;
    RowFilter filter; // empty: every row

    bool isOrdered() const { return column >= 0; }
    bool isDescending() const { return direction == Qt::DescendingOrder; }
};

// Makes the row source of a table opened: the table (or a view's store), the name of its row id
// (empty: none) and the filter.
using RowSourceFactory = std::function<std::unique_ptr<RowSource>(
    Connection& db, const QString& table, const QString& rowidName, const RowFilter& filter)>;

// The row source of `table` (whose columns are `fields`, its row id reached as `rowidName`,
// empty when no name reaches it) for `selection`: the table in rowid order (TableRows, or what
// `factory` makes when set), or in a column's order (OrderedRows); with the filter either way. A
// table without rowid (`keyColumns`: its primary key's columns) is read by its key: in key order
// (KeyedRows), or in a column's order (OrderedKeys).
// A table `storedInOrder` (a view's ordered store) holds its rows in the order asked for and is
// read by rowid. Throws AppError when an order or a filter needs a row id the table does not
// offer (naming `shownName`), for a column past the table's, and with SQLite's message.
std::unique_ptr<RowSource> makeRowSource(Connection& db, const QString& table,
                                         const QList<FieldRecord>& fields, const QString& rowidName,
                                         const QStringList& keyColumns,
                                         const RowSelection& selection, bool storedInOrder,
                                         const QString& shownName,
                                         const RowSourceFactory& factory = {});
