#pragma once

#include "connection/ResultSet.h"

#include <QString>
#include <QStringList>
#include <QStringView>

#include <cstdint>
#include <vector>

// How a grid shows and edits the cells of a column, decided by the column's declared type.
enum class CellKind : std::uint8_t {
    Text,     // text, cut to maxBytes when that is not 0
    WideText, // text without a length limit
    Number,
    Integer,
    Money,
    Boolean,
    Date,
    Time,
    DateTime,
    Memo,   // long text: shown as "(MEMO)", not editable in the grid
    Blob,   // shown as "(BLOB)", not editable in the grid
    Graphic // shown as "(GRAPHIC)", not editable in the grid
};

struct CellType {
    CellKind kind = CellKind::Text;
    int maxBytes = 255; // byte limit of a Text cell; 0 means no limit

    bool operator==(const CellType&) const = default;
};

// The cell type of a declared type, compared without regard to letter case. For a type written
// with parentheses the word before the parenthesis decides and the number inside is the length:
// VARCHAR(n), CHAR(n), VARCHAR2(n) are text of at most n bytes; a type the table does not name
// (also NUMERIC, VARCHAR or NVARCHAR without a length) and an empty type are text of at most 255
// bytes. Never throws.
CellType cellTypeOf(const QString& declType);

// The length of a text in bytes of the double-byte code page: one for an ASCII character, two
// for any other character.
int codePageLength(QStringView text);
// The longest prefix of `text` whose code-page length is at most maxBytes (never splitting a
// character).
QString cutToCodePageLength(QStringView text, int maxBytes);

// False for the cells shown as placeholders.
bool isEditableKind(CellKind kind);
// True for the cells shown right-aligned (numbers and money).
bool isNumericKind(CellKind kind);
// True for the cells that travel as bound blob parameters.
bool isBlobKind(CellKind kind);

// A value as text, whole: NULL as the empty text, numbers as digits, text and blob bytes as
// readableText() reads them (UTF-8, else GB18030 where that reads cleanly).
QString valueText(const CellValue& value);

// What the grid shows for a stored cell. Placeholders whatever the cell holds; text cut to the
// column's byte limit; truth values as "True"/"False"; money with two decimals; everything else
// as SQLite renders the stored value, a long text or blob only its first kilobyte (ending in
// "…"); text that is not UTF-8 but reads cleanly as GB18030 is shown decoded. O(1) in the number
// of rows and in the value's length.
QString displayText(const CellType& type, const ResultSet& rows, std::int64_t row, int col);
// What a cell editor starts with: the displayed text, except that money keeps every digit and
// a text that the grid shows cut (but for a byte limit) is whole.
QString editText(const CellType& type, const ResultSet& rows, std::int64_t row, int col);
// The same rules for a single value (a cell of a row being edited).
QString displayText(const CellType& type, const CellValue& value);
QString editText(const CellType& type, const CellValue& value);

// What a long-text (Memo) cell shows where the grid shows text in place of "(MEMO)": its first
// line of at most the first kilobyte ("…" marking either cut), numbers as digits, and "(BLOB)"
// for a blob. Not for NULL (the grid shows its grey NULL). O(1) in the value's length.
QString memoCellText(const ResultSet& rows, std::int64_t row, int col);
QString memoCellText(const CellValue& value);

// Reads what the user typed into a cell of this type and returns the value that the row then
// holds; its text is what an INSERT or UPDATE writes as a string literal. A blank text gives an
// empty text in a text cell and NULL in any other cell. Numbers are written with "." as the decimal
// separator (a "," typed as the decimal separator is taken as one), truth values as 1 or 0, dates
// as yyyy-mm-dd, times as hh:nn:ss, dates with times as yyyy-mm-dd hh:nn:ss.zzz; text is cut to the
// column's byte limit. Throws AppError("'<text>' is not a valid <kind> value") when the text cannot
// be read.
CellValue parseCellText(const CellType& type, const QString& typed);

// The visible columns of a result: every column not named rowid (in any letter case), named as
// SQLite names it, a name already taken (compared without regard to case) getting "_1", "_2"...
// until unique. The last column named rowid is the row key.
struct VisibleColumn {
    int source = 0; // column index in the result
    QString name;   // unique title
    CellType type;
    bool generated = false; // a table's generated column: its value is computed, never written
};
struct ColumnLayout {
    std::vector<VisibleColumn> columns;
    int keyColumn = -1; // result column holding the rowid, -1 when none
};
ColumnLayout layoutColumns(const ResultSet& rows);
// The columns of a table's rows read with their row id in result column `keyColumn` (-1: none):
// that column is the row key and every other column is visible, also a column of the table that
// is itself named rowid; titles are made unique as above.
ColumnLayout layoutColumns(const ResultSet& rows, int keyColumn);
