/*
 * Rows of the table are copied, a slice at a time, into a temporary table that has the wanted
 * columns, and SQL conditions run over each slice count the rows that break a new or changed
 * constraint. The constructor compares the stored design with the wanted one and composes the
 * statements: one that fills the slice table, and a predicate or a key table for each check.
 * step() then drives lookAtSlice() until the slices run out, publishes the findings, and goes on
 * to the type surveys. Totals build up in the checks between calls, so the findings are complete
 * only after the last slice.
 */
#include "columns/TableEditSurvey.h"

#include "columns/SchemaNames.h"
#include "columns/TableSnapshot.h"
#include "connection/Connection.h"
#include "connection/ResultSet.h"
#include "connection/SqlText.h"

#include <QCoreApplication>

#include <algorithm>

namespace {

using Clock = std::chrono::steady_clock;

QString quotedList(const QStringList& names, const QString& prefix = {}) {
    QStringList out;
    for (const QString& n : names)
        out << prefix + quoteIdentifier(n);
    return out.join(QStringLiteral(", "));
}

// The columns of the design's primary key, in key order.
QStringList keyColumns(const TableDesign& d) {
    // A key written on a column covers that column alone, so the first match is the whole key. A
    // key over several columns can only be a table constraint.
    for (const ColumnDesign& c : d.columns)
        if (c.primaryKey)
            return QStringList{c.name};
    for (const ConstraintDesign& k : d.constraints)
        if (k.kind == ConstraintDesign::PrimaryKey)
            return k.columns;
    return {};
}

bool containsName(const QStringList& names, const QString& name) {
    return std::any_of(names.begin(), names.end(),
                       [&](const QString& n) { return sameSqlName(n, name); });
}

// Whether the column must hold a value: NOT NULL, or a key column of a table without rowid.
bool needsValue(const TableDesign& d, const ColumnDesign& c) {
    // SQLite lets key columns of a rowid table hold NULL but refuses it in a WITHOUT ROWID table,
    // so the key counts as NOT NULL only there.
    return c.notNull || (d.withoutRowid && containsName(keyColumns(d), c.name));
}

// The declared type of a column of the temporary tables: as the new table has it (STRICT's ANY
// keeps values as they are, which no type does in a table that is not STRICT).
QString declaredType(const TableDesign& d, const ColumnDesign& c) {
    // The temporary tables are not created STRICT, and there the type ANY would get NUMERIC
    // affinity: the text '007' would be stored as 7 and wrongly equal another row's 7. A column
    // without a type leaves each value as it came.
    if (d.strict && sameSqlName(c.type.trimmed(), u"ANY"))
        return {};
    return c.type;
}

// The slice table passes true, so SQLite computes generated columns from the copied values. The
// key tables pass false: they receive the computed value as an ordinary column, since the columns
// its expression names may not be there.
QString columnDeclaration(const TableDesign& d, const ColumnDesign& c, bool withGenerated) {
    QString decl = quoteIdentifier(c.name);
    const QString type = declaredType(d, c);
    if (!type.isEmpty())
        decl += QLatin1Char(' ') + type;
    if (!c.collate.isEmpty())
        decl += QStringLiteral(" COLLATE ") + c.collate;
    // VIRTUAL serves for STORED columns too: the expression gives the same value, and the slice's
    // rows are soon deleted.
    if (withGenerated && !c.generated.isEmpty())
        decl +=
            QStringLiteral(" GENERATED ALWAYS AS (") + c.generated + QStringLiteral(") VIRTUAL");
    return decl;
}

} // namespace

