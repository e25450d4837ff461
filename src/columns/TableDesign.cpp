/*
 * Turns a split CREATE TABLE statement into an editable design, and a wanted design back into SQL
 * that changes the table. Reading walks the elements, noting in each column and constraint where
 * it came from; planning uses those origins to reuse the original text for what did not change.
 * planTableEdit first writes the renames into the base, reads that back, and then composes the
 * target, so a rename alone does not count as a changed column. It then picks between creating,
 * altering, rebuilding or doing nothing, and TableEditPlan::statements puts the SQL in the order
 * it has to run.
 */
#include "columns/TableDesign.h"

#include "columns/SchemaNames.h"
#include "connection/SqlText.h"

#include <QCoreApplication>
#include <QHash>
#include <QSet>

#include <algorithm>

namespace {

using Kind = ColumnConstraint::Kind;

// Text that does not tokenize, such as one with an unterminated quote, gives an empty list, so
// callers see no tokens instead of an error.
std::vector<DefinitionToken> tokensOf(const QString& text) {
    return sqlTokens(text, 0, text.size()).value_or(std::vector<DefinitionToken>{});
}

// Token positions count from the start of the text that was tokenized, so `text` has to be that
// same string.
QString tokenText(const QString& text, const DefinitionToken& t) {
    return text.mid(t.begin, t.end - t.begin);
}

// An index past the end is simply no match, which lets callers look several tokens ahead without
// checking the size. A quoted "ON" is an Identifier token and so does not match the keyword.
bool isWord(const QString& text, const std::vector<DefinitionToken>& t, size_t i,
            const char16_t* word) {
    return i < t.size() && t[i].kind == DefinitionToken::Word &&
           sameSqlName(QStringView(text).mid(t[i].begin, t[i].end - t[i].begin), word);
}

// A string token counts as a name because SQLite also accepts 'x' where it expects an identifier.
bool isName(const std::vector<DefinitionToken>& t, size_t i) {
    return i < t.size() &&
           (t[i].kind == DefinitionToken::Word || t[i].kind == DefinitionToken::Identifier ||
            t[i].kind == DefinitionToken::String);
}

// The inside of a group token, without its parentheses and outer blanks.
QString groupInside(const QString& text, const DefinitionToken& group) {
    // Both parentheses are cut off before trimming: "( a > 0 )" has 9 characters, the middle 7 are
    // taken, and "a > 0" is left.
    return text.mid(group.begin + 1, group.end - group.begin - 2).trimmed();
}

// The names of a parenthesised list of columns ("(a COLLATE NOCASE DESC, "b")"): each item's
// first token without its quotes.
QStringList columnList(const QString& text, const DefinitionToken& group) {
    QStringList out;
    // Only the inside of the group is tokenized, but the positions still refer to the whole of
    // `text`, so tokenText below works on `text`. A group that cannot be tokenized gives an empty
    // list.
    const std::optional<std::vector<DefinitionToken>> inner =
        sqlTokens(text, group.begin + 1, group.end - 1);
    if (!inner)
        return out;
    bool first = true;
    // `first` is set at the start and after a comma, so COLLATE, ASC or DESC after a name is
    // passed over. "(a COLLATE NOCASE DESC, b)" gives a, b. A comma in nested parentheses is
    // inside a Group token and starts no new item.
    for (const DefinitionToken& t : *inner) {
        if (t.kind == DefinitionToken::Punct && text[t.begin] == u',') {
            first = true;
        } else if (first) {
            out << unquoteIdentifier(tokenText(text, t));
            first = false;
        }
    }
    return out;
}

// Words from token `from` on, up to the first token that is no plain word, in upper case and
// one blank apart.
QString upperWords(const QString& text, const std::vector<DefinitionToken>& t, size_t from,
                   size_t to) {
    QStringList words;
    // `to` may lie past the last token, since readReferences works out its ends by a fixed number
    // of words; the second condition stops at the real end.
    for (size_t i = from; i < to && i < t.size(); ++i)
        words << tokenText(text, t[i]).toUpper();
    return words.join(QLatin1Char(' '));
}

// Reads "REFERENCES table [(columns)] [ON DELETE|UPDATE action | MATCH name]... [[NOT]
// DEFERRABLE [INITIALLY DEFERRED|IMMEDIATE]]" from token `i` (the REFERENCES) on.
void readReferences(const QString& text, const std::vector<DefinitionToken>& t, size_t i,
                    ConstraintDesign& fk) {
    // Steps from REFERENCES to the table name. Without a name there, `fk` keeps an empty
    // foreignTable, which designProblems reports.
    ++i;
    if (!isName(t, i))
        return;
    fk.foreignTable = unquoteIdentifier(tokenText(text, t[i]));
    ++i;
    // The column list is optional; without it foreignColumns stays empty and constraintSql writes
    // no list either.
    if (i < t.size() && t[i].kind == DefinitionToken::Group) {
        fk.foreignColumns = columnList(text, t[i]);
        ++i;
    }
    // Every branch moves `i` forward, the last one by a single token for words it does not know,
    // so the loop ends on any input.
    while (i < t.size()) {
        if (isWord(text, t, i, u"ON") && i + 1 < t.size()) {
            const bool del = isWord(text, t, i + 1, u"DELETE");
            // An action is one word, or two when it starts with SET or NO. For "ON DELETE CASCADE"
            // the action is token i + 2 alone; for "ON DELETE SET NULL" it is tokens i + 2 and i +
            // 3, so the end moves to i + 4.
            size_t end = i + 3;
            if (isWord(text, t, i + 2, u"SET") || isWord(text, t, i + 2, u"NO"))
                end = i + 4;
            (del ? fk.onDelete : fk.onUpdate) = upperWords(text, t, i + 2, end);
            i = end;
        } else if (isWord(text, t, i, u"MATCH")) {
            i += 2;
        } else if (isWord(text, t, i, u"NOT") || isWord(text, t, i, u"DEFERRABLE")) {
            // `end` is put after DEFERRABLE, with or without NOT, and moves two further for
            // INITIALLY and its mode. "NOT DEFERRABLE INITIALLY DEFERRED" thus takes four tokens
            // and is stored as one string.
            size_t end = isWord(text, t, i, u"NOT") ? i + 2 : i + 1;
            if (isWord(text, t, end, u"INITIALLY"))
                end += 2;
            fk.deferrable = upperWords(text, t, i, end);
            i = end;
        } else {
            ++i;
        }
    }
}

// The constraint's tokens after a "CONSTRAINT name" prefix, and the name.
size_t afterName(const QString& text, const std::vector<DefinitionToken>& t, QString* name) {
    if (isWord(text, t, 0, u"CONSTRAINT") && t.size() > 1) {
        if (name)
            *name = unquoteIdentifier(tokenText(text, t[1]));
        return 2;
    }
    return 0;
}

// Two results are prepared: `c` holds the constraint as opaque text, `read` holds its parts. `c`
// is returned whenever the tokens do not fit a known form, so that constraintSql can still write
// the text back. `element` is the index in CreateTableText::elements.
ConstraintDesign readTableConstraint(const QString& core, int element) {
    ConstraintDesign c;
    c.origin = element;
    c.kind = ConstraintDesign::Other;
    c.text = core;
    const std::vector<DefinitionToken> t = tokensOf(core);
    QString name;
    size_t i = afterName(core, t, &name);
    auto group = [&](size_t at) { return at < t.size() && t[at].kind == DefinitionToken::Group; };
    ConstraintDesign read;
    read.origin = element;
    read.name = name;
    size_t end = t.size();
    if (isWord(core, t, i, u"PRIMARY") && isWord(core, t, i + 1, u"KEY") && group(i + 2)) {
        read.kind = ConstraintDesign::PrimaryKey;
        read.columns = columnList(core, t[i + 2]);
        // A key column with AUTOINCREMENT, or a conflict clause: kept as written.
        end = i + 3;
    } else if (isWord(core, t, i, u"UNIQUE") && group(i + 1)) {
        read.kind = ConstraintDesign::Unique;
        read.columns = columnList(core, t[i + 1]);
        end = i + 2;
    } else if (isWord(core, t, i, u"CHECK") && group(i + 1)) {
        read.kind = ConstraintDesign::Check;
        read.check = groupInside(core, t[i + 1]);
        end = i + 2;
    } else if (isWord(core, t, i, u"FOREIGN") && isWord(core, t, i + 1, u"KEY") && group(i + 2) &&
               isWord(core, t, i + 3, u"REFERENCES")) {
        read.kind = ConstraintDesign::ForeignKey;
        read.columns = columnList(core, t[i + 2]);
        readReferences(core, t, i + 3, read);
        return read;
    } else {
        return c;
    }
    // Anything after the key or the CHECK (a conflict clause, another constraint without a
    // comma) is more than the editor shows: the constraint is kept as written.
    return end == t.size() ? read : c;
}

// Folds the clauses of a column into the flags and texts of a ColumnDesign. Its REFERENCES clauses
// go to `foreignKeys` instead, so that the design lists them together with the table's own
// constraints. `index` counts columns only, not elements.
ColumnDesign readColumn(const ColumnDefinition& def, int index,
                        std::vector<ConstraintDesign>& foreignKeys) {
    ColumnDesign col;
    col.name = def.name;
    col.type = def.typeText;
    col.origin = index;
    QStringList checks;
    for (size_t k = 0; k < def.constraints.size(); ++k) {
        const ColumnConstraint& c = def.constraints[k];
        const std::vector<DefinitionToken> t = tokensOf(c.text);
        // `i` is the clause's keyword after any CONSTRAINT prefix, so the value of a DEFAULT,
        // CHECK or COLLATE is at i + 1.
        const size_t i = afterName(c.text, t, nullptr);
        switch (c.kind) {
        case Kind::PrimaryKey:
            col.primaryKey = true;
            // The whole clause is searched because AUTOINCREMENT need not come straight after KEY:
            // ASC, DESC or a conflict clause may stand between them.
            col.autoincrement = std::any_of(t.begin(), t.end(), [&](const DefinitionToken& token) {
                return token.kind == DefinitionToken::Word &&
                       sameSqlName(tokenText(c.text, token), u"AUTOINCREMENT");
            });
            break;
        case Kind::NotNull:
            col.notNull = true;
            break;
        case Kind::Unique:
            col.unique = true;
            break;
        case Kind::Check:
            if (i + 1 < t.size() && t[i + 1].kind == DefinitionToken::Group)
                checks << groupInside(c.text, t[i + 1]);
            break;
        case Kind::Default:
            // Takes everything from the value's first token to the end, because a default can be
            // more than one token: "DEFAULT -5" has the sign and the number. The parentheses of
            // "DEFAULT (1 + 2)" stay part of the value, and clauseText relies on that.
            if (i + 1 < t.size())
                col.defaultValue = c.text.mid(t[i + 1].begin).trimmed();
            break;
        case Kind::Collate:
            if (i + 1 < t.size())
                col.collate = unquoteIdentifier(tokenText(c.text, t[i + 1]));
            break;
        case Kind::References: {
            ConstraintDesign fk;
            fk.kind = ConstraintDesign::ForeignKey;
            // The pair of origin and clause identifies this REFERENCES clause: the column's index
            // and the position in its constraint list. compose uses the pair to decide whether the
            // clause stays on the column, so both must match the definition that was read.
            fk.origin = index;
            fk.clause = static_cast<int>(k);
            fk.columns = QStringList{def.name};
            afterName(c.text, t, &fk.name);
            readReferences(c.text, t, i, fk);
            foreignKeys.push_back(std::move(fk));
            break;
        }
        case Kind::Generated:
            for (size_t g = i; g < t.size(); ++g) {
                if (t[g].kind == DefinitionToken::Group) {
                    col.generated = groupInside(c.text, t[g]);
                } else if (isWord(c.text, t, g, u"STORED")) {
                    col.stored = true;
                }
            }
            break;
        case Kind::Null:
        case Kind::Other:
            break;
        }
    }
    // A column may have several CHECK clauses but the design has one field. "a > 0" and "a < 9"
    // become "(a > 0) AND (a < 9)"; the parentheses keep an OR inside one check from mixing with
    // the other. A single check is stored without them.
    if (checks.size() == 1)
        col.check = checks.front();
    else if (checks.size() > 1)
        col.check = QLatin1Char('(') + checks.join(QStringLiteral(") AND (")) + QLatin1Char(')');
    return col;
}

// True for blanks and for an empty string. A comment makes it false, and that is how layOut tells
// spacing from text that belongs to an element.
bool isLayoutOnly(const QString& s) {
    return s.trimmed().isEmpty();
}

// The clause kinds the editor changes, in the order a new column gets them.
enum class Clause { PrimaryKey, Default, NotNull, Unique, Check, Collate, Generated };

Kind kindOf(Clause c) {
    switch (c) {
    case Clause::PrimaryKey:
        return Kind::PrimaryKey;
    case Clause::Default:
        return Kind::Default;
    case Clause::NotNull:
        return Kind::NotNull;
    case Clause::Unique:
        return Kind::Unique;
    case Clause::Check:
        return Kind::Check;
    case Clause::Collate:
        return Kind::Collate;
    case Clause::Generated:
        break;
    }
    return Kind::Generated;
}

// The flags that are written inside another clause are compared with it: autoincrement with the
// primary key, stored with the generated expression. A change of either one rewrites or edits the
// whole clause.
bool differs(Clause c, const ColumnDesign& a, const ColumnDesign& b) {
    switch (c) {
    case Clause::PrimaryKey:
        return a.primaryKey != b.primaryKey || a.autoincrement != b.autoincrement;
    case Clause::Default:
        return a.defaultValue != b.defaultValue;
    case Clause::NotNull:
        return a.notNull != b.notNull;
    case Clause::Unique:
        return a.unique != b.unique;
    case Clause::Check:
        return a.check != b.check;
    case Clause::Collate:
        return a.collate != b.collate;
    case Clause::Generated:
        break;
    }
    return a.generated != b.generated || a.stored != b.stored;
}

// The clause's text for the column `now`, or empty when it has none of that kind.
QString clauseText(Clause c, const ColumnDesign& now, const ClauseSpelling& spelling) {
    switch (c) {
    case Clause::PrimaryKey:
        return now.primaryKey
                   ? QStringLiteral("PRIMARY KEY") +
                         (now.autoincrement ? QStringLiteral(" AUTOINCREMENT") : QString())
                   : QString();
    case Clause::Default:
        return now.defaultValue.isEmpty()
                   ? QString()
                   : spelling.defaultWord + QLatin1Char(' ') + now.defaultValue;
    case Clause::NotNull:
        return now.notNull ? spelling.notNull : QString();
    case Clause::Unique:
        return now.unique ? QStringLiteral("UNIQUE") : QString();
    case Clause::Check:
        return now.check.isEmpty() ? QString()
                                   : QStringLiteral("CHECK (") + now.check + QLatin1Char(')');
    case Clause::Collate:
        return now.collate.isEmpty() ? QString() : QStringLiteral("COLLATE ") + now.collate;
    case Clause::Generated:
        break;
    }
    return now.generated.isEmpty()
               ? QString()
               : QStringLiteral("GENERATED ALWAYS AS (") + now.generated + QStringLiteral(") ") +
                     (now.stored ? QStringLiteral("STORED") : QStringLiteral("VIRTUAL"));
}

// Adds or removes AUTOINCREMENT at the end of a PRIMARY KEY clause, keeping the rest of it.
QString withAutoincrement(const QString& clause, bool on) {
    const std::vector<DefinitionToken> t = tokensOf(clause);
    const bool has = !t.empty() && t.back().kind == DefinitionToken::Word &&
                     sameSqlName(tokenText(clause, t.back()), u"AUTOINCREMENT");
    if (on == has)
        return clause;
    if (on)
        return clause + QStringLiteral(" AUTOINCREMENT");
    return t.size() > 1 ? clause.left(t[t.size() - 2].end) : clause;
}

// Renames, in the text of a constraint, the column names inside its parentheses, and the
// table's own name and columns in a REFERENCES clause that names the table itself. The columns
// of another table are left alone.
QString renameInConstraint(const QString& text, const QString& table, const QString& newTable,
                           const std::function<std::optional<QString>(const QString&)>& column) {
    // Only top-level tokens are visited; renameIdentifiers goes into the depth of each group. For
    // "FOREIGN KEY (a) REFERENCES p(a)" the first group is renamed, and the second only when p is
    // this table.
    const std::vector<DefinitionToken> t = tokensOf(text);
    QString out = text;
    // Edits from the end, so that earlier positions stay valid.
    std::vector<std::pair<size_t, QString>> edits;
    for (size_t i = 0; i < t.size(); ++i) {
        if (isWord(text, t, i, u"REFERENCES") && isName(t, i + 1)) {
            const bool self = sameSqlName(unquoteIdentifier(tokenText(text, t[i + 1])), table);
            if (self && newTable != table)
                edits.emplace_back(i + 1, quoteIdentifier(newTable));
            if (i + 2 < t.size() && t[i + 2].kind == DefinitionToken::Group) {
                if (self)
                    edits.emplace_back(i + 2, renameIdentifiers(tokenText(text, t[i + 2]), column));
                // Steps over the table name and its column list, so that the Group branch does not
                // rename the columns of another table. The loop's own ++i covers the REFERENCES
                // token.
                i += 2;
            } else {
                i += 1;
            }
        } else if (t[i].kind == DefinitionToken::Group) {
            edits.emplace_back(i, renameIdentifiers(tokenText(text, t[i]), column));
        }
    }
    // A new name can be longer or shorter than the old one. Replacing from the last edit back to
    // the first keeps the token positions of the edits still to come correct.
    for (auto e = edits.rbegin(); e != edits.rend(); ++e)
        out.replace(t[e->first].begin, t[e->first].end - t[e->first].begin, e->second);
    return out;
}

// Whether a default is a literal that ALTER TABLE ADD COLUMN takes: a number (with a sign), a
// string, a blob, NULL, TRUE or FALSE.
bool isLiteral(const QString& value) {
    const std::vector<DefinitionToken> t = tokensOf(value);
    size_t i = 0;
    // With a sign in front, `i` points at the second token, and the checks below then accept only
    // a number: "-5" passes, while "-'x'" and "-NULL" do not.
    if (t.size() == 2 && t[0].kind == DefinitionToken::Punct &&
        (value[t[0].begin] == u'-' || value[t[0].begin] == u'+'))
        i = 1;
    if (t.size() != i + 1)
        return false;
    switch (t[i].kind) {
    case DefinitionToken::Number:
        return true;
    case DefinitionToken::String:
    case DefinitionToken::Blob:
        return i == 0;
    case DefinitionToken::Word:
        return i == 0 && (isWord(value, t, 0, u"NULL") || isWord(value, t, 0, u"TRUE") ||
                          isWord(value, t, 0, u"FALSE"));
    // Anything else is not a literal here, including a parenthesised expression (a Group token)
    // and words such as CURRENT_TIMESTAMP. planTableEdit then rebuilds the table instead of adding
    // the column.
    default:
        return false;
    }
}

// A column without a DEFAULT clause defaults to NULL, so an empty value and a written NULL are
// treated alike.
bool isNullDefault(const QString& value) {
    const std::vector<DefinitionToken> t = tokensOf(value);
    return value.isEmpty() || (t.size() == 1 && isWord(value, t, 0, u"NULL"));
}

// The result starts with a blank because it directly follows the closing parenthesis, as in ")
// WITHOUT ROWID, STRICT". Without options it is empty.
QString tableOptions(const TableDesign& d) {
    QStringList options;
    if (d.withoutRowid)
        options << QStringLiteral("WITHOUT ROWID");
    if (d.strict)
        options << QStringLiteral("STRICT");
    return options.isEmpty() ? QString() : QLatin1Char(' ') + options.join(QStringLiteral(", "));
}

QString namesSql(const QStringList& names) {
    QStringList quoted;
    for (const QString& n : names)
        quoted << quoteIdentifier(n);
    return quoted.join(QStringLiteral(", "));
}

// Writes a new or changed constraint from its parts; compose copies an unchanged one from the base
// instead. The referential actions go in as plain SQL words, the names as quoted identifiers.
QString constraintSql(const ConstraintDesign& c) {
    QString sql = c.name.isEmpty()
                      ? QString()
                      : QStringLiteral("CONSTRAINT ") + quoteIdentifier(c.name) + QLatin1Char(' ');
    switch (c.kind) {
    case ConstraintDesign::PrimaryKey:
        return sql + QStringLiteral("PRIMARY KEY (") + namesSql(c.columns) + QLatin1Char(')');
    case ConstraintDesign::Unique:
        return sql + QStringLiteral("UNIQUE (") + namesSql(c.columns) + QLatin1Char(')');
    case ConstraintDesign::Check:
        return sql + QStringLiteral("CHECK (") + c.check + QLatin1Char(')');
    case ConstraintDesign::ForeignKey:
        sql += QStringLiteral("FOREIGN KEY (") + namesSql(c.columns) +
               QStringLiteral(") REFERENCES ") + quoteIdentifier(c.foreignTable);
        if (!c.foreignColumns.isEmpty())
            sql += QStringLiteral(" (") + namesSql(c.foreignColumns) + QLatin1Char(')');
        if (!c.onDelete.isEmpty())
            sql += QStringLiteral(" ON DELETE ") + c.onDelete;
        if (!c.onUpdate.isEmpty())
            sql += QStringLiteral(" ON UPDATE ") + c.onUpdate;
        if (!c.deferrable.isEmpty())
            sql += QLatin1Char(' ') + c.deferrable;
        return sql;
    case ConstraintDesign::Other:
        break;
    }
    // Uses the stored text without the prefix built above, because that text is the whole element
    // and already has its CONSTRAINT name.
    return c.text;
}

// The design as the planner compares it: the foreign keys that name the table by its old name
// name it by its new one.
TableDesign selfReferencesRenamed(TableDesign d, const QString& oldName) {
    for (ConstraintDesign& c : d.constraints)
        if (c.kind == ConstraintDesign::ForeignKey && sameSqlName(c.foreignTable, oldName))
            c.foreignTable = d.name;
    return d;
}

// The base definition with the renames of `wanted` written into it: the table's name, the
// renamed columns' names, and their uses in the table's own constraints and expressions.
CreateTableText renamedBase(const CreateTableText& base, const TableDesign& shown,
                            const TableDesign& wanted) {
    QHash<int, QString> renamed; // shown column -> new name
    for (const ColumnDesign& c : wanted.columns)
        if (c.origin >= 0 && c.origin < static_cast<int>(shown.columns.size()) &&
            c.name != shown.columns[static_cast<size_t>(c.origin)].name)
            renamed.insert(c.origin, c.name);
    const bool tableRenamed = wanted.name != shown.name;
    if (renamed.isEmpty() && !tableRenamed)
        return base;
    // Names are looked up in the old design, so each use is replaced once and straight by its
    // final name. When a and b change places, "a < b" becomes "b < a" in quoted form, with no need
    // for a scratch name.
    auto column = [&](const QString& name) -> std::optional<QString> {
        const int i = shown.findColumn(name);
        if (i >= 0 && renamed.contains(i))
            return renamed.value(i);
        return std::nullopt;
    };
    CreateTableText out = tableRenamed ? base.named(wanted.name) : base;
    // Counts columns only, like ColumnDesign::origin, and so moves on only in the column branch.
    int index = 0;
    for (TableElement& e : out.elements) {
        if (e.column) {
            ColumnDefinition& def = *e.column;
            if (renamed.contains(index)) {
                def.nameText = quoteIdentifier(renamed.value(index));
                def.name = renamed.value(index);
            }
            // Only these clauses hold column names or a table name; the others, such as DEFAULT
            // and COLLATE, are left as written.
            for (ColumnConstraint& c : def.constraints)
                if (c.kind == Kind::Check || c.kind == Kind::Generated ||
                    c.kind == Kind::References)
                    c.text = renameInConstraint(c.text, shown.name, wanted.name, column);
            ++index;
        } else if (!e.core.isEmpty()) {
            e.core = renameInConstraint(e.core, shown.name, wanted.name, column);
        }
    }
    return out;
}

// Lays the elements out: a blank lead or trail is layout and belongs to the place, a comment
// stays with its element.
void layOut(std::vector<TableElement>& out, const std::vector<TableElement>& slots,
            const QString& newLead, const QString& lastTrail) {
    for (size_t i = 0; i < out.size(); ++i) {
        TableElement& e = out[i];
        if (isLayoutOnly(e.lead))
            e.lead = i < slots.size() && isLayoutOnly(slots[i].lead) ? slots[i].lead : newLead;
        if (isLayoutOnly(e.trail))
            e.trail = i + 1 == out.size() ? lastTrail : QString();
    }
}

// The composed statement together with the answer planTableEdit needs: whether ALTER TABLE could
// be enough to reach it.
struct Composed {
    CreateTableText text;
    bool onlyRenamesAndAdditions = true; // every old column in place and as it was, new at the end
};

// Builds the wanted statement from pieces of the base. `shown` must be the design read from this
// same `base`, because origins are used as indexes into its columns and elements. Columns are
// written first and table constraints after them, the order SQLite requires.
Composed compose(const CreateTableText& base, const TableDesign& shown, const TableDesign& wanted) {
    Composed out;
    out.text = base;
    std::vector<TableElement>& elements = out.text.elements;
    elements.clear();

    // The elements of the base: columns by their place, constraints by their element.
    std::vector<const TableElement*> columnElements;
    for (const TableElement& e : base.elements)
        if (e.column)
            columnElements.push_back(&e);
    // New elements are spaced like the last column. A table with a single column gives its lead
    // only when that has a line break, because in "(a INT)" the lead is empty and the new column
    // would stick to the comma.
    QString newLead = QStringLiteral(" ");
    if (!columnElements.empty() && isLayoutOnly(columnElements.back()->lead) &&
        columnElements.size() > 1)
        newLead = columnElements.back()->lead;
    else if (!columnElements.empty() && columnElements.back()->lead.contains(u'\n'))
        newLead = columnElements.back()->lead;
    const QString lastTrail = !base.elements.empty() && isLayoutOnly(base.elements.back().trail)
                                  ? base.elements.back().trail
                                  : QString();

    // The REFERENCES clauses of a column that stay on it: those the design keeps as they were.
    auto keptOnColumn = [&](int column, int clause) {
        const auto shownFk = std::find_if(
            shown.constraints.begin(), shown.constraints.end(),
            [&](const ConstraintDesign& c) { return c.origin == column && c.clause == clause; });
        return shownFk != shown.constraints.end() &&
               std::find(wanted.constraints.begin(), wanted.constraints.end(), *shownFk) !=
                   wanted.constraints.end();
    };

    const size_t shownCount = shown.columns.size();
    for (size_t i = 0; i < wanted.columns.size(); ++i) {
        const ColumnDesign& now = wanted.columns[i];
        // A column without a usable origin is new and written from its design. One placed before
        // the end of the old columns rules out ALTER TABLE, because ADD COLUMN can only append.
        if (now.origin < 0 || static_cast<size_t>(now.origin) >= columnElements.size()) {
            out.onlyRenamesAndAdditions = out.onlyRenamesAndAdditions && i >= shownCount;
            TableElement e;
            e.core = columnDefinitionSql(now);
            elements.push_back(std::move(e));
            continue;
        }
        const ColumnDesign& was = shown.columns[static_cast<size_t>(now.origin)];
        TableElement e = *columnElements[static_cast<size_t>(now.origin)];
        ColumnDefinition& def = *e.column;
        bool dropped = false;
        // Goes from the last clause to the first, so that erasing one does not move those still to
        // be checked. It also has to run before changeColumnDefinition, since the clause numbers
        // refer to the list as it was read.
        for (size_t k = def.constraints.size(); k-- > 0;)
            if (def.constraints[k].kind == Kind::References &&
                !keptOnColumn(now.origin, static_cast<int>(k))) {
                def.constraints.erase(def.constraints.begin() + static_cast<qsizetype>(k));
                dropped = true;
            }
        if (!(now == was)) {
            changeColumnDefinition(def, was, now);
            e.core = def.text();
        }
        // The place matters as well as the content: a column moved from place 0 to place 1 is
        // equal in itself, but its origin no longer matches `i` and the table has to be rebuilt.
        out.onlyRenamesAndAdditions = out.onlyRenamesAndAdditions && !dropped && now == was &&
                                      now.origin == static_cast<int>(i);
        elements.push_back(std::move(e));
    }
    // The loop sees only the wanted columns, so removing the last one would go unnoticed there.
    // The count shows it.
    out.onlyRenamesAndAdditions =
        out.onlyRenamesAndAdditions && wanted.columns.size() >= shownCount;

    for (const ConstraintDesign& c : wanted.constraints) {
        const auto same = std::find(shown.constraints.begin(), shown.constraints.end(), c);
        if (same != shown.constraints.end() && c.onColumn())
            continue; // stays on its column
        if (same != shown.constraints.end() && c.origin >= 0 &&
            static_cast<size_t>(c.origin) < base.elements.size()) {
            // Copies the element as written, with its comments and any spelling that the design
            // does not hold.
            elements.push_back(base.elements[static_cast<size_t>(c.origin)]);
            continue;
        }
        // A changed foreign key of a column also arrives here: its clause was taken off the column
        // above, and it is written anew as a FOREIGN KEY constraint of the table.
        TableElement e;
        e.core = constraintSql(c);
        elements.push_back(std::move(e));
    }
    // The lists are compared as a whole, so a new, removed, changed or merely moved constraint
    // leads to a rebuild, and so does a change of the table options.
    out.onlyRenamesAndAdditions =
        out.onlyRenamesAndAdditions && wanted.constraints == shown.constraints &&
        wanted.withoutRowid == shown.withoutRowid && wanted.strict == shown.strict;
    layOut(elements, base.elements, newLead, lastTrail);
    // The tail is written anew only when an option changed; otherwise its spelling and comments
    // stay.
    if (wanted.withoutRowid != shown.withoutRowid || wanted.strict != shown.strict)
        out.text.tail = tableOptions(wanted);
    return out;
}

// The steps that rename columns from their names in `shown` to those in `wanted`: straight
// where the new name is free, through a scratch name where names change places or a new name
// is that of a column the change removes.
std::vector<std::pair<QString, QString>> renameSteps(const TableDesign& shown,
                                                     const TableDesign& wanted) {
    QStringList current;
    for (const ColumnDesign& c : shown.columns)
        current << c.name;
    QHash<int, QString> finals; // shown column -> its new name
    for (const ColumnDesign& c : wanted.columns)
        if (c.origin >= 0 && c.origin < current.size() && c.name != current[c.origin])
            finals.insert(c.origin, c.name);
    std::vector<std::pair<QString, QString>> steps;
    if (finals.isEmpty())
        return steps;
    QSet<QString> taken; // every name, old and new, in lower case
    for (const QString& n : current)
        taken.insert(n.toLower());
    for (const ColumnDesign& c : wanted.columns)
        taken.insert(c.name.toLower());
    // Tries name_old, then name_old2, name_old3 and so on. The chosen name joins `taken`, so a
    // second scratch name cannot equal the first.
    auto scratch = [&](const QString& name) {
        QString s = name + QStringLiteral("_old");
        for (int n = 2; taken.contains(s.toLower()); ++n)
            s = name + QStringLiteral("_old") + QString::number(n);
        taken.insert(s.toLower());
        return s;
    };
    // The index of another column that has this name at the moment, or -1. Leaving out `except`
    // lets a column change only the case of its name, such as id to ID, without blocking itself.
    auto holder = [&](const QString& name, int except) {
        for (int i = 0; i < current.size(); ++i)
            if (i != except && sameSqlName(current[i], name))
                return i;
        return -1;
    };
    // `current` follows each step, so later checks see the names as they will be when that
    // statement runs, and a column renamed twice starts its second step from the scratch name.
    auto rename = [&](int i, const QString& to) {
        steps.emplace_back(current[i], to);
        current[i] = to;
    };
    // A column that goes, whose name a kept column takes, moves out of the way first.
    for (auto it = finals.cbegin(); it != finals.cend(); ++it) {
        // With columns a and b, where b is removed and a becomes b, this gives b to b_old and then
        // a to b. A holder that gets a new name itself is left to the loop below.
        const int h = holder(it.value(), it.key());
        if (h >= 0 && !finals.contains(h) &&
            std::none_of(wanted.columns.begin(), wanted.columns.end(),
                         [&](const ColumnDesign& c) { return c.origin == h; }))
            rename(h, scratch(current[h]));
    }
    // QHash keeps no useful order; sorting makes the steps below go by column position.
    QList<int> pending = finals.keys();
    std::sort(pending.begin(), pending.end());
    while (!pending.isEmpty()) {
        bool moved = false;
        for (qsizetype p = 0; p < pending.size(); ++p) {
            const int i = pending[p];
            if (holder(finals.value(i), i) < 0) {
                rename(i, finals.value(i));
                // The search starts over after each rename, because `pending` has shifted and the
                // name just freed may unblock an earlier column.
                pending.removeAt(p);
                moved = true;
                break;
            }
        }
        // If a and b change places, both wait for each other. Then a steps aside to a_old, b can
        // become a, and a_old becomes b: three steps. The loop relies on the wanted names being
        // distinct.
        if (!moved) // a cycle: one of its columns steps aside
            rename(pending.front(), scratch(current[pending.front()]));
    }
    return steps;
}

} // namespace

