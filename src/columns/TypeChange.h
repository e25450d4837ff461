#pragma once

#include "columns/RowSlices.h"

#include <QString>

#include <chrono>
#include <cstdint>
#include <optional>

class Connection;

// A column's type affinity: what SQLite converts a value into when it stores it in the column.
enum class Affinity { Blob, Text, Numeric, Integer, Real };

// SQLite's rule for the affinity of a declared type, the same in every version: INT anywhere
// gives Integer; else CHAR, CLOB or TEXT gives Text; else BLOB, or no type at all, gives Blob;
// else REAL, FLOA or DOUB gives Real; else Numeric. Letters are compared as ASCII without case.
Affinity affinityOfType(const QString& declaredType);

// What storing a column's values under a new type would do to them.
struct TypeChangeEffect {
    std::int64_t unconverted = 0; // values that would keep a kind the new type does not name:
                                  // text that is no number under a numeric type, a REAL with a
                                  // fraction under INTEGER, a blob under any typed column
    std::int64_t altered = 0;     // values that would convert but not read back as they were:
                                  // '007' becoming 7, an integer beyond 2^53 under REAL, a REAL
                                  // under TEXT written with 15 digits, ...
    bool strict = false; // the table is STRICT: the unconverted values make the change fail
    QString description; // a short sentence or two for the question, with an example of each
                         // kind; empty when no value would change

    bool changesValues() const { return unconverted > 0 || altered > 0; }
};

// Looks at what giving `column` of `table` the declared type `newType` would do to its stored
// values, a slice of rows at a time like the rebuild, by the open engine's own conversion rules:
// each value that might change is stored in a temporary table with the new type's affinity and
// compared with what it was. Leaves the database as it was.
class TypeChangeSurvey {
public:
    struct Progress {
        std::int64_t looked = 0; // rows looked at
        std::int64_t total = 0;  // rows the table holds
    };

    // Reads the table's definition and counts its rows. `strict`: whether the table will be
    // STRICT after the change (nothing: as it is now). Throws AppError with SQLite's message.
    TypeChangeSurvey(Connection& db, QString table, QString column, QString newType,
                     std::optional<bool> strict = std::nullopt);
    // Drops the temporary table (errors are dropped).
    ~TypeChangeSurvey();
    TypeChangeSurvey(const TypeChangeSurvey&) = delete;
    TypeChangeSurvey& operator=(const TypeChangeSurvey&) = delete;

    // Looks at the next rows for about `budget` (always at least one slice) and returns true once
    // it has looked at all. Throws AppError with SQLite's message.
    bool step(std::chrono::nanoseconds budget);
    Progress progress() const { return m_progress; }
    // What the rows looked at so far say: complete once step() returned true.
    TypeChangeEffect effect() const;
    const QString& column() const { return m_column; }

private:
    Connection& m_db;
    QString m_column;
    QString m_newType;
    QString m_scratch; // the temporary table, while it exists
    QString m_accepted;
    QString m_fill;       // copies a slice's values into the scratch table
    QString m_candidates; // the values that the new type might change
    std::optional<RowSlices> m_slices;
    Progress m_progress;
    TypeChangeEffect m_effect;
    QString m_firstUnconverted; // "rowid 5 的 'abc'"
    QString m_firstAltered;     // "rowid 7 的 '007' 将变为 7"
};

// Runs a TypeChangeSurvey to its end and returns what it found. Throws AppError with SQLite's
// message.
TypeChangeEffect typeChangeEffect(Connection& db, const QString& table, const QString& column,
                                  const QString& newType);
