#pragma once

#include "connection/AppError.h"

struct SqliteApi;
struct sqlite3;

// The one way a SQLite result code becomes an error: AppError carrying SQLite's own message for
// `rc` (the connection's message when it has one for this failure, else the library's text for
// the code). `db` may be null.
AppError sqliteError(const SqliteApi& api, sqlite3* db, int rc);

// Throws sqliteError() unless rc is SQLITE_OK.
void checkSqlite(const SqliteApi& api, sqlite3* db, int rc);
