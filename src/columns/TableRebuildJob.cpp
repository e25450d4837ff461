#include "columns/TableRebuildJob.h"

#include "columns/ColumnUses.h"
#include "columns/RowSlices.h"
#include "columns/SchemaNames.h"
#include "connection/AppError.h"
#include "connection/Connection.h"
#include "connection/ResultSet.h"
#include "connection/SqlText.h"
#include "connection/Statement.h"
#include "connection/Transaction.h"

#include <QCoreApplication>

#include <sqlite3.h>

#include <algorithm>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

Clock::time_point deadlineAfter(std::chrono::nanoseconds budget) {
    const Clock::time_point now = Clock::now();
    return budget >= Clock::time_point::max() - now ? Clock::time_point::max() : now + budget;
}

// Failures that one row causes, so that inserting the rows one by one finds it. Others (a full
// disk, an interrupt) are not about a row.
// Told apart by SQLite's result code: a constraint (NOT NULL, UNIQUE, CHECK, a STRICT column's
// type) or a datatype mismatch (a rowid that is not an integer).
bool causedByARow(const AppError& error) {
    return error.primaryCode() == SQLITE_CONSTRAINT || error.primaryCode() == SQLITE_MISMATCH;
}

// A column's value as an SQL literal, as text (an older quote() returns numbers as they are).
QString literalOf(const QString& column) {
    return QStringLiteral("CAST(quote(") + quoteIdentifier(column) + QStringLiteral(") AS TEXT)");
}

QString joined(const QStringList& names) {
    QStringList quoted;
    for (const QString& n : names)
        quoted << quoteIdentifier(n);
    return quoted.join(QStringLiteral(", "));
}

} // namespace

bool engineRenamesColumns(Connection& db) {
    db.ensureConnected();
    return db.features().renameColumn();
}

TableRebuildJob::TableRebuildJob(Connection& db, QString table, QString column,
                                 std::optional<ColumnChange> change, StatementRunner run)
    : m_db(db), m_table(std::move(table)), m_column(std::move(column)), m_change(std::move(change)),
      m_run(std::move(run)) {}

TableRebuildJob::TableRebuildJob(Connection& db, TableEdit edit, StatementRunner run)
    : m_db(db), m_table(edit.table), m_edit(std::move(edit)), m_run(std::move(run)) {}

TableRebuildJob::~TableRebuildJob() {
    try {
        cancel();
    } catch (const std::exception&) {
        // Nothing more can be done here; the connection rolls back when it closes.
    }
}

bool TableRebuildJob::isFinished() const {
    return m_state == State::Committed || m_state == State::Failed || m_state == State::Cancelled;
}

bool TableRebuildJob::step(std::chrono::nanoseconds budget) {
    if (isFinished())
        return true;
    m_budget = budget;
    const Clock::time_point deadline = deadlineAfter(budget);
    if (m_phase == Phase::Begin)
        begin(); // a failure here escapes, as the bracket's "begin transaction" does
    try {
        do
            runPhase(deadline);
        while (!isFinished() && Clock::now() < deadline);
    } catch (...) {
        fail(exceptionText());
    }
    return isFinished();
}

void TableRebuildJob::cancel() {
    if (m_state == State::Ready) {
        m_state = State::Cancelled;
        m_phase = Phase::End;
    } else if (m_state == State::Running) {
        m_state = State::Cancelled;
        rollBack();
    }
}

void TableRebuildJob::runPhase(Clock::time_point deadline) {
    switch (m_phase) {
    case Phase::Plan:
        plan();
        break;
    case Phase::Copy:
        copySlices(deadline);
        break;
    case Phase::Swap:
        swap();
        m_phase = Phase::Restore;
        break;
    case Phase::Restore:
        m_before->restoreDependents(m_db, [this](const QString& sql) { schema(sql); });
        m_phase = Phase::Verify;
        break;
    case Phase::Verify:
        verify();
        m_phase = Phase::Commit;
        break;
    case Phase::Commit:
        m_transaction->commit();
        m_transaction.reset();
        m_state = State::Committed;
        m_phase = Phase::End;
        restoreSettings();
        break;
    case Phase::Begin:
    case Phase::End:
        break;
    }
}

void TableRebuildJob::begin() {
    // PRAGMA foreign_keys does nothing inside a transaction, so it goes before the bracket.
    const ResultSet foreignKeys = m_db.fetch(QStringLiteral("PRAGMA foreign_keys"));
    m_foreignKeysWereOn = foreignKeys.rowCount() > 0 && foreignKeys.integer(0, 0) != 0;
    if (m_foreignKeysWereOn)
        m_db.execute(QStringLiteral("PRAGMA foreign_keys=OFF"));
    try {
        m_transaction.emplace(m_db);
    } catch (...) {
        restoreSettings();
        throw;
    }
    m_state = State::Running;
    m_phase = Phase::Plan;
}

