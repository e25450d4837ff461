#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

// Splits the stored CREATE TABLE text of a table (sqlite_master.sql) into its parts, so that a
// rebuild can change one column and write every other part back exactly as it was written.
//
// The text is cut only at the top level: commas, keywords and parentheses inside '...', "...",
// `...`, [...], -- and /* */ comments, or nested parentheses never split anything. Joining the
// parts again (CreateTableText::text()) gives back the input, character for character.

// One token of SQL text, at one level of parentheses: a parenthesised group is one token.
struct DefinitionToken {
    enum Kind { Word, Identifier, String, Number, Blob, Group, Punct };
    Kind kind = Punct;
    qsizetype begin = 0; // where it starts in the text
    qsizetype end = 0;   // one past its last character
};

// One constraint of a column definition, for example "NOT NULL", "DEFAULT 'x'",
// "CONSTRAINT pk PRIMARY KEY AUTOINCREMENT" or "REFERENCES p(id) ON DELETE SET NULL".
struct ColumnConstraint {
    enum Kind {
        PrimaryKey,
        NotNull,
        Null,
        Unique,
        Check,
        Default,
        Collate,
        References,
        Generated, // [GENERATED ALWAYS] AS (...)
        Other,     // anything the splitter does not recognise, kept as written
    };
    Kind kind = Other;
    QString gap;  // blanks and comments before it
    QString text; // from its first token to its last, as written
};

// One column definition: name, declared type and constraints, as written.
struct ColumnDefinition {
    QString nameText; // the name as written, quotes included
    QString name;     // the name without its quotes
    QString typeGap;  // between the name and the type (empty when there is no type)
    QString typeText; // the declared type as written, for example "VARCHAR ( 20 )"; may be empty
    std::vector<ColumnConstraint> constraints;

    // The definition as written (or as changed), from the name to the last constraint.
    QString text() const;
    // The constraints part alone, each with the gap before it.
    QString constraintsText() const;
};

// One element between the top-level commas of the definition list: a column definition or a
// table constraint (the table constraints may also follow each other without commas; they stay
// one element then).
struct TableElement {
    QString lead;  // blanks and comments before the element
    QString core;  // the element, from its first token to its last
    QString trail; // blanks and comments after it, up to the comma or the closing parenthesis
    std::optional<ColumnDefinition> column; // set for a column definition

    // The element as written (a column's core rebuilt from its parts).
    QString text() const;
};

struct CreateTableText {
    QString head;            // "CREATE TABLE name" with everything up to the opening parenthesis
    QString tableName;       // the table name without its quotes
    qsizetype nameBegin = 0; // where the name (with a schema prefix, if any) starts in head
    qsizetype nameEnd = 0;   // where it ends
    std::vector<TableElement> elements; // column definitions first, then table constraints
    QString tail; // after the closing parenthesis: the table options, e.g. " WITHOUT ROWID"

    // The whole statement: head + "(" + elements joined by "," + ")" + tail.
    QString text() const;
    // The index of the element that defines `column` (compared as SQLite compares names: ASCII
    // letters without regard to case), or -1.
    int findColumn(const QString& column) const;
    int columnCount() const;
    // Whether the table options (the tail) say WITHOUT ROWID, or STRICT.
    bool isWithoutRowid() const;
    bool isStrict() const;
    // The same statement for a table named `name`: the name (and a schema prefix) in the head is
    // replaced by `name` as a quoted identifier; everything else stays as written.
    CreateTableText named(const QString& name) const;
};

// Splits a stored CREATE TABLE statement. Returns nothing when the text is not a CREATE TABLE
// statement with a parenthesised definition list (CREATE VIRTUAL TABLE, CREATE TABLE ... AS
// SELECT, an unterminated quote, comment or parenthesis). Never throws.
std::optional<CreateTableText> splitCreateTable(const QString& sql);

// An identifier token without its quotes: "a""b" -> a"b, [x] -> x, `a``b` -> a`b, 'a''b' -> a'b;
// anything else unchanged.
QString unquoteIdentifier(const QString& token);

// Every identifier and keyword of an SQL text, at every depth of parentheses, without quotes
// ("a""b" gives a"b): what the text may name. Strings, numbers, blobs and comments are left out.
// An unterminated quote or comment ends the scan. Never throws.
QStringList identifiersIn(const QString& sql);

// Whether two names are the same to SQLite: ASCII letters compared without regard to case,
// everything else exactly.
bool sameSqlName(QStringView a, QStringView b);

// The tokens of sql[from, to) at their top level (a parenthesised group is one token; blanks and
// comments lie between tokens). Nothing when the text holds an unterminated quote, comment or
// group, or a stray ")". Never throws.
std::optional<std::vector<DefinitionToken>> sqlTokens(const QString& sql, qsizetype from,
                                                      qsizetype to);

// `sql` with the names that `newName` renames written anew, as quoted identifiers, at every
// depth of parentheses: each identifier or keyword outside strings and comments for which
// `newName` returns a name, except a function's name, the part after a "." and the name after
// COLLATE. For the column names of an expression of a table's own definition (a CHECK, a
// generated column, a key's column list). Never throws.
QString renameIdentifiers(const QString& sql,
                          const std::function<std::optional<QString>(const QString&)>& newName);
