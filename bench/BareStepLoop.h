#pragma once

// The floor the benchmarks compare against: a bare sqlite3_step loop that reads every column of
// every row through the loaded library and keeps nothing.
#include "connection/SqliteDatabase.h"
#include "connection/SqliteError.h"
#include "connection/SqliteLibrary.h"

#include <cstdint>

// Runs `sql` on `db`, reading every cell once. Returns the number of rows; `sink` takes a value
// of each cell so that nothing is optimised away. Throws AppError when the statement fails.
inline int stepEveryCell(SqliteDatabase& db, const char* sql, std::uint64_t& sink) {
    const SqliteApi& api = db.api();
    sqlite3_stmt* stmt = nullptr;
    checkSqlite(api, db.handle(), api.prepare_v2(db.handle(), sql, -1, &stmt, nullptr));
    const int columns = api.column_count(stmt);
    int rows = 0;
    int rc = SQLITE_OK;
    while ((rc = api.step(stmt)) == SQLITE_ROW) {
        for (int c = 0; c < columns; ++c) {
            switch (api.column_type(stmt, c)) {
            case SQLITE_INTEGER:
                sink += static_cast<std::uint64_t>(api.column_int64(stmt, c));
                break;
            case SQLITE_FLOAT:
                sink += static_cast<std::uint64_t>(api.column_double(stmt, c));
                break;
            case SQLITE_TEXT:
                sink += api.column_text(stmt, c)[0];
                sink += static_cast<std::uint64_t>(api.column_bytes(stmt, c));
                break;
            default:
                break;
            }
        }
        ++rows;
    }
    if (rc != SQLITE_DONE) {
        const AppError error = sqliteError(api, db.handle(), rc);
        api.finalize(stmt);
        throw error;
    }
    api.finalize(stmt);
    return rows;
}
