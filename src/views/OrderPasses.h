#pragma once

#include "connection/ResultSet.h"

#include <QByteArray>
#include <QString>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

class Connection;
struct SqliteApi;
struct sqlite3;

// The statements that read a table's rowids in the order of one column a part at a time. Each
// reads the rowid (first column) and the ordering value (second column), ends with "LIMIT ?",
// and takes `params` first:
//   - first: the start of the order;
//   - afterNull: the rows after a row whose value is NULL; then takes that row's rowid;
//   - afterValue: the rows after a row with a value; then takes the value twice and the rowid.
struct OrderPassSql {
    QString first;
    QString afterNull;
    QString afterValue;
    std::vector<CellValue> params;
};

// The statements of `table`'s rowids in the order of `column` (a quoted identifier), with the
// rowid in the same direction breaking ties, as SQLite orders them (NULL first in ascending
// order), of the rows for which `where` (with `params`) holds; `where` may be empty.
OrderPassSql orderPassSql(const QString& table, const QString& rowidName, const QString& column,
                          bool descending, const QString& where, std::vector<CellValue> params);

// Reads rowids in an order on a thread of its own, through a read-only handle of its own on the
// connection's file and key, in passes of at most `passRows` rows: each pass is a top-N read
// (ORDER BY ... LIMIT), which SQLite keeps in memory as a small tree of at most that many rows,
// however large the table. It serves encrypted files, whose sort must not spill to plain
// temporary files and must not hold the whole table's keys in memory either. Each pass reads the
// whole table again, so the order is slower to complete than one sort; the first pass (of
// `firstRows`) is as fast as one top-N read.
//
// A row is placed after the last one read by its value and rowid, so a table another program
// changes between passes may give an order that is not that of any one moment (rows the view
// reads by rowid then show as they are, or as gone).
class OrderPasses {
public:
    // Starts reading. Connects the connection implicitly (for its library). Throws AppError when
    // it cannot connect; errors of the statements come later, from error().
    OrderPasses(Connection& db, OrderPassSql sql, int firstRows, int passRows);
    // Stops the statement and waits for the thread.
    ~OrderPasses();
    OrderPasses(const OrderPasses&) = delete;
    OrderPasses& operator=(const OrderPasses&) = delete;

    // Appends the rowids read since the last call to `out`; returns how many.
    size_t take(std::vector<std::int64_t>& out);
    // True when the last pass has ended (or failed, or was stopped) and everything was taken.
    bool isDone() const;
    // The failure (SQLite's message), once reading has ended; "interrupted" after stop().
    std::optional<QString> error() const;
    // Asks the reading to stop as soon as it can. Safe at any moment, from any thread.
    void stop();

private:
    void run(QString path, QByteArray key, OrderPassSql sql, int firstRows, int passRows,
             int busyTimeoutMs);

    const SqliteApi& m_api;
    std::thread m_thread;
    mutable std::mutex m_mutex;
    std::vector<std::int64_t> m_buffer;  // read, not taken yet (under m_mutex)
    std::optional<QString> m_error;      // under m_mutex
    std::atomic<bool> m_finished{false}; // the last pass has ended
    std::atomic<bool> m_stopping{false};
    // The reader's handle while it is open (under m_mutex): cleared before the handle closes.
    sqlite3* m_handle = nullptr;
};
