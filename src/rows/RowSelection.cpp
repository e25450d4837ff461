/*
 * Chooses a row source by two questions: whether the rows must be sorted by a column, and whether
 * they are reached by key columns or by a rowid. The unsorted cases return first, so the code
 * after them can rely on a column being set. The checks here run before the source they guard is
 * built.
 */
#include "rows/RowSelection.h"

#include "connection/AppError.h"
#include "rows/KeyedRows.h"
#include "rows/OrderedKeys.h"
#include "rows/OrderedRows.h"
#include "rows/TableRows.h"

#include <QCoreApplication>
#include <QStringList>

std::unique_ptr<RowSource> makeRowSource(Connection& db, const QString& table,
                                         const QList<FieldRecord>& fields, const QString& rowidName,
                                         const QStringList& keyColumns,
                                         const RowSelection& selection, bool storedInOrder,
                                         const QString& shownName,
                                         const RowSourceFactory& factory) {
    // A store already in the wanted order counts as unsorted, so without a filter it passes the
    // next check even with neither rowid nor key columns.
    const bool ordered = selection.isOrdered() && !storedInOrder;
    if ((ordered || !selection.filter.isEmpty()) && rowidName.isEmpty() && keyColumns.isEmpty())
        throw AppError(
            QCoreApplication::translate("RowSelection", "表 %1 的行没有可用的行号，无法排序或筛选")
                .arg(shownName));
    if (!ordered && !keyColumns.isEmpty())
        return std::make_unique<KeyedRows>(db, table, keyColumns, selection.filter);
    // The factory stands in for the unsorted rowid source alone; tables read by key or sorted by a
    // column pass it by.
    if (!ordered)
        return factory ? factory(db, table, rowidName, selection.filter)
                       : std::make_unique<TableRows>(db, table, rowidName, selection.filter);
    // The column by its place among the table's columns (the visible columns are the table's,
    // in order).
    QStringList visible;
    for (const FieldRecord& f : fields)
        visible << f.name;
    // `ordered` already rules out a negative column, which leaves the upper bound: with 3 fields,
    // column 3 throws.
    if (selection.column >= visible.size())
        throw AppError(QStringLiteral("no such column"));
    if (!keyColumns.isEmpty())
        return std::make_unique<OrderedKeys>(db, table, keyColumns, visible[selection.column],
                                             selection.isDescending(), selection.filter);
    return std::make_unique<OrderedRows>(db, table, rowidName, visible[selection.column],
                                         selection.isDescending(), selection.filter);
}
