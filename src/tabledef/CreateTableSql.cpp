#include "tabledef/CreateTableSql.h"

#include "connection/SqlText.h"
#include "schema/FieldGrid.h"

#include <QCoreApplication>

namespace {

// Composes the statement over rows 1 to lastRow - 1.
QString composeRows(const QString& tableName, const FieldGrid& grid, int lastRow) {
    QList<int> keyRows;
    for (int r = 1; r < lastRow; ++r)
        if (grid.cell(FieldGrid::PrimaryCol, r) == yesText())
            keyRows << r;
    const bool columnKey = keyRows.size() == 1;

    QString sql = QStringLiteral("create table ") + tableName + QLatin1Char('(');
    for (int r = 1; r < lastRow; ++r) {
        if (r > 1)
            sql += QLatin1Char(',');
        sql += columnNameSql(grid.cell(FieldGrid::NameCol, r)) + QLatin1Char(' ') +
               grid.cell(FieldGrid::TypeCol, r);
        if (columnKey && keyRows.constFirst() == r) {
            sql += QStringLiteral(" Not Null Primary key ");
            continue;
        }
        const QString& def = grid.cell(FieldGrid::DefaultCol, r);
        if (!def.isEmpty())
            sql += QStringLiteral(" default ") + quoteLiteral(def);
        if (grid.cell(FieldGrid::NotNullCol, r) == yesText())
            sql += QStringLiteral(" Not Null ");
    }
    if (keyRows.size() > 1) {
        QStringList names;
        for (int r : keyRows)
            names << columnNameSql(grid.cell(FieldGrid::NameCol, r));
        sql += QStringLiteral(",primary key(") + names.join(QLatin1Char(',')) + QLatin1Char(')');
    }
    sql += QLatin1Char(')');
    return sql;
}

} // namespace

QString columnNameSql(const QString& name) {
    // A "]" would end the bracketed name early; such a name is written as a quoted identifier.
    if (name.contains(QLatin1Char(']')))
        return quoteIdentifier(name);
    return QLatin1Char('[') + name + QLatin1Char(']');
}

QString BuildCreateTableSql(const QString& tableName, const FieldGrid& grid) {
    const QString fail = QStringLiteral("fail");
    if (tableName.isEmpty())
        return fail;
    if (grid.gridRowCount() < 2)
        return QStringLiteral("create table ") + tableName + QStringLiteral("()");
    if (grid.cell(FieldGrid::NameCol, 1).isEmpty())
        return fail;
    return composeRows(tableName, grid, grid.gridRowCount());
}

DesignedTable composeDesignedTable(const QString& tableName, const FieldGrid& grid) {
    if (tableName.isEmpty())
        return {QString(), QCoreApplication::translate("CreateTableSql", "表名不能为空")};
    if (grid.gridRowCount() < 2 || grid.cell(FieldGrid::NameCol, 1).isEmpty())
        return {QString(), QCoreApplication::translate("CreateTableSql", "Error:no field!")};
    int lastRow = 2;
    while (lastRow < grid.gridRowCount() && !grid.cell(FieldGrid::NameCol, lastRow).isEmpty())
        ++lastRow;
    return {composeRows(tableName, grid, lastRow), QString()};
}
