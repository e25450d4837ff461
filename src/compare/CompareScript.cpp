#include "compare/CompareScript.h"

#include "columns/CreateTableText.h"
#include "columns/SchemaNames.h"
#include "columns/TableDesign.h"
#include "compare/RowCompare.h"
#include "connection/AppError.h"
#include "connection/SqlText.h"
#include "connection/SqliteDatabase.h"
#include "connection/SqliteText.h"
#include "connection/Statement.h"
#include "export/ExportText.h"

#include <QCoreApplication>
#include <QSet>

#include <map>

namespace {

void appendText(std::string& out, const QString& text) {
    const QByteArray bytes = encodeSqliteText(text);
    out.append(bytes.constData(), size_t(bytes.size()));
}

void appendName(std::string& out, const QString& name) {
    appendText(out, quoteIdentifier(name));
}

void appendStatement(std::string& out, const QString& sql) {
    appendText(out, sql);
    out.append(";\n");
}

void appendWhere(std::string& out, const QStringList& names, std::span<const CellView> values) {
    for (qsizetype i = 0; i < names.size(); ++i) {
        if (i > 0)
            out.append(" AND ");
        appendName(out, names[i]);
        if (values[size_t(i)].type == CellValue::Type::Null) {
            out.append(" IS NULL");
            continue;
        }
        out.push_back('=');
        appendSqlValue(out, values[size_t(i)]);
    }
}

QString lower(const QString& s) {
    return s.toLower();
}

} // namespace

void appendDeleteRow(std::string& out, const QString& table, const QStringList& keyNames,
                     std::span<const CellView> keyValues) {
    out.append("DELETE FROM ");
    appendName(out, table);
    out.append(" WHERE ");
    appendWhere(out, keyNames, keyValues);
    out.append(";\n");
}

void appendUpdateRow(std::string& out, const QString& table, const QStringList& setNames,
                     std::span<const CellView> setValues, const QStringList& keyNames,
                     std::span<const CellView> keyValues) {
    out.append("UPDATE ");
    appendName(out, table);
    out.append(" SET ");
    for (qsizetype i = 0; i < setNames.size(); ++i) {
        if (i > 0)
            out.append(", ");
        appendName(out, setNames[i]);
        out.push_back('=');
        appendSqlValue(out, setValues[size_t(i)]);
    }
    out.append(" WHERE ");
    appendWhere(out, keyNames, keyValues);
    out.append(";\n");
}

void appendInsertRow(std::string& out, const QString& table, const QStringList& names,
                     std::span<const CellView> values) {
    out.append("INSERT INTO ");
    appendName(out, table);
    out.push_back('(');
    for (qsizetype i = 0; i < names.size(); ++i) {
        if (i > 0)
            out.push_back(',');
        appendName(out, names[i]);
    }
    out.append(") VALUES(");
    for (size_t i = 0; i < values.size(); ++i) {
        if (i > 0)
            out.push_back(',');
        appendSqlValue(out, values[i]);
    }
    out.append(");\n");
}

QStringList rebuildStatements(const QString& table, const QString& newSql, const QString& scratch,
                              const QStringList& sources, const QStringList& targets,
                              const QString& rowid) {
    auto joined = [](const QStringList& names) {
        QStringList quoted;
        for (const QString& n : names)
            quoted << quoteIdentifier(n);
        return quoted.join(QStringLiteral(", "));
    };
    QStringList out;
    out << newSql;
    if (!sources.isEmpty()) {
        QString copy = QStringLiteral("INSERT INTO ") + quoteIdentifier(scratch) +
                       QLatin1Char('(') + joined(targets) + QStringLiteral(") SELECT ") +
                       joined(sources) + QStringLiteral(" FROM ") + quoteIdentifier(table);
        if (!rowid.isEmpty())
            copy += QStringLiteral(" ORDER BY ") + quoteIdentifier(rowid);
        out << copy;
    }
    out << QStringLiteral("DROP TABLE ") + quoteIdentifier(table)
        << QStringLiteral("ALTER TABLE ") + quoteIdentifier(scratch) + QStringLiteral(" RENAME TO ") +
               quoteIdentifier(table);
    return out;
}