TableEditSurvey::TableEditSurvey(Connection& db, const QString& table, const TableDesign& wanted)
    : m_db(db) {
    // Three designs are kept apart: `shown` has the old names, needed to read the table as it
    // stands; `renamed` is the same design under the new names; `wanted` is the goal. Checks
    // compare the last two, so a rename alone adds none: with a renamed to b, CHECK (a > 0)
    // already reads b > 0 on both sides.
    const CreateTableText base = storedDefinition(db, table);
    const TableDesign shown = readTableDesign(base);
    const TableDesign renamed = designAsRenamed(base, wanted);
    // The schema is spelled out because SQLite looks a bare name up among the temporary tables
    // first.
    m_table = QStringLiteral("main.") + quoteIdentifier(base.tableName);
    m_progress.total = db.fetch(QStringLiteral("SELECT count(*) FROM ") + m_table).integer(0, 0);

    // The row's key: its rowid, or its primary key's values as text.
    QString keyExpression;
    // Stays empty for a table without rowid, and goes to RowSlices that way.
    QString sliceKey;
    if (!shown.withoutRowid) {
        // A column that is itself named rowid hides the real one, so the name to use is chosen
        // with the table's columns at hand.
        sliceKey = quoteIdentifier(rowidAlias(settableColumns(db, base.tableName)));
        keyExpression = sliceKey;
        m_keyIsRowid = true;
    } else {
        // For a key (a, b) the expression becomes 'a = ' || quote("a") || ', ' || 'b = ' ||
        // quote("b"), which yields a = 1, b = 'x'. quote() turns NULL into the word NULL, so no
        // part can make the whole text NULL.
        QStringList parts;
        for (const QString& k : keyColumns(shown))
            parts << quoteLiteral(k + QStringLiteral(" = ")) + QStringLiteral(" || quote(") +
                         quoteIdentifier(k) + QLatin1Char(')');
        keyExpression =
            parts.isEmpty() ? QStringLiteral("NULL") : parts.join(QStringLiteral(" || ', ' || "));
    }
    // The key's column shares a table with the wanted columns, so its name must differ from
    // theirs: if row_key is taken, row_key2 is tried, then row_key3.
    QString keyName = QStringLiteral("row_key");
    for (int n = 2; wanted.findColumn(keyName) >= 0; ++n)
        keyName = QStringLiteral("row_key") + QString::number(n);
    m_keyName = quoteIdentifier(keyName);

    // `targets` and `sources` must stay parallel, since they become the two column lists of one
    // INSERT ... SELECT. With a column x renamed to a, and a new column b with default 0, they
    // read (row_key, a, b) and rowid, x, (0).
    QStringList declarations{m_keyName};
    QStringList targets{m_keyName};
    QStringList sources{keyExpression};
    for (const ColumnDesign& c : wanted.columns) {
        declarations << columnDeclaration(wanted, c, true);
        // SQLite refuses an INSERT that names a generated column, so such a column is declared but
        // gets neither target nor source.
        if (!c.generated.isEmpty())
            continue;
        targets << quoteIdentifier(c.name);
        if (c.origin >= 0)
            sources << quoteIdentifier(shown.columns[static_cast<size_t>(c.origin)].name);
        else
            sources << (c.defaultValue.isEmpty()
                            ? QStringLiteral("NULL")
                            : QLatin1Char('(') + c.defaultValue + QLatin1Char(')'));
    }
    m_rows = QStringLiteral("temp.") +
             quoteIdentifier(unusedName(db, Schema::Temp, QStringLiteral("table_edit_rows")));
    db.execute(QStringLiteral("CREATE TABLE ") + m_rows + QLatin1Char('(') +
               declarations.join(QStringLiteral(", ")) + QLatin1Char(')'));
    m_scratch << m_rows;
    // The statement ends at the table's name: lookAtSlice() appends the slice's WHERE text and
    // binds its bounds.
    m_fill = QStringLiteral("INSERT INTO ") + m_rows + QLatin1Char('(') +
             targets.join(QStringLiteral(", ")) + QStringLiteral(") SELECT ") +
             sources.join(QStringLiteral(", ")) + QStringLiteral(" FROM ") + m_table;
    // Needs m_keyName to be set, because the uniqueness tables it creates carry the same key
    // column.
    prepareChecks(shown, renamed, wanted);
    // Without a check there is nothing to read slices for: m_slices stays empty, step() goes
    // straight to the type passes, and the progress counts as complete.
    if (!m_checks.empty())
        m_slices.emplace(m_table, sliceKey);
    else
        m_progress.looked = m_progress.total;

    // Only columns that carry stored values over are surveyed, so new columns and those generated
    // before or after are passed by. When the table turns STRICT, a column is surveyed even if its
    // type stays the same.
    for (const ColumnDesign& c : wanted.columns) {
        if (c.origin < 0 || !c.generated.isEmpty())
            continue;
        const ColumnDesign& old = shown.columns[static_cast<size_t>(c.origin)];
        if (old.generated.isEmpty() && (c.type != old.type || (wanted.strict && !shown.strict)))
            m_types.push_back(std::make_unique<TypeChangeSurvey>(db, base.tableName, old.name,
                                                                 c.type, wanted.strict));
    }
}