void TableRebuildJob::schema(const QString& sql) {
    if (m_run)
        m_run(sql);
    else
        m_db.execute(sql);
    m_db.noteSchemaChange();
}

void TableRebuildJob::createScratch(const QString& sql, const QString& table) {
    try {
        schema(sql);
    } catch (const AppError& e) {
        // SQLite names the table being made; the user knows it by its own name.
        QString message = e.message();
        message.replace(m_scratch, table);
        throw AppError(message, e.sqliteCode());
    }
}

void TableRebuildJob::renameColumnFirst() {
    if (!m_change || m_change->wanted.name == m_change->shown.name)
        return;
    const QString from = m_change->shown.name;
    const QString to = m_change->wanted.name;
    QString refused; // SQLite's reason, when it refuses the rename
    if (engineRenamesColumns(m_db)) {
        try {
            schema(QStringLiteral("ALTER TABLE main.") + quoteIdentifier(m_table) +
                   QStringLiteral(" RENAME COLUMN ") + quoteIdentifier(from) +
                   QStringLiteral(" TO ") + quoteIdentifier(to));
            m_column = to;
            m_change->shown.name = to;
            return;
        } catch (const AppError& e) {
            // SQLite refuses when the rename would break an object, and also while any object
            // of the schema is broken (a view of a table that is gone, say); the rebuild then
            // renames the column where nothing uses it, as on an older engine.
            refused = e.message();
        }
    }
    // A change of letter case only renames nothing that SQLite looks up.
    const QStringList uses =
        sameSqlName(from, to) ? QStringList() : columnUses(m_db, m_table, from);
    if (!uses.isEmpty())
        throw AppError(
            QStringLiteral("cannot rename column ") + from + QStringLiteral(": it is used by ") +
            uses.join(QStringLiteral(", ")) +
            (refused.isEmpty() ? QString() : QStringLiteral(" (") + refused + QLatin1Char(')')));
}

void TableRebuildJob::plan() {
    if (m_edit) {
        planEdit();
        return;
    }
    renameColumnFirst();
    m_progress.total =
        m_db.fetch(QStringLiteral("SELECT count(*) FROM main.") + quoteIdentifier(m_table))
            .integer(0, 0);
    if (m_progress.total == 0) {
        // An empty table is dropped and created again.
        rebuildTable(m_db, m_table, m_column, m_change,
                     [this](const QString& sql) { schema(sql); });
        m_phase = Phase::Commit;
        return;
    }

    m_before = TableSnapshot::take(m_db, m_table);
    const TableSnapshot& before = *m_before;
    auto compose = [&](const CreateTableText& definition) {
        return m_change ? createSqlWithColumnChanged(definition, m_column, *m_change)
                        : createSqlWithoutColumn(definition, m_column);
    };
    if (compose(before.definition) == before.definition.text()) {
        // Nothing left to change (SQLite renamed the column, or it was confirmed as it was).
        m_phase = Phase::Commit;
        return;
    }
    m_scratch = unusedName(m_db, Schema::Main, QStringLiteral("new_") + before.table);

    QStringList sources;
    QStringList targets;
    for (const QString& c : settableColumns(m_db, before.table)) {
        if (!sameSqlName(c, m_column)) {
            sources << c;
            targets << c;
        } else if (m_change) {
            sources << c;
            targets << m_change->wanted.name;
            m_valueShown = c;
        }
    }
    if (!before.definition.isWithoutRowid()) {
        m_key = rowidAlias(sources + targets);
        if (m_key.isEmpty())
            throw AppError(QStringLiteral("cannot rebuild table ") + before.table +
                           QStringLiteral(": its columns hide rowid, _rowid_ and oid"));
        sources.prepend(m_key);
        targets.prepend(m_key);
        m_keyCopied = true;
    } else {
        const ResultSet info = m_db.fetch(QStringLiteral("PRAGMA table_info(") +
                                          quoteIdentifier(before.table) + QLatin1Char(')'));
        std::vector<std::pair<std::int64_t, QString>> keys;
        for (std::int64_t r = 0; r < info.rowCount(); ++r)
            if (info.integer(r, 5) > 0)
                keys.emplace_back(info.integer(r, 5), info.text(r, 1));
        std::sort(keys.begin(), keys.end());
        for (const auto& k : keys)
            m_primaryKey << k.second;
    }
    m_sources = joined(sources);
    m_targets = joined(targets);

    noteForeignKeysBefore();
    createScratch(compose(before.definition.named(m_scratch)), before.table);
    m_slices.emplace(QStringLiteral("main.") + quoteIdentifier(before.table),
                     m_key.isEmpty() ? QString() : quoteIdentifier(m_key));
    m_phase = Phase::Copy;
}

