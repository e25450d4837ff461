#pragma once

#include "connection/ResultSet.h"

#include <QString>
#include <QStringList>

#include <string>
#include <vector>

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
//
// JSON (RFC 8259): one object per row, keyed by the column names (read by readableName()), in
// column order: either every row in one array (Json) or one object per line (JsonLines, the
// `.jsonl` form). Integers and reals are numbers (reals written as SQLite writes them; the
// infinities as 1e999 and -1e999, which JSON readers take as infinity), NULL is null, text a
// string (GBK text decoded as for CSV; `"`, `\` and control characters escaped), a blob a string
// of its bytes in base64.

enum class ExportFormat { Csv, Sql, Json, JsonLines };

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

// Appends the JSON value of `cell`.
void appendJsonValue(std::string& out, const CellView& cell);
// What comes before each value of a row's object: `{"a":` for the first column, `,"b":` for the
// others (names read by readableName()). An object of no columns is "{" and "}".
std::vector<std::string> jsonKeys(const QStringList& columns);
