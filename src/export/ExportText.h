#pragma once

#include "connection/ResultSet.h"

#include <QString>
#include <QStringList>

#include <string>

// The text of exported rows. Both forms are UTF-8 without a byte order mark.
//
// CSV (RFC 4180): fields separated by commas, every record (the header line of column names
// included) ended by CR LF; a field holding a comma, a double quote, CR or LF is written between
// double quotes with every double quote inside doubled. NULL is an empty field and an empty text
// a quoted empty field (""), so that readers that tell them apart can. Integers are written in
// decimal; reals with the fewest digits that read back as the same double, in the way SQLite
// writes them (2.0, 0.1, 1.0e+20, Inf); text as its bytes when they are UTF-8, else as it reads
// (readableText(): GBK text decoded) in UTF-8; a blob as upper-case hexadecimal digits (as SQLite's
// hex() gives them). Column names are written as readableName() reads them.
//
// SQL: statements that SQLite runs to re-create the rows: values as literals (NULL, decimal
// integers, reals that read back as the same double, 'text' with '' for every single quote,
// X'..' for blobs). A text that is not valid UTF-8 or holds a NUL character is written as
// CAST(X'..' AS TEXT), and each run of CRs in a text as char(13, ...) between quoted pieces
// ('a'||char(13)||'b'), so that its bytes come back exactly whatever reads the file (the sqlite3
// shell turns CR LF inside a literal into LF). Table and column names keep their exact bytes.

enum class ExportFormat { Csv, Sql };

// The functions append bytes to a std::string: millions of rows go through them, and its
// append is the cheapest.

// Appends one CSV field holding `cell`.
void appendCsvField(std::string& out, const CellView& cell);
// Appends a CSV record (with its CR LF) of column names, read by readableName(): the header line.
void appendCsvRecord(std::string& out, const QStringList& fields);

// Appends the SQL literal of `cell`.
void appendSqlValue(std::string& out, const CellView& cell);
// "INSERT INTO "t"("a","b") VALUES(": the start of every INSERT of a row into `table`.
std::string insertPrefix(const QString& table, const QStringList& columns);
