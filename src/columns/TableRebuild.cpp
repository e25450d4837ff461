#include "columns/TableRebuild.h"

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
    ColumnDefinition& c = *out.elements[static_cast<size_t>(i)].column;
    const ColumnValues& was = change.shown;
    const ColumnValues& now = change.wanted;
    using Kind = ColumnConstraint::Kind;
    auto& cons = c.constraints;

    if (now.name != was.name) {
        c.nameText = quoteIdentifier(now.name);
        c.name = now.name;
    }
    if (now.type != was.type) {
        c.typeText = now.type;
        c.typeGap = now.type.isEmpty() ? QString() : QStringLiteral(" ");
    }
    if (now.defaultValue != was.defaultValue) {
        const auto first = std::find_if(cons.begin(), cons.end(), [](const ColumnConstraint& k) {
            return k.kind == Kind::Default;
        });
        auto at = first - cons.begin();
        QString gap = first != cons.end() ? first->gap : QStringLiteral(" ");
        std::erase_if(cons, [](const ColumnConstraint& k) { return k.kind == Kind::Default; });
        if (!now.defaultValue.isEmpty())
            cons.insert(cons.begin() + std::min<qsizetype>(at, cons.size()),
                        ColumnConstraint{Kind::Default, gap,
                                         QStringLiteral("default ") + now.defaultValue});
    }
    if (now.notNull != was.notNull) {
        if (!now.notNull) {
            std::erase_if(cons, [](const ColumnConstraint& k) { return k.kind == Kind::NotNull; });
        } else if (std::none_of(cons.begin(), cons.end(), [](const ColumnConstraint& k) {
                       return k.kind == Kind::NotNull;
                   })) {
            cons.push_back({Kind::NotNull, QStringLiteral(" "), QStringLiteral("Not Null")});
        }
    }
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
