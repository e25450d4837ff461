/*
 * Works out how two database schemas differ and how the rows of each table can be compared,
 * without reading a row. compareSchemas pairs objects by kind and name and sends pairs of ordinary
 * tables through planTable, which pairs the columns, has compareTableDefinitions describe and plan
 * the change, and ends with chooseMatch picking the way rows are matched. normalizedSql is the
 * common test for equal text. The resulting TableComparison entries point into the two
 * DatabaseShape arguments, so both must outlive the result and keep their table vectors unmoved.
 */
#include "compare/SchemaCompare.h"

#include "columns/CreateTableText.h"
#include "columns/TableDesign.h"

#include <QCoreApplication>
#include <QHash>

#include <algorithm>

namespace {

bool isBlank(QChar c) {
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\f' || c == u'\v';
}

// A blank beside one of these carries no meaning in SQL, so normalizedSql drops it there.
bool tightNeighbour(QChar c) {
    return c == u'(' || c == u')' || c == u',' || c == u';';
}

bool sameNormalized(const QString& a, const QString& b) {
    return normalizedSql(a) == normalizedSql(b);
}

// What differs in a table present in both files, and how the script changes it.
void compareTableDefinitions(const TableShape& a, const TableShape& b, TableComparison& table,
                             const std::vector<std::pair<int, int>>& renames,
                             const std::vector<int>& added, const std::vector<int>& removed,
                             QStringList& details) {
    const std::optional<CreateTableText> sa = splitCreateTable(a.sql);
    const std::optional<CreateTableText> sb = splitCreateTable(b.sql);
    for (const auto& [ai, bi] : renames)
        details << QCoreApplication::translate("SchemaCompare", "列 %1 改名为 %2").arg(a.columns[size_t(ai)].name, b.columns[size_t(bi)].name);
    for (int bi : added) {
        const ColumnShape& c = b.columns[size_t(bi)];
        details << (c.type.isEmpty() ? QCoreApplication::translate("SchemaCompare", "新增列 %1").arg(c.name)
                                     : QCoreApplication::translate("SchemaCompare", "新增列 %1（%2）").arg(c.name, c.type));
    }
    for (int ai : removed)
        details << QCoreApplication::translate("SchemaCompare", "删除列 %1").arg(a.columns[size_t(ai)].name);
    // When either text cannot be split into its elements, only the whole texts can be compared. A
    // difference then means a rebuild, and no edit plan is stored in the table.
    if (!sa || !sb) {
        if (!sameNormalized(a.sql, b.sql)) {
            table.change = TableChange::Rebuild;
            if (details.isEmpty())
                details << QCoreApplication::translate("SchemaCompare", "定义不同");
        }
        return;
    }
    // Column by column, through the pairs of names.
    std::vector<int> pairedOrder; // the first file's column positions, in the second's order
    for (const ComparedColumn& column : table.columns) {
        if (column.first.isEmpty())
            continue;
        // A pair is skipped if either text has no element for it, because the subscripts below
        // need both positions.
        const int ea = sa->findColumn(column.first);
        const int eb = sb->findColumn(column.second);
        if (ea < 0 || eb < 0)
            continue;
        pairedOrder.push_back(ea);
        const ColumnDefinition& ca = *sa->elements[size_t(ea)].column;
        const ColumnDefinition& cb = *sb->elements[size_t(eb)].column;
        if (normalizedSql(ca.typeText) != normalizedSql(cb.typeText))
            details << QCoreApplication::translate("SchemaCompare", "列 %1 的类型由 %2 改为 %3")
                           .arg(cb.name, ca.typeText.isEmpty() ? QCoreApplication::translate("SchemaCompare", "（无）") : ca.typeText,
                                cb.typeText.isEmpty() ? QCoreApplication::translate("SchemaCompare", "（无）") : cb.typeText);
        const QString ka = normalizedSql(ca.constraintsText());
        const QString kb = normalizedSql(cb.constraintsText());
        if (ka != kb)
            details << QCoreApplication::translate("SchemaCompare", "列 %1 的约束由「%2」改为「%3」")
                           .arg(cb.name, ca.constraintsText().trimmed(),
                                cb.constraintsText().trimmed());
    }
    // Only the relative order of paired columns counts: a, b, c against c, a, b gives positions 2,
    // 0, 1, which is not ascending. A column added in between does not disturb it.
    if (!std::is_sorted(pairedOrder.begin(), pairedOrder.end()))
        details << QCoreApplication::translate("SchemaCompare", "列的顺序不同");
    auto tableConstraints = [](const CreateTableText& t) {
        QStringList out;
        for (const TableElement& e : t.elements)
            if (!e.column)
                out << normalizedSql(e.core);
        return out;
    };
    // Compared as ordered lists, so the same constraints in another sequence also count as a
    // difference.
    const QStringList ta = tableConstraints(*sa);
    const QStringList tb = tableConstraints(*sb);
    if (ta != tb)
        details << QCoreApplication::translate("SchemaCompare", "表的约束由「%1」改为「%2」")
                       .arg(ta.join(QStringLiteral(", ")), tb.join(QStringLiteral(", ")));
    if (normalizedSql(sa->tail) != normalizedSql(sb->tail))
        details << QCoreApplication::translate("SchemaCompare", "表的选项由「%1」改为「%2」")
                       .arg(sa->tail.trimmed(), sb->tail.trimmed());

    // The change as the column commands' rebuild plans it: the second file's design, each
    // column and constraint tied to what it comes from in the first file's.
    const TableDesign shown = readTableDesign(*sa);
    // The names matched under SQLite's rules and may still differ in case; taking the first file's
    // spelling keeps the plan from seeing a renamed table.
    TableDesign wanted = readTableDesign(*sb);
    wanted.name = shown.name;
    for (ColumnDesign& c : wanted.columns) {
        QString from = c.name; // a generated column: by its name
        for (const ComparedColumn& p : table.columns)
            if (sameSqlName(p.second, c.name))
                from = p.first; // empty: a column the first file has not
        // The origin tells the plan where a column's data comes from. If "nam" became "name", the
        // wanted column "name" gets the position of "nam" and reads as a rename; -1 marks a new
        // column.
        c.origin = from.isEmpty() ? -1 : shown.findColumn(from);
    }
    for (ConstraintDesign& k : wanted.constraints) {
        // Both positions are blanked on each side before comparing, so that a constraint is
        // recognised by its content. A match then takes over the old positions, while an unmatched
        // one keeps -1 and counts as new.
        k.origin = k.clause = -1;
        for (const ConstraintDesign& old : shown.constraints) {
            ConstraintDesign plain = old;
            plain.origin = plain.clause = -1;
            if (plain == k) {
                k.origin = old.origin;
                k.clause = old.clause;
                break;
            }
        }
    }
    // The plan is shared and const, so copies of the TableComparison refer to one plan.
    table.edit = std::make_shared<const TableEditPlan>(planTableEdit(sa, wanted, true));
    switch (table.edit->way) {
    // Details gathered above may remain in this case; compareSchemas discards them when the change
    // is None.
    case TableEditPlan::Way::Nothing:
        table.change = TableChange::None;
        return;
    case TableEditPlan::Way::Alter:
        table.change = TableChange::Alter;
        break;
    case TableEditPlan::Way::Create:
    case TableEditPlan::Way::Rebuild:
        table.change = TableChange::Rebuild;
        break;
    }
    // A changed table gets at least one line, even when the difference lies in something the
    // checks above do not describe.
    if (details.isEmpty())
        details << QCoreApplication::translate("SchemaCompare", "定义的文字不同");
}

// Decides how the rows of a table in both files are matched.
void chooseMatch(const DatabaseShape& fa, const DatabaseShape& fb, TableComparison& table) {
    // The tests run from the most to the least reliable way: key, then rowid, then whole rows.
    // Each needs an order that both files produce alike, since the merge reads each of them once.
    const TableShape& a = *table.first;
    const TableShape& b = *table.second;
    if (!a.unreadable.isEmpty() || !b.unreadable.isEmpty()) {
        table.notCompared = !a.unreadable.isEmpty() ? a.unreadable : b.unreadable;
        return;
    }
    // A column without a counterpart has an empty first name, so this asks whether at least one
    // pair exists.
    bool anyCommon = false;
    for (const ComparedColumn& c : table.columns)
        anyCommon = anyCommon || !c.first.isEmpty();
    if (!anyCommon) {
        table.notCompared = QCoreApplication::translate("SchemaCompare", "两个文件中的表没有共同的列");
        return;
    }
    const bool sameEncoding = fa.encoding == fb.encoding;
    table.encoding = fb.encoding;
    table.sameEncoding = sameEncoding;
    // The key columns of the second file, as entries of `columns`, and the first file's
    // key through the same pairs.
    std::vector<int> keyColumns;
    // The collations must agree too, because each file sorts its key by them and the merge relies
    // on a single order.
    bool sameKey = !a.key.isEmpty() && a.key.size() == b.key.size() &&
                   a.keyCollations == b.keyCollations;
    // Each key position must be one and the same column pair on both sides. Keys (x, y) and (y, x)
    // over the same columns fail at k = 0, since no pair joins x with y. A failed search pushes
    // -1, but keyColumns is then not used.
    for (qsizetype k = 0; sameKey && k < b.key.size(); ++k) {
        int found = -1;
        for (size_t i = 0; i < table.columns.size(); ++i)
            if (sameSqlName(table.columns[i].second, b.key[k]) &&
                sameSqlName(table.columns[i].first, a.key[k]))
                found = int(i);
        sameKey = found >= 0;
        keyColumns.push_back(found);
    }
    // Integers sort alike under any text encoding, so an integer key still serves when the
    // encodings differ. A text key does not, as UTF-8 and UTF-16 bytes can sort differently.
    const bool integerKey = a.keyIsRowid && b.keyIsRowid;
    if (sameKey && !a.keyHasNull && !b.keyHasNull && (sameEncoding || integerKey)) {
        table.match = RowMatch::Key;
        table.keyColumns = keyColumns;
        table.keyCollations = b.keyCollations;
        return;
    }
    const bool rowids = !a.rowidName.isEmpty() && !b.rowidName.isEmpty();
    // Tables with no key at all and equal encodings go on to Multiset even if both have rowids,
    // because such rowids do not identify a row: VACUUM may renumber them.
    const bool anyKey = !a.key.isEmpty() || !b.key.isEmpty();
    if (rowids && (anyKey || !sameEncoding)) {
        table.match = RowMatch::Rowid;
        return;
    }
    // Whole rows can be merged only if text sorts alike in both files, so differing encodings
    // without usable rowids leave no way to compare.
    if (!sameEncoding) {
        table.notCompared = QCoreApplication::translate("SchemaCompare", "两个文件的文本编码不同（%1 与 %2），不能按文本的顺序比较")
                                .arg(fa.encodingName, fb.encodingName);
        return;
    }
    table.match = RowMatch::Multiset;
}

// Types are compared normalized, so INTEGER equals integer, while the DEFAULT text must match
// exactly. A doubtful pair thus counts as a drop and an add rather than a rename.
bool sameDefinition(const ColumnShape& a, const ColumnShape& b) {
    return normalizedSql(a.type) == normalizedSql(b.type) && a.notNull == b.notNull &&
           a.defaultSql == b.defaultSql && a.keyPosition == b.keyPosition;
}

TableComparison planTable(const DatabaseShape& fa, const DatabaseShape& fb, const TableShape& a,
                          const TableShape& b, QStringList& details) {
    TableComparison table;
    table.name = b.name;
    table.first = &a;
    table.second = &b;
    std::vector<bool> used(a.columns.size(), false);
    std::vector<int> unpaired; // positions in b.columns
    for (size_t bi = 0; bi < b.columns.size(); ++bi) {
        const ColumnShape& bc = b.columns[bi];
        // Hidden and generated columns of the second file are computed or internal, so they take
        // no part in the row comparison.
        if (bc.hidden != 0)
            continue;
        const int ai = a.columnIndex(bc.name);
        ComparedColumn column;
        column.second = bc.name;
        column.secondType = bc.type;
        // A generated column of the first file may pair with a stored one here, since its values
        // can still be read; a virtual table's hidden column may not.
        if (ai >= 0 && a.columns[size_t(ai)].hidden != 1) {
            column.first = a.columns[size_t(ai)].name;
            used[size_t(ai)] = true;
        } else {
            unpaired.push_back(int(bi));
        }
        table.columns.push_back(column);
    }
    // A column of the first file that the second lacks, where the second has one it lacks:
    // the same column renamed.
    std::vector<std::pair<int, int>> renames;
    std::vector<int> added;
    for (int bi : unpaired) {
        // A rename is looked for at the same position only. With (id, nam TEXT) and (id, name
        // TEXT), position 1 holds an unused "nam" that the second file lacks, with an equal
        // definition, so it is a rename.
        const size_t at = size_t(bi);
        // Only the name may differ: a column with another type, default or constraint in its
        // place was dropped, and another one added.
        const bool renamed = at < a.columns.size() && !used[at] && a.columns[at].hidden == 0 &&
                             b.columnIndex(a.columns[at].name) < 0 &&
                             sameDefinition(a.columns[at], b.columns[at]);
        if (!renamed) {
            added.push_back(bi);
            continue;
        }
        // Marking it used keeps the column out of the removed list and from being taken again.
        used[at] = true;
        renames.emplace_back(bi, bi);
        // The pair must be complete before the next loop, which treats an empty first name as a
        // column the first file lacks.
        for (ComparedColumn& c : table.columns)
            if (c.second == b.columns[at].name)
                c.first = a.columns[at].name;
    }
    for (ComparedColumn& c : table.columns) {
        if (!c.first.isEmpty())
            continue;
        const ColumnShape& bc = b.columns[size_t(b.columnIndex(c.second))];
        // What a row of the first file would hold in this column depends on the default. With none
        // it is NULL; with CURRENT_TIMESTAMP it is unknown; with a constant such as 5 just the
        // text is recorded here, and firstValue stays empty.
        c.defaultSql = bc.defaultSql;
        if (!bc.defaultSql)
            c.firstValue = CellValue::null();
        else if (!isConstantDefault(*bc.defaultSql))
            c.firstUnknown = true;
    }
    // Just plain stored columns are listed as dropped; an unpaired generated or hidden one is left
    // out.
    std::vector<int> removed;
    for (size_t ai = 0; ai < a.columns.size(); ++ai)
        if (!used[ai] && a.columns[ai].hidden == 0)
            removed.push_back(int(ai));
    // Shadow and internal tables are made by SQLite or a module rather than by a script, so their
    // definitions are not compared.
    if (a.kind == TableShape::Kind::Ordinary && b.kind == TableShape::Kind::Ordinary)
        compareTableDefinitions(a, b, table, renames, added, removed, details);
    // Comes last because it reads the finished pairs, renames included.
    chooseMatch(fa, fb, table);
    return table;
}

} // namespace

