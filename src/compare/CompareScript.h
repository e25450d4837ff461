#pragma once

#include "compare/DatabaseShape.h"
#include "compare/SchemaCompare.h"
#include "connection/ResultSet.h"

#include <QString>
#include <QStringList>

#include <atomic>
#include <cstdint>
#include <span>
#include <string>

class SqliteDatabase;

// The SQL script that turns the first of two databases into the second. Statements are
// appended to a std::string as the bytes SQLite is given: names and values keep every byte
// (GBK text too), values are written as literals that read back exactly.

// The statements for one row, each ended by ";\n". `keyNames` and `keyValues` say which row:
// a key column (or the rowid) each, compared with "=".
void appendDeleteRow(std::string& out, const QString& table, const QStringList& keyNames,
                     std::span<const CellView> keyValues);
void appendUpdateRow(std::string& out, const QString& table, const QStringList& setNames,
                     std::span<const CellView> setValues, const QStringList& keyNames,
                     std::span<const CellView> keyValues);
void appendInsertRow(std::string& out, const QString& table, const QStringList& names,
                     std::span<const CellView> values);

// The statements that rebuild `table` with the definition `newSql` (a CREATE TABLE statement of
// that name), keeping its rows, as the column commands' rebuild does: the new table is created
// under `scratch`, the rows are copied (`sources` of the old table into `targets` of the new,
// in the old table's rowid order when `rowid` names it), the old table is dropped and the new one
// renamed. The rename must run with legacy_alter_table on. Never throws.
QStringList rebuildStatements(const QString& table, const QString& newSql, const QString& scratch,
                              const QStringList& sources, const QStringList& targets,
                              const QString& rowid);

// Reads both files (through handles of the comparison's own, in one read transaction each) and
// writes the whole script into `out`: schema changes first (objects that differ dropped, tables
// changed by ALTER TABLE or rebuilt with their rows), then the rows of every table (DELETE,
// UPDATE and INSERT by key; a table without a primary key by rowid, so that the rowids agree
// too), then indexes, views and triggers created as the second file has them. Triggers of the
// tables whose rows change are dropped first and created again at the end, so that none fires
// while the rows change. It all runs in one transaction, with foreign keys off. An empty
// comparison gives a script that changes nothing. `rowsRead` grows with the rows read. Throws
// AppError with SQLite's message.
void writeCompareScript(SqliteDatabase& first, SqliteDatabase& second, const DatabaseShape& fa,
                        const DatabaseShape& fb, const SchemaComparison& comparison,
                        std::string& out, std::atomic<std::int64_t>* rowsRead = nullptr);