void TableRebuildJob::noteForeignKeysBefore() {
    // Which rows break a foreign key now, in the table and in the tables that reference it: the
    // change may not add to them.
    m_childTables << m_before->table;
    const ResultSet tables =
        m_db.fetch(QStringLiteral("SELECT name FROM sqlite_master WHERE type='table'"));
    for (std::int64_t r = 0; r < tables.rowCount(); ++r) {
        const QString t = tables.text(r, 0);
        const ResultSet keys = m_db.fetch(QStringLiteral("PRAGMA foreign_key_list(") +
                                          quoteIdentifier(t) + QLatin1Char(')'));
        for (std::int64_t k = 0; k < keys.rowCount(); ++k)
            if (sameSqlName(keys.text(k, 2), m_before->table) && !sameSqlName(t, m_before->table)) {
                m_childTables << t;
                break;
            }
    }
    for (const Violation& v : foreignKeyViolations(&m_keyErrorsBefore))
        ++m_violationsBefore[v.key];
}

void TableRebuildJob::renameForEdit(const TableEditPlan& plan) {
    if (plan.table != plan.newName) {
        const QString to = quoteIdentifier(plan.newName);
        if (sameSqlName(plan.table, plan.newName)) {
            // SQLite takes a name that differs in letter case only as taken: through a third.
            const QString step = unusedName(m_db, Schema::Main, plan.newName + QStringLiteral("_"));
            schema(QStringLiteral("ALTER TABLE main.") + quoteIdentifier(plan.table) +
                   QStringLiteral(" RENAME TO ") + quoteIdentifier(step));
            schema(QStringLiteral("ALTER TABLE main.") + quoteIdentifier(step) +
                   QStringLiteral(" RENAME TO ") + to);
        } else {
            schema(plan.tableRename(QStringLiteral("main")));
        }
    }
    for (const QString& sql : plan.renameStatements(QStringLiteral("main")))
        schema(sql);
}

void TableRebuildJob::planEdit() {
    const TableEdit& edit = *m_edit;
    const CreateTableText current = storedDefinition(m_db, edit.table);
    if (current.text() != edit.definition)
        throw AppError(
            QCoreApplication::translate("TableRebuildJob",
                                        "表 %1 的定义已被修改（也许是其他程序），请重新打开修改表")
                .arg(edit.table));
    m_plan = planTableEdit(current, edit.wanted, engineRenamesColumns(m_db));
    const TableEditPlan& plan = *m_plan;
    // What works now, before the renames (which SQLite carries into every use).
    const QSet<QString> working = TableSnapshot::take(m_db, edit.table).working;
    for (const QString& sql : edit.dropFirst)
        schema(sql);
    renameForEdit(plan);
    m_table = plan.newName;
    if (plan.way != TableEditPlan::Way::Rebuild) {
        for (const QString& sql : plan.additionStatements(QStringLiteral("main")))
            schema(sql);
        m_phase = Phase::Commit;
        return;
    }
    const QString table = QStringLiteral("main.") + quoteIdentifier(plan.newName);
    m_progress.total = m_db.fetch(QStringLiteral("SELECT count(*) FROM ") + table).integer(0, 0);
    m_before = TableSnapshot::take(m_db, plan.newName);
    m_before->working = working;
    const TableDesign target = readTableDesign(plan.target);
    if (std::none_of(target.columns.begin(), target.columns.end(),
                     [](const ColumnDesign& c) { return c.autoincrement; }))
        m_before->sequence.reset(); // the new table keeps no counter
    m_scratch = unusedName(m_db, Schema::Main, QStringLiteral("new_") + plan.newName);

    QStringList sources = plan.copySources;
    QStringList targets = plan.copyTargets;
    const QStringList oldColumns = settableColumns(m_db, plan.newName);
    if (!m_before->definition.isWithoutRowid()) {
        // The old rows are read in slices by rowid, and keep it where the new table has one.
        QStringList names = oldColumns;
        for (const ColumnDesign& c : target.columns)
            names << c.name;
        m_key = rowidAlias(names);
        if (m_key.isEmpty())
            throw AppError(QStringLiteral("cannot rebuild table ") + plan.newName +
                           QStringLiteral(": its columns hide rowid, _rowid_ and oid"));
        if (plan.keepRowids) {
            sources.prepend(m_key);
            targets.prepend(m_key);
            m_keyCopied = true;
        }
    } else {
        const TableDesign old = readTableDesign(m_before->definition);
        for (const ConstraintDesign& k : old.constraints)
            if (k.kind == ConstraintDesign::PrimaryKey)
                m_primaryKey = k.columns;
        for (const ColumnDesign& c : old.columns)
            if (c.primaryKey)
                m_primaryKey = QStringList{c.name};
    }
    m_sources = joined(sources);
    m_targets = joined(targets);
    noteForeignKeysBefore();
    createScratch(plan.target.named(m_scratch).text(), plan.newName);
    m_slices.emplace(table, m_key.isEmpty() ? QString() : quoteIdentifier(m_key));
    m_phase = m_probing ? Phase::Swap : Phase::Copy;
}

