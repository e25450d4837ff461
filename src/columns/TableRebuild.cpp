#include "columns/TableRebuild.h"

#include "columns/TableDesign.h"
#include "connection/AppError.h"
#include "connection/SqlText.h"
#include "tabledef/CreateTableSql.h"

#include <algorithm>

namespace {

bool onlyBlanks(const QString& s) {
    return s.trimmed().isEmpty();
}

int columnIndex(const CreateTableText& table, const QString& column) {
    const int i = table.findColumn(column);
    if (i < 0)
        throw AppError(QStringLiteral("no such column: ") + column);
    return i;
}

} // namespace

QString createSqlWithoutColumn(const CreateTableText& table, const QString& column) {
    const int i = columnIndex(table, column);
    CreateTableText out = table;
    std::vector<TableElement>& e = out.elements;
    const TableElement removed = e[static_cast<size_t>(i)];
    e.erase(e.begin() + i);
    if (!e.empty()) {
        // Keep the layout around the list: the new first element takes the removed one's
        // leading blanks, the new last element the blanks before the closing parenthesis.
        if (i == 0 && onlyBlanks(e.front().lead))
            e.front().lead = removed.lead;
        if (i == static_cast<int>(e.size())) {
            TableElement& last = e.back();
            last.trail = onlyBlanks(last.trail) ? removed.trail : last.trail + removed.trail;
        }
    }
    return out.text();
}

QString createSqlWithColumnChanged(const CreateTableText& table, const QString& column,
                                   const ColumnChange& change) {
    const int i = columnIndex(table, column);
    CreateTableText out = table;
    auto design = [](const ColumnValues& v) {
        ColumnDesign d;
        d.name = v.name;
        d.type = v.type;
        d.defaultValue = v.defaultValue;
        d.notNull = v.notNull;
        return d;
    };
    // Written as the table designer writes a default and NOT NULL.
    changeColumnDefinition(*out.elements[static_cast<size_t>(i)].column, design(change.shown),
                           design(change.wanted),
                           ClauseSpelling{QStringLiteral("default"), QStringLiteral("Not Null")});
    return out.text();
}

void rebuildTable(Connection& db, const QString& table, const QString& column,
                  const std::optional<ColumnChange>& change, const StatementRunner& run) {
    const TableSnapshot before = TableSnapshot::take(db, table);
    const QString createSql = change
                                  ? createSqlWithColumnChanged(before.definition, column, *change)
                                  : createSqlWithoutColumn(before.definition, column);
    run(QStringLiteral("DROP TABLE ") + quoteIdentifier(table));
    run(createSql);
    before.restoreDependents(db, run);
    before.checkSchemaStillCompiles(db);
}

QString addColumnSql(const QString& table, const QString& name, const QString& type,
                     const QString& defaultValue, bool nullable) {
    // The name is written as the designer writes column names, so that the column gets exactly
    // the typed name (blanks, brackets and all).
    QString sql = QStringLiteral("ALTER TABLE ") + quoteIdentifier(table) +
                  QStringLiteral(" add ") + columnNameSql(name) + QLatin1Char(' ') + type +
                  QLatin1Char(' ');
    if (!defaultValue.isEmpty())
        sql += QStringLiteral("default ") + defaultValue;
    if (!nullable)
        sql += QStringLiteral(" Not Null");
    return sql;
}