TableEditSurvey::~TableEditSurvey() {
    for (const QString& t : m_scratch) {
        // Each DROP has its own try, so one that fails does not keep the others from running.
        try {
            m_db.execute(QStringLiteral("DROP TABLE IF EXISTS ") + t);
        } catch (const std::exception&) {
            // Nothing of the user's data is in it; the connection drops it when it closes.
        }
    }
}

// Queues a check only for what `wanted` demands beyond `renamed`. Column constraints come first,
// in column order, then the table's constraints; the findings keep that order.
void TableEditSurvey::prepareChecks(const TableDesign& shown, const TableDesign& renamed,
                                    const TableDesign& wanted) {
    // `origin` is a place in the table as read, so this lookup relies on `renamed` holding its
    // columns in that same order. A new column has no counterpart and yields null.
    auto was = [&](const ColumnDesign& c) -> const ColumnDesign* {
        return c.origin >= 0 ? &renamed.columns[static_cast<size_t>(c.origin)] : nullptr;
    };
    // A key must be looked at again when its columns compare otherwise than before.
    auto comparesOtherwise = [&](const QStringList& columns) {
        // Values that were distinct may become equal: '1' and '01' under a change from TEXT to
        // INTEGER, 'a' and 'A' under a change to NOCASE. A column new to the table counts as
        // changed; a name the design lacks is skipped.
        for (const QString& n : columns) {
            const int i = wanted.findColumn(n);
            if (i < 0)
                continue;
            const ColumnDesign& c = wanted.columns[static_cast<size_t>(i)];
            const ColumnDesign* before = was(c);
            if (!before || before->type != c.type || before->collate != c.collate)
                return true;
        }
        return false;
    };
    auto addUnique = [&](const QString& kind, const QStringList& columns) {
        // One check serves both a PRIMARY KEY and a UNIQUE over the same list, under the label
        // that came first. The order of names counts: (a, b) and (b, a) get a check each.
        for (const Check& k : m_checks)
            if (!k.uniqueColumns.isEmpty() && k.uniqueColumns == columns)
                return;
        Check check;
        check.label =
            kind + QStringLiteral(" (") + columns.join(QStringLiteral(", ")) + QLatin1Char(')');
        check.uniqueColumns = columns;
        QStringList declarations{m_keyName};
        for (const QString& n : columns) {
            const int i = wanted.findColumn(n);
            if (i < 0)
                return; // the design names a column it has not: the change itself says so
            declarations << columnDeclaration(wanted, wanted.columns[static_cast<size_t>(i)],
                                              false);
        }
        // The slice table is emptied after each slice, so the key values seen so far need a table
        // of their own that lasts for the whole survey. Its columns have the wanted types and
        // collations, which makes equality there mean what it will mean in the new table.
        const QString name = unusedName(m_db, Schema::Temp, QStringLiteral("table_edit_unique"));
        check.unique = QStringLiteral("temp.") + quoteIdentifier(name);
        m_db.execute(QStringLiteral("CREATE TABLE ") + check.unique + QLatin1Char('(') +
                     declarations.join(QStringLiteral(", ")) + QLatin1Char(')'));
        m_scratch << check.unique;
        // The index lets the search for an earlier equal row avoid a scan of all keys gathered so
        // far. SQLite takes the schema on the index's name and allows none on the table after ON.
        m_db.execute(QStringLiteral("CREATE INDEX temp.") +
                     quoteIdentifier(unusedName(m_db, Schema::Temp, name + QStringLiteral("_i"))) +
                     QStringLiteral(" ON ") + quoteIdentifier(name) + QLatin1Char('(') +
                     quotedList(columns) + QLatin1Char(')'));
        m_checks.push_back(std::move(check));
    };
    auto addPredicate = [&](const QString& label, const QString& predicate) {
        Check check;
        check.label = label;
        check.predicate = predicate;
        m_checks.push_back(std::move(check));
    };
    // A CHECK fails only when its expression is false; NULL passes. For a > 0, a row with -1 is
    // counted, while rows with 1 or NULL are not.
    auto checkPredicate = [](const QString& expression) {
        return QStringLiteral("(") + expression + QStringLiteral(") IS NOT NULL AND NOT (") +
               expression + QLatin1Char(')');
    };

    for (const ColumnDesign& c : wanted.columns) {
        const ColumnDesign* before = was(c);
        // Comparing needsValue() on both sides, not just the notNull flags, also catches a table
        // that becomes WITHOUT ROWID: its key columns must then hold values though no NOT NULL was
        // added.
        if (needsValue(wanted, c) && !(before && needsValue(renamed, *before)))
            addPredicate(QStringLiteral("NOT NULL (") + c.name + QLatin1Char(')'),
                         quoteIdentifier(c.name) + QStringLiteral(" IS NULL"));
        if (!c.check.isEmpty() && !(before && before->check == c.check))
            addPredicate(QStringLiteral("CHECK (") + c.check + QLatin1Char(')'),
                         checkPredicate(c.check));
        if (c.primaryKey && (!(before && before->primaryKey) || comparesOtherwise({c.name})))
            addUnique(QStringLiteral("PRIMARY KEY"), {c.name});
        if (c.unique && (!(before && before->unique) || comparesOtherwise({c.name})))
            addUnique(QStringLiteral("UNIQUE"), {c.name});
    }
    for (const ConstraintDesign& k : wanted.constraints) {
        // Equality covers every field, origin and constraint name included, so a constraint
        // dropped and written again counts as new, while its position in the list does not matter.
        const bool same = std::find(renamed.constraints.begin(), renamed.constraints.end(), k) !=
                          renamed.constraints.end();
        if (same && !comparesOtherwise(k.columns))
            continue;
        switch (k.kind) {
        case ConstraintDesign::PrimaryKey:
            addUnique(QStringLiteral("PRIMARY KEY"), k.columns);
            break;
        case ConstraintDesign::Unique:
            addUnique(QStringLiteral("UNIQUE"), k.columns);
            break;
        case ConstraintDesign::Check:
            addPredicate(QStringLiteral("CHECK (") + k.check + QLatin1Char(')'),
                         checkPredicate(k.check));
            break;
        case ConstraintDesign::ForeignKey: {
            // The parent's rows: another table as it is, or this table's old rows under their
            // old names.
            const bool self =
                sameSqlName(k.foreignTable, wanted.name) || sameSqlName(k.foreignTable, shown.name);
            QStringList parentColumns = k.foreignColumns;
            QString parent;
            if (self) {
                if (parentColumns.isEmpty())
                    parentColumns = keyColumns(wanted);
                QStringList old;
                // The rows are still stored under the old names, so each parent column is traced
                // back through its origin: with id renamed to key, a reference to key is looked up
                // as id. A column that is new or unknown stops the loop, the lists then differ in
                // length, and the reference gets no check.
                for (const QString& n : parentColumns) {
                    const int i = wanted.findColumn(n);
                    if (i < 0 || wanted.columns[static_cast<size_t>(i)].origin < 0)
                        break;
                    old << shown
                               .columns[static_cast<size_t>(
                                   wanted.columns[static_cast<size_t>(i)].origin)]
                               .name;
                }
                parentColumns = old.size() == parentColumns.size() ? old : QStringList();
                parent = m_table;
            } else {
                const ResultSet info =
                    m_db.fetch(QStringLiteral("PRAGMA table_info(") +
                               quoteIdentifier(k.foreignTable) + QLatin1Char(')'));
                // A reference without columns means the parent's primary key. Field 5 of
                // table_info is a column's place in that key, counted from 1, and 0 outside it;
                // sorting by it gives key order, so PRIMARY KEY (b, a) yields b, a even if a is
                // declared first.
                if (parentColumns.isEmpty()) {
                    std::vector<std::pair<std::int64_t, QString>> keys;
                    for (std::int64_t r = 0; r < info.rowCount(); ++r)
                        if (info.integer(r, 5) > 0)
                            keys.emplace_back(info.integer(r, 5), info.text(r, 1));
                    std::sort(keys.begin(), keys.end());
                    for (const auto& key : keys)
                        parentColumns << key.second;
                }
                if (info.rowCount() == 0)
                    parentColumns.clear(); // no such table: the rebuild's own check tells
                parent = QStringLiteral("main.") + quoteIdentifier(k.foreignTable);
            }
            // Without a parent column for every referencing column no condition can be composed,
            // so no check is added.
            if (parentColumns.isEmpty() || parentColumns.size() != k.columns.size())
                break;
            // A row with NULL in any referencing column satisfies the foreign key, so all of them
            // must be present before a missing parent counts. The alias p is the one lookAtSlice()
            // gives the slice table; q is the parent.
            QStringList present;
            QStringList match;
            for (qsizetype i = 0; i < k.columns.size(); ++i) {
                present << QStringLiteral("p.") + quoteIdentifier(k.columns[i]) +
                               QStringLiteral(" IS NOT NULL");
                // The parent's column stands on the left because SQLite takes the collation of a
                // comparison from its left operand first, and a foreign key compares by the
                // parent's collation.
                match << QStringLiteral("q.") + quoteIdentifier(parentColumns[i]) +
                             QStringLiteral(" = p.") + quoteIdentifier(k.columns[i]);
            }
            addPredicate(QStringLiteral("FOREIGN KEY (") + k.columns.join(QStringLiteral(", ")) +
                             QStringLiteral(") REFERENCES ") + k.foreignTable,
                         present.join(QStringLiteral(" AND ")) +
                             QStringLiteral(" AND NOT EXISTS (SELECT 1 FROM ") + parent +
                             QStringLiteral(" AS q WHERE ") + match.join(QStringLiteral(" AND ")) +
                             QLatin1Char(')'));
            break;
        }
        // Such a constraint is known only as text, so there is nothing to compose a condition
        // from.
        case ConstraintDesign::Other:
            break;
        }
    }
}

