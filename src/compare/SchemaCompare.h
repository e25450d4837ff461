#pragma once

#include "compare/CellOrder.h"
#include "compare/DatabaseShape.h"
#include "connection/ResultSet.h"
#include "schema/SchemaObjects.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

struct TableEditPlan;

// How the schemas of two databases differ, and how the rows of each table are to be compared:
// pure functions over what readDatabaseShape() read of both files.

// One table, view, index or trigger that is only in one file or differs.
struct ObjectDifference {
    enum class State { OnlyFirst, OnlySecond, Changed };
    SchemaObject::Kind kind = SchemaObject::Kind::Table;
    QString name;
    State state = State::Changed;
    QString firstSql;  // empty when only in the second file
    QString secondSql; // empty when only in the first file
    QStringList details; // what differs, one line each (a table's columns and constraints)
};

// One value a comparison of rows reads from each file: a column of both (a renamed one by its
// two names), or a column only the second file has, which rows of the first file take with its
// default once its table has it.
struct ComparedColumn {
    QString first;  // the column in the first file; empty: only the second file has it
    QString second; // the column in the second file
    // For a column only the second file has: the value its default gives (resolved on the
    // second file's engine, resolveDefaults()); `defaultSql` as written.
    std::optional<QString> defaultSql;
    QString secondType; // its declared type, which the default is stored under
    std::optional<CellValue> firstValue;
    // The default is not a constant (CURRENT_TIMESTAMP, a function): no row of the first file
    // is taken to hold the second's value.
    bool firstUnknown = false;
};

// How the schema of a table changes from the first file to the second, as the column commands'
// rebuild plans a change of a whole table (planTableEdit()).
enum class TableChange {
    None,    // the same definition
    Alter,   // columns renamed or added at the end: ALTER TABLE alone
    Rebuild, // anything else: the table is rebuilt with every row
    Create,  // only in the second file
    Drop,    // only in the first file
};

// How rows of the two files are matched.
enum class RowMatch {
    Key,      // by the primary key both files give the table
    Rowid,    // by rowid (the keys differ, or a key may hold NULL)
    Multiset, // no primary key: rows compared whole, each as often as it occurs
};

// One table of either file whose rows a comparison reads.
struct TableComparison {
    QString name;            // as the second file names it (the first when only there)
    const TableShape* first = nullptr;  // nullptr: only in the second file
    const TableShape* second = nullptr; // nullptr: only in the first file
    TableChange change = TableChange::None;
    // Alter and Rebuild: the plan of the change (the renames, the columns added, the copy).
    std::shared_ptr<const TableEditPlan> edit;
    std::vector<ComparedColumn> columns; // in the second file's order
    RowMatch match = RowMatch::Key;
    std::vector<int> keyColumns; // Key: the key's entries of `columns`, in key order
    std::vector<Collation> keyCollations;
    TextEncoding16 encoding = TextEncoding16::None; // of the second file's text
    bool sameEncoding = true; // both files store text in the same encoding
    // Why the rows are not compared (no common column, a collation, two encodings); empty:
    // they are.
    QString notCompared;
    // The virtual table that keeps its rows here is created again by the script: the rows are
    // written whole.
    bool ownerRecreated = false;

    bool inBoth() const { return first && second; }
    bool isCompared() const { return inBoth() && notCompared.isEmpty(); }
    // Whether the script writes the table's rows whole rather than row by row: SQLite's own
    // tables, and the storage of a virtual table made anew.
    bool rewrittenWhole() const;
    // How rows are matched, for the user: "按主键 id 匹配", "无主键：按多重集合比较…".
    QString matchText() const;
};

struct SchemaComparison {
    std::vector<ObjectDifference> objects; // in the second file's creation order, then the first's
    std::vector<TableComparison> tables;   // every table whose rows are read, by name
};

// Compares the two schemas. Never throws.
SchemaComparison compareSchemas(const DatabaseShape& first, const DatabaseShape& second);

// SQL text with blanks, comments aside, made uniform: runs of blanks become one space (none
// next to a parenthesis, a comma or a semicolon) and ASCII letters outside quotes lower case,
// so that two texts that SQLite reads alike compare equal. Never throws.
QString normalizedSql(const QString& sql);

// Whether a DEFAULT expression gives the same value every time (literals and arithmetic on
// them), so that the value rows take from it can be worked out once.
bool isConstantDefault(const QString& sql);
