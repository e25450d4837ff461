#include "connection/Transaction.h"

#include "connection/AppError.h"
#include "connection/Connection.h"
#include "connection/Query.h"
#include "connection/SqlText.h"
#include "connection/Statement.h"

namespace {
const QString kBegin = QStringLiteral("begin transaction");
const QString kCommit = QStringLiteral("commit transaction");
const QString kRollback = QStringLiteral("rollback transaction");
} // namespace

Transaction::Transaction(Connection& db) : m_db(&db), m_kind(Kind::Transaction) {
    m_db->execute(kBegin);
    m_open = true;
}

Transaction::Transaction(Connection& db, const QString& savepointName)
    : m_db(&db), m_kind(Kind::Savepoint), m_name(quoteIdentifier(savepointName)) {
    m_outermost = !(m_db->isConnected() && m_db->inTransaction());
    m_db->execute(QStringLiteral("SAVEPOINT ") + m_name);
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
    m_db->execute(m_kind == Kind::Transaction ? kCommit : QStringLiteral("RELEASE ") + m_name);
    m_open = false;
}

void Transaction::commit(ConnectionLease& lease) {
    Q_ASSERT(m_open);
    Statement statement =
        lease.prepare(m_kind == Kind::Transaction ? kCommit : QStringLiteral("RELEASE ") + m_name);
    while (statement.step()) {
    }
    statement.finalize();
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
    // A savepoint that began the transaction ends it as a transaction does: a rollback leaves
    // the file as it was, byte for byte (releasing it would commit an empty transaction).
    if (m_kind == Kind::Transaction || m_outermost) {
        m_db->execute(kRollback);
    } else {
        m_db->execute(QStringLiteral("ROLLBACK TO ") + m_name);
        m_db->execute(QStringLiteral("RELEASE ") + m_name);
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

std::optional<QString> runInTransaction(Connection& db, const std::function<void()>& body,
                                        int* droppedCode) {
    Transaction bracket(db);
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
        db.execute(kRollback);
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
