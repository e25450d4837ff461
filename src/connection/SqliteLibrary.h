#pragma once

#include <QString>
#include <sqlite3.h>

#include "cipher/CipherVfs.h"

// Entry points of a SQLite library loaded at run time. The library is never linked: it is reached
// only through its own handle.
struct SqliteApi {
    using Destructor = void (*)(void*);

    int (*open_v2)(const char*, sqlite3**, int, const char*) = nullptr;
    int (*close_v2)(sqlite3*) = nullptr;
    int (*threadsafe)() = nullptr; // optional
    int (*exec)(sqlite3*, const char*, int (*)(void*, int, char**, char**), void*,
                char**) = nullptr;
    const char* (*libversion)() = nullptr;
    const char* (*errmsg)(sqlite3*) = nullptr;
    int (*get_table)(sqlite3*, const char*, char***, int*, int*, char**) = nullptr;
    void (*free_table)(char**) = nullptr;
    void (*free)(void*) = nullptr;
    int (*complete)(const char*) = nullptr;
    sqlite3_int64 (*last_insert_rowid)(sqlite3*) = nullptr;
    void (*interrupt)(sqlite3*) = nullptr;
    int (*busy_timeout)(sqlite3*, int) = nullptr;
    int (*busy_handler)(sqlite3*, int (*)(void*, int), void*) = nullptr;
    int (*changes)(sqlite3*) = nullptr;
    int (*prepare_v2)(sqlite3*, const char*, int, sqlite3_stmt**, const char**) = nullptr;
    int (*finalize)(sqlite3_stmt*) = nullptr;
    int (*reset)(sqlite3_stmt*) = nullptr;
    int (*step)(sqlite3_stmt*) = nullptr;
    const void* (*column_blob)(sqlite3_stmt*, int) = nullptr;
    int (*column_bytes)(sqlite3_stmt*, int) = nullptr;
    int (*column_count)(sqlite3_stmt*) = nullptr;
    const char* (*column_decltype)(sqlite3_stmt*, int) = nullptr;
    double (*column_double)(sqlite3_stmt*, int) = nullptr;
    int (*column_int)(sqlite3_stmt*, int) = nullptr;
    sqlite3_int64 (*column_int64)(sqlite3_stmt*, int) = nullptr;
    const char* (*column_name)(sqlite3_stmt*, int) = nullptr;
    const unsigned char* (*column_text)(sqlite3_stmt*, int) = nullptr;
    const void* (*column_text16)(sqlite3_stmt*, int) = nullptr;
    int (*column_type)(sqlite3_stmt*, int) = nullptr;
    int (*bind_blob)(sqlite3_stmt*, int, const void*, int, Destructor) = nullptr;
    int (*bind_text16)(sqlite3_stmt*, int, const void*, int, Destructor) = nullptr;
    int (*bind_parameter_count)(sqlite3_stmt*) = nullptr;
    const char* (*bind_parameter_name)(sqlite3_stmt*, int) = nullptr;
    // Further entry points this program uses beyond the classic list.
    int (*bind_text)(sqlite3_stmt*, int, const char*, int, Destructor) = nullptr;
    int (*bind_int64)(sqlite3_stmt*, int, sqlite3_int64) = nullptr;
    int (*bind_double)(sqlite3_stmt*, int, double) = nullptr;
    int (*bind_null)(sqlite3_stmt*, int) = nullptr;
    int (*errcode)(sqlite3*) = nullptr;
    const char* (*errstr)(int) = nullptr;
    int (*get_autocommit)(sqlite3*) = nullptr;
    void (*progress_handler)(sqlite3*, int, int (*)(void*), void*) = nullptr;
    int (*total_changes)(sqlite3*) = nullptr;      // optional
    int (*extended_errcode)(sqlite3*) = nullptr;   // optional
    int (*stmt_readonly)(sqlite3_stmt*) = nullptr; // optional
    // Incremental blob I/O (optional): a large value is written in slices into its row.
    int (*blob_open)(sqlite3*, const char*, const char*, const char*, sqlite3_int64, int,
                     sqlite3_blob**) = nullptr;
    int (*blob_write)(sqlite3_blob*, const void*, int, int) = nullptr;
    int (*blob_bytes)(sqlite3_blob*) = nullptr;
    int (*blob_close)(sqlite3_blob*) = nullptr;
    // A column's value read in place: one call per cell instead of one per question asked of
    // it, the statement's connection held by one thread meanwhile. Optional, all or none.
    sqlite3_value* (*column_value)(sqlite3_stmt*, int) = nullptr;
    int (*value_type)(sqlite3_value*) = nullptr;
    sqlite3_int64 (*value_int64)(sqlite3_value*) = nullptr;
    double (*value_double)(sqlite3_value*) = nullptr;
    const unsigned char* (*value_text)(sqlite3_value*) = nullptr;
    const void* (*value_blob)(sqlite3_value*) = nullptr;
    int (*value_bytes)(sqlite3_value*) = nullptr;
    int (*file_control)(sqlite3*, const char*, int, void*) = nullptr;
    // What the program's own VFS needs (required: every file is opened through it).
    CipherVfsApi vfs;
    // optional (SQLite built with SQLITE_ENABLE_COLUMN_METADATA)
    int (*table_column_metadata)(sqlite3*, const char*, const char*, const char*, const char**,
                                 const char**, int*, int*, int*) = nullptr;
    int (*limit)(sqlite3*, int, int) = nullptr; // optional
    int (*db_config)(sqlite3*, int, ...) = nullptr; // optional
};

// What the loaded library offers, read once when it is loaded: where the program needs to know
// whether a statement or a function exists, it asks here instead of probing.
struct SqliteFeatures {
    int versionNumber = 0; // sqlite3_libversion_number(): 3040001 for 3.40.1
    // ALTER TABLE ... RENAME COLUMN (3.25), DROP COLUMN (3.35).
    bool renameColumn() const { return versionNumber >= 3025000; }
    bool dropColumn() const { return versionNumber >= 3035000; }
};

// One loaded SQLite library. Loading looks the entry points up by name, in a fixed order; the
// optional ones may be missing. Loading registers the program's VFS with it (CipherVfs.h).
class SqliteLibrary {
public:
    // Loads fileName with dlopen(RTLD_NOW | RTLD_LOCAL). Throws AppError("Could not load SQLite
    // library") when the file cannot be loaded or lacks a required entry point.
    explicit SqliteLibrary(const QString& fileName);
    ~SqliteLibrary();
    SqliteLibrary(const SqliteLibrary&) = delete;
    SqliteLibrary& operator=(const SqliteLibrary&) = delete;

    const SqliteApi& api() const { return m_api; }
    const SqliteFeatures& features() const { return m_features; }
    const QString& fileName() const { return m_fileName; }

private:
    QString m_fileName;
    void* m_handle = nullptr;
    SqliteApi m_api;
    SqliteFeatures m_features;
};
