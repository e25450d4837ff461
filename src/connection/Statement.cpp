#include "connection/Statement.h"

#include "connection/AppError.h"
#include "connection/SqliteLibrary.h"

StatementHandle::~StatementHandle() {
    if (m_stmt)
        m_api->finalize(m_stmt);
}

int StatementHandle::finalize() {
    const int rc = m_stmt ? m_api->finalize(m_stmt) : SQLITE_OK;
    m_stmt = nullptr;
    return rc;
}

StatementOutcome runFirstStatement(const SqliteApi& api, sqlite3* db, const QString& sql,
                                   const std::function<void(sqlite3_stmt*)>& bind) {
    const QByteArray utf8 = sql.toUtf8();
    sqlite3_stmt* raw = nullptr;
    if (api.prepare_v2(db, utf8.constData(), static_cast<int>(utf8.size()) + 1, &raw, nullptr) !=
        SQLITE_OK)
        throw AppError(QString::fromUtf8(api.errmsg(db)));
    StatementHandle stmt(api, raw);
    StatementOutcome out;
    if (!raw) // only blanks or comments: nothing to run
        return out;
    if (bind)
        bind(raw);
    const int columns = api.column_count(raw);
    if (columns > 0) {
        std::vector<ResultColumn> cols;
        cols.reserve(static_cast<size_t>(columns));
        for (int i = 0; i < columns; ++i) {
            const char* decl = api.column_decltype(raw, i);
            cols.push_back({QString::fromUtf8(api.column_name(raw, i)),
                            decl ? QString::fromUtf8(decl) : QString()});
        }
        out.rows = ResultSet(std::move(cols));
        out.hasColumns = true;
    }
    int rc;
    while ((rc = api.step(raw)) == SQLITE_ROW) {
        if (columns > 0)
            out.rows.appendRow(api, raw);
    }
    if (rc != SQLITE_DONE) {
        const QString message = QString::fromUtf8(api.errmsg(db));
        stmt.finalize();
        throw AppError(message);
    }
    out.rows.squeeze();
    const int frc = stmt.finalize();
    if (frc != SQLITE_OK)
        throw AppError(QStringLiteral("SQLiteExecute error: ") + QString::number(frc));
    return out;
}
