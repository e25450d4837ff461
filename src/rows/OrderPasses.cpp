/*
 * Builds the SQL texts for reading rowids in a column's order and asks SQLite whether such a text
 * needs a sort. The texts share their pieces, so the same filter and direction reach each of them;
 * a reader continues after a known row by comparing value and rowid instead of using an offset.
 * Nothing is run here except the query plan request.
 */
#include "rows/OrderPasses.h"

#include "connection/AppError.h"
#include "connection/Connection.h"
#include "connection/SqlText.h"
#include "connection/SqliteDatabase.h"
#include "connection/Statement.h"

OrderPassSql orderPassSql(const QString& table, const QString& rowidName, const QString& column,
                          bool descending, const QString& where, std::vector<CellValue> params) {
    const QString way = descending ? QStringLiteral(" DESC") : QString();
    const QString select = QStringLiteral("SELECT ") + rowidName + QStringLiteral(", ") + column +
                           QStringLiteral(" FROM ") + quoteIdentifier(table) +
                           QStringLiteral(" WHERE ");
    // The parentheses keep an OR inside the filter from escaping the AND that follows.
    const QString filter =
        where.isEmpty() ? QString() : QLatin1Char('(') + where + QStringLiteral(") AND ");
    const QString order =
        QStringLiteral(" ORDER BY ") + column + way + QStringLiteral(", ") + rowidName + way;
    const QString tail = order + QStringLiteral(" LIMIT ?");
    // NULL sorts first in ascending order, last in descending order.
    const QString after = descending ? QStringLiteral("<") : QStringLiteral(">");
    const QString afterNull = descending
                                  ? QStringLiteral("(%1 IS NULL AND %2 < ?)")
                                  : QStringLiteral("((%1 IS NULL AND %2 > ?) OR %1 IS NOT NULL)");
    // Ascending this gives (c > ? OR (c = ? AND rowid > ?)). Descending needs the extra IS NULL
    // branch, because NULL rows come last there and a comparison with NULL is never true.
    const QString afterValue =
        QStringLiteral("(%1 %3 ? OR (%1 = ? AND %2 %3 ?)") +
        (descending ? QStringLiteral(" OR %1 IS NULL)") : QStringLiteral(")"));
    OrderPassSql sql;
    const QString all = select + (where.isEmpty() ? QStringLiteral("1") : where);
    // The value is not read back: the sort then keeps the rows' keys only once.
    sql.whole = QStringLiteral("SELECT ") + rowidName + QStringLiteral(" FROM ") +
                quoteIdentifier(table) + QStringLiteral(" WHERE ") +
                (where.isEmpty() ? QStringLiteral("1") : where) + order;
    sql.byValue = all + QStringLiteral(" ORDER BY ") + column + way;
    sql.firstByValue = sql.byValue + QStringLiteral(" LIMIT ?");
    // IS matches NULL as well, where = would find no row for it.
    sql.ofValue = QStringLiteral("SELECT ") + rowidName + QStringLiteral(" FROM ") +
                  quoteIdentifier(table) + QStringLiteral(" WHERE ") + filter + column +
                  QStringLiteral(" IS ? ORDER BY ") + rowidName + way + QStringLiteral(" LIMIT ?");
    sql.first = all + tail;
    sql.afterNull = select + filter + afterNull.arg(column, rowidName) + tail;
    // The names and the operator go in through one arg() call, so a %1 inside a column name is not
    // replaced in turn.
    sql.afterValue = select + filter + afterValue.arg(column, rowidName, after) + tail;
    sql.params = std::move(params);
    return sql;
}

bool sqliteSortsFor(Connection& db, const QString& sql, const std::vector<CellValue>& params) {
    // EXPLAIN QUERY PLAN only describes the statement, so the sort itself is not run.
    const ResultSet plan = db.fetch(QStringLiteral("EXPLAIN QUERY PLAN ") + sql, params);
    for (std::int64_t r = 0; r < plan.rowCount(); ++r)
        for (int c = 0; c < plan.columnCount(); ++c)
            if (plan.type(r, c) == CellValue::Type::Text &&
                plan.text(r, c).contains(QLatin1String("TEMP B-TREE FOR ORDER BY")))
                return true;
    return false;
}