void TableRebuildJob::copySlices(Clock::time_point deadline) {
    const std::chrono::nanoseconds target = RowSlices::targetFor(m_budget);
    const QString insert = QStringLiteral("INSERT OR ABORT INTO main.") +
                           quoteIdentifier(m_scratch) + QLatin1Char('(') + m_targets +
                           QStringLiteral(") SELECT ") + m_sources + QStringLiteral(" FROM main.") +
                           quoteIdentifier(m_before->table);
    // In the old table's rowid order (the new table's may differ when its rowid is a column
    // that the change made a key).
    const QString order =
        m_key.isEmpty() ? QString() : QStringLiteral(" ORDER BY ") + quoteIdentifier(m_key);
    while (true) {
        const Clock::time_point start = Clock::now();
        const std::optional<RowSlices::Slice> slice = m_slices->next(m_db);
        if (!slice) {
            m_phase = Phase::Swap;
            return;
        }
        try {
            m_db.execute(insert + slice->where + order, slice->bounds);
        } catch (const AppError& e) {
            throw AppError(firstOffendingRow(e, *slice), e.sqliteCode());
        }
        m_progress.copied += m_db.changes();
        m_slices->tune(Clock::now() - start, target);
        if (Clock::now() >= deadline)
            return;
    }
}

QString TableRebuildJob::firstOffendingRow(const AppError& failure, const RowSlices::Slice& slice) {
    // SQLite names the table it was filling; the user knows it by its own name.
    QString message = failure.message();
    message.replace(m_scratch, m_before->table);
    if (!causedByARow(failure))
        return message;
    // Copy the rows one by one, in order, until one fails the same way.
    const QStringList keys = m_key.isEmpty() ? m_primaryKey : QStringList{m_key};
    if (keys.isEmpty())
        return message;
    const QString table = QStringLiteral("main.") + quoteIdentifier(m_before->table);
    QStringList match;
    QStringList shown;
    for (int i = 0; i < keys.size(); ++i) {
        match << quoteIdentifier(keys[i]) + QStringLiteral(" IS ?") + QString::number(i + 1);
        shown << literalOf(keys[i]);
    }
    shown << (m_valueShown.isEmpty() ? QStringLiteral("NULL") : literalOf(m_valueShown));
    Statement rows =
        m_db.prepare(QStringLiteral("SELECT ") + joined(keys) + QStringLiteral(", ") +
                     shown.join(QStringLiteral(", ")) + QStringLiteral(" FROM ") + table +
                     slice.where + QStringLiteral(" ORDER BY ") + joined(keys));
    rows.bindAll(slice.bounds);
    Statement one =
        m_db.prepare(QStringLiteral("INSERT OR ABORT INTO main.") + quoteIdentifier(m_scratch) +
                     QLatin1Char('(') + m_targets + QStringLiteral(") SELECT ") + m_sources +
                     QStringLiteral(" FROM ") + table + QStringLiteral(" WHERE ") +
                     match.join(QStringLiteral(" AND ")));
    const int n = static_cast<int>(keys.size());
    while (rows.step()) {
        for (int i = 0; i < n; ++i)
            one.bind(i + 1, rows.value(i));
        try {
            one.step();
            one.reset();
        } catch (const AppError& e) {
            QStringList where;
            for (int i = 0; i < n; ++i)
                where << (m_key.isEmpty() ? keys[i] + QStringLiteral(" = ")
                                          : QStringLiteral("rowid ")) +
                             QString::fromUtf8(rows.value(n + i).bytes);
            QString row = where.join(QStringLiteral(", "));
            if (!m_valueShown.isEmpty())
                row += QStringLiteral(", ") + m_valueShown + QStringLiteral(" = ") +
                       QString::fromUtf8(rows.value(2 * n).bytes);
            QString exact = e.message();
            exact.replace(m_scratch, m_before->table);
            return exact + QStringLiteral("; first offending row: ") + row;
        }
    }
    return message;
}

