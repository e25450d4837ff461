#pragma once

#include "columns/RowSlices.h"
#include "columns/TableDesign.h"
#include "columns/TableRebuild.h"
#include "columns/TableSnapshot.h"
#include "connection/SlicedJob.h"
#include "connection/Transaction.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

class AppError;
class Connection;

// A change of a whole table, as the table editor asks for it.
struct TableEdit {
    QString table;         // the table's name as it is
    QString definition;    // its stored CREATE TABLE text when the design was read
    TableDesign wanted;    // what it is to become
    QStringList dropFirst; // DROP statements of objects the user agreed to lose, run first
};

// Whether the engine renames a column itself (ALTER TABLE ... RENAME COLUMN, SQLite 3.25 and
// later). Throws AppError with SQLite's message.
bool engineRenamesColumns(Connection& db);

// An object of the schema that a change would leave broken.
struct BrokenObject {
    QString type; // "view", "trigger", "index", or "table" (a foreign key of that table)
    QString name;
    QString error; // SQLite's message
    // The statement that drops it; empty when it cannot go alone (another table's foreign key).
    QString dropSql() const;
};

// Deletes or changes one column of a table, whether or not the table holds rows, as one
// transaction that advances in short slices on the calling thread, so that a window can drive it
// from a timer, show its progress and stop it.
//
//     TableRebuildJob job(db, table, column, change);
//     while (!job.step(std::chrono::milliseconds(50)))
//         showProgress(job.progress());      // or: one step per timer tick
//     if (job.state() == TableRebuildJob::State::Failed)
//         show(job.error());
//
// The job owns the transaction bracket: "begin transaction" on its first step, "commit
// transaction" at the end, "rollback transaction" on any failure and on cancel(). Foreign-key
// enforcement, when on, is switched off before the bracket and on again after it. An empty table
// is rebuilt as rebuildTable() does it (DROP TABLE, CREATE TABLE, indexes, triggers). A table
// with rows follows SQLite's procedure for general table changes: the new table is created under
// a scratch name, the rows are copied with INSERT INTO ... SELECT in slices by rowid (rowids
// kept; a renamed column read from its old name; a deleted column left out), the old table is
// dropped, the new one renamed, the indexes, triggers and AUTOINCREMENT counter restored; then
// the views, triggers and foreign keys that compiled before must compile, the foreign keys must
// hold for every row they held for before, and the row count must match, or everything is rolled
// back. A renamed column is renamed by ALTER TABLE ... RENAME COLUMN where the engine has it
// (SQLite 3.25 and later), which renames its uses in indexes, triggers, views and foreign keys
// too; elsewhere a column that any of those uses is refused (columnUses()). A table with rows
// whose definition the change leaves as it is (a rename SQLite did itself, a change confirmed as
// it was) copies nothing. After a copy the table's stored text is the old one with the change,
// except that SQLite's rename writes the table's name in double quotes: CREATE TABLE "t"(...).
class TableRebuildJob : public SlicedJob {
public:
    enum class State {
        Ready,     // nothing has run yet
        Running,   // the transaction is open
        Committed, // the change is in the database
        Failed,    // rolled back; error() says why
        Cancelled, // rolled back by cancel()
    };
    struct Progress {
        std::int64_t copied = 0; // rows copied so far
        std::int64_t total = 0;  // rows the table holds (0 until counted, and for an empty table)
    };

    // Prepares the deletion of `column` of `table` (no change given) or its change. Schema
    // statements (CREATE, DROP, ALTER, and the indexes, triggers and counter) go through `run`
    // when one is given, else straight to the connection; the row copy always runs on the
    // connection. Runs nothing yet.
    TableRebuildJob(Connection& db, QString table, QString column,
                    std::optional<ColumnChange> change, StatementRunner run = {});
    // Prepares a change of the whole table to `edit.wanted`, by ALTER TABLE alone where that is
    // enough (planTableEdit()), else by the rebuild with every row. Renames run first, by ALTER
    // TABLE, so that SQLite adjusts the indexes, triggers, views and other tables' foreign keys
    // to them; the objects of `edit.dropFirst` are dropped before anything else. Fails without
    // changing anything when the table's stored definition is no longer `edit.definition`.
    TableRebuildJob(Connection& db, TableEdit edit, StatementRunner run = {});
    // Rolls back a job that has not ended (errors are dropped).
    ~TableRebuildJob();
    TableRebuildJob(const TableRebuildJob&) = delete;
    TableRebuildJob& operator=(const TableRebuildJob&) = delete;

