#pragma once

#include <QString>

// What the query tab needs to know of a statement before it runs it, read from its first words.
struct StatementKind {
    // BEGIN, COMMIT, END, ROLLBACK, SAVEPOINT or RELEASE: the script handles its own transaction.
    bool transactionControl = false;
    // ROLLBACK: a transaction it ends keeps none of its changes.
    bool rollsBack = false;
    // VACUUM (also INTO), a change of journal_mode, ATTACH or DETACH: SQLite refuses to run it
    // inside a transaction (ATTACH and DETACH only in some cases; they run outside one always).
    bool outsideTransaction = false;
    // A risk to the file that the user confirms first (empty: none): setting writable_schema,
    // or writing sqlite_master / sqlite_schema.
    QString danger;
    // EXPLAIN, SELECT, VALUES or WITH ... SELECT, or a PRAGMA that only reads: cannot change the
    // schema. (The statement that runs is asked too, through sqlite3_stmt_readonly.)
    bool reads = false;
};

// Classifies one statement of the user's (a piece of splitStatements()). Never throws.
StatementKind classifyStatement(const QString& statement);

// Whether a text sets or changes an encryption key anywhere: PRAGMA key / rekey / hexkey /
// hexrekey / textkey, or ATTACH ... KEY. Such a text is never written to the history.
bool setsKey(const QString& text);
