#pragma once

#include <QString>
#include <QStringList>

class Connection;

// The schema objects whose stored text names `column` of `table`, for an engine that cannot
// rename a column itself: indexes of the table; triggers on the table (UPDATE OF lists
// included); views and other tables' triggers that name both the table and the column; tables
// whose foreign keys reference the column. Each as "index i", "trigger tr", "view v" or
// "table c", in the order they were created. A mention is any identifier outside strings and
// comments, compared as SQLite compares names, so an object that uses another table's column of
// the same name is listed too. Throws AppError with SQLite's message when a read fails.
QStringList columnUses(Connection& db, const QString& table, const QString& column);