bool TableComparison::rewrittenWhole() const {
    // The second file's table decides when there is one, and the first file's stands in for a
    // table that is to be dropped.
    const TableShape* t = second ? second : first;
    return t && (t->kind == TableShape::Kind::Internal || ownerRecreated);
}

QString TableComparison::matchText() const {
    // The reason for not comparing goes first, because match then holds no choice made by
    // chooseMatch.
    if (!notCompared.isEmpty())
        return QCoreApplication::translate("SchemaCompare", "不比较：%1").arg(notCompared);
    if (!inBoth())
        return second ? QCoreApplication::translate("SchemaCompare", "只在第二个文件中") : QCoreApplication::translate("SchemaCompare", "只在第一个文件中");
    switch (match) {
    case RowMatch::Key: {
        QStringList names;
        for (int k : keyColumns)
            names << columns[size_t(k)].second;
        return QCoreApplication::translate("SchemaCompare", "按主键 %1 匹配").arg(names.join(QStringLiteral(", ")));
    }
    case RowMatch::Rowid:
        return !sameEncoding
                   ? QCoreApplication::translate("SchemaCompare", "按 rowid 匹配（两个文件的文本编码不同）")
                   : QCoreApplication::translate("SchemaCompare", "按 rowid 匹配（两个文件的主键不同，或主键中可能有 NULL）");
    case RowMatch::Multiset:
        return QCoreApplication::translate("SchemaCompare", "无主键：行按全部的值作为多重集合比较（相同的行出现几次算几行，没有“不同”的行）");
    }
    return {};
}

