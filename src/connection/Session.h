#pragma once

#include "connection/ResultSet.h"
#include "connection/Statement.h"

#include <QString>

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>

class Connection;

// How a transaction takes its locks: a deferred one when its first statement needs them (for
// reads), an immediate one at once, so that a bracket of writes waits for another program's write
// lock at its beginning instead of failing half-way when its first write finds the lock taken
// after it has read.
enum class TransactionMode { Deferred, Immediate };

// The work on the connection's handle: its statements, the transaction, the stop of a running
// statement through the handle's one progress handler, the lock wait and the schema check. A
// session comes from a ConnectionLease (session()), which makes its holder the only user of the
// handle until it ends, on whichever thread the holder lends it to; statements prepared through
// it are refused once the lease has ended (LeaseToken). The connection's own one-statement calls
// (Connection::run(), fetch(), ...) run through a session of the connection's, on its owner's
// thread, while no lease is held.
//
// This class writes all transaction SQL of the program (begin(), commit(), ...; Transaction is
// the RAII form over them).
class Session {
public:
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // Prepares the first statement of `sql`, tied to the lease. Connects implicitly (on the
    // owner's thread only). Throws AppError with SQLite's message.
    Statement prepare(const QString& sql);
    // Runs the first statement of `sql` with `params` bound to its parameters 1, 2, ..., stepped
    // to its end; returns whether it has result columns and its rows (runFirstStatement()).
    // Throws as prepare().
    StatementOutcome run(const QString& sql, std::span<const CellValue> params = {});
    ResultSet fetch(const QString& sql, std::span<const CellValue> params = {}) {
        return run(sql, params).rows;
    }
    void execute(const QString& sql, std::span<const CellValue> params = {}) { run(sql, params); }

    // What the handle reports of its last statements (0 while closed).
    std::int64_t lastInsertRowid() const;
    int changes() const;
    std::int64_t totalChanges() const;
    // Whether a transaction is open (SQLite ends one by itself when a statement inside it is
    // interrupted or fails badly); false while closed.
    bool inTransaction() const;

    // The transaction's SQL. Each throws AppError with SQLite's message.
    void begin(TransactionMode mode);
    void commit();
    void rollback();
    void savepoint(const QString& name);
    void releaseSavepoint(const QString& name);
    void rollbackToSavepoint(const QString& name);

    // Makes the holder's statements fail with "interrupted" once `*stop` is set, through the
    // handle's progress handler; nullptr ends that (so does the end of the lease). On the thread
    // that runs the holder's statements; connected only.
    void stopWhen(const std::atomic<bool>* stop);

    // Reads PRAGMA schema_version: nothing when it cannot be read (closed, or the read failed).
    // Never throws.
    std::optional<std::int64_t> schemaVersion();

private:
    friend class Connection;
    friend class ConnectionLease;
    friend class Transaction;
    // A session for the holder of `lease` (none: the connection's own).
    Session(Connection& db, std::shared_ptr<LeaseToken> lease)
        : m_db(db), m_lease(std::move(lease)) {}

    Connection& m_db;
    std::shared_ptr<LeaseToken> m_lease;
};
