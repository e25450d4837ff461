#include "connection/Transaction.h"

#include "connection/AppError.h"
#include "connection/Connection.h"
#include "connection/Query.h"
#include "connection/SqliteLibrary.h"

Transaction::Transaction(Connection& db, TransactionMode mode)
    : m_db(&db), m_kind(Kind::Transaction) {
    m_db->ownSession().begin(mode);
    m_open = true;
}

Transaction::Transaction(Session& session, TransactionMode mode)
    : m_db(&session.m_db), m_kind(Kind::Transaction) {
    session.begin(mode);
    m_open = true;
}

Transaction::Transaction(Connection& db, const QString& savepointName)
    : m_db(&db), m_kind(Kind::Savepoint), m_name(savepointName) {
    Session& session = m_db->ownSession();
    m_outermost = !session.inTransaction();
    session.savepoint(m_name);
    m_open = true;
}

Transaction::Transaction(Transaction&& other) noexcept
    : m_db(other.m_db), m_kind(other.m_kind), m_name(std::move(other.m_name)), m_open(other.m_open),
      m_outermost(other.m_outermost) {
    other.m_open = false;
}

Transaction::~Transaction() {
    if (!m_open)
        return;
    try {
        rollback();
    } catch (...) {
        // The connection has ended the transaction itself, or is gone; nothing is left to undo.
    }
}

void Transaction::commit() {
    Q_ASSERT(m_open);
    end(m_db->ownSession());
}

void Transaction::commit(ConnectionLease& lease) {
    Q_ASSERT(m_open);
    end(lease.session());
}

void Transaction::end(Session& session) {
    if (m_kind == Kind::Transaction)
        session.commit();
    else
        session.releaseSavepoint(m_name);
    m_open = false;
}

void Transaction::rollback() {
    Q_ASSERT(m_open);
    // An interrupted or badly failed statement may have ended the transaction inside SQLite.
    if (!m_db->isConnected() || !m_db->inTransaction()) {
        m_open = false;
        return;
    }
    rollbackEvenIfEnded();
}

void Transaction::rollbackEvenIfEnded() {
    Q_ASSERT(m_open);
    m_open = false;
    Session& session = m_db->ownSession();
    // A savepoint that began the transaction ends it as a transaction does: a rollback leaves
    // the file as it was, byte for byte (releasing it would commit an empty transaction).
    if (m_kind == Kind::Transaction || m_outermost) {
        session.rollback();
    } else {
        session.rollbackToSavepoint(m_name);
        session.releaseSavepoint(m_name);
    }
}

std::optional<QString> rollBackOnFailure(Transaction& transaction,
                                         const std::function<void()>& step, int* droppedCode) {
    QString dropped;
    int code = 0;
    try {
        step();
        return std::nullopt;
    } catch (const AppError& e) {
        dropped = e.message();
        code = e.sqliteCode();
    } catch (...) {
        dropped = exceptionText();
    }
    if (droppedCode)
        *droppedCode = code;
    if (transaction.isOpen())
        transaction.rollbackEvenIfEnded();
    return dropped;
}

bool isLockRefusal(const AppError& e) {
    return (e.sqliteCode() & 0xff) == SQLITE_BUSY;
}

std::optional<QString> runInTransaction(Connection& db, const std::function<void()>& body,
                                        int* droppedCode) {
    std::optional<Transaction> begun;
    try {
        begun.emplace(db, TransactionMode::Immediate);
    } catch (const AppError& e) {
        if (!isLockRefusal(e))
            throw;
        if (droppedCode)
            *droppedCode = e.sqliteCode();
        return e.message();
    }
    Transaction& bracket = *begun;
    return rollBackOnFailure(
        bracket,
        [&] {
            body();
            bracket.commit();
        },
        droppedCode);
}

void rollBackUserTransaction(Connection& db) {
    if (db.isConnected() && db.inTransaction())
        db.ownSession().rollback();
}

std::optional<QString> runInTransaction(Connection& db, Query& query, const QString& sql,
                                        int* droppedCode) {
    return runInTransaction(
        db,
        [&] {
            query.close();
            query.setSql(sql);
            query.execSql();
        },
        droppedCode);
}
