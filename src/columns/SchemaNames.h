#pragma once

#include <QString>
#include <QStringList>

class Connection;

enum class Schema { Main, Temp };

// A name for a scratch table in `schema`: `base`, or `base` with a number after it, that no
// table, index, view or trigger of that schema has. Throws AppError with SQLite's message when
// the read fails.
QString unusedName(Connection& db, Schema schema, const QString& base);

// The name under which a query reaches the rowid of a table with these columns: rowid, _rowid_ or
// oid, the first that no column hides; empty when the columns hide all three.
QString rowidAlias(const QStringList& columns);