// The first match wins, which designProblems uses to find duplicates.
int TableDesign::findColumn(const QString& column) const {
    for (size_t i = 0; i < columns.size(); ++i)
        if (sameSqlName(columns[i].name, column))
            return static_cast<int>(i);
    return -1;
}

// Renames the column and its uses in this design: checks, generated expressions, key column lists,
// and the referenced columns of foreign keys that point back to this table. Lists that belong to
// another table are not touched.
void TableDesign::renameColumn(const QString& oldName, const QString& to) {
    const QString from = oldName; // it may be the column's own name, which changes below
    auto rename = [&](const QString& n) -> std::optional<QString> {
        return sameSqlName(n, from) ? std::optional<QString>(to) : std::nullopt;
    };
    auto renameList = [&](QStringList& list) {
        for (QString& n : list)
            if (sameSqlName(n, from))
                n = to;
    };
    const int renamed = findColumn(from);
    if (renamed >= 0)
        columns[static_cast<size_t>(renamed)].name = to;
    for (ColumnDesign& c : columns) {
        if (!c.check.isEmpty())
            c.check = renameIdentifiers(c.check, rename);
        if (!c.generated.isEmpty())
            c.generated = renameIdentifiers(c.generated, rename);
    }
    for (ConstraintDesign& c : constraints) {
        renameList(c.columns);
        if (!c.check.isEmpty())
            c.check = renameIdentifiers(c.check, rename);
        if (c.kind == ConstraintDesign::ForeignKey && sameSqlName(c.foreignTable, name))
            renameList(c.foreignColumns);
    }
}

