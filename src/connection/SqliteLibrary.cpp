#include "connection/SqliteLibrary.h"

#include "connection/AppError.h"

#include <QCoreApplication>
#include <QFile>
#include <dlfcn.h>

namespace {

// Looks one entry point up; returns false when a required one is missing.
template <typename Fn> bool resolve(void* handle, Fn& slot, const char* name, bool required) {
    slot = reinterpret_cast<Fn>(dlsym(handle, name));
    return slot != nullptr || !required;
}

} // namespace

SqliteLibrary::SqliteLibrary(const QString& fileName) : m_fileName(fileName) {
    m_handle = dlopen(QFile::encodeName(fileName).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!m_handle)
        throw AppError(QCoreApplication::translate("SqliteLibrary", "Could not load SQLite library"));
    constexpr bool req = true;
    constexpr bool opt = false;
    void* h = m_handle;
    SqliteApi& a = m_api;
    const bool ok = resolve(h, a.open_v2, "sqlite3_open_v2", req) &&
                    resolve(h, a.close_v2, "sqlite3_close_v2", req) &&
                    resolve(h, a.threadsafe, "sqlite3_threadsafe", opt) &&
                    resolve(h, a.exec, "sqlite3_exec", req) &&
                    resolve(h, a.libversion, "sqlite3_libversion", req) &&
                    resolve(h, a.errmsg, "sqlite3_errmsg", req) &&
                    resolve(h, a.get_table, "sqlite3_get_table", req) &&
                    resolve(h, a.free_table, "sqlite3_free_table", req) &&
                    resolve(h, a.free, "sqlite3_free", req) &&
                    resolve(h, a.complete, "sqlite3_complete", req) &&
                    resolve(h, a.last_insert_rowid, "sqlite3_last_insert_rowid", req) &&
                    resolve(h, a.interrupt, "sqlite3_interrupt", req) &&
                    resolve(h, a.busy_timeout, "sqlite3_busy_timeout", req) &&
                    resolve(h, a.busy_handler, "sqlite3_busy_handler", req) &&
                    resolve(h, a.changes, "sqlite3_changes", req) &&
                    resolve(h, a.prepare_v2, "sqlite3_prepare_v2", req) &&
                    resolve(h, a.finalize, "sqlite3_finalize", req) &&
                    resolve(h, a.reset, "sqlite3_reset", req) &&
                    resolve(h, a.step, "sqlite3_step", req) &&
                    resolve(h, a.column_blob, "sqlite3_column_blob", req) &&
                    resolve(h, a.column_bytes, "sqlite3_column_bytes", req) &&
                    resolve(h, a.column_count, "sqlite3_column_count", req) &&
                    resolve(h, a.column_decltype, "sqlite3_column_decltype", req) &&
                    resolve(h, a.column_double, "sqlite3_column_double", req) &&
                    resolve(h, a.column_int, "sqlite3_column_int", req) &&
                    resolve(h, a.column_int64, "sqlite3_column_int64", req) &&
                    resolve(h, a.column_name, "sqlite3_column_name", req) &&
                    resolve(h, a.column_text, "sqlite3_column_text", req) &&
                    resolve(h, a.column_text16, "sqlite3_column_text16", req) &&
                    resolve(h, a.column_type, "sqlite3_column_type", req) &&
                    resolve(h, a.bind_blob, "sqlite3_bind_blob", req) &&
                    resolve(h, a.bind_text16, "sqlite3_bind_text16", req) &&
                    resolve(h, a.bind_parameter_count, "sqlite3_bind_parameter_count", req) &&
                    resolve(h, a.bind_parameter_name, "sqlite3_bind_parameter_name", req) &&
                    resolve(h, a.bind_text, "sqlite3_bind_text", req) &&
                    resolve(h, a.bind_int64, "sqlite3_bind_int64", req) &&
                    resolve(h, a.bind_double, "sqlite3_bind_double", req) &&
                    resolve(h, a.bind_null, "sqlite3_bind_null", req) &&
                    resolve(h, a.errcode, "sqlite3_errcode", req) &&
                    resolve(h, a.errstr, "sqlite3_errstr", req) &&
                    resolve(h, a.get_autocommit, "sqlite3_get_autocommit", req) &&
                    resolve(h, a.progress_handler, "sqlite3_progress_handler", req) &&
                    resolve(h, a.total_changes, "sqlite3_total_changes", opt) &&
                    resolve(h, a.extended_errcode, "sqlite3_extended_errcode", opt) &&
                    resolve(h, a.stmt_readonly, "sqlite3_stmt_readonly", opt) &&
                    resolve(h, a.blob_open, "sqlite3_blob_open", opt) &&
                    resolve(h, a.blob_write, "sqlite3_blob_write", opt) &&
                    resolve(h, a.blob_bytes, "sqlite3_blob_bytes", opt) &&
                    resolve(h, a.blob_close, "sqlite3_blob_close", opt) &&
                    resolve(h, a.file_control, "sqlite3_file_control", req) &&
                    resolve(h, a.vfs.vfs_find, "sqlite3_vfs_find", req) &&
                    resolve(h, a.vfs.vfs_register, "sqlite3_vfs_register", req) &&
                    resolve(h, a.vfs.uri_parameter, "sqlite3_uri_parameter", req) &&
                    resolve(h, a.vfs.filename_database, "sqlite3_filename_database", req);
    int (*versionNumber)() = nullptr;
    resolve(h, versionNumber, "sqlite3_libversion_number", opt);
    resolve(h, a.column_value, "sqlite3_column_value", opt);
    resolve(h, a.value_type, "sqlite3_value_type", opt);
    resolve(h, a.value_int64, "sqlite3_value_int64", opt);
    resolve(h, a.value_double, "sqlite3_value_double", opt);
    resolve(h, a.value_text, "sqlite3_value_text", opt);
    resolve(h, a.value_blob, "sqlite3_value_blob", opt);
    resolve(h, a.value_bytes, "sqlite3_value_bytes", opt);
    if (!a.value_type || !a.value_int64 || !a.value_double || !a.value_text || !a.value_blob ||
        !a.value_bytes)
        a.column_value = nullptr; // all or none
    resolve(h, a.table_column_metadata, "sqlite3_table_column_metadata", opt);
    resolve(h, a.limit, "sqlite3_limit", opt);
    resolve(h, a.db_config, "sqlite3_db_config", opt);
    if (ok && versionNumber)
        m_features.versionNumber = versionNumber();
    if (!ok || !registerCipherVfs(a.vfs)) {
        dlclose(m_handle);
        m_handle = nullptr;
        throw AppError(QCoreApplication::translate("SqliteLibrary", "Could not load SQLite library"));
    }
}

SqliteLibrary::~SqliteLibrary() {
    if (m_handle)
        dlclose(m_handle);
}