namespace {

// The statements for the rows of one table, gathered while its rows are merged: the deletes go
// first (before a rebuild, on the old table), then the updates, then the inserts.
struct TableScript {
    std::string deletes;
    std::string updates;
    std::string inserts;
    bool any() const { return !deletes.empty() || !updates.empty() || !inserts.empty(); }
};

// Which compared columns of `table` a UNIQUE constraint or index of the second file takes (its
// primary key too, unless the rows are matched by it), and whether an index of expressions makes
// every change count (`any`). A row that takes such a value from another row cannot be updated
// before the other row lets it go: SQLite would refuse the UPDATE, or, for a constraint declared
// ON CONFLICT REPLACE, delete the other row.
std::vector<bool> uniqueColumns(SqliteDatabase& db, const TableComparison& table, RowMatch match,
                                bool& any) {
    std::vector<bool> unique(table.columns.size(), false);
    any = false;
    // index_list: seq, name, unique, origin, partial; index_xinfo: seqno, cid, name, desc,
    // coll, key.
    const ResultSet indexes = db.fetch(QStringLiteral("PRAGMA main.index_list(") +
                                       quoteIdentifier(table.second->name) + QLatin1Char(')'));
    for (std::int64_t i = 0; i < indexes.rowCount(); ++i) {
        if (indexes.integer(i, 2) == 0 ||
            (match == RowMatch::Key && indexes.text(i, 3) == QLatin1String("pk")))
            continue;
        const ResultSet terms = db.fetch(QStringLiteral("PRAGMA main.index_xinfo(") +
                                         quoteIdentifier(indexes.text(i, 1)) + QLatin1Char(')'));
        for (std::int64_t c = 0; c < terms.rowCount(); ++c) {
            if (terms.integer(c, 5) == 0)
                continue;
            if (terms.integer(c, 1) == -2) {
                any = true;
                continue;
            }
            const QString name = lower(terms.text(c, 2));
            for (size_t k = 0; k < table.columns.size(); ++k)
                if (lower(table.columns[k].second) == name)
                    unique[k] = true;
        }
    }
    return unique;
}

class TableScriptWriter : public RowDifferences {
public:
    TableScriptWriter(const TableComparison& table, RowMatch match, bool rebuilt, TableScript& out,
                      std::vector<bool> unique, bool anyUnique)
        : m_table(table), m_match(match), m_rebuilt(rebuilt), m_out(out),
          m_unique(std::move(unique)), m_anyUnique(anyUnique) {
        // Before a rebuild the rows are addressed in the old table, by its own names.
        m_deleteTable = rebuilt ? table.first->name : table.second->name;
        m_updateTable = table.second->name;
        if (match == RowMatch::Rowid) {
            m_deleteKey << (rebuilt ? table.first->rowidName : table.second->rowidName);
            m_updateKey << table.second->rowidName;
            m_insertNames << table.second->rowidName;
        } else {
            for (int k : table.keyColumns) {
                const ComparedColumn& c = table.columns[size_t(k)];
                m_deleteKey << (rebuilt ? c.first : c.second);
                m_updateKey << c.second;
            }
        }
        for (const ComparedColumn& c : table.columns)
            m_insertNames << c.second;
    }

