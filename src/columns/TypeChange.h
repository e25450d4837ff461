#pragma once

#include <QString>

#include <cstdint>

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

// What giving `column` of `table` the declared type `newType` would do to its stored values,
// by the open engine's own conversion rules: each value that might change is stored once in a
// temporary table with the new type's affinity and compared with what it was. Reads the whole
// column and leaves the database as it was. Throws AppError with SQLite's message.
TypeChangeEffect typeChangeEffect(Connection& db, const QString& table, const QString& column,
                                  const QString& newType);
