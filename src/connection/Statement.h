#pragma once

#include "connection/ResultSet.h"

#include <QString>

#include <functional>

struct SqliteApi;
struct sqlite3;
struct sqlite3_stmt;

// Owns a prepared statement and finalizes it when dropped.
class StatementHandle {
public:
    StatementHandle(const SqliteApi& api, sqlite3_stmt* stmt) : m_api(&api), m_stmt(stmt) {}
    ~StatementHandle();
    StatementHandle(const StatementHandle&) = delete;
    StatementHandle& operator=(const StatementHandle&) = delete;
    sqlite3_stmt* get() const { return m_stmt; }
    // Finalizes now and returns SQLite's result code.
    int finalize();

private:
    const SqliteApi* m_api;
    sqlite3_stmt* m_stmt;
};

// What running a statement gave.
struct StatementOutcome {
    bool hasColumns = false; // false: the statement returns no columns; `rows` is empty
    ResultSet rows;
};

// Prepares only the first statement of `sql` (sqlite3_prepare_v2), binds its parameters through
// `bind` when given, steps it to its end and keeps every row. A statement without result columns
// runs exactly once. Throws AppError with SQLite's own message when preparing or stepping fails,
// and "SQLiteExecute error: " + the result code when finalizing fails.
StatementOutcome runFirstStatement(const SqliteApi& api, sqlite3* db, const QString& sql,
                                   const std::function<void(sqlite3_stmt*)>& bind = {});
