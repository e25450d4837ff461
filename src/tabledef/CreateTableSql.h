#pragma once

#include <QString>

class FieldGrid;

// Composition of CREATE TABLE text from a field grid. Of the grid only cells 1 to 5 of the data
// rows are read. The text is "create table " + name + "(" + column definitions separated by ","
// + ")". A column definition is the column name (between brackets, or as a quoted identifier
// when the name holds "]"), a blank, the type cell, then the row's clauses:
//   - " default " + the default cell as a string literal, when the cell is not empty;
//   - " Not Null " when the Not Null cell is "Yes".
// Primary key: when exactly one composed row has "Yes" in its primary key cell, that row's
// clauses are " Not Null Primary key " alone; when several have, every row keeps its clauses and
// ",primary key(" + their names in row order, separated by "," + ")" precedes the closing ")".
// Names, types and the table name are inserted unchanged; flags compare exactly with "Yes".

// The column name as written in a column definition.
QString columnNameSql(const QString& name);

// The statement for table `tableName` (inserted unchanged) over every data row of `grid`, or the
// text "fail" when the table name is empty or row 1 has an empty name. A grid without data rows
// gives "create table " + name + "()". Throws nothing.
QString BuildCreateTableSql(const QString& tableName, const FieldGrid& grid);

// What the new-table designer composes: the statement, or the message to show instead.
struct DesignedTable {
    QString sql;     // the statement; empty when `message` is set
    QString message; // "表名不能为空" or "Error:no field!"; empty on success
    bool ok() const { return message.isEmpty(); }
};

// The designer's composition: rows from 1 down to the row before the first later row whose name
// is empty (or to the last row). Refuses an empty table name ("表名不能为空") and a row 1 without
// a name ("Error:no field!"). Throws nothing.
DesignedTable composeDesignedTable(const QString& tableName, const FieldGrid& grid);