// Removes the column and adapts the constraints that list it. Foreign keys over it go completely,
// since their columns pair up with those of the other table; UNIQUE (a, b) without b becomes
// UNIQUE (a). CHECK expressions stay as they are. A row out of range changes nothing.
void TableDesign::removeColumn(int row) {
    if (row < 0 || row >= static_cast<int>(columns.size()))
        return;
    // Copied before the erase, because the constraints are matched by name after the column is
    // gone.
    const QString gone = columns[static_cast<size_t>(row)].name;
    columns.erase(columns.begin() + row);
    auto uses = [&](const QStringList& list) {
        return std::any_of(list.begin(), list.end(),
                           [&](const QString& n) { return sameSqlName(n, gone); });
    };
    std::erase_if(constraints, [&](const ConstraintDesign& c) {
        return c.kind == ConstraintDesign::ForeignKey && uses(c.columns);
    });
    for (ConstraintDesign& c : constraints)
        if (c.kind == ConstraintDesign::PrimaryKey || c.kind == ConstraintDesign::Unique)
            c.columns.removeIf([&](const QString& n) { return sameSqlName(n, gone); });
    std::erase_if(constraints, [](const ConstraintDesign& c) {
        return (c.kind == ConstraintDesign::PrimaryKey || c.kind == ConstraintDesign::Unique) &&
               c.columns.isEmpty();
    });
}