    bool onlyFirst(const RowView& row) override {
        appendDeleteRow(m_out.deletes, m_deleteTable, m_deleteKey, keyOf(row));
        return true;
    }
    bool onlySecond(const RowView& row) override {
        insert(row);
        return true;
    }
    bool changed(const RowView& first, const RowView& second,
                 const std::vector<bool>& changedValues) override {
        // The old row might not fit the new definition, or might hold a unique value another
        // changed row takes: it goes with the deletes, and the new one comes with the inserts.
        bool whole = m_rebuilt;
        for (size_t i = 0; i < changedValues.size() && !whole; ++i)
            whole = changedValues[i] && (m_anyUnique || m_unique[i]);
        if (whole) {
            appendDeleteRow(m_out.deletes, m_deleteTable, m_deleteKey, keyOf(first));
            insert(second);
            return true;
        }
        QStringList names;
        m_values.clear();
        for (size_t i = 0; i < changedValues.size(); ++i)
            if (changedValues[i]) {
                names << m_table.columns[i].second;
                m_values.push_back(second.values[i]);
            }
        const std::vector<CellView> key = keyOf(first);
        appendUpdateRow(m_out.updates, m_updateTable, names, m_values, m_updateKey, key);
        return true;
    }

private:
    std::vector<CellView> keyOf(const RowView& row) const {
        std::vector<CellView> key;
        if (m_match == RowMatch::Rowid)
            key.push_back(CellView{CellValue::Type::Integer, row.rowid, 0, {}});
        else
            for (int k : m_table.keyColumns)
                key.push_back(row.values[size_t(k)]);
        return key;
    }
    void insert(const RowView& row) {
        m_values.clear();
        if (m_match == RowMatch::Rowid)
            m_values.push_back(CellView{CellValue::Type::Integer, row.rowid, 0, {}});
        m_values.insert(m_values.end(), row.values.begin(), row.values.end());
        appendInsertRow(m_out.inserts, m_updateTable, m_insertNames, m_values);
    }

    const TableComparison& m_table;
    RowMatch m_match;
    bool m_rebuilt;
    TableScript& m_out;
    QString m_deleteTable;
    QString m_updateTable;
    QStringList m_deleteKey;
    QStringList m_updateKey;
    QStringList m_insertNames;
    std::vector<CellView> m_values;
    std::vector<bool> m_unique; // by compared column
    bool m_anyUnique;
};

// Parts of the script kept apart until they are joined once at the end, so that the rows of a
// large table are not copied from part to part.
class Pieces {
public:
    // Where short statements are appended: the last piece.
    std::string& text() {
        if (m_pieces.empty())
            m_pieces.emplace_back();
        return m_pieces.back();
    }
    void take(std::string&& piece) {
        if (piece.empty())
            return;
        m_pieces.push_back(std::move(piece));
        piece.clear();
        m_pieces.emplace_back();
    }
    void take(Pieces&& other) {
        for (std::string& p : other.m_pieces)
            take(std::move(p));
        other.m_pieces.clear();
    }
    bool empty() const {
        return std::all_of(m_pieces.begin(), m_pieces.end(),
                           [](const std::string& p) { return p.empty(); });
    }
    // Appends every piece to `out`, letting each go as soon as it is in.
    void moveInto(std::string& out) {
        size_t total = out.size();
        for (const std::string& p : m_pieces)
            total += p.size();
        out.reserve(total);
        for (std::string& p : m_pieces) {
            out += p;
            std::string().swap(p);
        }
        m_pieces.clear();
    }

private:
    std::vector<std::string> m_pieces;
};

// Counts what a merge finds, for tables whose rows are written whole when they differ.
class DifferenceCount : public RowDifferences {
public:
    bool onlyFirst(const RowView&) override { return !(m_found = true); }
    bool onlySecond(const RowView&) override { return !(m_found = true); }
    bool changed(const RowView&, const RowView&, const std::vector<bool>&) override {
        return !(m_found = true);
    }
    bool found() const { return m_found; }

private:
    bool m_found = false;
};

// Appends an INSERT for every row of `table` in `db`, with its rowid where it has one.
void insertAllRows(SqliteDatabase& db, const TableShape& table, std::string& out,
                   std::atomic<std::int64_t>* rowsRead) {
    const bool rowid = !table.rowidName.isEmpty();
    QStringList names;
    if (rowid)
        names << table.rowidName;
    names << table.storedColumns();
    Statement rows = db.prepare(allRowsSql(table, true));
    std::vector<CellView> values(size_t(names.size()));
    std::int64_t read = 0;
    while (rows.step()) {
        for (size_t i = 0; i < values.size(); ++i)
            values[i] = rows.cell(int(i));
        appendInsertRow(out, table.name, names, values);
        if (rowsRead && (++read & 1023) == 0)
            rowsRead->fetch_add(1024, std::memory_order_relaxed);
    }
    if (rowsRead)
        rowsRead->fetch_add(read & 1023, std::memory_order_relaxed);
}

// A name for the rebuilt table while both exist that neither file uses.
QString scratchName(const DatabaseShape& fa, const DatabaseShape& fb, const QString& table) {
    auto taken = [&](const QString& name) {
        for (const DatabaseShape* s : {&fa, &fb}) {
            if (s->table(name))
                return true;
            for (const SchemaObject& o : s->objects)
                if (sameSqlName(o.name, name))
                    return true;
        }
        return false;
    };
    const QString base = QStringLiteral("new_") + table;
    QString name = base;
    for (int n = 2; taken(name); ++n)
        name = base + QLatin1Char('_') + QString::number(n);
    return name;
}

const ObjectDifference* differenceOf(const SchemaComparison& c, SchemaObject::Kind kind,
                                     const QString& name) {
    for (const ObjectDifference& d : c.objects)
        if (d.kind == kind && sameSqlName(d.name, name))
            return &d;
    return nullptr;
}

bool isVirtual(const DatabaseShape& shape, const QString& name) {
    const TableShape* t = shape.table(name);
    return t && t->kind == TableShape::Kind::Virtual;
}

bool isStatTable(const QString& name) {
    return name.startsWith(QLatin1String("sqlite_stat"), Qt::CaseInsensitive);
}

bool isSequenceTable(const QString& name) {
    return name.compare(QLatin1String("sqlite_sequence"), Qt::CaseInsensitive) == 0;
}

} // namespace

