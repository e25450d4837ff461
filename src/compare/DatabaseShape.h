#pragma once

#include "compare/CellOrder.h"
#include "schema/SchemaObjects.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

class SqliteDatabase;

// What a comparison of two databases reads of each file's schema before it reads any row.

// One column as PRAGMA table_xinfo reports it.
struct ColumnShape {
    QString name;
    QString type;                     // as declared
    bool notNull = false;
    std::optional<QString> defaultSql; // the DEFAULT expression as written; nothing: none
    int keyPosition = 0;              // 1, 2, ... in the primary key; 0: not in it
    int hidden = 0;                   // 1: hidden (a virtual table's), 2 and 3: generated

    bool isGenerated() const { return hidden == 2 || hidden == 3; }
};

// One table of the main schema.
struct TableShape {
    enum class Kind {
        Ordinary,
        Virtual, // CREATE VIRTUAL TABLE: its rows live in its shadow tables
        Shadow,  // a virtual table's own storage, made by the virtual table
        Internal // sqlite_sequence, sqlite_stat1 and the like
    };
    QString name;
    QString sql;
    Kind kind = Kind::Ordinary;
    QString owner; // a shadow table's virtual table
    bool withoutRowid = false;
    std::vector<ColumnShape> columns; // in their order, hidden and generated ones included
    // The primary key's columns in key order, each with the collation its index orders by
    // (a rowid alias: the one column, BINARY). Empty: no primary key.
    QStringList key;
    std::vector<Collation> keyCollations;
    bool keyIsRowid = false; // INTEGER PRIMARY KEY: the key is the rowid
    // The name that reaches the rowid (rowid, _rowid_ or oid, the first no column hides);
    // empty for a table without rowid or one whose columns hide all three.
    QString rowidName;
    // A key column of a rowid table holds NULL (SQLite lets it): rows may then share a key.
    bool keyHasNull = false;
    bool autoincrement = false;
    // Why the rows cannot be read (a collation the program does not have, say); empty: they can.
    QString unreadable;

    // The index in `columns` of the column named `name` (SQLite's name rules), or -1.
    int columnIndex(const QString& column) const;
    // The columns a row's values are written to and read from: hidden and generated ones left
    // out, in their order.
    QStringList storedColumns() const;
};

struct DatabaseShape {
    QString encodingName = QStringLiteral("UTF-8"); // PRAGMA encoding
    TextEncoding16 encoding = TextEncoding16::None;
    // Every table, view, index and trigger in creation order, but the indexes SQLite makes for
    // constraints (they have no text of their own).
    std::vector<SchemaObject> objects;
    std::vector<TableShape> tables; // every table, in creation order

    // The table named `name` (SQLite's name rules), or nullptr.
    const TableShape* table(const QString& tableName) const;
};

// Reads the schema of the main database of `db` (a handle of the comparison's own, on its
// thread). Throws AppError with SQLite's message.
DatabaseShape readDatabaseShape(SqliteDatabase& db);