// Two numberings are used for origins: a column, and a foreign key on it, gets the index among the
// columns, while a table constraint gets its index among all elements. compose depends on this
// difference.
TableDesign readTableDesign(const CreateTableText& table) {
    TableDesign d;
    d.name = table.tableName;
    d.withoutRowid = table.isWithoutRowid();
    d.strict = table.isStrict();
    std::vector<ConstraintDesign> columnKeys;
    for (size_t i = 0; i < table.elements.size(); ++i) {
        const TableElement& e = table.elements[i];
        if (e.column)
            d.columns.push_back(
                readColumn(*e.column, static_cast<int>(d.columns.size()), columnKeys));
        else if (!e.core.isEmpty())
            d.constraints.push_back(readTableConstraint(e.core, static_cast<int>(i)));
    }
    // The columns' foreign keys first, in the order of the columns, then the table's own.
    d.constraints.insert(d.constraints.begin(), columnKeys.begin(), columnKeys.end());
    return d;
}

TableDesign newTableDesign(const QString& name) {
    TableDesign d;
    d.name = name;
    return d;
}

// Treats a new column as a change from one that has only a name, so that new and edited columns go
// through the same code. The clauses come out in the order of the list there, with DEFAULT before
// NOT NULL, for example.
QString columnDefinitionSql(const ColumnDesign& column) {
    ColumnDefinition def;
    def.nameText = quoteIdentifier(column.name);
    def.name = column.name;
    ColumnDesign blank;
    blank.name = column.name;
    changeColumnDefinition(def, blank, column);
    return def.text();
}

