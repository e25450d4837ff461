#include "columns/SchemaNames.h"

#include "columns/CreateTableText.h"
#include "connection/Connection.h"
#include "connection/ResultSet.h"

#include <algorithm>
#include <vector>

QString unusedName(Connection& db, Schema schema, const QString& base) {
    const QString query = QStringLiteral("SELECT 1 FROM ") +
                          (schema == Schema::Main ? QStringLiteral("main.sqlite_master")
                                                  : QStringLiteral("sqlite_temp_master")) +
                          QStringLiteral(" WHERE name=? COLLATE NOCASE");
    QString name = base;
    for (int n = 2;
         db.fetch(query, std::vector<CellValue>{CellValue::fromText(name)}).rowCount() > 0; ++n)
        name = base + QLatin1Char('_') + QString::number(n);
    return name;
}

QString rowidAlias(const QStringList& columns) {
    for (const char16_t* alias : {u"rowid", u"_rowid_", u"oid"})
        if (std::none_of(columns.begin(), columns.end(),
                         [&](const QString& c) { return sameSqlName(c, alias); }))
            return QString::fromUtf16(alias);
    return {};
}
