#pragma once

#include <QHash>
#include <QList>
#include <QString>

#include <cstdint>
#include <optional>

class Connection;
class ResultSet;

// One problem that the integrity check found: the table it concerns and the row (its rowid) when
// SQLite names them, and SQLite's description.
struct IntegrityProblem {
    QString table;         // empty when the problem is not tied to one table (a damaged page)
    std::int64_t row = -1; // -1 when no row is named
    QString description;
};

// Runs PRAGMA integrity_check and PRAGMA foreign_key_check on the open database and returns every
// problem they report, integrity problems first; a check that fails (a damaged page it cannot
// read past) reports the lines it gave before, and its failure, as problems. An index named in a
// problem stands for its table. Empty when the file is sound. Connects implicitly.
QList<IntegrityProblem> checkIntegrity(Connection& db);

// The pieces of checkIntegrity(), for a check run a statement at a time: the open database's
// indexes (names in lower case) with their tables, and the problems in the rows of PRAGMA
// integrity_check and of PRAGMA foreign_key_check, with `failure` (SQLite's message) when the
// statement could not run to its end. Every line of integrity_check is a problem but a single
// "ok": no line at all, and a failure after any lines, are problems too. indexTables() connects
// implicitly and throws AppError with SQLite's message.
QHash<QString, QString> indexTables(Connection& db);
QList<IntegrityProblem> integrityProblems(const ResultSet& integrityCheck,
                                          const QHash<QString, QString>& indexTables,
                                          const std::optional<QString>& failure = std::nullopt);
QList<IntegrityProblem> foreignKeyProblems(const ResultSet& foreignKeyCheck,
                                           const std::optional<QString>& failure = std::nullopt);

// Splits one line of PRAGMA integrity_check into table, row and description; `indexTables` maps
// index names (in lower case) to their tables. A line that names neither keeps only its
// description.
IntegrityProblem integrityProblemFromLine(const QString& line,
                                          const QHash<QString, QString>& indexTables);

// One fact about the open database file, as the information window lists it.
struct DatabaseFact {
    QString name;
    QString value;
};

// The facts about the open database: its path and size, page size and count, free pages, text
// encoding, journal mode, user_version, application_id, auto_vacuum, the engine's version and,
// for an encrypted file, the cipher settings that SQLCipher reports. Connects implicitly. Throws
// AppError with SQLite's message when the file cannot be read.
QList<DatabaseFact> readDatabaseFacts(Connection& db);

// The size of the open database's file in bytes (0 when it cannot be read).
std::int64_t databaseFileSize(const Connection& db);
// The bytes the open database takes on disk: its file and its write-ahead log, when it has one.
std::int64_t databaseDiskSize(const Connection& db);