void TableRebuildJob::swap() {
    schema(QStringLiteral("DROP TABLE main.") + quoteIdentifier(m_before->table));
    // SQLite 3.26 and later check the whole schema when a table is renamed and refuse while a
    // view or trigger names the table just dropped; the rename of old does not (and, with
    // foreign-key enforcement off, leaves other tables' REFERENCES clauses alone either way).
    const ResultSet legacy = m_db.fetch(QStringLiteral("PRAGMA legacy_alter_table"));
    if (legacy.rowCount() > 0 && legacy.integer(0, 0) == 0) {
        m_db.execute(QStringLiteral("PRAGMA legacy_alter_table=ON"));
        m_legacyAlterTableWasOff = true;
    }
    schema(QStringLiteral("ALTER TABLE main.") + quoteIdentifier(m_scratch) +
           QStringLiteral(" RENAME TO ") + quoteIdentifier(m_before->table));
    restoreLegacyAlterTable();
}

std::vector<TableRebuildJob::Violation> TableRebuildJob::foreignKeyViolations(QStringList* errors) {
    std::vector<Violation> out;
    for (const QString& t : m_childTables) {
        ResultSet rows;
        try {
            rows = m_db.fetch(QStringLiteral("PRAGMA foreign_key_check(") + quoteIdentifier(t) +
                              QLatin1Char(')'));
        } catch (const AppError& e) {
            // A foreign key that cannot be checked (its parent key is gone): the schema check
            // speaks for it, probe() names it.
            if (errors)
                *errors << e.message();
            continue;
        }
        // table, rowid, parent, fkid
        for (std::int64_t r = 0; r < rows.rowCount(); ++r) {
            const QString row = rows.isNull(r, 1) ? QString() : rows.text(r, 1);
            out.push_back(
                {rows.text(r, 0) + QLatin1Char('|') + row + QLatin1Char('|') + rows.text(r, 2) +
                     QLatin1Char('|') + rows.text(r, 3),
                 (row.isEmpty() ? QStringLiteral("a row of ")
                                : QStringLiteral("rowid ") + row + QStringLiteral(" of ")) +
                     rows.text(r, 0) + QStringLiteral(" (references ") + rows.text(r, 2) +
                     QLatin1Char(')')});
        }
    }
    return out;
}

void TableRebuildJob::verify() {
    m_before->checkSchemaStillCompiles(m_db);
    QHash<QString, int> seen;
    for (const Violation& v : foreignKeyViolations())
        if (++seen[v.key] > m_violationsBefore.value(v.key))
            throw AppError(QStringLiteral("FOREIGN KEY constraint failed; first offending row: ") +
                           v.row);
    const std::int64_t count =
        m_db.fetch(QStringLiteral("SELECT count(*) FROM main.") + quoteIdentifier(m_before->table))
            .integer(0, 0);
    if (count != m_progress.total)
        throw AppError(QStringLiteral("the rebuilt table holds %1 rows instead of %2")
                           .arg(count)
                           .arg(m_progress.total));
}

void TableRebuildJob::fail(const QString& message) {
    m_error = message;
    m_state = State::Failed;
    rollBack();
}

void TableRebuildJob::rollBack() {
    m_phase = Phase::End;
    try {
        // SQLite ends the transaction by itself after some failures (a full disk, say); then
        // there is nothing left to roll back.
        std::optional<Transaction> transaction = std::exchange(m_transaction, std::nullopt);
        if (transaction && transaction->isOpen())
            transaction->rollback();
    } catch (...) {
        restoreSettings();
        throw;
    }
    restoreSettings();
}

// These settings of the connection are not part of the transaction: they go back to what they
// were whatever happened. Setting a flag does not fail short of a closed connection, and then
// there is nothing left to put back.
void TableRebuildJob::restoreLegacyAlterTable() {
    try {
        if (std::exchange(m_legacyAlterTableWasOff, false))
            m_db.execute(QStringLiteral("PRAGMA legacy_alter_table=OFF"));
    } catch (const AppError&) {
    }
}

void TableRebuildJob::restoreSettings() {
    // The job has ended (committed or rolled back): the schema may differ from before it.
    m_db.noteSchemaChange();
    restoreLegacyAlterTable();
    try {
        if (std::exchange(m_foreignKeysWereOn, false))
            m_db.execute(QStringLiteral("PRAGMA foreign_keys=ON"));
    } catch (const AppError&) {
    }
}
