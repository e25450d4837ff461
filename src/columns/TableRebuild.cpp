#include "columns/TableRebuild.h"

#include "connection/AppError.h"
#include "connection/Connection.h"
#include "connection/ResultSet.h"
#include "connection/SqlText.h"
#include "tabledef/CreateTableSql.h"

#include <QSet>
#include <QStringList>

#include <algorithm>

namespace {

bool onlyBlanks(const QString& s) {
    return s.trimmed().isEmpty();
}

int columnIndex(const CreateTableText& table, const QString& column) {
    const int i = table.findColumn(column);
    if (i < 0)
        throw AppError(QStringLiteral("no such column: ") + column);
    return i;
}

// Reads a table's stored CREATE TABLE text and splits it.
CreateTableText storedDefinition(Connection& db, const QString& table) {
    const ResultSet rows =
        db.fetch(QStringLiteral("SELECT sql FROM sqlite_master WHERE type='table' AND name=") +
                 quoteLiteral(table) + QStringLiteral(" COLLATE NOCASE"));
    if (rows.rowCount() == 0)
        throw AppError(QStringLiteral("no such table: ") + table);
    const std::optional<CreateTableText> split = splitCreateTable(rows.text(0, 0));
    if (!split)
        throw AppError(QStringLiteral("cannot rebuild table ") + table +
                       QStringLiteral(": its definition is not a plain CREATE TABLE statement"));
    return *split;
}

// A statement that, when SQLite compiles it, resolves a part of the schema that SQLite stores
// without checking: a view's SELECT, the bodies of a table's triggers, the foreign keys.
struct Probe {
    QString label; // names what breaks, for the message
    QString key;   // the same probe before and after the change (its text may differ)
    QString sql;
};

// The columns of a table or view that an UPDATE may set (generated columns left out).
QStringList settableColumns(Connection& db, const QString& name) {
    QStringList out;
    // table_xinfo (SQLite 3.26 and later) tells generated columns apart; an older library
    // ignores the unknown pragma and returns nothing.
    const ResultSet x =
        db.fetch(QStringLiteral("PRAGMA table_xinfo(") + quoteIdentifier(name) + QLatin1Char(')'));
    if (x.rowCount() > 0) {
        for (int r = 0; r < x.rowCount(); ++r)
            if (x.integer(r, 6) == 0)
                out << x.text(r, 1);
        return out;
    }
    const ResultSet info =
        db.fetch(QStringLiteral("PRAGMA table_info(") + quoteIdentifier(name) + QLatin1Char(')'));
    for (int r = 0; r < info.rowCount(); ++r)
        out << info.text(r, 1);
    return out;
}

std::vector<Probe> schemaProbes(Connection& db) {
    std::vector<Probe> probes;
    const ResultSet views =
        db.fetch(QStringLiteral("SELECT name FROM sqlite_master WHERE type='view' ORDER BY rowid"));
    for (int r = 0; r < views.rowCount(); ++r) {
        const QString v = views.text(r, 0);
        const QString label = QStringLiteral("error in view ") + v;
        probes.push_back({label, label, QStringLiteral("SELECT * FROM ") + quoteIdentifier(v)});
    }
    const ResultSet targets = db.fetch(QStringLiteral(
        "SELECT DISTINCT tbl_name FROM sqlite_master WHERE type='trigger' ORDER BY tbl_name"));
    for (int r = 0; r < targets.rowCount(); ++r) {
        const QString t = targets.text(r, 0);
        const QString label = QStringLiteral("error in triggers on ") + t;
        const QString q = quoteIdentifier(t);
        probes.push_back({label, label + QStringLiteral(" insert"),
                          QStringLiteral("INSERT INTO ") + q + QStringLiteral(" DEFAULT VALUES")});
        QStringList sets;
        for (const QString& c : settableColumns(db, t))
            sets << quoteIdentifier(c) + QLatin1Char('=') + quoteIdentifier(c);
        if (!sets.isEmpty())
            probes.push_back({label, label + QStringLiteral(" update"),
                              QStringLiteral("UPDATE ") + q + QStringLiteral(" SET ") +
                                  sets.join(QLatin1Char(','))});
        probes.push_back(
            {label, label + QStringLiteral(" delete"), QStringLiteral("DELETE FROM ") + q});
    }
    probes.push_back({QStringLiteral("error in foreign keys"), QStringLiteral("foreign keys"),
                      QStringLiteral("PRAGMA foreign_key_check")});
    return probes;
}

// Whether the database has the table of AUTOINCREMENT counters (SQLite makes it with the first
// such table, and a rebuild may make or drop it).
bool hasSequenceTable(Connection& db) {
    return db
               .fetch(QStringLiteral(
                   "SELECT 1 FROM sqlite_master WHERE type='table' AND name='sqlite_sequence'"))
               .rowCount() > 0;
}

} // namespace

