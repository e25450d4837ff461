#pragma once

#include "columns/CreateTableText.h"

#include <QSet>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

class Connection;

// Runs one statement that changes the schema (the caller decides on which query).
using StatementRunner = std::function<void(const QString&)>;

// The stored CREATE TABLE text of `table` (found as SQLite finds names: ASCII case ignored),
// split. Throws AppError("no such table: ...") or AppError("cannot rebuild table ...") when the
// text is not a plain CREATE TABLE statement, and AppError with SQLite's message when the read
// fails.
CreateTableText storedDefinition(Connection& db, const QString& table);

// The columns of a table or view that an INSERT or UPDATE may set, in their order (generated
// columns left out). Throws AppError with SQLite's message.
QStringList settableColumns(Connection& db, const QString& name);

// An index or a trigger of a table, which goes when the table is dropped.
struct TableDependent {
    QString type; // "index" or "trigger"
    QString name;
    QString sql; // its stored CREATE statement
};

// What a rebuild of a table must carry over, read before anything changes: the stored
// definition, the indexes and triggers that go when the table is dropped, its AUTOINCREMENT
// counter, and which views, triggers and foreign keys of the whole schema compile now.
struct TableSnapshot {
    QString table; // the table's name as stored
    CreateTableText definition;
    std::vector<TableDependent> dependents; // its indexes and triggers, in creation order
    std::optional<QString> sequence; // the AUTOINCREMENT counter (sqlite_sequence.seq)
    QSet<QString> working;           // the schema probes that compiled

    // Reads the snapshot of `table`. Throws as storedDefinition().
    static TableSnapshot take(Connection& db, const QString& table);

    // After the table was created again under its name: re-creates the indexes and triggers from
    // their stored texts and sets the AUTOINCREMENT counter back, each statement through `run`.
    // Throws AppError with SQLite's message; when indexes or triggers no longer fit the table (an
    // index of a column that is gone), "error in index i: no such column: b" for each of them,
    // joined by "; ".
    void restoreDependents(Connection& db, const StatementRunner& run) const;

    // Throws AppError "error in view v: ...", "error in triggers on t: ..." or "error in foreign
    // keys: ..." when a view, a trigger or the foreign keys compiled at the snapshot and do not
    // compile now (SQLite stores those without checking them; what was broken before is not
    // ours).
    void checkSchemaStillCompiles(Connection& db) const;

    // Whether view `view`, and the triggers on table `on`, compiled at the snapshot.
    bool viewWorked(const QString& view) const;
    bool triggersWorked(const QString& on) const;
};

// SQLite's message when the triggers on `table` do not compile (with an INSERT, an UPDATE and a
// DELETE of the table), nothing when they do. Throws AppError when the table cannot be read.
std::optional<QString> triggersCompileError(Connection& db, const QString& table);

// A CREATE INDEX statement with the index's name (and any schema before it) replaced by `name`,
// as a quoted identifier; anything else unchanged. Never throws.
QString createIndexNamed(const QString& sql, const QString& name);