// Edits the definition in place and touches only what differs between `was` and `now`; other
// clauses keep their text, their gap and their order. REFERENCES clauses are not handled here,
// since the design holds them as constraints.
void changeColumnDefinition(ColumnDefinition& c, const ColumnDesign& was, const ColumnDesign& now,
                            const ClauseSpelling& spelling) {
    if (now.name != was.name) {
        c.nameText = quoteIdentifier(now.name);
        c.name = now.name;
    }
    if (now.type != was.type) {
        c.typeText = now.type;
        // The gap goes together with the type, so that removing the type leaves no double blank
        // before the first clause.
        c.typeGap = now.type.isEmpty() ? QString() : QStringLiteral(" ");
    }
    auto& cons = c.constraints;
    for (Clause clause : {Clause::PrimaryKey, Clause::Default, Clause::NotNull, Clause::Unique,
                          Clause::Check, Clause::Collate, Clause::Generated}) {
        if (!differs(clause, was, now))
            continue;
        const Kind kind = kindOf(clause);
        const auto first = std::find_if(cons.begin(), cons.end(),
                                        [&](const ColumnConstraint& k) { return k.kind == kind; });
        // A key that stays a key is edited, not replaced, so that its name, sort order and
        // conflict clause are not lost when AUTOINCREMENT is switched.
        if (clause == Clause::PrimaryKey && first != cons.end() && was.primaryKey &&
            now.primaryKey) {
            first->text = withAutoincrement(first->text, now.autoincrement);
            continue;
        }
        // A flag that the definition has already (the caller was shown it off) is not written
        // twice.
        if ((clause == Clause::NotNull || clause == Clause::Unique) && first != cons.end() &&
            !clauseText(clause, now, spelling).isEmpty())
            continue;
        // Place and gap are taken before the erase, which invalidates `first`. All clauses of the
        // kind are removed: two CHECKs, which the design shows as one joined expression, become a
        // single clause where the first one stood. With none there before, `at` is the end and the
        // clause is appended.
        const auto at = first - cons.begin();
        const QString gap = first != cons.end() ? first->gap : QStringLiteral(" ");
        std::erase_if(cons, [&](const ColumnConstraint& k) { return k.kind == kind; });
        const QString text = clauseText(clause, now, spelling);
        if (!text.isEmpty())
            cons.insert(cons.begin() + std::min<qsizetype>(at, static_cast<qsizetype>(cons.size())),
                        ColumnConstraint{kind, gap, text});
    }
}

