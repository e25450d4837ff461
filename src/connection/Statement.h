#pragma once

#include "connection/ResultSet.h"

#include <QString>

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <span>
#include <string_view>
#include <vector>

struct SqliteApi;
struct sqlite3;
struct sqlite3_stmt;
class AppError;

// The error of a statement used after its lease ended.
AppError staleStatementError();

// What ties the statements prepared through a lease to it (ConnectionLease, Session): alive while
// the lease is held. A statement dropped after its lease ended must not touch the handle, which
// may be someone else's by then: it is left here, and the session finalizes it on its owner's
// thread once the handle is free again.
class LeaseToken {
public:
    bool isAlive() const { return m_alive.load(std::memory_order_acquire); }
    void end() { m_alive.store(false, std::memory_order_release); }
    // Leaves a statement to be finalized later. Safe from any thread.
    void leave(sqlite3_stmt* statement);
    // The statements left so far (the caller finalizes them). Safe from any thread.
    std::vector<sqlite3_stmt*> takeLeft();

private:
    std::atomic<bool> m_alive{true};
    std::mutex m_mutex;
    std::vector<sqlite3_stmt*> m_left;
};

// One prepared statement, finalized when dropped. Every call's result code is checked: a failure
// throws AppError with SQLite's own message (sqliteError()).
//
//     Statement s(api, db, "SELECT a FROM t WHERE b > ?");
//     s.bind(1, CellValue::fromInteger(5));
//     while (s.step())
//         use(s.value(0));
class Statement {
public:
    // Prepares the first statement of `sql` (sqlite3_prepare_v2); the rest of the text is
    // ignored. Throws AppError with SQLite's message.
    Statement(const SqliteApi& api, sqlite3* db, const QString& sql);
    ~Statement();
    Statement(Statement&& other) noexcept;
    Statement& operator=(Statement&&) = delete;
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    // Ties the statement to a lease on its connection: once the lease has ended, step(), bind()
    // and reset() throw AppError instead of touching the handle, and dropping the statement
    // leaves it to the token rather than finalizing it (Session::prepare()).
    void bindToLease(std::shared_ptr<LeaseToken> lease) { m_lease = std::move(lease); }

    // True when the text held only blanks or comments: there is nothing to run.
    bool isEmpty() const { return m_stmt == nullptr; }

    // Binds parameter `index` (from 1): NULL, integer, real, text (UTF-8 bytes) or blob. The
    // bytes are copied. Throws AppError.
    void bind(int index, const CellValue& value);
    // Binds values to the parameters 1, 2, ... in order.
    void bindAll(std::span<const CellValue> values);
    // Binds UTF-8 text given in place (the bytes are copied), or NULL: the per-row path of bulk
    // inserts, without a CellValue per field. Throw AppError.
    void bindText(int index, std::string_view utf8);
    void bindNull(int index);
    // Binds UTF-8 text without copying it (a large value mapped from a file): the bytes must stay
    // until the parameter is bound anew or the statement goes. Throws AppError.
    void bindTextInPlace(int index, std::string_view utf8);
    // Binds a cell read in place (its bytes are copied). Throws AppError.
    void bindCell(int index, const CellView& cell);
    int parameterCount() const;
    // Binds each parameter that `values` names: a named one (":a", "@a", "$a", "?NNN") by its
    // name, a bare "?" as "?N", N its number. Parameters not named stay NULL. Throws AppError.
    void bindNamed(const std::map<QString, CellValue>& values);
    // Whether SQLite says the statement writes nothing (sqlite3_stmt_readonly); false when the
    // library lacks that entry point.
    bool isReadOnly() const;

    // Steps once: true when a row is ready, false when the statement has run to its end.
    // Throws AppError with SQLite's message.
    bool step();
    // Makes the statement ready to run again (bindings stay).
    void reset();
    // Finalizes now. Throws AppError("SQLiteExecute error: N") when SQLite reports a failure.
    void finalize();

    int columnCount() const;
    QString columnName(int col) const;
    QString columnDeclType(int col) const; // empty for an expression
    // The current row's cell.
    CellValue value(int col) const;
    // The current row's cell read in place: its bytes are valid until the next step.
    CellView cell(int col) const;
    std::int64_t integer(int col) const;
    bool isNull(int col) const;
    // Appends the current row (every column) to `rows`.
    void appendRowTo(ResultSet& rows) const;

private:
    void checkColumn(int col) const;
    void checkLease() const;

    const SqliteApi* m_api;
    sqlite3* m_db;
    sqlite3_stmt* m_stmt = nullptr;
    std::shared_ptr<LeaseToken> m_lease;
};

// What running a statement gave.
struct StatementOutcome {
    bool hasColumns = false; // false: the statement returns no columns; `rows` is empty
    ResultSet rows;
};

// Prepares only the first statement of `sql`, binds `params` to its parameters 1, 2, ..., steps
// it to its end and keeps every row. A statement without result columns runs exactly once.
// Throws AppError with SQLite's own message when preparing, binding or stepping fails, and
// "SQLiteExecute error: " + the result code when finalizing fails.
StatementOutcome runFirstStatement(const SqliteApi& api, sqlite3* db, const QString& sql,
                                   std::span<const CellValue> params = {});