void TableEditSurvey::lookAtSlice(const RowSlices::Slice& slice) {
    // Counts on the slice table being empty, which the DELETE at the end of the previous call sees
    // to.
    m_db.execute(m_fill + slice.where, slice.bounds);
    // Translates a rowid of a temporary table into the key of the user's row. The text is empty
    // when the row has no key value, as in a design that yields no key columns.
    auto keyText = [this](const QString& table, std::int64_t rowid) {
        const ResultSet r =
            m_db.fetch(QStringLiteral("SELECT ") + m_keyName + QStringLiteral(" FROM ") + table +
                           QStringLiteral(" WHERE rowid = ?"),
                       std::vector<CellValue>{CellValue::fromInteger(rowid)});
        if (r.rowCount() == 0 || r.isNull(0, 0))
            return QString();
        return m_keyIsRowid ? QStringLiteral("rowid ") + r.text(0, 0) : r.text(0, 0);
    };
    for (Check& k : m_checks) {
        ResultSet r;
        QString from = m_rows;
        if (!k.predicate.isEmpty()) {
            // The smallest rowid here is that of the slice table, so it names a row within this
            // slice and means nothing once the slice is deleted.
            r = m_db.fetch(QStringLiteral("SELECT count(*), min(rowid) FROM ") + m_rows +
                           QStringLiteral(" AS p WHERE ") + k.predicate);
        } else {
            // The new values of the key, then those that an earlier row holds already.
            const std::int64_t last =
                m_db.fetch(QStringLiteral("SELECT coalesce(max(rowid), 0) FROM ") + k.unique)
                    .integer(0, 0);
            QStringList present;
            QStringList match;
            // UNIQUE treats NULLs as distinct, so a row with NULL in any key column cannot be a
            // duplicate and is left out. Where a key column must not be NULL, a separate check
            // reports it.
            for (const QString& c : k.uniqueColumns) {
                present << quoteIdentifier(c) + QStringLiteral(" IS NOT NULL");
                match << QStringLiteral("b.") + quoteIdentifier(c) + QStringLiteral(" = a.") +
                             quoteIdentifier(c);
            }
            // ORDER BY makes a lower rowid mean an earlier row, which the next query relies on to
            // tell a first holder from its repeats.
            m_db.execute(QStringLiteral("INSERT INTO ") + k.unique + QLatin1Char('(') + m_keyName +
                         QStringLiteral(", ") + quotedList(k.uniqueColumns) +
                         QStringLiteral(") SELECT ") + m_keyName + QStringLiteral(", ") +
                         quotedList(k.uniqueColumns) + QStringLiteral(" FROM ") + m_rows +
                         QStringLiteral(" WHERE ") + present.join(QStringLiteral(" AND ")) +
                         QStringLiteral(" ORDER BY rowid"));
            // Each repeat is counted and the first holder is not: 7, 7, 7 gives two rows. Across
            // slices, if 7 and 8 took rowids 1 and 2, then `last` is 2; a following 8 and 9 take 3
            // and 4, and only row 3 finds an earlier equal.
            r = m_db.fetch(QStringLiteral("SELECT count(*), min(a.rowid) FROM ") + k.unique +
                               QStringLiteral(" AS a WHERE a.rowid > ?1 AND EXISTS (SELECT 1 "
                                              "FROM ") +
                               k.unique + QStringLiteral(" AS b WHERE ") +
                               match.join(QStringLiteral(" AND ")) +
                               QStringLiteral(" AND b.rowid < a.rowid)"),
                           std::vector<CellValue>{CellValue::fromInteger(last)});
            from = k.unique;
        }
        const std::int64_t n = r.integer(0, 0);
        // The first offender is taken from the first slice that has one, so this must precede the
        // addition to the total. `from` matters because the rowid belongs to the slice table for
        // predicates but to the key table for uniqueness.
        if (n > 0 && k.finding.rows == 0)
            k.finding.first = keyText(from, r.integer(0, 1));
        k.finding.rows += n;
    }
    // Must come after keyText(), which reads this table. The key tables are kept, since later
    // slices are compared with them.
    m_db.execute(QStringLiteral("DELETE FROM ") + m_rows);
}

