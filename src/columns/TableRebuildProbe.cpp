// TableRebuildJob::probe(): what an edit of a whole table would break, found by making the
// change without its rows in a transaction that is rolled back.
#include "columns/TableRebuildJob.h"

#include "columns/SchemaNames.h"
#include "connection/AppError.h"
#include "connection/Connection.h"
#include "connection/ResultSet.h"
#include "connection/SqlText.h"

#include <vector>

namespace {

struct Dependent {
    QString type; // "index" or "trigger"
    QString name;
    QString sql;
};

std::vector<Dependent> dependentsOf(Connection& db, const QString& table) {
    std::vector<Dependent> out;
    const ResultSet rows = db.fetch(
        QStringLiteral("SELECT type, name, sql FROM sqlite_master WHERE type IN ('index', "
                       "'trigger') AND sql IS NOT NULL AND tbl_name=? COLLATE NOCASE ORDER BY "
                       "rowid"),
        std::vector<CellValue>{CellValue::fromText(table)});
    for (std::int64_t r = 0; r < rows.rowCount(); ++r)
        out.push_back({rows.text(r, 0), rows.text(r, 1), rows.text(r, 2)});
    return out;
}

QStringList namesOf(Connection& db, const QString& sql) {
    QStringList out;
    const ResultSet rows = db.fetch(sql);
    for (std::int64_t r = 0; r < rows.rowCount(); ++r)
        out << rows.text(r, 0);
    return out;
}

} // namespace

QString BrokenObject::dropSql() const {
    const QString object = QStringLiteral("main.") + quoteIdentifier(name);
    if (type == QLatin1String("view"))
        return QStringLiteral("DROP VIEW ") + object;
    if (type == QLatin1String("trigger"))
        return QStringLiteral("DROP TRIGGER ") + object;
    if (type == QLatin1String("index"))
        return QStringLiteral("DROP INDEX ") + object;
    return {};
}

std::vector<BrokenObject> TableRebuildJob::probe() {
    Q_ASSERT(m_edit && m_state == State::Ready);
    m_probing = true;
    begin();
    std::vector<BrokenObject> broken;
    try {
        planEdit();
        if (m_plan->way == TableEditPlan::Way::Rebuild)
            broken = tryDependents();
    } catch (...) {
        m_state = State::Cancelled;
        rollBack();
        throw;
    }
    m_state = State::Cancelled;
    rollBack();
    return broken;
}

std::vector<BrokenObject> TableRebuildJob::tryDependents() {
    std::vector<BrokenObject> broken;
    const QString table = m_before->table;
    const std::vector<Dependent> dependents = dependentsOf(m_db, table);

    // The old table steps aside, without its triggers (so that they can be made on the new one),
    // and the new table takes its name, as after the copy; the views and other triggers that
    // name the table are left as they are written.
    for (const Dependent& d : dependents)
        if (d.type == QLatin1String("trigger"))
            schema(QStringLiteral("DROP TRIGGER main.") + quoteIdentifier(d.name));
    const ResultSet legacy = m_db.fetch(QStringLiteral("PRAGMA legacy_alter_table"));
    if (legacy.rowCount() > 0 && legacy.integer(0, 0) == 0) {
        m_db.execute(QStringLiteral("PRAGMA legacy_alter_table=ON"));
        m_legacyAlterTableWasOff = true;
    }
    const QString aside = unusedName(m_db, Schema::Main, QStringLiteral("old_") + table);
    schema(QStringLiteral("ALTER TABLE main.") + quoteIdentifier(table) +
           QStringLiteral(" RENAME TO ") + quoteIdentifier(aside));
    schema(QStringLiteral("ALTER TABLE main.") + quoteIdentifier(m_scratch) +
           QStringLiteral(" RENAME TO ") + quoteIdentifier(table));
    restoreLegacyAlterTable();

    // The table's own foreign keys must find their parent keys (unless they did not before).
    try {
        m_db.fetch(QStringLiteral("SELECT 1 FROM pragma_foreign_key_check(") + quoteLiteral(table) +
                   QStringLiteral(") LIMIT 1"));
    } catch (const AppError& e) {
        if (!m_keyErrorsBefore.contains(e.message()))
            throw;
    }

    // Each index under a name of its own (the old ones stay with the old table), each trigger
    // alone on the new table.
    for (const Dependent& d : dependents) {
        try {
            if (d.type == QLatin1String("index")) {
                const QString name =
                    unusedName(m_db, Schema::Main, QStringLiteral("probe_") + d.name);
                m_db.execute(createIndexNamed(d.sql, name));
                continue;
            }
            m_db.execute(d.sql);
            const std::optional<QString> error = triggersCompileError(m_db, table);
            m_db.execute(QStringLiteral("DROP TRIGGER main.") + quoteIdentifier(d.name));
            if (error && m_before->triggersWorked(table))
                broken.push_back({d.type, d.name, *error});
        } catch (const AppError& e) {
            broken.push_back({d.type, d.name, e.message()});
        }
    }

    for (const QString& v :
         namesOf(m_db, QStringLiteral("SELECT name FROM sqlite_master WHERE type='view' ORDER BY "
                                      "rowid")))
        if (m_before->viewWorked(v))
            if (const std::optional<QString> error =
                    m_db.compileError(QStringLiteral("SELECT * FROM ") + quoteIdentifier(v)))
                broken.push_back({QStringLiteral("view"), v, *error});

    // The other tables' triggers, one at a time, as far as they worked before.
    const QStringList targets = namesOf(
        m_db, QStringLiteral("SELECT DISTINCT tbl_name FROM sqlite_master WHERE type='trigger' "
                             "ORDER BY tbl_name"));
    for (const QString& t : targets) {
        if (sameSqlName(t, table) || sameSqlName(t, aside) || !m_before->triggersWorked(t) ||
            !triggersCompileError(m_db, t))
            continue;
        const std::vector<Dependent> triggers = dependentsOf(m_db, t);
        for (const Dependent& d : triggers)
            if (d.type == QLatin1String("trigger"))
                schema(QStringLiteral("DROP TRIGGER main.") + quoteIdentifier(d.name));
        for (const Dependent& d : triggers) {
            if (d.type != QLatin1String("trigger"))
                continue;
            m_db.execute(d.sql);
            if (const std::optional<QString> error = triggersCompileError(m_db, t))
                broken.push_back({d.type, d.name, *error});
            m_db.execute(QStringLiteral("DROP TRIGGER main.") + quoteIdentifier(d.name));
        }
    }

    // The foreign keys of other tables that refer to this one must still find a parent key.
    for (const QString& child : m_childTables) {
        if (sameSqlName(child, table))
            continue;
        try {
            m_db.fetch(QStringLiteral("SELECT 1 FROM pragma_foreign_key_check(") +
                       quoteLiteral(child) + QStringLiteral(") LIMIT 1"));
        } catch (const AppError& e) {
            if (!m_keyErrorsBefore.contains(e.message()))
                broken.push_back({QStringLiteral("table"), child, e.message()});
        }
    }
    return broken;
}
