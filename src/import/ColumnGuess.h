#pragma once

#include "import/CsvReader.h"

#include <QString>
#include <QStringList>

#include <string_view>
#include <vector>

// The type a new table's column gets from the values of a CSV file.
enum class GuessedType { Integer, Real, Text };

// "INTEGER", "REAL" or "TEXT".
QString typeName(GuessedType type);

// Whether `type` may stand as a column's type in CREATE TABLE as it is: words of letters, digits
// and "_" (the first not a digit), optionally followed by one or two signed numbers in
// parentheses ("INTEGER", "VARCHAR(20)", "DECIMAL(10, 2)", "UNSIGNED BIG INT"), or nothing.
bool isPlainTypeName(const QString& type);

// How a text reads as a number: an integer in decimal that fits 64 bits ("-12", "0"), a real
// ("1.5", "-0.25", "2e10", "3.0"), or neither. A number with a leading zero ("007", "00.5") is
// text: such values are codes whose zeros matter.
GuessedType numberKindOf(std::string_view text);

// Guesses the types of a file's columns from its records: a column whose values (empty fields
// left out) are all integers is INTEGER, all numbers REAL, anything else (or nothing but empty
// fields) TEXT.
class ColumnTypeGuess {
public:
    void add(const CsvRecord& record);
    // The type of each column seen (as many as the widest record).
    std::vector<GuessedType> types() const;

private:
    struct Seen {
        bool integer = false;
        bool real = false;
        bool text = false;
    };
    std::vector<Seen> m_seen;
};

// The column names of a file: the header record's fields (blanks trimmed) when there is one,
// "field1", "field2", ... where a name is missing; a name already taken (in any case) gets "_2",
// "_3", ... appended. `count` names in all.
QStringList columnNamesOf(const CsvRecord* header, qsizetype count);