QString createSqlWithoutColumn(const CreateTableText& table, const QString& column) {
    const int i = columnIndex(table, column);
    CreateTableText out = table;
    std::vector<TableElement>& e = out.elements;
    const TableElement removed = e[static_cast<size_t>(i)];
    e.erase(e.begin() + i);
    if (!e.empty()) {
        // Keep the layout around the list: the new first element takes the removed one's
        // leading blanks, the new last element the blanks before the closing parenthesis.
        if (i == 0 && onlyBlanks(e.front().lead))
            e.front().lead = removed.lead;
        if (i == static_cast<int>(e.size())) {
            TableElement& last = e.back();
            last.trail = onlyBlanks(last.trail) ? removed.trail : last.trail + removed.trail;
        }
    }
    return out.text();
}

QString createSqlWithColumnChanged(const CreateTableText& table, const QString& column,
                                   const ColumnChange& change) {
    const int i = columnIndex(table, column);
    CreateTableText out = table;
    ColumnDefinition& c = *out.elements[static_cast<size_t>(i)].column;
    const ColumnValues& was = change.shown;
    const ColumnValues& now = change.wanted;
    using Kind = ColumnConstraint::Kind;
    auto& cons = c.constraints;

    if (now.name != was.name) {
        c.nameText = quoteIdentifier(now.name);
        c.name = now.name;
    }
    if (now.type != was.type) {
        c.typeText = now.type;
        c.typeGap = now.type.isEmpty() ? QString() : QStringLiteral(" ");
    }
    if (now.defaultValue != was.defaultValue) {
        const auto first = std::find_if(cons.begin(), cons.end(), [](const ColumnConstraint& k) {
            return k.kind == Kind::Default;
        });
        auto at = first - cons.begin();
        QString gap = first != cons.end() ? first->gap : QStringLiteral(" ");
        std::erase_if(cons, [](const ColumnConstraint& k) { return k.kind == Kind::Default; });
        if (!now.defaultValue.isEmpty())
            cons.insert(cons.begin() + std::min<qsizetype>(at, cons.size()),
                        ColumnConstraint{Kind::Default, gap,
                                         QStringLiteral("default ") + now.defaultValue});
    }
    if (now.notNull != was.notNull) {
        if (!now.notNull) {
            std::erase_if(cons, [](const ColumnConstraint& k) { return k.kind == Kind::NotNull; });
        } else if (std::none_of(cons.begin(), cons.end(), [](const ColumnConstraint& k) {
                       return k.kind == Kind::NotNull;
                   })) {
            cons.push_back({Kind::NotNull, QStringLiteral(" "), QStringLiteral("Not Null")});
        }
    }
    return out.text();
}

void rebuildTable(Connection& db, const QString& table, const QString& column,
                  const std::optional<ColumnChange>& change,
                  const std::function<void(const QString&)>& run) {
    const CreateTableText definition = storedDefinition(db, table);
    const QString createSql = change ? createSqlWithColumnChanged(definition, column, *change)
                                     : createSqlWithoutColumn(definition, column);
    const QString name = quoteLiteral(table) + QStringLiteral(" COLLATE NOCASE");

    // Indexes and triggers go with the table; they are re-created from their stored texts, in
    // the order they were made.
    const ResultSet dependents = db.fetch(
        QStringLiteral("SELECT sql FROM sqlite_master WHERE type IN ('index','trigger') AND "
                       "sql IS NOT NULL AND tbl_name=") +
        name + QStringLiteral(" ORDER BY rowid"));
    // The AUTOINCREMENT counter, so that the rebuilt table does not hand out old keys again.
    std::optional<std::pair<QString, QString>> sequence;
    if (hasSequenceTable(db)) {
        const ResultSet seq =
            db.fetch(QStringLiteral("SELECT name, seq FROM sqlite_sequence WHERE name=") + name);
        if (seq.rowCount() > 0 && !seq.isNull(0, 1))
            sequence = {seq.text(0, 0), QString::number(seq.integer(0, 1))};
    }

    // What compiles now must compile after the change (what was broken before is not ours).
    QSet<QString> working;
    for (const Probe& p : schemaProbes(db))
        if (!db.compileError(p.sql))
            working.insert(p.key);

    run(QStringLiteral("DROP TABLE ") + quoteIdentifier(table));
    run(createSql);
    for (int r = 0; r < dependents.rowCount(); ++r)
        run(dependents.text(r, 0));
    if (sequence && hasSequenceTable(db))
        run(QStringLiteral("INSERT INTO sqlite_sequence(name, seq) VALUES(") +
            quoteLiteral(sequence->first) + QStringLiteral(", ") + sequence->second +
            QLatin1Char(')'));

    for (const Probe& p : schemaProbes(db))
        if (working.contains(p.key))
            if (const std::optional<QString> error = db.compileError(p.sql))
                throw AppError(p.label + QStringLiteral(": ") + *error);
}

QString addColumnSql(const QString& table, const QString& name, const QString& type,
                     const QString& defaultValue, bool nullable) {
    // The name is written as the designer writes column names, so that the column gets exactly
    // the typed name (blanks, brackets and all).
    QString sql = QStringLiteral("ALTER TABLE ") + quoteIdentifier(table) +
                  QStringLiteral(" add ") + columnNameSql(name) + QLatin1Char(' ') + type +
                  QLatin1Char(' ');
    if (!defaultValue.isEmpty())
        sql += QStringLiteral("default ") + defaultValue;
    if (!nullable)
        sql += QStringLiteral(" Not Null");
    return sql;
}
