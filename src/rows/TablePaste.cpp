/*
 * Turns clipboard text into a grid of fields and writes that grid over a table in time-limited
 * slices. After parsePastedText has built the grid, PasteJob checks its size, then step() settles
 * how many table rows it covers, reads them, writes row by row and commits. Progress is kept in
 * members, so a later slice resumes where the last one stopped. The recording, the transaction and
 * the writer are created in that order on the first slice and released in reverse. A refused value
 * goes through refuse(), which looks for the column before everything is rolled back.
 */
#include "rows/TablePaste.h"

#include "connection/AppError.h"
#include "connection/Connection.h"
#include "connection/SqliteMessage.h"
#include "connection/SqliteText.h"
#include "connection/Transaction.h"
#include "rows/CellKind.h"
#include "rows/TableDataset.h"

#include <QCoreApplication>
#include <QLocale>
#include <QRegularExpression>

#include <algorithm>

// An empty line between rows gives a row of one empty field, text ending in a tab gives a last
// empty field, and empty text gives no rows.
std::vector<QStringList> parsePastedText(const QString& text) {
    std::vector<QStringList> rows;
    QStringList row;
    QString field;
    bool fieldStarted = false; // the row has a field under way (also an empty one)
    qsizetype i = 0;
    const qsizetype n = text.size();
    auto endField = [&] {
        row << field;
        field.clear();
    };
    auto endRow = [&] {
        endField();
        rows.push_back(row);
        row.clear();
        fieldStarted = false;
    };
    while (i < n) {
        const QChar c = text[i];
        if (c == QLatin1Char('"') && field.isEmpty() && !fieldStarted) {
            // A quoted field: up to the closing quote; "" stands for one quote.
            ++i;
            // Without a closing quote the field takes the rest of the text, tabs and line breaks
            // included.
            while (i < n) {
                if (text[i] == QLatin1Char('"')) {
                    if (i + 1 < n && text[i + 1] == QLatin1Char('"')) {
                        field += QLatin1Char('"');
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                field += text[i++];
            }
            // Set even when the quotes held nothing, so that a text of just "" still gives a row
            // with one empty field. Characters after the closing quote are added as plain text:
            // "a"b reads as ab.
            fieldStarted = true;
            continue;
        }
        if (c == QLatin1Char('\t')) {
            endField();
            fieldStarted = false;
            ++i;
            continue;
        }
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
            endRow();
            i += c == QLatin1Char('\r') && i + 1 < n && text[i + 1] == QLatin1Char('\n') ? 2 : 1;
            continue;
        }
        field += c;
        fieldStarted = true;
        ++i;
    }
    // A last row without its line break.
    if (fieldStarted || !field.isEmpty() || !row.isEmpty())
        endRow();
    return rows;
}

namespace {

QString number(long long n) {
    return QLocale(QLocale::Chinese, QLocale::China).toString(n);
}

// An X'..' literal (as the copy command writes a blob) as its bytes; nothing when it is not one.
std::optional<QByteArray> blobLiteral(const QString& text) {
    // The digits must come in pairs: X'4F4b' gives two bytes and X'' an empty blob, while X'4F4'
    // does not match and is left to be treated as text.
    static const QRegularExpression hex(QStringLiteral("^[xX]'((?:[0-9A-Fa-f]{2})*)'$"));
    const QRegularExpressionMatch m = hex.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    return QByteArray::fromHex(m.captured(1).toLatin1());
}

// The change a pasted text makes to a cell of visible column `col` that holds `loaded` (nullptr
// for a new row's cell), as typing (or the value panel) makes it.
std::optional<CellValue> pastedChange(const TableDataset& dataset, int col, const QString& text,
                                      const CellValue* loaded) {
    // Editable kinds are left to typedChange(). Of the others, a Memo never has its text tried as
    // a blob literal, so X'00' stays text there. An empty result means the cell is not written.
    const CellKind kind = dataset.column(col).type.kind;
    if (isEditableKind(kind))
        return dataset.typedChange(col, text, loaded);
    if (kind != CellKind::Memo)
        if (const std::optional<QByteArray> bytes = blobLiteral(text))
            return dataset.valueChange(col, CellValue::fromBlob(*bytes), loaded);
    // Typed back as it reads: the stored value (in whatever encoding) stays.
    if (text == valueText(loaded ? *loaded : CellValue::null()))
        return std::nullopt;
    return dataset.valueChange(col, CellValue::fromText(text), loaded);
}

// Rows read at a time, and rows written between looks at the clock.
constexpr std::int64_t kReadRows = 512;
constexpr std::int64_t kClockRows = 256;

} // namespace

PasteJob::PasteJob(TableDataset& dataset, Connection& db, std::int64_t row, int column,
                   std::vector<QStringList> cells)
    : m_dataset(dataset), m_db(db), m_row(std::max<std::int64_t>(row, 0)),
      m_cells(std::move(cells)) {
    // With no rows to paste or no open table the job is Done from the start, so step() never opens
    // a transaction.
    if (m_cells.empty() || !dataset.isOpen()) {
        m_state = State::Done;
        return;
    }
    if (dataset.isReadOnly())
        throw AppError(dataset.readOnlyReason());
    int width = 0;
    for (const QStringList& r : m_cells)
        width = std::max(width, static_cast<int>(r.size()));
    // The limit applies to the full rectangle, not to the fields present: 3 rows whose widest has
    // 4 fields count as 12.
    const long long total = static_cast<long long>(m_cells.size()) * width;
    if (total > kMaxPasteCells)
        throw AppError(QCoreApplication::translate(
                           "TablePaste", "粘贴的内容有 %1 个单元格，一次最多粘贴 %2 个；未粘贴")
                           .arg(number(total), number(kMaxPasteCells)));
    dataset.checkCanWrite();
    m_column = std::clamp(column, 0, std::max(0, dataset.columnCount() - 1));
    // Five columns pasted at column 4 of a table with 6 write 2 and drop 3. changes() loops over
    // this count, so it never reaches the dropped fields.
    m_result.columns = std::min(width, dataset.columnCount() - m_column);
    m_result.dropped = width - m_result.columns;
}

PasteJob::~PasteJob() {
    cancel();
}

void PasteJob::rollBack() {
    m_writer.reset(); // its statements before the transaction
    m_transaction.reset();
    m_recording.reset(); // what it recorded was rolled back
}

void PasteJob::cancel() {
    if (isFinished())
        return;
    rollBack();
    m_state = State::Cancelled;
}

bool PasteJob::step(std::chrono::nanoseconds budget) {
    if (isFinished())
        return true;
    const auto deadline = std::chrono::steady_clock::now() + budget;
    auto late = [&] { return std::chrono::steady_clock::now() >= deadline; };
    try {
        if (m_state == State::Ready) {
            m_state = State::Running;
            // The whole paste is one change of the history, recorded around its transaction.
            m_recording = std::make_unique<ChangeHistory::Recording>(
                m_dataset.history(), m_dataset.tableName(), ChangeEntry::Kind::Paste);
            m_transaction = std::make_unique<Transaction>(m_db);
            m_writer.emplace(m_dataset.writer());
        }
        const std::int64_t blockRows = rowsInAll();
        // The rows the block covers are counted first, then read as they are now.
        while (!m_counted) {
            // Nothing needs counting when the known rows already reach past the block. Otherwise
            // countRows() is called until it returns true, because the split into updated and
            // appended rows rests on the final count.
            if (m_row + blockRows <= m_dataset.rowCount() ||
                m_dataset.countRows(std::max(budget, std::chrono::nanoseconds(1)))) {
                m_counted = true;
                // Five rows pasted at m_row 98 of a table with 100 rows cover 2 and append 3. A
                // start beyond the end gives a negative difference, raised to 0.
                m_existing = std::clamp<std::int64_t>(m_dataset.rowCount() - m_row, 0, blockRows);
                m_read = ResultSet(m_dataset.sourceColumns());
            } else if (late()) {
                return false;
            }
        }
        // The row count of m_read is also the resume point. The clock is looked at only after a
        // chunk was read, so even a tiny budget moves the job on.
        while (m_read.rowCount() < m_existing) {
            m_dataset.copyRows(m_row + m_read.rowCount(),
                               std::min(kReadRows, m_existing - m_read.rowCount()), m_read);
            if (late())
                return false;
        }
        while (m_next < blockRows) {
            writeRow(static_cast<size_t>(m_next));
            if (m_state != State::Running) // refused, or cancelled by the row hook
                return true;
            // m_next has already been advanced, so the clock is looked at after 256 rows, 512 and
            // so on. If time runs out on the last row, the next slice goes straight to the commit.
            if (m_next % kClockRows == 0 && late())
                return false;
        }
        m_writer.reset();
        m_transaction->commit();
        m_transaction.reset();
        m_recording->commit(QCoreApplication::translate("TablePaste", "粘贴 %1 行 × %2 列")
                                .arg(number(m_result.rows), number(m_result.columns)),
                            m_result.rows);
        m_recording.reset();
        m_state = State::Done;
    } catch (...) {
        rollBack();
        m_error = exceptionText();
        m_state = State::Failed;
    }
    return isFinished();
}

// Gives the UPDATE the old values to match. m_read was built from sourceColumns(), so one index
// serves both; the key column is left out because the row's key is passed separately.
std::vector<RowWriter::Loaded> PasteJob::loadedValues(size_t i) const {
    std::vector<RowWriter::Loaded> loaded;
    const std::vector<ResultColumn>& columns = m_dataset.sourceColumns();
    for (int c = 0; c < m_read.columnCount(); ++c)
        if (c != m_dataset.keyColumn())
            loaded.push_back({columns[static_cast<size_t>(c)].name,
                              m_read.value(static_cast<std::int64_t>(i), c)});
    return loaded;
}

std::vector<std::pair<int, CellValue>> PasteJob::changes(size_t i, int* failedColumn) const {
    const bool existing = static_cast<std::int64_t>(i) < m_existing;
    const QStringList& fields = m_cells[i];
    std::vector<std::pair<int, CellValue>> changed;
    for (int c = 0; c < m_result.columns; ++c) {
        // Stored before the conversion, which may throw, so that writeRow() can name the column.
        // The -1 after the loop makes any later failure count against the whole row.
        const int col = m_column + c;
        *failedColumn = col;
        const std::optional<CellValue> loaded =
            existing ? std::optional(
                           m_read.value(static_cast<std::int64_t>(i), m_dataset.column(col).source))
                     : std::nullopt;
        // A row shorter than the block is filled up with empty text, not skipped, so its missing
        // cells may be changed too.
        std::optional<CellValue> change = pastedChange(
            m_dataset, col, c < fields.size() ? fields[c] : QString(), loaded ? &*loaded : nullptr);
        if (change)
            changed.emplace_back(col, std::move(*change));
    }
    *failedColumn = -1;
    return changed;
}

void PasteJob::writeRow(size_t i) {
    const bool existing = static_cast<std::int64_t>(i) < m_existing;
    int at = -1; // the column whose value is being read
    try {
        const std::vector<std::pair<int, CellValue>> changed = changes(i, &at);
        std::vector<RowWriter::Cell> cells;
        for (const auto& [col, value] : changed)
            cells.push_back(m_dataset.writerCell(col, value));
        // A new row is inserted even when no cell brings a change. An existing row without changes
        // is not written, yet still counts in m_result.rows.
        if (!existing) {
            m_writer->insertPrepared(cells);
            ++m_result.appended;
        } else if (!cells.empty()) {
            // A row that could not be read is no longer there.
            const std::optional<RowKey> key =
                m_dataset.keyOfRead(m_read, static_cast<std::int64_t>(i));
            const RowWriter::Outcome outcome =
                key ? m_writer->updatePrepared(*key, cells, loadedValues(i))
                    : RowWriter::Outcome::Gone;
            if (outcome == RowWriter::Outcome::Changed)
                throw AppError(rowChangedElsewhereText());
            if (outcome == RowWriter::Outcome::Gone)
                throw AppError(rowDeletedElsewhereText());
        }
        ++m_result.rows;
        ++m_next;
    } catch (const AppError& e) {
        refuse(i, at, explainedMessage(e));
        return;
    }
    // Must stay last: the hook may call cancel(), which destroys the writer. step() looks at
    // m_state right after this returns.
    if (m_rowHook)
        m_rowHook(m_next);
}

void PasteJob::refuse(size_t i, int column, const QString& reason) {
    const bool existing = static_cast<std::int64_t>(i) < m_existing;
    const std::int64_t row = static_cast<std::int64_t>(i);
    const std::optional<RowKey> key = existing ? m_dataset.keyOfRead(m_read, row) : std::nullopt;
    // The row as a whole was refused: the first of its cells that is refused alone names the
    // column.
    if (column < 0 && key) {
        const QStringList& fields = m_cells[i];
        for (int c = 0; c < m_result.columns && column < 0; ++c) {
            // Each cell is tried alone and undone again, so one trial does not affect the next.
            // Only an exception marks the column; the returned outcome is not looked at. Values
            // refused only in combination leave column at -1, and the message then names just the
            // row.
            const int col = m_column + c;
            try {
                Transaction probe(m_db, QStringLiteral("paste_probe"));
                const CellValue loaded = m_read.value(row, m_dataset.column(col).source);
                const std::optional<CellValue> change = pastedChange(
                    m_dataset, col, c < fields.size() ? fields[c] : QString(), &loaded);
                if (change)
                    m_writer->updatePrepared(*key, {m_dataset.writerCell(col, *change)},
                                             loadedValues(i));
                probe.rollback();
            } catch (const AppError&) {
                column = col;
            }
        }
    }
    rollBack();
    // The message counts rows from 1: block row 2 of a paste at m_row 4 is row 7. All texts go in
    // through one arg() call, so a %1 inside a column name is not replaced.
    const QString rowText = QString::number(m_row + row + 1);
    m_error =
        column >= 0
            ? QCoreApplication::translate(
                  "TablePaste", "粘贴在第 %1 行“%2”列被拒绝：%3；整个粘贴已撤销，未写入任何内容")
                  .arg(rowText, readableName(m_dataset.column(column).name), reason)
            : QCoreApplication::translate(
                  "TablePaste", "粘贴在第 %1 行被拒绝：%2；整个粘贴已撤销，未写入任何内容")
                  .arg(rowText, reason);
    m_state = State::Failed;
}

PasteResult pasteIntoTable(TableDataset& dataset, Connection& db, std::int64_t row, int column,
                           const std::vector<QStringList>& cells) {
    PasteJob job(dataset, db, row, column, cells);
    if (job.isFinished())
        return job.result();
    job.runToEnd();
    // The rows show what the file holds now.
    dataset.reread();
    // Thrown only after the rows were read again, so the view is up to date after a failed paste
    // too.
    if (job.state() != PasteJob::State::Done)
        throw AppError(job.error());
    return job.result();
}
