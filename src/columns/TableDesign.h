#pragma once

#include "columns/CreateTableText.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <utility>
#include <vector>

// A whole table as the table editor shows and changes it: its name, its columns with their
// constraints, the table's own constraints and its options. Read from the stored CREATE TABLE
// text, and composed back into one, in which every part the user left alone stays as written.

// A column and the constraints written on it.
struct ColumnDesign {
    QString name;
    QString type; // the declared type as written; may be empty
    bool notNull = false;
    bool primaryKey = false; // a PRIMARY KEY clause on the column itself
    bool autoincrement = false;
    bool unique = false;
    QString defaultValue; // the SQL text after DEFAULT: 'abc', 0, (datetime('now')); empty: none
    QString check;        // the CHECK expression, without its parentheses; empty: none
    QString collate;      // the collation's name; empty: none
    QString generated;    // a generated column's expression; empty: an ordinary column
    bool stored = false;  // a generated column is STORED (else VIRTUAL)
    int origin = -1;      // the column's place in the table as read; -1 for a new column

    bool operator==(const ColumnDesign&) const = default;
};

// A constraint of the table: a key over several columns, a CHECK, or a foreign key (written on
// the table, or as a column's REFERENCES clause).
struct ConstraintDesign {
    enum Kind { PrimaryKey, Unique, Check, ForeignKey, Other };
    Kind kind = Check;
    QString name;        // the CONSTRAINT name; empty: none
    QStringList columns; // PRIMARY KEY, UNIQUE, FOREIGN KEY: the table's columns, in key order
    QString check;       // CHECK: the expression
    QString foreignTable;
    QStringList foreignColumns; // empty: the other table's primary key
    QString onDelete;   // "CASCADE", "SET NULL", "SET DEFAULT", "RESTRICT", "NO ACTION"; or empty
    QString onUpdate;   // the same
    QString deferrable; // "DEFERRABLE INITIALLY DEFERRED", "NOT DEFERRABLE", ...; or empty
    QString text;       // Other: the constraint as written, kept as it is
    int origin = -1;    // where it was read: a table constraint's element, or a column's place
    int clause = -1;    // a column's REFERENCES clause: its place among the column's clauses

    bool operator==(const ConstraintDesign&) const = default;
    // Whether it was read from a column's REFERENCES clause.
    bool onColumn() const { return clause >= 0; }
};

struct TableDesign {
    QString name;
    std::vector<ColumnDesign> columns;
    std::vector<ConstraintDesign> constraints;
    bool withoutRowid = false;
    bool strict = false;

    bool operator==(const TableDesign&) const = default;
    // The index of the column named `name` (as SQLite compares names), or -1.
    int findColumn(const QString& name) const;
    // Renames column `oldName` (the first of that name) to `to` everywhere the design names it: the
    // column, the key and
    // foreign-key column lists, the CHECK and generated expressions, and the columns of a
    // foreign key that refers to the table itself.
    void renameColumn(const QString& oldName, const QString& to);
    // Removes column `row`, and with it the foreign keys that use it; it leaves the key column
    // lists, which lose it (a key left without a column goes).
    void removeColumn(int row);
};

// Reads the design of a table from its split CREATE TABLE text. Never throws.
TableDesign readTableDesign(const CreateTableText& table);

// A new table's design: no column yet.
TableDesign newTableDesign(const QString& name);

// The definition of `column` as composed from scratch: "name" TYPE and its clauses, the
// spelling the editor writes.
QString columnDefinitionSql(const ColumnDesign& column);

// How the text for a changed clause is spelled: the column commands write the default and NOT
// NULL as the table designer does.
struct ClauseSpelling {
    QString defaultWord = QStringLiteral("DEFAULT");
    QString notNull = QStringLiteral("NOT NULL");
};

// Changes the definition of a column from `was` to `now`, only where they differ: a new name is
// written as a quoted identifier, a new type as typed, and each changed kind of constraint
// replaces every clause of its kind (at the place of the first) or is removed; every other
// clause stays as written. Never throws.
void changeColumnDefinition(ColumnDefinition& column, const ColumnDesign& was,
                            const ColumnDesign& now, const ClauseSpelling& spelling = {});

// What it takes to give a table a new design.
struct TableEditPlan {
    enum class Way {
        Nothing, // the design is the table's as it is
        Create,  // a new table: CREATE TABLE
        Alter,   // ALTER TABLE alone: renames, and columns added at the end
        Rebuild, // the table is built anew and its rows copied
    };
    Way way = Way::Nothing;
    QString table;   // the table's name as it is (empty for a new table)
    QString newName; // its name after the change
    // The columns' renames, in the order they run after the table's (through scratch names
    // where two names change places or a new name is that of a column the change removes).
    std::vector<std::pair<QString, QString>> columnSteps;
    QStringList addedColumns; // Alter: the definitions of the columns added at the end
    CreateTableText target;   // Create, Rebuild: the table's definition after the change
    // Rebuild: the new table's columns that take the old rows' values, and the old table's
    // columns (as named once the renames ran) they come from.
    QStringList copyTargets;
    QStringList copySources;
    bool keepRowids = false; // Rebuild: both tables have rowids, and the rows keep theirs
    // The old table's columns (as read) that the copy reads under another name, and that name.
    std::vector<std::pair<QString, QString>> columnRenames;

    // The ALTER TABLE statements, with `schema` before the table's name when one is given
    // ("main"): the table's rename (empty when its name stays), the columns' renames, and the
    // additions.
    QString tableRename(const QString& schema = {}) const;
    QStringList renameStatements(const QString& schema = {}) const;
    QStringList additionStatements(const QString& schema = {}) const;
    // Every statement, in order, for the user to read: the renames and additions, or the new
    // table's CREATE TABLE under a scratch name, the copy, the drop and the rename, followed by
    // `dependents` (the indexes and triggers that are created again).
    QStringList statements(const QStringList& dependents = {}) const;
};

// Plans the change of a table (`base`: its stored definition, split) to `wanted`, or the
// creation of a new table (no base). `renameByAlter`: the engine renames columns itself (ALTER
// TABLE ... RENAME COLUMN, SQLite 3.25 and later), which also renames their uses in indexes,
// triggers, views and other tables' foreign keys; without it a renamed column is read from its
// old name by the copy. The definition keeps, as written, every column and constraint that the
// design leaves as it was read (names that the renames change rewritten). Never throws.
TableEditPlan planTableEdit(const std::optional<CreateTableText>& base, const TableDesign& wanted,
                            bool renameByAlter = true);

// The design of `base` with the renames that `wanted` makes (of the table and of its columns)
// written into it: what `wanted` is compared with to tell what else it changes. Never throws.
TableDesign designAsRenamed(const CreateTableText& base, const TableDesign& wanted);

// What is wrong with a design before anything is tried: each problem as a sentence for the user
// (an empty table or column name, no column, a name twice, AUTOINCREMENT off an INTEGER PRIMARY
// KEY, two primary keys, WITHOUT ROWID without a primary key, a STRICT column's type, a key or
// foreign key without columns or naming a column the table has not, a CHECK without its
// expression). Empty when there is nothing to say. Never throws.
QStringList designProblems(const TableDesign& design);

// Whether a column definition is the rowid's alias: its type is INTEGER (any letter case) and it
// is the table's only primary-key column, in a table with rowid.
bool isRowidAlias(const TableDesign& design, int column);
