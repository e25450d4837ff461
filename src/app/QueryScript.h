#pragma once

// The state of a script that the query tab runs (shared by QueryTab.cpp and QueryTabScript.cpp).
#include "app/QueryTab.h"
#include "connection/Transaction.h"
#include "script/ScriptRun.h"
#include "script/ScriptSplit.h"
#include "script/StatementKind.h"

#include <QElapsedTimer>

#include <memory>
#include <optional>
#include <thread>
#include <vector>

// The script that runs: its statements, where it has got to, and its transaction.
struct QueryTab::Script {
    // The tab whose editor the text came from: its grid, log and outcome line show the run.
    QueryPane* pane = nullptr;
    // Positions in the memo; shared with the log, whose lines name them.
    std::shared_ptr<const std::vector<ScriptStatement>> statements;
    const ScriptStatement& statement(int i) const { return (*statements)[static_cast<size_t>(i)]; }
    std::vector<QString> texts; // the statements as they run (markers rewritten)
    std::vector<StatementKind> kinds;
    // "执行": only the first statement, on the rows query, with 执行's outcome line.
    bool firstOnly = false;
    // Statement by statement as written; else in one transaction, begun by the worker in `mode`.
    bool asWritten = false;
    TransactionMode mode = TransactionMode::Deferred;
    std::optional<Transaction> transaction;
    int next = 0;
    int ran = 0;
    bool wrote = false;
    int rowsStatement = -1; // the last statement that returned rows
    std::int64_t rowsReturned = 0;
    std::vector<StatementRun> batch;
    std::thread worker;
    QElapsedTimer clock;
    QElapsedTimer statementClock;
    QString historyText;
    // The values the user gave the statements' parameters (none when they have none).
    std::shared_ptr<const std::map<QString, CellValue>> parameters;
    std::uint64_t schemaGeneration = 0; // the schema's generation when the script began
    // Set when the worker ran the statements to their end and its commit failed.
    std::optional<QString> commitError;

    // What a script run as written has kept so far: the statement that began the transaction
    // still open after the last statement (-1: none), whether that transaction holds changes,
    // and whether changes were committed (by a statement outside a transaction, or by the end of
    // one that was not rolled back).
    int openTransactionFrom = -1;
    bool changesPending = false;
    bool changesKept = false;
    // Notes that statement `index` ran to its end: `mayChange` when it may have changed the
    // database, `transactionOpen` when a transaction is open after it.
    void statementEnded(int index, bool mayChange, bool transactionOpen);
    // What a script run as written keeps when it ends at a failure or a stop, which rolls its
    // open transaction back: for the outcome line.
    QString keptWhenEndedEarly() const;
};