// Folds case and blanks outside quotes, so that "CREATE TABLE  t ( a INT );" becomes "create table
// t(a int)". The result is for comparing, not for running or showing as the user's text.
QString normalizedSql(const QString& sql) {
    QString out;
    out.reserve(sql.size());
    bool pendingBlank = false;
    auto put = [&](QChar c) {
        // A run of blanks is remembered and written as one space only when another character
        // follows and neither neighbour is tight. Leading and trailing blanks therefore vanish.
        if (pendingBlank && !out.isEmpty() && !tightNeighbour(out.back()) && !tightNeighbour(c))
            out += QLatin1Char(' ');
        pendingBlank = false;
        out += c;
    };
    for (qsizetype i = 0; i < sql.size(); ++i) {
        const QChar c = sql[i];
        if (isBlank(c)) {
            pendingBlank = true;
            continue;
        }
        QChar close;
        if (c == u'\'' || c == u'"' || c == u'`')
            close = c;
        else if (c == u'[')
            close = QLatin1Char(']');
        if (close.isNull()) {
            const char16_t u = c.unicode();
            // Only ASCII letters are folded, as SQLite does for keywords and names; other letters
            // keep their case and still count as different.
            put(u >= u'A' && u <= u'Z' ? QChar(char16_t(u + 32)) : c);
            continue;
        }
        // A quoted piece is kept as written, a doubled quote inside it included.
        put(c);
        for (++i; i < sql.size(); ++i) {
            out += sql[i];
            if (sql[i] == close) {
                // A doubled quote does not end the piece: in 'it''s' both middle quotes are copied
                // and reading goes on. Brackets have no such escape, so the first ] closes. An
                // unclosed piece runs to the end of the text.
                if (close != u']' && i + 1 < sql.size() && sql[i + 1] == close) {
                    out += sql[++i];
                    continue;
                }
                break;
            }
        }
    }
    while (out.endsWith(QLatin1Char(';')))
        out.chop(1);
    return out;
}

