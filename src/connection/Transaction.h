#pragma once

#include "connection/Session.h"

#include <QString>

#include <functional>
#include <optional>

class Connection;
class ConnectionLease;
class Query;

// One transaction or savepoint on the connection: begun by the constructor, rolled back by the
// destructor unless commit() or rollback() ended it first. Its SQL is the session's
// (Session::begin(), ...).
//
//     Transaction t(db);          // "begin transaction"
//     ... statements ...
//     t.commit();                 // "commit transaction"; an exception before it rolls back
//
// A bracket of writes begins immediate (TransactionMode::Immediate): it waits for another
// program's write lock at its beginning, not half-way through.
//
// A savepoint nests inside an open transaction (or opens one of its own when none is open):
// committing releases it, rolling back undoes its statements only (one that opened the
// transaction rolls it back whole, leaving the file untouched).
class Transaction {
public:
    enum class Kind { Transaction, Savepoint };

    // Begins "begin transaction" ("begin immediate transaction" for an immediate one). Throws
    // AppError with SQLite's message.
    explicit Transaction(Connection& db, TransactionMode mode = TransactionMode::Deferred);
    // The same through the session of a lease's holder, on the thread the holder lends the
    // connection to. Once the lease has ended, the transaction is ended on the connection's own
    // thread (commit(), rollback(), the destructor), or through another lease (commit(lease)).
    Transaction(Session& session, TransactionMode mode);
    // Begins "SAVEPOINT <name>" (the name is quoted). Throws AppError with SQLite's message.
    Transaction(Connection& db, const QString& savepointName);
    Transaction(Transaction&& other) noexcept;
    Transaction& operator=(Transaction&&) = delete;
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    // Rolls back when still open; a failing rollback is swallowed here (SQLite has then ended the
    // transaction itself, or the connection has gone).
    ~Transaction();

    // "commit transaction" or "RELEASE <name>". Throws AppError with SQLite's message; the
    // transaction then stays open (the destructor rolls it back).
    void commit();
    // The same through the lease its holder took after the transaction began, on the thread the
    // holder lends the connection to (so that a long commit keeps the window's thread free).
    // Throws AppError with SQLite's message; the transaction then stays open.
    void commit(ConnectionLease& lease);
    // "rollback transaction", or "ROLLBACK TO <name>" then "RELEASE <name>". Does nothing when
    // SQLite has already ended the transaction by itself (an interrupted or badly failed
    // statement). Throws AppError with SQLite's message when the rollback fails.
    void rollback();
    // Rolls back as rollback() does, but runs the rollback also when SQLite reports no open
    // transaction (a statement inside it ended it): the bracket's guard reports that failure.
    // Throws AppError with SQLite's message.
    void rollbackEvenIfEnded();
    // True until commit() or rollback() has ended it.
    bool isOpen() const { return m_open; }
    Kind kind() const { return m_kind; }

private:
    // Commits (releases a savepoint) through `session`.
    void end(Session& session);

    Connection* m_db;
    Kind m_kind;
    QString m_name;
    bool m_open = false;
    bool m_outermost = false; // a savepoint that began the transaction
};

// The transaction bracket of writes. Runs "begin immediate transaction", then `body` and "commit
// transaction" under a guard. When anything inside the guard fails, runs "rollback transaction"
// (a failure of the rollback throws) and returns the dropped error's message; returns nothing on
// success. A begin that could not have the write lock (another program kept it past the busy
// wait, or the wait was given up) is dropped as a failure of the body's first write would be:
// nothing ran. Any other failure of the begin throws. `droppedCode`, when given, receives the
// dropped error's SQLite result code (0 when it had none).
std::optional<QString> runInTransaction(Connection& db, const std::function<void()>& body,
                                        int* droppedCode = nullptr);

// True when `e` says that a lock another connection holds could not be had (SQLITE_BUSY, with
// any extended code).
bool isLockRefusal(const AppError& e);

// The guard over an open transaction: runs `step`; when it fails, rolls `transaction` back
// (rollbackEvenIfEnded(): a failure of the rollback throws) and returns the dropped error's
// message.
std::optional<QString> rollBackOnFailure(Transaction& transaction,
                                         const std::function<void()>& step,
                                         int* droppedCode = nullptr);

// Ends a transaction that the user's own statements began (BEGIN typed into a script) and left
// open: runs "rollback transaction" when one is open. Throws AppError with SQLite's message.
void rollBackUserTransaction(Connection& db);

// The bracket around one statement on `query`: close it, set its text, run it.
std::optional<QString> runInTransaction(Connection& db, Query& query, const QString& sql,
                                        int* droppedCode = nullptr);