// Without a `base` the table is new. `renameByAlter` says that columns are renamed by ALTER TABLE
// statements before anything else; otherwise a renamed column needs a rebuild that copies from the
// old name to the new one.
TableEditPlan planTableEdit(const std::optional<CreateTableText>& base, const TableDesign& wanted,
                            bool renameByAlter) {
    TableEditPlan plan;
    plan.newName = wanted.name;
    if (!base) {
        plan.way = TableEditPlan::Way::Create;
        CreateTableText t;
        t.head = QStringLiteral("CREATE TABLE ") + quoteIdentifier(wanted.name) + QLatin1Char(' ');
        t.tableName = wanted.name;
        // The length of "CREATE TABLE " with its final blank, so the name range covers exactly the
        // quoted name that CreateTableText::named replaces.
        t.nameBegin = 13;
        t.nameEnd = 13 + quoteIdentifier(wanted.name).size();
        const Composed c = compose(t, TableDesign{}, wanted);
        plan.target = c.text;
        // compose has no base layout to copy here, so the elements are laid out again with each
        // column on its own indented line and the closing parenthesis on a new one.
        layOut(plan.target.elements, {}, QStringLiteral("\n    "), QStringLiteral("\n"));
        plan.target.tail = tableOptions(wanted);
        return plan;
    }
    const TableDesign shown = readTableDesign(*base);
    plan.table = shown.name;
    plan.keepRowids = !shown.withoutRowid && !wanted.withoutRowid;
    // The order matters: self references are brought to the new name first, then the renames go
    // into the base, and that base is read again. compose then compares two designs that both use
    // the new names and sees only the other changes.
    const TableDesign w = selfReferencesRenamed(wanted, shown.name);
    const CreateTableText renamed = renamedBase(*base, shown, w);
    const TableDesign shownRenamed = readTableDesign(renamed);
    const Composed composed = compose(renamed, shownRenamed, w);
    plan.target = composed.text;

    for (const ColumnDesign& c : w.columns) {
        if (c.origin < 0)
            continue;
        const ColumnDesign& old = shown.columns[static_cast<size_t>(c.origin)];
        if (old.name != c.name)
            plan.columnRenames.emplace_back(old.name, c.name);
        // A generated column cannot take a value in an INSERT, so a column that is generated
        // before or after the change is left out of the copy.
        if (!c.generated.isEmpty() || !old.generated.isEmpty())
            continue;
        plan.copyTargets << c.name;
        // With `renameByAlter` the rename statements have run by the time the rows are copied, so
        // the old table already has the new names.
        plan.copySources << (renameByAlter ? c.name : old.name);
    }

    if (renameByAlter)
        plan.columnSteps = renameSteps(shown, w);

    bool addable =
        composed.onlyRenamesAndAdditions && (renameByAlter || plan.columnRenames.empty());
    QStringList additions;
    for (size_t i = shown.columns.size(); addable && i < w.columns.size(); ++i) {
        const ColumnDesign& c = w.columns[i];
        // These are the columns SQLite's ADD COLUMN can append: no PRIMARY KEY or UNIQUE, a
        // constant default, and for NOT NULL a default other than NULL, since existing rows need a
        // value. NOT NULL DEFAULT 0 can be added; NOT NULL alone leads to a rebuild. Generated
        // columns are also sent to the rebuild.
        addable = !c.primaryKey && !c.unique && c.generated.isEmpty() &&
                  (c.defaultValue.isEmpty() || isLiteral(c.defaultValue)) &&
                  !(c.notNull && isNullDefault(c.defaultValue));
        additions << columnDefinitionSql(c);
    }
    if (addable) {
        plan.addedColumns = additions;
        // A change of the table's name alone is still an Alter, with no added columns; tableRename
        // supplies its statement.
        const bool nothing =
            plan.columnSteps.empty() && additions.isEmpty() && plan.table == plan.newName;
        plan.way = nothing ? TableEditPlan::Way::Nothing : TableEditPlan::Way::Alter;
    } else {
        plan.way = TableEditPlan::Way::Rebuild;
    }
    return plan;
}