bool TableEditSurvey::step(std::chrono::nanoseconds budget) {
    const Clock::time_point start = Clock::now();
    const std::chrono::nanoseconds target = RowSlices::targetFor(budget);
    while (m_slices) {
        // The clock starts before next(), so the time spent finding the slice also counts when its
        // size is tuned.
        const Clock::time_point sliceStart = Clock::now();
        const std::optional<RowSlices::Slice> slice = m_slices->next(m_db);
        if (!slice) {
            // Clearing m_slices ends the pass for good: later calls skip this loop, so the
            // findings are published only once.
            m_slices.reset();
            m_progress.looked = m_progress.total;
            for (const Check& k : m_checks)
                if (k.finding.rows > 0) {
                    Finding f = k.finding;
                    f.constraint = k.label;
                    m_findings.push_back(f);
                }
            break;
        }
        lookAtSlice(*slice);
        // A slice that reports no row count moves the progress to the end; otherwise the sum is
        // held at the total counted at the start.
        m_progress.looked = slice->rows > 0
                                ? std::min(m_progress.total, m_progress.looked + slice->rows)
                                : m_progress.total;
        m_slices->tune(Clock::now() - sliceStart, target);
        if (Clock::now() - start >= budget)
            return false;
    }
    while (m_typePass < m_types.size()) {
        // The slices may have used up the budget, so the pass is given at least one nanosecond
        // rather than zero or a negative time.
        const std::chrono::nanoseconds left = budget - (Clock::now() - start);
        if (!m_types[m_typePass]->step(std::max(left, std::chrono::nanoseconds(1))))
            return false;
        ++m_typePass;
        // When the budget ends together with the last pass the answer is already true, which
        // spares the caller another call.
        if (Clock::now() - start >= budget)
            return m_typePass == m_types.size();
    }
    return true;
}

