#include "connection/Statement.h"

#include "connection/AppError.h"
#include "connection/SqliteError.h"
#include "connection/SqliteLibrary.h"
#include "connection/SqliteText.h"

#include <QCoreApplication>
#include <QtGlobal>

#include <utility>

Statement::Statement(const SqliteApi& api, sqlite3* db, const QString& sql)
    : m_api(&api), m_db(db) {
    Q_ASSERT(db);
    const QByteArray utf8 = encodeSqliteText(sql);
    sqlite3_stmt* raw = nullptr;
    const int rc =
        api.prepare_v2(db, utf8.constData(), static_cast<int>(utf8.size()) + 1, &raw, nullptr);
    if (rc != SQLITE_OK) {
        if (raw)
            api.finalize(raw);
        throw sqliteError(api, db, rc);
    }
    m_stmt = raw;
}

AppError staleStatementError() {
    return AppError(
        QCoreApplication::translate("Connection", "语句已失效：它对数据库的使用已经结束"),
        SQLITE_MISUSE);
}

void LeaseToken::leave(sqlite3_stmt* statement) {
    const std::lock_guard lock(m_mutex);
    m_left.push_back(statement);
}

std::vector<sqlite3_stmt*> LeaseToken::takeLeft() {
    const std::lock_guard lock(m_mutex);
    return std::exchange(m_left, {});
}

Statement::~Statement() {
    if (!m_stmt)
        return;
    // As every other call does, the destructor checks the lease: once it has ended, the handle
    // may be in use on another thread, and the session finalizes the statement when it is free.
    if (m_lease && !m_lease->isAlive())
        m_lease->leave(m_stmt);
    else
        m_api->finalize(m_stmt);
}

Statement::Statement(Statement&& other) noexcept
    : m_api(other.m_api), m_db(other.m_db), m_stmt(std::exchange(other.m_stmt, nullptr)),
      m_lease(std::move(other.m_lease)) {}

void Statement::checkLease() const {
    // Checked in release builds too: a statement whose lease ended would share the handle with
    // whoever uses it now.
    if (m_lease && !m_lease->isAlive())
        throw staleStatementError();
}

void Statement::bind(int index, const CellValue& value) {
    bindCell(index, {value.type, value.integer, value.real, QByteArrayView(value.bytes)});
}

void Statement::bindText(int index, std::string_view utf8) {
    Q_ASSERT(m_stmt);
    checkSqlite(*m_api, m_db,
                m_api->bind_text(m_stmt, index, utf8.empty() ? "" : utf8.data(),
                                 static_cast<int>(utf8.size()), SQLITE_TRANSIENT));
}

void Statement::bindTextInPlace(int index, std::string_view utf8) {
    Q_ASSERT(m_stmt);
    checkSqlite(*m_api, m_db,
                m_api->bind_text(m_stmt, index, utf8.empty() ? "" : utf8.data(),
                                 static_cast<int>(utf8.size()), SQLITE_STATIC));
}

void Statement::bindNull(int index) {
    Q_ASSERT(m_stmt);
    checkSqlite(*m_api, m_db, m_api->bind_null(m_stmt, index));
}

void Statement::bindCell(int index, const CellView& cell) {
    Q_ASSERT(m_stmt);
    checkLease();
    const SqliteApi& a = *m_api;
    int rc = SQLITE_OK;
    switch (cell.type) {
    case CellValue::Type::Null:
        rc = a.bind_null(m_stmt, index);
        break;
    case CellValue::Type::Integer:
        rc = a.bind_int64(m_stmt, index, cell.integer);
        break;
    case CellValue::Type::Real:
        rc = a.bind_double(m_stmt, index, cell.real);
        break;
    case CellValue::Type::Text:
        rc = a.bind_text(m_stmt, index, cell.bytes.isNull() ? "" : cell.bytes.data(),
                         static_cast<int>(cell.bytes.size()), SQLITE_TRANSIENT);
        break;
    case CellValue::Type::Blob:
        // A blob of no bytes is still a blob, never NULL: bind a valid pointer.
        rc = a.bind_blob(m_stmt, index, cell.bytes.isNull() ? "" : cell.bytes.data(),
                         static_cast<int>(cell.bytes.size()), SQLITE_TRANSIENT);
        break;
    }
    checkSqlite(a, m_db, rc);
}

void Statement::checkColumn(int col) const {
    // Columns are read only from a prepared statement, within its result columns.
    Q_ASSERT(m_stmt);
    Q_ASSERT(col >= 0 && col < m_api->column_count(m_stmt));
    Q_UNUSED(col);
}