namespace {
// The schema is put in as SQL text while the name is quoted. Without a schema the name stands
// alone.
QString qualified(const QString& schema, const QString& name) {
    return (schema.isEmpty() ? QString() : schema + QLatin1Char('.')) + quoteIdentifier(name);
}
} // namespace

// The base read back after the renames, which is the same design planTableEdit compares the wanted
// one with.
TableDesign designAsRenamed(const CreateTableText& base, const TableDesign& wanted) {
    const TableDesign shown = readTableDesign(base);
    return readTableDesign(renamedBase(base, shown, selfReferencesRenamed(wanted, shown.name)));
}

// Empty for a new table, which has no old name, and when the name stays. The comparison is exact,
// so a change of case alone gives a statement. The new name has no schema because RENAME TO does
// not take one.
QString TableEditPlan::tableRename(const QString& schema) const {
    if (table.isEmpty() || table == newName)
        return {};
    return QStringLiteral("ALTER TABLE ") + qualified(schema, table) +
           QStringLiteral(" RENAME TO ") + quoteIdentifier(newName);
}

// Uses the table's new name, so these statements have to run after tableRename. Their order is
// that of renameSteps and must be kept, since a step may need a name that an earlier one freed.
QStringList TableEditPlan::renameStatements(const QString& schema) const {
    QStringList out;
    for (const auto& [from, to] : columnSteps)
        out << QStringLiteral("ALTER TABLE ") + qualified(schema, newName) +
                   QStringLiteral(" RENAME COLUMN ") + quoteIdentifier(from) +
                   QStringLiteral(" TO ") + quoteIdentifier(to);
    return out;
}

QStringList TableEditPlan::additionStatements(const QString& schema) const {
    QStringList out;
    for (const QString& c : addedColumns)
        out << QStringLiteral("ALTER TABLE ") + qualified(schema, newName) +
                   QStringLiteral(" ADD COLUMN ") + c;
    return out;
}

