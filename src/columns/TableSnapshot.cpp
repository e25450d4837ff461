#include "columns/TableSnapshot.h"

#include "connection/AppError.h"
#include "connection/Connection.h"
#include "connection/ResultSet.h"
#include "connection/SqlText.h"

#include <vector>

QStringList settableColumns(Connection& db, const QString& name) {
    QStringList out;
    // table_xinfo (SQLite 3.26 and later) tells generated columns apart; an older library
    // ignores the unknown pragma and returns nothing.
    const ResultSet x =
        db.fetch(QStringLiteral("PRAGMA table_xinfo(") + quoteIdentifier(name) + QLatin1Char(')'));
    if (x.rowCount() > 0) {
        for (std::int64_t r = 0; r < x.rowCount(); ++r)
            if (x.integer(r, 6) == 0)
                out << x.text(r, 1);
        return out;
    }
    const ResultSet info =
        db.fetch(QStringLiteral("PRAGMA table_info(") + quoteIdentifier(name) + QLatin1Char(')'));
    for (std::int64_t r = 0; r < info.rowCount(); ++r)
        out << info.text(r, 1);
    return out;
}

namespace {

// The statements whose compilation compiles the triggers on `table`, by the kind of each.
std::vector<std::pair<QString, QString>> triggerProbes(Connection& db, const QString& table) {
    const QString q = quoteIdentifier(table);
    std::vector<std::pair<QString, QString>> out;
    out.emplace_back(QStringLiteral("insert"),
                     QStringLiteral("INSERT INTO ") + q + QStringLiteral(" DEFAULT VALUES"));
    QStringList sets;
    for (const QString& c : settableColumns(db, table))
        sets << quoteIdentifier(c) + QLatin1Char('=') + quoteIdentifier(c);
    if (!sets.isEmpty())
        out.emplace_back(QStringLiteral("update"), QStringLiteral("UPDATE ") + q +
                                                       QStringLiteral(" SET ") +
                                                       sets.join(QLatin1Char(',')));
    out.emplace_back(QStringLiteral("delete"), QStringLiteral("DELETE FROM ") + q);
    return out;
}

// A statement that, when SQLite compiles it, resolves a part of the schema that SQLite stores
// without checking: a view's SELECT, the bodies of a table's triggers, the foreign keys.
struct Probe {
    QString label; // names what breaks, for the message
    QString key;   // the same probe before and after the change (its text may differ)
    QString sql;
};

std::vector<Probe> schemaProbes(Connection& db) {
    std::vector<Probe> probes;
    const ResultSet views =
        db.fetch(QStringLiteral("SELECT name FROM sqlite_master WHERE type='view' ORDER BY rowid"));
    for (std::int64_t r = 0; r < views.rowCount(); ++r) {
        const QString v = views.text(r, 0);
        const QString label = QStringLiteral("error in view ") + v;
        probes.push_back({label, label, QStringLiteral("SELECT * FROM ") + quoteIdentifier(v)});
    }
    const ResultSet targets = db.fetch(QStringLiteral(
        "SELECT DISTINCT tbl_name FROM sqlite_master WHERE type='trigger' ORDER BY tbl_name"));
    for (std::int64_t r = 0; r < targets.rowCount(); ++r) {
        const QString t = targets.text(r, 0);
        const QString label = QStringLiteral("error in triggers on ") + t;
        for (const auto& [kind, sql] : triggerProbes(db, t))
            probes.push_back({label, label + QLatin1Char(' ') + kind, sql});
    }
    probes.push_back({QStringLiteral("error in foreign keys"), QStringLiteral("foreign keys"),
                      QStringLiteral("PRAGMA foreign_key_check")});
    return probes;
}

// The AUTOINCREMENT counter of `table`, when the database keeps one for it.
std::optional<QString> autoincrementCounter(Connection& db, const QString& table) {
    const bool hasSequence =
        db.fetch(QStringLiteral("SELECT 1 FROM sqlite_master WHERE type='table' AND "
                                "name='sqlite_sequence'"))
            .rowCount() > 0;
    if (!hasSequence)
        return std::nullopt;
    const ResultSet seq =
        db.fetch(QStringLiteral("SELECT seq FROM sqlite_sequence WHERE name=? COLLATE NOCASE"),
                 std::vector<CellValue>{CellValue::fromText(table)});
    if (seq.rowCount() == 0 || seq.isNull(0, 0))
        return std::nullopt;
    return QString::number(seq.integer(0, 0));
}

} // namespace