void Statement::bindAll(std::span<const CellValue> values) {
    int index = 1;
    for (const CellValue& v : values)
        bind(index++, v);
}

void Statement::bindNamed(const std::map<QString, CellValue>& values) {
    for (int i = 1, n = parameterCount(); i <= n; ++i) {
        // A numbered parameter by its number, however it was spelt first ("?05" is "?5").
        const char* name = m_api->bind_parameter_name(m_stmt, i);
        const auto found = values.find(name && name[0] != '?' ? QString::fromUtf8(name)
                                                              : QStringLiteral("?%1").arg(i));
        if (found != values.end())
            bind(i, found->second);
    }
}

int Statement::parameterCount() const {
    return m_stmt ? m_api->bind_parameter_count(m_stmt) : 0;
}

bool Statement::isReadOnly() const {
    return m_stmt && m_api->stmt_readonly && m_api->stmt_readonly(m_stmt) != 0;
}

bool Statement::step() {
    Q_ASSERT(m_stmt);
    checkLease();
    const int rc = m_api->step(m_stmt);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    throw sqliteError(*m_api, m_db, rc);
}

void Statement::reset() {
    checkLease();
    if (m_stmt)
        m_api->reset(m_stmt); // the code repeats the last step's, already reported
}

void Statement::finalize() {
    if (!m_stmt)
        return;
    checkLease();
    const int rc = m_api->finalize(std::exchange(m_stmt, nullptr));
    if (rc != SQLITE_OK)
        throw AppError(
            QCoreApplication::translate("Connection", "SQLiteExecute error: %1").arg(rc), rc);
}

int Statement::columnCount() const {
    return m_stmt ? m_api->column_count(m_stmt) : 0;
}

QString Statement::columnName(int col) const {
    checkColumn(col);
    return decodeSqliteText(m_api->column_name(m_stmt, col));
}

QString Statement::columnDeclType(int col) const {
    checkColumn(col);
    const char* decl = m_api->column_decltype(m_stmt, col);
    return decl ? decodeSqliteText(decl) : QString();
}

CellValue Statement::value(int col) const {
    checkColumn(col);
    const SqliteApi& a = *m_api;
    switch (a.column_type(m_stmt, col)) {
    case SQLITE_INTEGER:
        return CellValue::fromInteger(a.column_int64(m_stmt, col));
    case SQLITE_FLOAT:
        return CellValue::fromReal(a.column_double(m_stmt, col));
    case SQLITE_TEXT: {
        const auto* p = reinterpret_cast<const char*>(a.column_text(m_stmt, col));
        return {CellValue::Type::Text, 0, 0, QByteArray(p, a.column_bytes(m_stmt, col))};
    }
    case SQLITE_BLOB: {
        const auto* p = static_cast<const char*>(a.column_blob(m_stmt, col));
        return CellValue::fromBlob(QByteArray(p ? p : "", a.column_bytes(m_stmt, col)));
    }
    default:
        return CellValue::null();
    }
}

CellView Statement::cell(int col) const {
    checkColumn(col);
    return readStatementCell(*m_api, m_stmt, col);
}

std::int64_t Statement::integer(int col) const {
    checkColumn(col);
    return m_api->column_int64(m_stmt, col);
}

bool Statement::isNull(int col) const {
    checkColumn(col);
    return m_api->column_type(m_stmt, col) == SQLITE_NULL;
}

void Statement::appendRowTo(ResultSet& rows) const {
    Q_ASSERT(m_stmt);
    rows.appendRow(*m_api, m_stmt);
}

StatementOutcome runFirstStatement(const SqliteApi& api, sqlite3* db, const QString& sql,
                                   std::span<const CellValue> params) {
    Statement stmt(api, db, sql);
    StatementOutcome out;
    if (stmt.isEmpty()) // only blanks or comments: nothing to run
        return out;
    stmt.bindAll(params);
    const int columns = stmt.columnCount();
    if (columns > 0) {
        std::vector<ResultColumn> cols;
        cols.reserve(static_cast<size_t>(columns));
        for (int i = 0; i < columns; ++i)
            cols.push_back({stmt.columnName(i), stmt.columnDeclType(i)});
        out.rows = ResultSet(std::move(cols));
        out.hasColumns = true;
    }
    while (stmt.step()) {
        if (columns > 0)
            stmt.appendRowTo(out.rows);
    }
    out.rows.squeeze();
    stmt.finalize();
    return out;
}