TableEditSurvey::Progress TableEditSurvey::progress() const {
    // During a type pass the figures are that survey's own, so the count starts again with each
    // column. Afterwards the slice figures, by then complete, are shown again.
    if (m_slices || m_typePass >= m_types.size())
        return m_progress;
    const TypeChangeSurvey::Progress p = m_types[m_typePass]->progress();
    return {p.looked, p.total};
}

QStringList TableEditSurvey::typeEffects() const {
    QStringList out;
    for (const auto& t : m_types) {
        const TypeChangeEffect e = t->effect();
        // Both values go into one arg() call, which fills the places together, so a percent sign
        // in a column's name is not taken for a placeholder.
        if (e.changesValues())
            out << QCoreApplication::translate("TableEditSurvey", "字段 %1：%2")
                       .arg(t->column(), e.description);
    }
    return out;
}

bool TableEditSurvey::strictRefuses() const {
    return std::any_of(m_types.begin(), m_types.end(), [](const auto& t) {
        const TypeChangeEffect e = t->effect();
        return e.strict && e.unconverted > 0;
    });
}

QStringList TableEditSurvey::findingLines() const {
    QStringList out;
    for (const Finding& f : m_findings)
        out << QCoreApplication::translate("TableEditSurvey", "%1：%2 行不满足，第一行：%3")
                   .arg(f.constraint)
                   .arg(f.rows)
                   .arg(f.first);
    return out;
}