// Renames come first because everything after them uses the new table and column names.
// `dependents` are used only for a rebuild.
QStringList TableEditPlan::statements(const QStringList& dependents) const {
    QStringList out;
    if (!tableRename().isEmpty())
        out << tableRename();
    out << renameStatements();
    switch (way) {
    case Way::Nothing:
        break;
    case Way::Alter:
        out << additionStatements();
        break;
    case Way::Create:
        out << target.text();
        break;
    case Way::Rebuild: {
        // The rebuild creates the new table under a scratch name, fills it, drops the old one and
        // then gives the scratch table the final name.
        const QString scratch = QStringLiteral("new_") + newName;
        out << target.named(scratch).text();
        QStringList targets = copyTargets;
        QStringList sources = copySources;
        if (keepRowids) {
            // The rows keep their rowids (a table without rowid has none to give).
            const QString key = rowidAlias(targets + sources);
            if (!key.isEmpty()) {
                targets.prepend(key);
                sources.prepend(key);
            }
        }
        out << QStringLiteral("INSERT INTO ") + quoteIdentifier(scratch) + QStringLiteral(" (") +
                   namesSql(targets) + QStringLiteral(") SELECT ") + namesSql(sources) +
                   QStringLiteral(" FROM ") + quoteIdentifier(newName);
        out << QStringLiteral("DROP TABLE ") + quoteIdentifier(newName);
        out << QStringLiteral("ALTER TABLE ") + quoteIdentifier(scratch) +
                   QStringLiteral(" RENAME TO ") + quoteIdentifier(newName);
        // Has to come last: DROP TABLE also removes the table's indexes and triggers, and these
        // can only be made again once the table has its final name.
        out << dependents;
        break;
    }
    }
    return out;
}

// In SQLite a rowid table's column stands for the rowid when its type is exactly INTEGER and it
// alone is the primary key. INT does not count.
bool isRowidAlias(const TableDesign& d, int column) {
    if (d.withoutRowid || column < 0 || column >= static_cast<int>(d.columns.size()))
        return false;
    const ColumnDesign& c = d.columns[static_cast<size_t>(column)];
    if (!sameSqlName(c.type.trimmed(), u"INTEGER"))
        return false;
    // Counts key columns from both places a key can be declared. PRIMARY KEY (id) gives 1, which
    // makes an INTEGER id the alias; PRIMARY KEY (id, n) gives 2 and makes neither one.
    int keyColumns = 0;
    bool keyIsThis = false;
    for (size_t i = 0; i < d.columns.size(); ++i)
        if (d.columns[i].primaryKey) {
            ++keyColumns;
            keyIsThis = keyIsThis || static_cast<int>(i) == column;
        }
    for (const ConstraintDesign& k : d.constraints)
        if (k.kind == ConstraintDesign::PrimaryKey) {
            keyColumns += static_cast<int>(k.columns.size());
            keyIsThis = keyIsThis || (k.columns.size() == 1 && sameSqlName(k.columns[0], c.name));
        }
    return keyColumns == 1 && keyIsThis;
}

// Collects every problem instead of stopping at the first, as translated messages for the user. An
// empty list means that none of these checks failed; expressions are not parsed.
QStringList designProblems(const TableDesign& d) {
    QStringList out;
    if (d.name.isEmpty())
        out << QCoreApplication::translate("TableDesign", "表名不能为空");
    if (d.columns.empty())
        out << QCoreApplication::translate("TableDesign", "表至少要有一个字段");
    static const QStringList kStrictTypes{QStringLiteral("INT"),  QStringLiteral("INTEGER"),
                                          QStringLiteral("REAL"), QStringLiteral("TEXT"),
                                          QStringLiteral("BLOB"), QStringLiteral("ANY")};
    // Counts key declarations, not key columns: a PRIMARY KEY over several columns counts once,
    // while two columns each marked as primary key count twice and are reported.
    int keys = 0;
    for (size_t i = 0; i < d.columns.size(); ++i) {
        const ColumnDesign& c = d.columns[i];
        if (c.name.isEmpty()) {
            out << QCoreApplication::translate("TableDesign", "第 %1 个字段没有名称").arg(i + 1);
            // Without a name the other messages could not say which column they mean, and two
            // unnamed columns would be reported as duplicates.
            continue;
        }
        // findColumn returns the first match, so only the later ones are reported: for a, b, A it
        // is the third, since names are compared without regard to case.
        if (d.findColumn(c.name) != static_cast<int>(i))
            out << QCoreApplication::translate("TableDesign", "字段名 %1 重复").arg(c.name);
        if (c.primaryKey)
            ++keys;
        if (c.autoincrement && !(c.primaryKey && sameSqlName(c.type.trimmed(), u"INTEGER")))
            out << QCoreApplication::translate("TableDesign",
                                               "只有 INTEGER PRIMARY KEY 的字段可以自增（字段 %1）")
                       .arg(c.name);
        if (c.autoincrement && d.withoutRowid)
            out << QCoreApplication::translate("TableDesign",
                                               "WITHOUT ROWID 的表不能自增（字段 %1）")
                       .arg(c.name);
        if (d.strict && c.generated.isEmpty() &&
            std::none_of(kStrictTypes.begin(), kStrictTypes.end(),
                         [&](const QString& t) { return sameSqlName(t, c.type.trimmed()); }))
            out << QCoreApplication::translate(
                       "TableDesign",
                       "STRICT 表的字段类型只能是 INT、INTEGER、REAL、TEXT、BLOB 或 ANY（字段 %1 "
                       "的类型是“%2”）")
                       .arg(c.name, c.type);
    }
    for (const ConstraintDesign& k : d.constraints) {
        if (k.kind == ConstraintDesign::PrimaryKey)
            ++keys;
        const bool keyed = k.kind == ConstraintDesign::PrimaryKey ||
                           k.kind == ConstraintDesign::Unique ||
                           k.kind == ConstraintDesign::ForeignKey;
        if (keyed && k.columns.isEmpty())
            out << QCoreApplication::translate("TableDesign", "%1 约束没有字段")
                       .arg(k.kind == ConstraintDesign::ForeignKey ? QStringLiteral("FOREIGN KEY")
                            : k.kind == ConstraintDesign::Unique   ? QStringLiteral("UNIQUE")
                                                                   : QStringLiteral("PRIMARY KEY"));
        for (const QString& n : k.columns)
            if (d.findColumn(n) < 0)
                out << QCoreApplication::translate("TableDesign", "约束用到的字段 %1 不存在")
                           .arg(n);
        if (k.kind == ConstraintDesign::Check && k.check.trimmed().isEmpty())
            out << QCoreApplication::translate("TableDesign", "CHECK 约束没有表达式");
        if (k.kind == ConstraintDesign::ForeignKey) {
            // The counts are compared only when referenced columns are given; a foreign key
            // without them refers to the other table's primary key, which is not known here.
            if (k.foreignTable.isEmpty())
                out << QCoreApplication::translate("TableDesign", "外键没有引用的表");
            else if (!k.foreignColumns.isEmpty() && k.foreignColumns.size() != k.columns.size())
                out << QCoreApplication::translate("TableDesign",
                                                   "外键的字段数（%1）与引用的字段数（%2）不同")
                           .arg(k.columns.size())
                           .arg(k.foreignColumns.size());
        }
    }
    if (keys > 1)
        out << QCoreApplication::translate("TableDesign", "表只能有一个主键");
    if (d.withoutRowid && keys == 0)
        out << QCoreApplication::translate("TableDesign", "WITHOUT ROWID 的表必须有主键");
    return out;
}