// Scans the expression without evaluating it and accepts just literals, digits and simple
// operators. The doubtful cases answer false, which makes the column's value unknown instead of
// wrong; a double-quoted word is one of them.
bool isConstantDefault(const QString& sql) {
    for (qsizetype i = 0; i < sql.size(); ++i) {
        const QChar c = sql[i];
        const char16_t u = c.unicode();
        if (isBlank(c) || QStringView(u"+-*/%()|.").contains(c) || (u >= u'0' && u <= u'9'))
            continue;
        if (u == u'\'') {
            // Stops on the closing quote and steps over a doubled one, so words inside a string
            // are not examined.
            for (++i; i < sql.size(); ++i)
                if (sql[i] == u'\'' && !(i + 1 < sql.size() && sql[i + 1] == u'\''))
                    break;
                else if (sql[i] == u'\'')
                    ++i;
            continue;
        }
        // A word: a blob's X, a number's exponent, NULL, TRUE, FALSE; anything else may change.
        qsizetype end = i;
        while (end < sql.size() && (sql[end].isLetterOrNumber() || sql[end] == u'_'))
            ++end;
        const QStringView word = QStringView(sql).sliced(i, end - i);
        // An x directly before a quote opens a blob; the quoted part is then skipped as a string
        // on the next pass.
        const bool blob = (word.compare(u"x", Qt::CaseInsensitive) == 0) && end < sql.size() &&
                          sql[end] == u'\'';
        // In 1.5e3 the digits are skipped first, and the word e3 passes because a digit stands
        // before it.
        const bool exponent = i > 0 && sql[i - 1].isDigit() &&
                              (word.startsWith(u'e') || word.startsWith(u'E'));
        const bool literal = word.compare(u"NULL", Qt::CaseInsensitive) == 0 ||
                             word.compare(u"TRUE", Qt::CaseInsensitive) == 0 ||
                             word.compare(u"FALSE", Qt::CaseInsensitive) == 0;
        // In 0x1F the 0 is skipped as a digit, leaving the word x1F right after it.
        const bool hex = i > 0 && sql[i - 1] == u'0' && word.startsWith(u'x', Qt::CaseInsensitive);
        if (!blob && !exponent && !literal && !hex)
            return false;
        // Resumes after the word. An empty word has already returned false above, so this cannot
        // move backwards and loop.
        i = end - 1;
    }
    return true;
}

