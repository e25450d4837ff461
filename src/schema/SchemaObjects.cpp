#include "schema/SchemaObjects.h"

#include "connection/AppError.h"
#include "connection/Connection.h"
#include "connection/SqlText.h"
#include "connection/Transaction.h"

#include <QCoreApplication>
#include <QMap>

namespace {

SchemaObject::Kind kindOf(const QString& type) {
    if (type == QLatin1String("view"))
        return SchemaObject::Kind::View;
    if (type == QLatin1String("index"))
        return SchemaObject::Kind::Index;
    if (type == QLatin1String("trigger"))
        return SchemaObject::Kind::Trigger;
    return SchemaObject::Kind::Table;
}

} // namespace

QString kindKeyword(SchemaObject::Kind kind) {
    switch (kind) {
    case SchemaObject::Kind::Table:
        return QStringLiteral("TABLE");
    case SchemaObject::Kind::View:
        return QStringLiteral("VIEW");
    case SchemaObject::Kind::Index:
        return QStringLiteral("INDEX");
    case SchemaObject::Kind::Trigger:
        return QStringLiteral("TRIGGER");
    }
    return {};
}

QString kindTitle(SchemaObject::Kind kind) {
    switch (kind) {
    case SchemaObject::Kind::Table:
        return QCoreApplication::translate("SchemaObjects", "表");
    case SchemaObject::Kind::View:
        return QCoreApplication::translate("SchemaObjects", "视图");
    case SchemaObject::Kind::Index:
        return QCoreApplication::translate("SchemaObjects", "索引");
    case SchemaObject::Kind::Trigger:
        return QCoreApplication::translate("SchemaObjects", "触发器");
    }
    return {};
}

QList<SchemaObject> readSchemaObjects(Connection& db) {
    const ResultSet rows = db.fetch(QStringLiteral(
        "SELECT type, name, tbl_name, sql FROM sqlite_master "
        "WHERE type IN ('table', 'view', 'index', 'trigger') AND name NOT LIKE 'sqlite\\_%' "
        "ESCAPE '\\' ORDER BY CASE type WHEN 'table' THEN 0 WHEN 'view' THEN 1 "
        "WHEN 'index' THEN 2 ELSE 3 END, name"));
    QList<SchemaObject> objects;
    for (std::int64_t r = 0; r < rows.rowCount(); ++r)
        objects << SchemaObject{kindOf(rows.text(r, 0)), rows.text(r, 1), rows.text(r, 2),
                                rows.isNull(r, 3) ? QString() : rows.text(r, 3)};
    return objects;
}

QString createIndexSql(const QString& name, const QString& table, const QList<IndexColumn>& columns,
                       bool unique, const QString& where) {
    QStringList parts;
    for (const IndexColumn& c : columns)
        parts << quoteIdentifier(c.name) + (c.descending ? QStringLiteral(" DESC") : QString());
    QString sql =
        (unique ? QStringLiteral("CREATE UNIQUE INDEX ") : QStringLiteral("CREATE INDEX ")) +
        quoteIdentifier(name) + QStringLiteral(" ON ") + quoteIdentifier(table) + QLatin1Char('(') +
        parts.join(QStringLiteral(", ")) + QLatin1Char(')');
    const QString condition = where.trimmed();
    if (!condition.isEmpty())
        sql += QStringLiteral(" WHERE ") + condition;
    return sql;
}

QString createViewSql(const QString& name, const QString& select) {
    QString body = select.trimmed();
    while (body.endsWith(QLatin1Char(';')))
        body = body.chopped(1).trimmed();
    return QStringLiteral("CREATE VIEW ") + quoteIdentifier(name) + QStringLiteral(" AS ") + body;
}

QString dropObjectSql(SchemaObject::Kind kind, const QString& name) {
    return QStringLiteral("DROP ") + kindKeyword(kind) + QLatin1Char(' ') + quoteIdentifier(name);
}

QString renameTableSql(const QString& from, const QString& to) {
    return QStringLiteral("ALTER TABLE ") + quoteIdentifier(from) + QStringLiteral(" RENAME TO ") +
           quoteIdentifier(to);
}

QStringList objectsDependingOn(Connection& db, const SchemaObject& object) {
    if (object.kind != SchemaObject::Kind::Table && object.kind != SchemaObject::Kind::View)
        return {};
    QStringList dependents;
    const QList<SchemaObject> objects = readSchemaObjects(db);
    if (object.kind == SchemaObject::Kind::Table) {
        for (const SchemaObject& o : objects) {
            if (o.kind != SchemaObject::Kind::Table ||
                o.name.compare(object.name, Qt::CaseInsensitive) == 0)
                continue;
            const ResultSet keys = db.fetch(QStringLiteral("PRAGMA foreign_key_list(") +
                                            quoteIdentifier(o.name) + QLatin1Char(')'));
            for (std::int64_t r = 0; r < keys.rowCount(); ++r)
                if (keys.text(r, 2).compare(object.name, Qt::CaseInsensitive) == 0) {
                    dependents << QCoreApplication::translate("SchemaObjects", "表 %1（外键）")
                                      .arg(o.name);
                    break;
                }
        }
    }
    // A view is checked only when it is read: without the object, the views that need it no
    // longer compile.
    Transaction probe(db, QStringLiteral("drop_probe"));
    db.execute(dropObjectSql(object.kind, object.name));
    for (const SchemaObject& o : objects)
        if (o.kind == SchemaObject::Kind::View &&
            o.name.compare(object.name, Qt::CaseInsensitive) != 0 &&
            db.compileError(QStringLiteral("SELECT * FROM ") + quoteIdentifier(o.name)))
            dependents << QCoreApplication::translate("SchemaObjects", "视图 %1").arg(o.name);
    probe.rollback();
    return dependents;
}

