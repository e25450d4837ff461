#include "columns/ColumnUses.h"

#include "columns/CreateTableText.h"
#include "connection/Connection.h"
#include "connection/ResultSet.h"
#include "connection/SqlText.h"

#include <algorithm>

namespace {

bool mentions(const QStringList& words, const QString& name) {
    return std::any_of(words.begin(), words.end(),
                       [&](const QString& w) { return sameSqlName(w, name); });
}

} // namespace

QStringList columnUses(Connection& db, const QString& table, const QString& column) {
    QStringList uses;
    const ResultSet objects =
        db.fetch(QStringLiteral("SELECT type, name, tbl_name, sql FROM sqlite_master WHERE type IN "
                                "('index','trigger','view') AND sql IS NOT NULL ORDER BY rowid"));
    for (std::int64_t r = 0; r < objects.rowCount(); ++r) {
        const QString type = objects.text(r, 0);
        const QString name = objects.text(r, 1);
        QStringList words = identifiersIn(objects.text(r, 3));
        // The object's own name is no use of anything.
        const auto own = std::find_if(words.begin(), words.end(),
                                      [&](const QString& w) { return sameSqlName(w, name); });
        if (own != words.end())
            words.erase(own);
        if (!mentions(words, column))
            continue;
        const bool onTable = sameSqlName(objects.text(r, 2), table);
        if ((type == QLatin1String("index") && onTable) ||
            (type != QLatin1String("index") && (onTable || mentions(words, table))))
            uses << type + QLatin1Char(' ') + name;
    }
    const ResultSet tables = db.fetch(
        QStringLiteral("SELECT name FROM sqlite_master WHERE type='table' ORDER BY rowid"));
    for (std::int64_t r = 0; r < tables.rowCount(); ++r) {
        const QString child = tables.text(r, 0);
        if (sameSqlName(child, table))
            continue;
        // id, seq, table, from, to, ...
        const ResultSet keys = db.fetch(QStringLiteral("PRAGMA foreign_key_list(") +
                                        quoteIdentifier(child) + QLatin1Char(')'));
        for (std::int64_t k = 0; k < keys.rowCount(); ++k)
            if (sameSqlName(keys.text(k, 2), table) && sameSqlName(keys.text(k, 4), column)) {
                uses << QStringLiteral("table ") + child;
                break;
            }
    }
    return uses;
}
