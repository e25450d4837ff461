#pragma once

#include "connection/ResultSet.h"

#include <QString>
#include <QStringList>
#include <QStringView>

#include <map>
#include <optional>

// Parameters of the user's statements: the names their markers give them, the values the user
// types for them, and the text that is run with them bound (never spliced into it).

// The parameters that `statement` (one statement's text) names, in the order of their first
// use, each once: ":name", "@name" and "$name" as written, "?NNN" as written, and a bare "?" as
// SQLite numbers it ("?" and the number one past the largest used before it in the statement:
// "SELECT ?, ?5, ?" names ?1, ?5, ?6). Markers inside strings, quoted names and comments are not
// parameters.
QStringList statementParameters(QStringView statement);

// The text that runs with bound parameters: as written, but for each "::" outside strings, quoted
// names and comments, which becomes one ":" (as it does where markers are rewritten).
QString collapseDoubleColons(const QString& text);

// The types a parameter's value is typed as.
enum class ParameterType { Text, Integer, Real, Null, HexBlob };

// The value of a parameter typed as `type`: text as it is (an empty one too), an integer or a
// real written in decimal (blanks around allowed), NULL whatever was typed, a blob as hexadecimal
// digits (blanks allowed between bytes, "X'..'" too). Nothing, with `why` set, when the text is
// not such a value.
std::optional<CellValue> parameterValue(ParameterType type, const QString& typed, QString* why);
