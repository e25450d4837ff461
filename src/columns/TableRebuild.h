#pragma once

#include "columns/CreateTableText.h"
#include "columns/TableSnapshot.h"

#include <QString>

#include <optional>

class Connection;

// A column as the structure grid shows it and the field dialog edits it.
struct ColumnValues {
    QString name;
    QString type;
    QString defaultValue; // SQL text, as PRAGMA table_info reports it; empty: no default
    bool notNull = false;
};

// A change of one column: what the user was shown and what the user confirmed. Only what
// differs is written; everything else of the definition stays as written.
struct ColumnChange {
    ColumnValues shown;
    ColumnValues wanted;
};

// The table's CREATE TABLE text without the definition of `column`. Throws AppError("no such
// column: ...") when the table has no such column.
QString createSqlWithoutColumn(const CreateTableText& table, const QString& column);

// The table's CREATE TABLE text with `column` changed: a new name is written as a quoted
// identifier, a new type and a new default as typed (both are SQL text), a new default replaces
// every DEFAULT clause of the column, NOT NULL is added or every NOT NULL clause removed. Other
// constraints of the column (CHECK, COLLATE, REFERENCES, UNIQUE, PRIMARY KEY ...) and every
// other element stay as written. Throws AppError("no such column: ...").
QString createSqlWithColumnChanged(const CreateTableText& table, const QString& column,
                                   const ColumnChange& change);

// Rebuilds `table` with `column` deleted (no change given) or changed, by DROP TABLE and CREATE
// TABLE from its stored text. Runs inside a transaction that the caller holds (the bracket), and
// re-creates the table's indexes and triggers from their stored texts and its AUTOINCREMENT
// counter. Every statement that changes the schema goes through `run`; reads go through `db`.
// Throws AppError with SQLite's message when a statement fails, and "error in view v: ..." or
// "error in triggers on t: ..." or "error in foreign keys: ..." when the change would break a
// view, a trigger or a foreign key that worked before (SQLite creates those without checking
// them). The caller rolls back.
void rebuildTable(Connection& db, const QString& table, const QString& column,
                  const std::optional<ColumnChange>& change, const StatementRunner& run);

// The ALTER TABLE statement that adds a column: ALTER TABLE "t" add [name] type [default d][ Not
// Null], the name bracketed as in CREATE TABLE text (columnNameSql), type and default inserted
// as typed.
QString addColumnSql(const QString& table, const QString& name, const QString& type,
                     const QString& defaultValue, bool nullable);
