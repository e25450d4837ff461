#pragma once

#include <QString>

#include "connection/ResultSet.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <vector>

class ConnectionLease;

// How one statement of a script went.
struct StatementRun {
    enum class Result {
        Done,        // ran to its end
        Failed,      // SQLite refused it: `error`, `code`
        Stopped,     // interrupted by a stop
        ReturnsRows, // not run: it returns columns, so the caller runs it where rows are shown
    };
    Result result = Result::Done;
    std::int64_t nanoseconds = 0;
    // Rows the statement itself changed (INSERT, UPDATE, DELETE): not those its triggers or
    // foreign-key actions changed beside.
    std::int64_t changes = 0;
    bool readOnly = true;       // sqlite3_stmt_readonly
    bool inTransaction = false; // a transaction is open after the statement (ran to its end)
    QString error;
    int code = 0; // SQLite's extended result code
};

// Runs the statements texts[from], texts[from + 1], ... on the connection, one after another,
// each prepared, stepped to its end and finalized, and appends a report for each to `reports`.
// Ends after the last one, after the first that fails or is stopped, or at the first that returns
// columns (reported ReturnsRows, not run). `stop` is read before each statement; a statement
// running when it is set is interrupted through the connection (Connection::interrupt()).
// Returns the index of the last statement reported (from - 1 when none was). Runs on any thread,
// through the lease the caller holds (nothing else uses the connection meanwhile). Never throws.
// `passed`, when given, is set after each statement to the index just past it, for another
// thread to show how far the statements have got. `parameters`, when given, are bound to each
// statement by name (Statement::bindNamed()).
int runStatements(ConnectionLease& lease, const std::vector<QString>& texts, int from,
                  const std::atomic<bool>& stop, std::vector<StatementRun>& reports,
                  std::atomic<int>* passed = nullptr,
                  const std::map<QString, CellValue>* parameters = nullptr);
