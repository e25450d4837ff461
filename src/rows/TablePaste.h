#pragma once

#include "connection/ResultSet.h"
#include "connection/SlicedJob.h"
#include "rows/ChangeHistory.h"
#include "rows/RowWriter.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class Connection;
class TableDataset;
class Transaction;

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
// column `column`, in slices (a SlicedJob the window runs as its long operation): each cell is set
// as typing it would set it (a long-text, blob or picture cell takes the text as text, a blob cell
// an X'..' literal as the blob it stands for), rows past the last one are appended as new rows,
// and columns past the last one are dropped. The rows the block covers are first counted (where
// it may reach the table's end) and read as they are, then written, each by the checked UPDATE
// of its changed cells (matched by its rowid and every value read, so that a row another program
// changed or deleted meanwhile is refused), in one transaction on `db` (the dataset's
// connection). When any value is refused (it cannot be read for the column's type, or a NOT NULL,
// CHECK, UNIQUE or other constraint refuses the row) the job ends as Failed with the whole paste
// rolled back, and error() names the row and column (the column where it can be told) with the
// reason; cancel() rolls back as well. However it ends, the caller then reads the table again
// (TableDataset::reread()): the rows show what the file holds, and rows that the paste's own
// values took out of the filter leave the view, as after any edit.
class PasteJob : public SlicedJob {
public:
    enum class State { Ready, Running, Done, Failed, Cancelled };

    // Throws AppError when the paste holds more than kMaxPasteCells cells, or the table cannot
    // be written now (TableDataset::checkCanWrite()); nothing is written then. A pending edit
    // must be settled before.
    PasteJob(TableDataset& dataset, Connection& db, std::int64_t row, int column,
             std::vector<QStringList> cells);
    // Rolls back a paste that has not ended.
    ~PasteJob() override;
    PasteJob(const PasteJob&) = delete;
    PasteJob& operator=(const PasteJob&) = delete;

    // Goes on for about `budget` and returns true once the job has ended. Never throws: every
    // failure ends it as Failed.
    bool step(std::chrono::nanoseconds budget) override;
    // Rolls back what was written and ends the job as Cancelled; nothing once it has ended. May be
    // called from the row hook.
    void cancel() override;
    bool isFinished() const override {
        return m_state != State::Ready && m_state != State::Running;
    }
    State state() const { return m_state; }
    // What the paste wrote (once Done), and how far it is: block rows written of all of them.
    const PasteResult& result() const { return m_result; }
    std::int64_t rowsWritten() const { return m_next; }
    std::int64_t rowsInAll() const { return std::ssize(m_cells); }
    const QString& error() const { return m_error; }
    // Called after each block row written with the rows written so far (tests hold the job here).
    void setRowHook(std::function<void(std::int64_t rows)> hook) { m_rowHook = std::move(hook); }

private:
    void writeRow(size_t i);
    // Ends the job as Failed for a refusal of block row `i` (visible column `column`, or -1 for
    // the row as a whole), after naming the column where a cell alone is refused.
    void refuse(size_t i, int column, const QString& reason);
    // The changes block row `i` makes to its row (captured row `i`, or a new row), by column.
    std::vector<std::pair<int, CellValue>> changes(size_t i, int* failedColumn) const;
    std::vector<RowWriter::Loaded> loadedValues(size_t i) const;
    void rollBack();

    TableDataset& m_dataset;
    Connection& m_db;
    std::int64_t m_row;
    int m_column = 0;
    std::vector<QStringList> m_cells;
    PasteResult m_result;
    State m_state = State::Ready;
    std::unique_ptr<ChangeHistory::Recording> m_recording; // begun before the transaction
    std::unique_ptr<Transaction> m_transaction;
    std::optional<RowWriter> m_writer;
    bool m_counted = false;
    std::int64_t m_existing = 0; // block rows over rows of the table (the rest are appended)
    ResultSet m_read;            // those rows as read, before anything was written
    std::int64_t m_next = 0;     // the next block row to write
    std::function<void(std::int64_t)> m_rowHook;
    QString m_error;
};

// Runs a PasteJob to its end and reads the table again. Returns what it wrote; throws AppError
// with its error when it failed, and as PasteJob() does.
PasteResult pasteIntoTable(TableDataset& dataset, Connection& db, std::int64_t row, int column,
                           const std::vector<QStringList>& cells);
