/*
 * Carries SQL to the connection's SQLite handle for a lease holder or for the connection itself.
 * prepare() and run() first refuse a lease that has ended, then open the handle if it is closed.
 * The transaction and savepoint calls are SQL texts sent through execute(), so they pass the same
 * two steps. The calls that only report a state leave a closed connection closed.
 */
#include "connection/Session.h"

#include "connection/AppError.h"
#include "connection/Connection.h"
#include "connection/SqlText.h"
#include "connection/SqliteLibrary.h"

namespace {
const QString kBegin = QStringLiteral("begin transaction");
const QString kBeginImmediate = QStringLiteral("begin immediate transaction");
const QString kCommit = QStringLiteral("commit transaction");
const QString kRollback = QStringLiteral("rollback transaction");
} // namespace

Statement Session::prepare(const QString& sql) {
    if (m_lease && !m_lease->isAlive())
        throw staleStatementError();
    if (!m_db.m_db) {
        // The lease is checked before this, so a stale session cannot reopen a closed connection.
        // Only the opening is tied to the owner's thread; a handle that is already open is used
        // without this check.
        m_db.assertOwnerThread();
        m_db.open();
    }
    Statement statement(m_db.api(), m_db.handle(), sql);
    // A session's statements are the lease holder's, or the connection's own while it is free.
    Q_ASSERT(m_lease ? m_db.m_leased : !m_db.isLeased());
    if (m_lease)
        statement.bindToLease(m_lease);
    return statement;
}

StatementOutcome Session::run(const QString& sql, std::span<const CellValue> params) {
    if (m_lease && !m_lease->isAlive())
        throw staleStatementError();
    if (!m_db.m_db) {
        m_db.assertOwnerThread();
        m_db.open();
    }
    return m_db.m_db->run(sql, params);
}

std::int64_t Session::lastInsertRowid() const {
    return m_db.m_db ? m_db.api().last_insert_rowid(m_db.handle()) : 0;
}

int Session::changes() const {
    return m_db.m_db ? m_db.api().changes(m_db.handle()) : 0;
}

std::int64_t Session::totalChanges() const {
    // total_changes is an optional entry point; without it, count nothing.
    const SqliteApi* api = m_db.m_db ? &m_db.api() : nullptr;
    return api && api->total_changes ? api->total_changes(m_db.handle()) : 0;
}

bool Session::inTransaction() const {
    // SQLite switches autocommit off while a transaction is open, so 0 means inside one. A
    // savepoint taken outside a transaction counts too.
    return m_db.m_db && m_db.api().get_autocommit(m_db.handle()) == 0;
}

void Session::begin(TransactionMode mode) {
    execute(mode == TransactionMode::Immediate ? kBeginImmediate : kBegin);
}

void Session::commit() {
    execute(kCommit);
}

void Session::rollback() {
    execute(kRollback);
}

void Session::savepoint(const QString& name) {
    execute(QStringLiteral("SAVEPOINT ") + quoteIdentifier(name));
}

void Session::releaseSavepoint(const QString& name) {
    execute(QStringLiteral("RELEASE ") + quoteIdentifier(name));
}

// The savepoint itself stays open after this, until it is released or the transaction around it
// ends.
void Session::rollbackToSavepoint(const QString& name) {
    execute(QStringLiteral("ROLLBACK TO ") + quoteIdentifier(name));
}

void Session::stopWhen(const std::atomic<bool>* stop) {
    if (m_db.m_progress)
        m_db.m_progress->stopWhen(stop);
}

std::optional<std::int64_t> Session::schemaVersion() {
    if (!m_db.m_db)
        return std::nullopt;
    try {
        const ResultSet rows = m_db.m_db->fetch(QStringLiteral("PRAGMA schema_version"));
        // The shape is checked before the cell is read; any other result ends as nothing, like a
        // failed read.
        if (rows.rowCount() == 1 && rows.columnCount() == 1)
            return rows.integer(0, 0);
    } catch (const AppError&) {
    }
    return std::nullopt;
}
