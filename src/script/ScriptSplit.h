#pragma once

#include <QString>

#include <functional>
#include <vector>

// One statement of a script, as the user wrote it.
struct ScriptStatement {
    QString text;              // from its first token to its closing ";" (or the text's end)
    qsizetype start = 0;       // where the statement's first token is in the script (UTF-16 units)
    qsizetype end = 0;         // just past the statement in the script
    int line = 1;              // the line (from 1) of its first token
    QString firstLine() const; // the statement's first line, trimmed
};

// Whether a text ends with a complete SQL statement: SQLite's own sqlite3_complete(), given the
// text's UTF-8 bytes.
using CompleteCheck = std::function<bool(const char* utf8)>;

// Splits a script into its statements where SQLite would: at each ";" after which the text read
// so far is complete (so a ";" inside a string, a comment or a trigger's body does not split).
// Text after the last complete statement is one more statement. Pieces that hold only blanks,
// comments and ";" are left out. Never throws.
std::vector<ScriptStatement> splitStatements(const QString& script, const CompleteCheck& complete);

// The statement that holds position `pos` of the script (or ends just before it, the cursor
// standing after its ";"); -1 when none.
int statementAt(const std::vector<ScriptStatement>& statements, qsizetype pos);