    // Does the next part of the work, for about `budget` (always at least one statement), and
    // returns true once the job has ended: committed, failed (rolled back, error() says why) or
    // cancelled. A copy slice, an index build or a large DROP TABLE cannot be split and may take
    // longer than the budget. Throws AppError when "begin transaction" fails (the job then stays
    // Ready and nothing has changed) or when "rollback transaction" fails (as the bracket does;
    // the job is then Failed).
    bool step(std::chrono::nanoseconds budget) override;
    // For an edit that has not run: what it would break. Applies the renames and creates the
    // new table, without rows, in a transaction that it rolls back, puts the new table in the
    // old one's place, and tries each index and trigger of the table, each view and trigger of
    // the schema and each foreign key that refers to the table, as far as they worked before.
    // The job has ended (Cancelled) afterwards. Throws AppError with SQLite's message when the
    // change itself fails (a definition SQLite refuses, a name taken, ...).
    std::vector<BrokenObject> probe();
    // Stops the job: rolls back everything it did, so the table is exactly as before. Nothing
    // happens once the job has ended. Throws AppError when "rollback transaction" fails.
    void cancel() override;

    State state() const { return m_state; }
    bool isFinished() const override;
    Progress progress() const { return m_progress; }
    // Why the job failed: SQLite's message (with the first offending row where one can be
    // found, for example "NOT NULL constraint failed: t.b; first offending row: rowid 7, b =
    // NULL"), or the rebuild's own checks ("error in view v: ...", "cannot rename column ...").
    const QString& error() const { return m_error; }

private:
    enum class Phase { Begin, Plan, Copy, Swap, Restore, Verify, Commit, End };
    // A row that breaks a foreign key: how PRAGMA foreign_key_check reports it, and in words.
    struct Violation {
        QString key;
        QString row;
    };

    void begin();
    void runPhase(std::chrono::steady_clock::time_point deadline);
    void renameColumnFirst();
    void plan();
    void planEdit();
    // Which rows of the table and of the tables that refer to it break a foreign key now.
    void noteForeignKeysBefore();
    // The edit's renames: the table's, then its columns'.
    void renameForEdit(const TableEditPlan& plan);
    // probe(): the new table in the old one's place, and what does not work there.
    std::vector<BrokenObject> tryDependents();
    void copySlices(std::chrono::steady_clock::time_point deadline);
    QString firstOffendingRow(const AppError& failure, const RowSlices::Slice& slice);
    void swap();
    void verify();
    // The rows that break a foreign key; `errors` gets the tables whose keys cannot be checked
    // at all (a foreign key mismatch), with SQLite's message.
    std::vector<Violation> foreignKeyViolations(QStringList* errors = nullptr);
    void fail(const QString& message);
    void rollBack();
    void restoreLegacyAlterTable();
    void restoreSettings();
    void schema(const QString& sql);
    // schema() of the CREATE TABLE of the new table under its scratch name, for `table`.
    void createScratch(const QString& sql, const QString& table);

    Connection& m_db;
    QString m_table;
    QString m_column;
    std::optional<ColumnChange> m_change;
    std::optional<TableEdit> m_edit;
    std::optional<TableEditPlan> m_plan; // the edit's plan, once made
    bool m_probing = false;
    StatementRunner m_run;

    State m_state = State::Ready;
    Phase m_phase = Phase::Begin;
    Progress m_progress;
    QString m_error;
    std::chrono::nanoseconds m_budget{0};
    bool m_foreignKeysWereOn = false;
    bool m_legacyAlterTableWasOff = false;

    std::optional<TableSnapshot> m_before;
    std::optional<Transaction> m_transaction; // open from begin() to the commit or rollback
    QString m_scratch;                        // the new table's name until it replaces the old one
    QString m_key;             // the rowid alias that reaches the old table's rowids; empty: none
    bool m_keyCopied = false;  // the new table takes the old rowids through m_key
    QStringList m_primaryKey;  // a table without rowid: its key columns, in key order
    QString m_sources;         // the old table's columns to copy, as a select list
    QString m_targets;         // the new table's columns they go to
    QString m_valueShown;      // the changed column in the old table, for naming an offending row
    QStringList m_childTables; // tables whose foreign keys the change may break
    QHash<QString, int> m_violationsBefore; // their foreign_key_check rows before the change
    QStringList m_keyErrorsBefore;          // their foreign keys that could not be checked
    std::optional<RowSlices> m_slices;      // the old table's rows, slice by slice
};
