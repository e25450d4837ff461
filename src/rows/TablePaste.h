#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

class Connection;
class TableDataset;

// The most cells one paste writes; a larger paste is refused whole.
constexpr long long kMaxPasteCells = 200000;

// Reads pasted text as spreadsheets and the copy command write it: rows end at a line break (LF,
// CR LF or CR), fields are separated by tabs, and a field that begins with a double quote runs to
// the closing quote (a doubled quote inside standing for one), so that it may hold tabs, line
// breaks and quotes. A last line break ends the last row rather than starting an empty one. Rows
// may have different lengths. Never throws.
std::vector<QStringList> parsePastedText(const QString& text);

// What a paste wrote.
struct PasteResult {
    int rows = 0;     // rows written (updated or appended)
    int columns = 0;  // columns written
    int appended = 0; // rows appended after the last one
    int dropped = 0;  // pasted columns beyond the table's last column, not written
};

// Writes `cells` into the dataset's rows as a block whose top left is shown row `row`, visible
// column `column`: each cell is set as typing it would set it (a long-text, blob or picture cell
// takes the text as text, a blob cell an X'..' literal as the blob it stands for), rows past the
// last one are appended as new rows, and columns past the last one are dropped. The whole paste is
// one transaction on `db` (the dataset's connection): when any value is refused (it cannot be
// read for the column's type, or a NOT NULL, CHECK, UNIQUE or other constraint refuses the row)
// the whole paste is rolled back, the dataset reads the table again, and AppError names the row
// and column (the column where it can be told) with the reason. A pending edit must be settled
// before. Throws AppError when the paste holds more than kMaxPasteCells cells (nothing written),
// or the table is read-only.
PasteResult pasteIntoTable(TableDataset& dataset, Connection& db, std::int64_t row, int column,
                           const std::vector<QStringList>& cells);