void writeCompareScript(SqliteDatabase& first, SqliteDatabase& second, const DatabaseShape& fa,
                        const DatabaseShape& fb, const SchemaComparison& comparison,
                        std::string& out, std::atomic<std::int64_t>* rowsRead) {
    // The rows first: which tables change decides which triggers are dropped meanwhile.
    std::map<QString, TableScript> rows; // by the lower-case name
    QSet<QString> touched;               // tables whose rows or definition change
    QSet<QString> rebuilt;
    const TableComparison* sequence = nullptr;
    bool sequenceDiffers = false;
    std::string notes;
    for (const TableComparison& t : comparison.tables) {
        const QString key = lower(t.name);
        if (t.change != TableChange::None)
            touched.insert(key);
        if (t.change == TableChange::Rebuild)
            rebuilt.insert(key);
        const TableShape* kept = t.second;
        if (!kept)
            continue; // dropped: nothing of its rows is written
        if (t.second->kind == TableShape::Kind::Internal && isSequenceTable(t.name)) {
            sequence = &t;
            if (t.inBoth() && t.isCompared()) {
                DifferenceCount count;
                compareRows(first, second, t, t.match, false, count, rowsRead);
                sequenceDiffers = count.found();
            } else {
                sequenceDiffers = true;
            }
            continue;
        }
        TableScript& script = rows[key];
        if (t.rewrittenWhole() || !t.inBoth()) {
            bool whole = !t.inBoth();
            if (!whole) {
                DifferenceCount count;
                if (t.isCompared())
                    compareRows(first, second, t, t.match, false, count, rowsRead);
                whole = !t.isCompared() || count.found();
            }
            if (!whole)
                continue;
            if (t.inBoth() || t.second->kind != TableShape::Kind::Ordinary)
                appendStatement(script.deletes,
                                QStringLiteral("DELETE FROM ") + quoteIdentifier(t.second->name));
            insertAllRows(second, *t.second, script.inserts, rowsRead);
            touched.insert(key);
            continue;
        }
        if (!t.isCompared())
            appendText(notes, QStringLiteral("-- ") +
                                  QCoreApplication::translate(
                                      "CompareScript", "表 %1 的行没有比较（%2）：写入第二个文件的全部行")
                                      .arg(readableName(t.name), t.notCompared) +
                                  QLatin1Char('\n'));
        RowMatch match = t.match;
        const bool nameable = !t.first->rowidName.isEmpty() && !t.second->rowidName.isEmpty();
        if (!t.isCompared() || (match == RowMatch::Multiset && !nameable)) {
            // No row can be told apart: the rows are written whole (before a rebuild, the old
            // table is emptied).
            appendStatement(script.deletes,
                            QStringLiteral("DELETE FROM ") +
                                quoteIdentifier(t.change == TableChange::Rebuild ? t.first->name
                                                                                 : t.second->name));
            insertAllRows(second, *t.second, script.inserts, rowsRead);
            touched.insert(key);
            continue;
        }
        // Rows without a key by rowid, so that the rowids agree as well as the rows.
        if (match == RowMatch::Multiset)
            match = RowMatch::Rowid;
        bool anyUnique = false;
        std::vector<bool> unique = uniqueColumns(second, t, match, anyUnique);
        TableScriptWriter writer(t, match, t.change == TableChange::Rebuild, script,
                                 std::move(unique), anyUnique);
        compareRows(first, second, t, match, match == RowMatch::Rowid, writer, rowsRead);
        if (script.any())
            touched.insert(key);
    }

    auto tableOf = [](const SchemaObject& o) { return lower(o.table); };
    // What goes before the tables change: triggers (of tables whose rows change too), views and
    // indexes that differ or go.
    std::string drops;
    QSet<QString> recreated; // "kind:name" of the second file's objects to create at the end
    auto mark = [&](const SchemaObject& o) {
        recreated.insert(QString::number(int(o.kind)) + QLatin1Char(':') + lower(o.name));
    };
    for (SchemaObject::Kind kind :
         {SchemaObject::Kind::Trigger, SchemaObject::Kind::View, SchemaObject::Kind::Index}) {
        for (const SchemaObject& o : fa.objects) {
            if (o.kind != kind)
                continue;
            const ObjectDifference* d = differenceOf(comparison, kind, o.name);
            const bool onTouched = kind == SchemaObject::Kind::Trigger &&
                                   touched.contains(tableOf(o));
            if (d || onTouched)
                appendStatement(drops, dropObjectSql(kind, o.name));
        }
    }
    for (const SchemaObject& o : fb.objects) {
        if (o.kind == SchemaObject::Kind::Table)
            continue;
        const ObjectDifference* d = differenceOf(comparison, o.kind, o.name);
        const bool onTouched = o.kind == SchemaObject::Kind::Trigger && touched.contains(tableOf(o));
        const bool onRebuilt = o.kind == SchemaObject::Kind::Index && rebuilt.contains(tableOf(o));
        if (d || onTouched || onRebuilt)
            mark(o);
    }

    std::string alters;
    std::string tableDrops;
    Pieces tableWork;
    Pieces creates;
    Pieces whole;
    bool legacyRename = false;
    for (const TableComparison& t : comparison.tables) {
        const QString key = lower(t.name);
        auto found = rows.find(key);
        TableScript* script = found == rows.end() ? nullptr : &found->second;
        if (!t.second) {
            // Only in the first file.
            if (t.first->kind == TableShape::Kind::Ordinary ||
                (t.first->kind == TableShape::Kind::Internal && isStatTable(t.name)))
                appendStatement(tableDrops, QStringLiteral("DROP TABLE ") +
                                                quoteIdentifier(t.first->name));
            else if (isSequenceTable(t.name))
                appendStatement(whole.text(), QStringLiteral("DELETE FROM sqlite_sequence"));
            continue;
        }
        if (!t.first) {
            if (t.second->kind == TableShape::Kind::Ordinary) {
                appendStatement(creates.text(), t.second->sql);
                if (script)
                    creates.take(std::move(script->inserts));
            } else if (script) {
                if (t.second->kind == TableShape::Kind::Internal && isStatTable(t.name) &&
                    !fa.table(t.name))
                    appendStatement(whole.text(), QStringLiteral("ANALYZE sqlite_schema"));
                whole.take(std::move(script->deletes));
                whole.take(std::move(script->inserts));
            }
            continue;
        }
        if (t.rewrittenWhole()) {
            if (script) {
                whole.take(std::move(script->deletes));
                whole.take(std::move(script->inserts));
            }
            continue;
        }
        switch (t.change) {
        case TableChange::Alter:
            for (const QString& sql : t.edit->renameStatements() + t.edit->additionStatements())
                appendStatement(alters, sql);
            break;
        case TableChange::Rebuild: {
            // As the column commands' rebuild does it: the renames first, then the table made
            // anew (as the second file defines it) and its rows copied. The rows that go or
            // change leave the old table before (they might not fit the new definition), and
            // come into the new one after.
            const std::optional<CreateTableText> b = splitCreateTable(t.second->sql);
            if (!b)
                throw AppError(QCoreApplication::translate("CompareScript",
                                                           "不能重建表 %1：读不懂它的定义")
                                   .arg(t.second->name));
            const QString scratch = scratchName(fa, fb, t.second->name);
            QStringList targets = t.edit->copyTargets;
            QStringList sources = t.edit->copySources;
            const QString rowid = t.edit->keepRowids ? rowidAlias(targets + sources) : QString();
            if (!rowid.isEmpty()) {
                targets.prepend(rowid);
                sources.prepend(rowid);
            }
            if (script)
                tableWork.take(std::move(script->deletes));
            for (const QString& sql : t.edit->renameStatements())
                appendStatement(tableWork.text(), sql);
            for (const QString& sql : rebuildStatements(t.first->name, b->named(scratch).text(),
                                                        scratch, sources, targets, rowid))
                appendStatement(tableWork.text(), sql);
            legacyRename = true;
            if (script)
                tableWork.take(std::move(script->inserts));
            continue;
        }
        case TableChange::None:
        case TableChange::Create:
        case TableChange::Drop:
            break;
        }
        if (script) {
            tableWork.take(std::move(script->deletes));
            tableWork.take(std::move(script->updates));
            tableWork.take(std::move(script->inserts));
        }
    }
    // Virtual tables that go or change go before the tables, and come (anew) with the tables
    // only the second file has.
    for (const ObjectDifference& d : comparison.objects) {
        if (d.kind != SchemaObject::Kind::Table)
            continue;
        if (d.state != ObjectDifference::State::OnlySecond && isVirtual(fa, d.name))
            appendStatement(tableDrops, QStringLiteral("DROP TABLE ") + quoteIdentifier(d.name));
        if (d.state != ObjectDifference::State::OnlyFirst && isVirtual(fb, d.name))
            appendStatement(creates.text(), d.secondSql);
    }

    Pieces body;
    body.take(std::move(drops));
    body.take(std::move(alters));
    body.take(std::move(tableDrops));
    if (legacyRename)
        body.text() += "PRAGMA legacy_alter_table=ON;\n";
    body.take(std::move(tableWork));
    if (legacyRename)
        body.text() += "PRAGMA legacy_alter_table=OFF;\n";
    body.take(std::move(creates));
    body.take(std::move(whole));
    // The AUTOINCREMENT counters, once every row is in: inserts and rebuilds move them.
    const bool anyAutoincrement = std::any_of(fb.tables.begin(), fb.tables.end(),
                                              [](const TableShape& t) { return t.autoincrement; });
    if (sequence && sequence->second && anyAutoincrement && (sequenceDiffers || !body.empty())) {
        body.text() += "DELETE FROM sqlite_sequence;\n";
        insertAllRows(second, *sequence->second, body.text(), rowsRead);
    }
    for (const SchemaObject& o : fb.objects)
        if (o.kind != SchemaObject::Kind::Table &&
            recreated.contains(QString::number(int(o.kind)) + QLatin1Char(':') + lower(o.name)))
            appendStatement(body.text(), o.sql);

    out.clear();
    appendText(out, QStringLiteral("-- ") +
                        QCoreApplication::translate("CompareScript",
                                                    "把第一个数据库变成第二个数据库的 SQL 脚本") +
                        QLatin1Char('\n'));
    out += notes;
    if (body.empty()) {
        appendText(out, QStringLiteral("-- ") +
                            QCoreApplication::translate("CompareScript", "两个数据库没有差异") +
                            QLatin1Char('\n'));
        return;
    }
    // Foreign keys stay off while tables are rebuilt and rows change in any order (PRAGMA
    // foreign_keys does nothing inside a transaction, so it comes first).
    out += "PRAGMA foreign_keys=OFF;\nBEGIN TRANSACTION;\n";
    body.moveInto(out);
    out += "COMMIT;\n";
}