SchemaComparison compareSchemas(const DatabaseShape& first, const DatabaseShape& second) {
    SchemaComparison out;
    QHash<QString, ObjectDifference> tableDiffs; // by the lower-case name
    // Objects of the second file, in its creation order, then those only in the first.
    auto findIn = [](const DatabaseShape& shape, const SchemaObject& o) -> const SchemaObject* {
        // The kind must match too: a table in one file and a view of the same name in the other
        // become two differences, one for each file.
        for (const SchemaObject& x : shape.objects)
            if (x.kind == o.kind && sameSqlName(x.name, o.name))
                return &x;
        return nullptr;
    };
    QStringList recreatedVirtual;
    for (const SchemaObject& b : second.objects) {
        const SchemaObject* a = findIn(first, b);
        ObjectDifference d;
        d.kind = b.kind;
        d.name = b.name;
        d.secondSql = b.sql;
        if (!a) {
            d.state = ObjectDifference::State::OnlySecond;
        } else {
            d.firstSql = a->sql;
            // Assumed changed until shown otherwise; the branches below leave by continue when
            // nothing differs, before the object is recorded.
            d.state = ObjectDifference::State::Changed;
            const TableShape* ta = first.table(a->name);
            const TableShape* tb = second.table(b.name);
            if (b.kind == SchemaObject::Kind::Table && ta && tb &&
                ta->kind == TableShape::Kind::Ordinary && tb->kind == TableShape::Kind::Ordinary) {
                QStringList details;
                TableComparison t = planTable(first, second, *ta, *tb, details);
                const bool changed = t.change != TableChange::None;
                // Kept even when the definitions agree, because the rows still have to be
                // compared.
                out.tables.push_back(std::move(t));
                if (!changed)
                    continue;
                d.details = details;
            } else if (sameNormalized(a->sql, b.sql)) {
                continue;
            } else if (b.kind == SchemaObject::Kind::Table) {
                d.details << QCoreApplication::translate("SchemaCompare", "定义不同");
            }
        }
        // Reached only for a new or changed object, so this gathers the virtual tables that have
        // to be created again.
        if (b.kind == SchemaObject::Kind::Table && second.table(b.name) &&
            second.table(b.name)->kind == TableShape::Kind::Virtual)
            recreatedVirtual << b.name;
        out.objects.push_back(d);
    }
    for (const SchemaObject& a : first.objects) {
        if (findIn(second, a))
            continue;
        ObjectDifference d;
        d.kind = a.kind;
        d.name = a.name;
        d.firstSql = a.sql;
        d.state = ObjectDifference::State::OnlyFirst;
        out.objects.push_back(d);
    }
    // The tables whose rows are read besides the ordinary ones in both: SQLite's own and the
    // virtual tables' storage in both, and every table only in one file.
    for (const TableShape& tb : second.tables) {
        // A virtual table's rows are compared through its shadow tables, which have entries of
        // their own in this list.
        if (tb.kind == TableShape::Kind::Virtual)
            continue;
        const TableShape* ta = first.table(tb.name);
        const bool ordinaryPair = ta && ta->kind == TableShape::Kind::Ordinary &&
                                  tb.kind == TableShape::Kind::Ordinary;
        if (ordinaryPair)
            continue; // planned above
        TableComparison t;
        if (ta && ta->kind != TableShape::Kind::Virtual) {
            QStringList unused;
            t = planTable(first, second, *ta, tb, unused);
            // The plan is wanted for its column pairs and row matching; no schema change is
            // recorded for such a table.
            t.change = TableChange::None;
        } else {
            t.name = tb.name;
            t.second = &tb;
            t.change = TableChange::Create;
            for (const ColumnShape& c : tb.columns)
                if (c.hidden == 0)
                    t.columns.push_back({QString(), c.name, std::nullopt, c.type, {}, false});
        }
        // Uses the list filled by the loop over the second file's objects, so that loop must run
        // first. Creating a virtual table again also makes new storage, and rewrittenWhole then
        // asks for all of its rows.
        t.ownerRecreated = tb.kind == TableShape::Kind::Shadow &&
                           recreatedVirtual.contains(tb.owner, Qt::CaseInsensitive);
        out.tables.push_back(std::move(t));
    }
    // Such a table is dropped, so it needs neither column pairs nor a way of matching rows.
    for (const TableShape& ta : first.tables) {
        if (ta.kind == TableShape::Kind::Virtual || second.table(ta.name))
            continue;
        TableComparison t;
        t.name = ta.name;
        t.first = &ta;
        t.change = TableChange::Drop;
        out.tables.push_back(std::move(t));
    }
    // The entries were added in separate passes; sorting puts them in one order by name,
    // regardless of case.
    std::sort(out.tables.begin(), out.tables.end(),
              [](const TableComparison& x, const TableComparison& y) {
                  return x.name.compare(y.name, Qt::CaseInsensitive) < 0;
              });
    return out;
}