CreateTableText storedDefinition(Connection& db, const QString& table) {
    const ResultSet rows =
        db.fetch(QStringLiteral(
                     "SELECT sql FROM sqlite_master WHERE type='table' AND name=? COLLATE NOCASE"),
                 std::vector<CellValue>{CellValue::fromText(table)});
    if (rows.rowCount() == 0)
        throw AppError(QStringLiteral("no such table: ") + table);
    const std::optional<CreateTableText> split = splitCreateTable(rows.text(0, 0));
    if (!split)
        throw AppError(QStringLiteral("cannot rebuild table ") + table +
                       QStringLiteral(": its definition is not a plain CREATE TABLE statement"));
    return *split;
}

TableSnapshot TableSnapshot::take(Connection& db, const QString& table) {
    TableSnapshot s;
    s.definition = storedDefinition(db, table);
    s.table = s.definition.tableName;
    const ResultSet dependents =
        db.fetch(QStringLiteral(
                     "SELECT type, name, sql FROM sqlite_master WHERE type IN ('index','trigger') "
                     "AND sql IS NOT NULL AND tbl_name=? COLLATE NOCASE ORDER BY rowid"),
                 std::vector<CellValue>{CellValue::fromText(table)});
    for (std::int64_t r = 0; r < dependents.rowCount(); ++r)
        s.dependents.push_back(
            {dependents.text(r, 0), dependents.text(r, 1), dependents.text(r, 2)});
    s.sequence = autoincrementCounter(db, s.table);
    for (const Probe& p : schemaProbes(db))
        if (!db.compileError(p.sql))
            s.working.insert(p.key);
    return s;
}

void TableSnapshot::restoreDependents(Connection& db, const StatementRunner& run) const {
    // Each one that no longer fits the table is named: the others are still created, so that
    // every one is. Only an error of the statement itself (SQLITE_ERROR: no such column, say) is
    // gone past; any other may have ended the transaction.
    QStringList misfits;
    int code = 0;
    for (const TableDependent& d : dependents) {
        try {
            run(d.sql);
        } catch (const AppError& e) {
            if ((e.sqliteCode() & 0xff) != SQLITE_ERROR)
                throw;
            if (misfits.isEmpty())
                code = e.sqliteCode();
            misfits << QStringLiteral("error in ") + d.type + QLatin1Char(' ') + d.name +
                           QStringLiteral(": ") + e.message();
        }
    }
    if (!misfits.isEmpty())
        throw AppError(misfits.join(QStringLiteral("; ")), code);
    // The counter goes back as it was, so that the table does not hand out old keys again.
    const std::optional<QString> current = sequence ? autoincrementCounter(db, table) : sequence;
    if (current != sequence) {
        if (current)
            run(QStringLiteral("DELETE FROM sqlite_sequence WHERE name=") + quoteLiteral(table));
        run(QStringLiteral("INSERT INTO sqlite_sequence(name, seq) VALUES(") + quoteLiteral(table) +
            QStringLiteral(", ") + *sequence + QLatin1Char(')'));
    }
}

void TableSnapshot::checkSchemaStillCompiles(Connection& db) const {
    for (const Probe& p : schemaProbes(db))
        if (working.contains(p.key))
            if (const std::optional<QString> error = db.compileError(p.sql))
                throw AppError(p.label + QStringLiteral(": ") + *error);
}

std::optional<QString> triggersCompileError(Connection& db, const QString& table) {
    for (const auto& probe : triggerProbes(db, table))
        if (std::optional<QString> error = db.compileError(probe.second))
            return error;
    return std::nullopt;
}

bool TableSnapshot::viewWorked(const QString& view) const {
    return working.contains(QStringLiteral("error in view ") + view);
}

bool TableSnapshot::triggersWorked(const QString& on) const {
    const QString label = QStringLiteral("error in triggers on ") + on;
    for (const QString& key : working)
        if (key.startsWith(label + QLatin1Char(' ')))
            return true;
    return false;
}

QString createIndexNamed(const QString& sql, const QString& name) {
    const std::optional<std::vector<DefinitionToken>> tokens = sqlTokens(sql, 0, sql.size());
    if (!tokens)
        return sql;
    const std::vector<DefinitionToken>& t = *tokens;
    auto word = [&](size_t i, const char16_t* w) {
        return i < t.size() && t[i].kind == DefinitionToken::Word &&
               sameSqlName(QStringView(sql).mid(t[i].begin, t[i].end - t[i].begin), w);
    };
    size_t i = 0;
    while (i < t.size() && !word(i, u"INDEX"))
        ++i;
    ++i;
    if (word(i, u"IF"))
        i += 3;
    if (i >= t.size())
        return sql;
    size_t last = i;
    if (last + 2 < t.size() && t[last + 1].kind == DefinitionToken::Punct &&
        sql[t[last + 1].begin] == u'.')
        last += 2;
    return sql.left(t[i].begin) + quoteIdentifier(name) + sql.mid(t[last].end);
}
