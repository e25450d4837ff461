#pragma once

#include <QList>
#include <QString>
#include <QStringList>

class Connection;

// One object of the database's schema, as sqlite_master lists it.
struct SchemaObject {
    enum class Kind { Table, View, Index, Trigger };
    Kind kind = Kind::Table;
    QString name;
    QString table; // the table an index or trigger belongs to (a table's or view's own name)
    QString sql;   // empty for an index SQLite made for a constraint
};

// The keyword of a kind in SQL: "TABLE", "VIEW", "INDEX", "TRIGGER".
QString kindKeyword(SchemaObject::Kind kind);
// The kind's name for the user: 表, 视图, 索引, 触发器.
QString kindTitle(SchemaObject::Kind kind);

// Every object of the main schema except SQLite's own (names beginning "sqlite_"), by kind
// (tables, views, indexes, triggers) and by name within a kind. Connects implicitly. Throws
// AppError with SQLite's message.
QList<SchemaObject> readSchemaObjects(Connection& db);

// One column of a new index.
struct IndexColumn {
    QString name;
    bool descending = false;
};

// CREATE [UNIQUE] INDEX "name" ON "table"("a", "b" DESC) [WHERE condition]: names quoted, the
// condition (trimmed) as typed; no WHERE when it is blank.
QString createIndexSql(const QString& name, const QString& table, const QList<IndexColumn>& columns,
                       bool unique, const QString& where);
// CREATE VIEW "name" AS select (the SELECT trimmed, a trailing semicolon dropped).
QString createViewSql(const QString& name, const QString& select);
// DROP <kind> "name".
QString dropObjectSql(SchemaObject::Kind kind, const QString& name);
// ALTER TABLE "from" RENAME TO "to".
QString renameTableSql(const QString& from, const QString& to);

// Why dropping `object` would break another object: the views that no longer compile without it
// and the tables whose foreign keys refer to it, each as "视图 v" or "表 c（外键）". Empty when
// nothing depends on it. Tries the drop inside a savepoint that is always rolled back. Throws
// AppError with SQLite's message when the drop itself fails.
QStringList objectsDependingOn(Connection& db, const SchemaObject& object);

// What hangs on one table, as the structure tab lists it under the field grid: each line is
// one index, trigger or foreign key, described for the user.
struct TableRelations {
    // "name (a, b DESC) UNIQUE WHERE ...": the index's columns, UNIQUE and a partial index's
    // condition; an index SQLite made for a constraint says so. By name.
    QStringList indexes;
    // The names of the table's triggers.
    QStringList triggers;
    // "a → parent(id)" for the table's own keys, "child(x) → b" for keys of other tables that
    // refer to it.
    QStringList foreignKeys;
    QStringList referencedBy;
};

// Reads the relations of `table`. Connects implicitly. Throws AppError with SQLite's message.
TableRelations readTableRelations(Connection& db, const QString& table);