namespace {

// The statement's text after "WHERE" of a partial index, from its CREATE INDEX text.
QString partialCondition(const QString& sql) {
    const qsizetype at = sql.lastIndexOf(QLatin1String(" WHERE "), -1, Qt::CaseInsensitive);
    return at < 0 ? QString() : sql.mid(at + 7).trimmed();
}

// Keys of `table` (PRAGMA foreign_key_list) as "from → parent(to)" or, with `incoming`, as
// "table(from) → to".
QStringList foreignKeyLines(Connection& db, const QString& table, const QString& onlyParent) {
    const ResultSet keys = db.fetch(QStringLiteral("PRAGMA foreign_key_list(") +
                                    quoteIdentifier(table) + QLatin1Char(')'));
    // Columns: id, seq, table, from, to, on_update, on_delete, match.
    QMap<int, QStringList> from;
    QMap<int, QStringList> to;
    QMap<int, QString> parent;
    for (std::int64_t r = 0; r < keys.rowCount(); ++r) {
        const int id = static_cast<int>(keys.integer(r, 0));
        parent[id] = keys.text(r, 2);
        from[id] << keys.text(r, 3);
        to[id] << (keys.isNull(r, 4) ? QString() : keys.text(r, 4));
    }
    QStringList lines;
    for (auto it = parent.cbegin(); it != parent.cend(); ++it) {
        const QString target = to[it.key()].join(QStringLiteral(", "));
        if (onlyParent.isEmpty())
            lines << QStringLiteral("%1 → %2(%3)")
                         .arg(from[it.key()].join(QStringLiteral(", ")), it.value(), target);
        else if (it.value().compare(onlyParent, Qt::CaseInsensitive) == 0)
            lines << QStringLiteral("%1(%2) → %3")
                         .arg(table, from[it.key()].join(QStringLiteral(", ")), target);
    }
    return lines;
}

} // namespace

TableRelations readTableRelations(Connection& db, const QString& table) {
    TableRelations relations;
    const QList<SchemaObject> objects = readSchemaObjects(db);
    const ResultSet indexes =
        db.fetch(QStringLiteral("PRAGMA index_list(") + quoteIdentifier(table) + QLatin1Char(')'));
    // Columns: seq, name, unique, origin, partial (the last two since SQLite 3.8.9).
    for (std::int64_t r = 0; r < indexes.rowCount(); ++r) {
        const QString name = indexes.text(r, 1);
        const ResultSet columns = db.fetch(QStringLiteral("PRAGMA index_xinfo(") +
                                           quoteIdentifier(name) + QLatin1Char(')'));
        // Columns: seqno, cid, name, desc, coll, key; only key columns count.
        QStringList parts;
        for (std::int64_t c = 0; c < columns.rowCount(); ++c) {
            if (columns.integer(c, 5) == 0)
                continue;
            const QString column = columns.isNull(c, 2)
                                       ? QCoreApplication::translate("SchemaObjects", "<表达式>")
                                       : columns.text(c, 2);
            parts << column + (columns.integer(c, 3) != 0 ? QStringLiteral(" DESC") : QString());
        }
        QString line = QStringLiteral("%1 (%2)").arg(name, parts.join(QStringLiteral(", ")));
        if (indexes.integer(r, 2) != 0)
            line += QStringLiteral(" UNIQUE");
        QString sql;
        for (const SchemaObject& o : objects)
            if (o.kind == SchemaObject::Kind::Index && o.name == name)
                sql = o.sql;
        if (indexes.columnCount() > 4 && indexes.integer(r, 4) != 0)
            line += QStringLiteral(" WHERE ") + partialCondition(sql);
        if (indexes.columnCount() > 3 && indexes.text(r, 3) != QLatin1String("c"))
            line += indexes.text(r, 3) == QLatin1String("pk")
                        ? QCoreApplication::translate("SchemaObjects", "（主键）")
                        : QCoreApplication::translate("SchemaObjects", "（约束）");
        relations.indexes << line;
    }
    for (const SchemaObject& o : objects) {
        if (o.kind == SchemaObject::Kind::Trigger &&
            o.table.compare(table, Qt::CaseInsensitive) == 0)
            relations.triggers << o.name;
        if (o.kind == SchemaObject::Kind::Table)
            relations.referencedBy << foreignKeyLines(db, o.name, table);
    }
    relations.indexes.sort();
    relations.foreignKeys = foreignKeyLines(db, table, QString());
    return relations;
}
