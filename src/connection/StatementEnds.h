#pragma once

#include <QString>

#include <memory>

class SqliteLibrary;

// SQLite's sqlite3_complete() for text that is not run (splitting a script, shading the current
// statement), connected or not: whether UTF-8 text ends with a complete SQL statement, asked of
// the library in `libraryFile`, loaded on first use and kept. Without that library every ";"
// ends a statement (running needs the library anyway).
class StatementEnds {
public:
    explicit StatementEnds(QString libraryFile);
    ~StatementEnds();
    StatementEnds(const StatementEnds&) = delete;
    StatementEnds& operator=(const StatementEnds&) = delete;

    // Whether `utf8` ends with a complete statement. Never throws.
    bool operator()(const char* utf8);

private:
    QString m_libraryFile;
    std::unique_ptr<SqliteLibrary> m_library;
    bool m_missing = false;
};
