// The dataset's edits: moving between rows, the buffer of the row being edited or inserted, and
// the checked writes that post or delete a row.
#include "rows/TableDataset.h"

#include "connection/AppError.h"
#include "connection/SqliteText.h"
#include "connection/Transaction.h"

#include <QLocale>

#include <algorithm>
#include <optional>

// Moves one row's pending changes from the grid to the database. Cell changes collect in m_buffer,
// and post() hands them to a RowWriter as one recorded update or insert, after which the source
// reads the stored row back. The entry points check that writing is possible before they open an
// edit, and a schema that moved meanwhile leads to a reread. A write that finds the row altered or
// gone first brings the shown row up to date and then throws an AppError. Deletions skip the
// buffer but use the same writer and history. While shown rows come or go, m_changingRows makes
// setCurrentRow ignore calls from the views.
QString rowChangedElsewhereText() {
    return TableDataset::tr("该行在读取后已被其他程序修改，未写入任何内容；表格已重新读取该行!");
}

QString rowDeletedElsewhereText() {
    return TableDataset::tr("该行在读取后已被其他程序删除，未写入任何内容；表格已移除该行!");
}

QString schemaRereadText() {
    return TableDataset::tr("表的结构在读取后已改变，未写入任何内容；表格已按新的结构重新读取!");
}

namespace {

// A shown row's number for the user (from 1), as the line over the grid counts it.
QString formatRowNumber(std::int64_t row) {
    // Row 1233 reads as "1,234": the English locale fixes digits and grouping whatever the
    // system's locale is.
    return QLocale(QLocale::English).toString(static_cast<qlonglong>(row + 1));
}

// Whether a stored cell holds exactly `v` (type and bytes).
bool holds(const ResultSet& rows, std::int64_t row, int col, const CellValue& v) {
    // Types are compared first, so the integer 1 and the real 1.0 count as different values.
    if (rows.type(row, col) != v.type)
        return false;
    switch (v.type) {
    case CellValue::Type::Null:
        return true;
    case CellValue::Type::Integer:
        return rows.integer(row, col) == v.integer;
    case CellValue::Type::Real:
        return rows.real(row, col) == v.real;
    default:
        // Text and blobs are compared byte by byte, with no collation or case folding.
        return rows.bytes(row, col) == QByteArrayView(v.bytes);
    }
}

} // namespace

// Throws the first reason that forbids writing and changes nothing itself, so callers run it
// before they touch the buffer or the rows.
void TableDataset::checkWritable() const {
    if (m_readOnly)
        throw AppError(m_readOnlyReason);
    if (m_selection.isOrdered() && !isComplete())
        throw AppError(TableDataset::tr("排序仍在读取，读完后才能修改数据"));
    if (m_frozen || m_db.isLeased())
        throw AppError(TableDataset::tr("数据库正忙，请等正在进行的操作结束或停止它"));
}

// The second check may read the table again before it throws; row and column numbers taken before
// the call are then out of date.
void TableDataset::checkCanWrite() {
    checkWritable();
    refuseIfStale();
}

// The silent form, for callers that work from the current row after the reread. While a row is
// being edited nothing is read again; endEdit catches up once the edit has settled.
void TableDataset::rereadIfStale() {
    if (state() == State::Browsing && canRead() && schemaMoved())
        reread();
}

void TableDataset::refuseIfStale() {
    if (state() == State::Browsing && canRead() && schemaMoved()) {
        // Reading again comes before the throw, so that a second try by the user works on the new
        // structure.
        reread();
        throw AppError(schemaRereadText()); // the cell named may stand elsewhere now
    }
}

// post() may throw, for instance when another program altered the row. The exception passes
// through the caller, which therefore does not leave the row or open another edit.
void TableDataset::finishPending() {
    if (!m_buffer.isPending())
        return;
    if (hasChanges())
        post();
    else
        cancel();
}

void TableDataset::setCurrentRow(std::int64_t row) {
    // Views may move their current row while rows are being added or removed; posting or
    // cancelling from inside that change would upset it.
    if (!isOpen() || m_changingRows || row == m_buffer.current())
        return;
    // With an untouched new row at 3, a move to row 5 must end on row 4, since finishPending
    // cancels the new row and those after it move up.
    if (m_buffer.isInserting() && !hasChanges() && row > m_buffer.editRow())
        --row; // the untouched new row disappears
    finishPending();
    // The count is taken after finishPending, which may have removed a row. An empty table is
    // handled apart, as clamp needs a lower bound no greater than the upper; -1 means no current
    // row.
    m_buffer.setCurrent(rowCount() == 0 ? -1 : std::clamp<std::int64_t>(row, 0, rowCount() - 1));
    Q_EMIT stateChanged();
}

void TableDataset::edit() {
    if (state() != State::Browsing)
        return;
    checkWritable();
    rereadIfStale();
    // Tested after the reread, which may have left the table empty. With no row to edit, typing
    // starts a new one.
    if (rowCount() == 0) {
        insertRow();
        return;
    }
    m_buffer.beginEdit(m_buffer.current());
    Q_EMIT stateChanged();
}

// Callers must go on with the returned row, not the one they passed: it may have moved up when an
// untouched new row vanished, or be a new row in an empty table. A row already being edited keeps
// its earlier changes.
std::int64_t TableDataset::beginCellChange(std::int64_t row) {
    setCurrentRow(row);
    if (state() == State::Browsing)
        edit();
    return m_buffer.current();
}

void TableDataset::refuseGenerated(int col) const {
    if (column(col).generated)
        throw AppError(
            TableDataset::tr("列 %1 是生成列：它的值由表达式算出，不能修改").arg(column(col).name));
}

// An empty result means no change, and the caller stores it as such, which takes back an earlier
// change to that column. Without a loaded value the text is compared with a null QString, which Qt
// treats as equal to an empty one, so postInsert leaves out a column whose text is empty.
std::optional<CellValue> TableDataset::typedChange(int col, const QString& text,
                                                   const CellValue* loaded) const {
    refuseGenerated(col);
    if (!isEditableKind(column(col).type.kind))
        throw AppError(QStringLiteral("Field '") + column(col).name +
                       QStringLiteral("' cannot be modified"));
    // Typing back what the row holds is no change.
    const QString original = loaded ? ::editText(column(col).type, *loaded) : QString();
    if (text == original)
        return std::nullopt;
    return parseCellText(column(col).type, text);
}

// Text over the column's length is cut, while a blob over it is refused. A maxBytes of 0 sets no
// limit.
std::optional<CellValue> TableDataset::valueChange(int col, CellValue value,
                                                   const CellValue* loaded) const {
    refuseGenerated(col);
    const CellType& type = column(col).type;
    if (type.kind == CellKind::Text && type.maxBytes > 0) {
        if (value.type == CellValue::Type::Text) {
            const QString text = valueText(value);
            // Length is counted in code page bytes, not in the bytes of the stored value. With a
            // limit of 10, a text that counts 12 is cut to fit 10 before it is compared with the
            // loaded value.
            if (codePageLength(text) > type.maxBytes)
                value = CellValue::fromText(cutToCodePageLength(text, type.maxBytes));
        } else if (value.type == CellValue::Type::Blob && value.bytes.size() > type.maxBytes) {
            throw AppError(TableDataset::tr("该值有 %1 字节，超过了列 %2 的长度 %3 字节")
                               .arg(value.bytes.size())
                               .arg(column(col).name)
                               .arg(type.maxBytes));
        }
    }
    // The value the row holds is no change.
    if (loaded && loaded->type == value.type && loaded->integer == value.integer &&
        loaded->real == value.real && loaded->bytes == value.bytes)
        return std::nullopt;
    return value;
}

void TableDataset::setCellText(std::int64_t row, int col, const QString& text) {
    if (!isOpen())
        throw AppError(QStringLiteral("Dataset not open"));
    checkWritable();
    // Column checks come before beginCellChange, which may post the pending edit of another row; a
    // refused column must not cause that write.
    refuseGenerated(col);
    if (!isEditable(col))
        throw AppError(QStringLiteral("Field '") + column(col).name +
                       QStringLiteral("' cannot be modified"));
    // Row and column were named against the old structure, so a moved schema ends the call here
    // instead of changing a different cell.
    refuseIfStale();
    const std::int64_t r = beginCellChange(row);
    const RowRef ref = rowRef(r);
    const std::optional<CellValue> loaded =
        ref ? std::optional(ref.rows->value(ref.row, column(col).source)) : std::nullopt;
    m_buffer.setChange(col, typedChange(col, text, loaded ? &*loaded : nullptr));
    Q_EMIT rowsChanged(r, r);
}

void TableDataset::setCellValue(std::int64_t row, int col, const CellValue& value) {
    if (!isOpen())
        throw AppError(QStringLiteral("Dataset not open"));
    checkWritable();
    // The byte limit is checked before the row is touched.
    CellValue v = valueChange(col, value, nullptr).value_or(value);
    // As in setCellText, this must precede beginCellChange, because the numbers passed in refer to
    // the rows and columns as last read.
    refuseIfStale();
    const std::int64_t r = beginCellChange(row);
    const RowRef ref = rowRef(r);
    // Compared after any cut to length, and with the stored cell rather than an earlier pending
    // change, so setting the original value again undoes the change.
    if (ref && holds(*ref.rows, ref.row, column(col).source, v))
        m_buffer.setChange(col, std::nullopt); // the value the row holds is no change
    else
        m_buffer.setChange(col, std::move(v));
    Q_EMIT rowsChanged(r, r);
}

void TableDataset::insertRow(InsertAt where) {
    if (!isOpen())
        return;
    checkWritable();
    // Pending changes are settled first because rereadIfStale acts only while browsing. Both steps
    // can change the row count and the current row, so the position is worked out after them.
    finishPending();
    rereadIfStale();
    // The new row goes in front of the current one; with no current row (-1) it goes to 0. At the
    // end of 5 rows it becomes row 5.
    const std::int64_t pos =
        where == InsertAt::End ? rowCount() : std::max<std::int64_t>(m_buffer.current(), 0);
    {
        const FlagScope changing(m_changingRows);
        Q_EMIT aboutToInsertRows(pos, 1);
        m_buffer.beginInsert(pos);
        Q_EMIT rowsInserted();
    }
    Q_EMIT stateChanged();
}

// Built anew for each write, so it takes the table and key names as they stand after any reread.
RowWriter TableDataset::writer() const {
    return RowWriter(m_db, m_tableName, m_rowidName, m_keyNames, m_history);
}

// Grid columns and source columns are numbered separately; the name comes from the source column,
// the blob flag from the grid column's type.
RowWriter::Cell TableDataset::writerCell(int col, const CellValue& v) const {
    return {sourceColumnName(column(col).source), v, isBlobKind(column(col).type.kind)};
}

std::vector<WrittenValue> TableDataset::writtenValues(const RowWriter& w) const {
    // The large values the writer put in slices are read back by type alone, their bytes
    // shared from the edit rather than read into memory again.
    std::vector<WrittenValue> written;
    for (const QString& name : w.writtenInSlices())
        for (int c = 0; c < columnCount(); ++c)
            if (const auto& v = m_buffer.change(c); v && sourceColumnName(column(c).source) == name)
                written.push_back({column(c).source, *v});
    return written;
}

// Covers the source's columns, not just those in the grid, and leaves out the layout's key column.
// The result is empty when the row's loaded values cannot be reached.
std::optional<std::vector<RowWriter::Loaded>> TableDataset::loadedValues(std::int64_t row) const {
    const RowRef ref = rowRef(row);
    if (!ref)
        return std::nullopt;
    std::vector<RowWriter::Loaded> loaded;
    for (int c = 0; c < ref.rows->columnCount(); ++c)
        if (c != m_layout.keyColumn)
            loaded.push_back({sourceColumnName(c), ref.rows->value(ref.row, c)});
    return loaded;
}

// Returns only after a successful write; otherwise it throws, so that callers skip their history
// commit and the steps that follow.
void TableDataset::rowChangedElsewhere(std::int64_t row, RowWriter::Outcome outcome) {
    if (outcome == RowWriter::Outcome::Written)
        return;
    // The buffer stays open, and since the stored row is read again, the next post compares
    // against the new values.
    if (outcome == RowWriter::Outcome::Changed) {
        // The user's pending changes stay; they now stand beside what is stored.
        m_source->rowUpdated(loadedRow(row), rowKey(row));
        Q_EMIT rowsChanged(row, row);
        throw AppError(rowChangedElsewhereText());
    }
    // The edit ends before the row goes, so that no pending change is left pointing at a row that
    // took its place.
    m_buffer.endEdit();
    removeShownRow(row);
    Q_EMIT stateChanged();
    throw AppError(rowDeletedElsewhereText());
}

void TableDataset::removeShownRow(std::int64_t row) {
    {
        const FlagScope changing(m_changingRows);
        Q_EMIT aboutToRemoveRow(row);
        m_source->rowDeleted(loadedRow(row));
        // The count is renewed before rowRemoved goes out, so that listeners asking for it get the
        // new one.
        m_sourceRows = m_source->rowCount();
        Q_EMIT rowRemoved(row);
    }
    // The row that moved up becomes current. After deleting row 9 of 10, min(9, 8) picks the new
    // last row, 8.
    m_buffer.setCurrent(rowCount() == 0 ? -1 : std::min(row, rowCount() - 1));
}

QString TableDataset::changeText(std::int64_t row) const {
    // The columns the edit changed: one by its name, more by their number.
    QStringList names;
    for (int c = 0; c < columnCount(); ++c)
        if (m_buffer.change(c))
            names << readableName(column(c).name);
    // Both values go into one arg call, so a "%1" inside a column name is not taken for a
    // placeholder.
    if (names.size() == 1)
        return tr("修改第 %1 行“%2”列").arg(formatRowNumber(row), names.first());
    return tr("修改第 %1 行的 %2 列").arg(formatRowNumber(row)).arg(names.size());
}

void TableDataset::postEdit() {
    std::vector<RowWriter::Cell> sets;
    for (int c = 0; c < columnCount(); ++c)
        if (const auto& v = m_buffer.change(c))
            sets.push_back(writerCell(c, *v));
    const std::int64_t row = m_buffer.editRow();
    // An edit without changes skips the database and the history and just ends.
    if (!sets.empty()) {
        checkWritable();
        // Taken before the update, which may change the key: the row must be found under its old
        // one.
        const RowKey oldKey = rowKey(row);
        RowWriter w = writer();
        // Opened before the write and committed after it; when rowChangedElsewhere throws, the
        // commit is never reached.
        ChangeHistory::Recording recording(m_history, m_tableName, ChangeEntry::Kind::EditRow);
        rowChangedElsewhere(row, w.update(oldKey, sets, loadedValues(row)));
        recording.commit(changeText(row), 1);
        // A table without rowid: the key as the update left it.
        RowKey newKey = w.writtenKey();
        // When the edit changed the rowid's own column, the new value is the key. If 7 was changed
        // to the text "42", the row is updated under 7 and read back under 42.
        if (m_aliasColumn >= 0 && m_buffer.change(m_aliasColumn)) {
            const CellValue& k = *m_buffer.change(m_aliasColumn);
            newKey = k.type == CellValue::Type::Integer ? k.integer
                                                        : QString::fromUtf8(k.bytes).toLongLong();
        }
        // The row is read back, so that it shows what the database stored.
        m_source->rowUpdatedWith(loadedRow(row), newKey, writtenValues(w));
    }
    endEdit(row);
}

// If the insert throws, the buffer is still pending and the user's values are kept. Columns
// without a change are not passed to the writer.
void TableDataset::postInsert() {
    std::vector<RowWriter::Cell> values;
    checkWritable();
    for (int c = 0; c < columnCount(); ++c)
        if (const auto& v = m_buffer.change(c))
            values.push_back(writerCell(c, *v));
    RowWriter w = writer();
    const std::int64_t row = m_buffer.editRow();
    ChangeHistory::Recording recording(m_history, m_tableName, ChangeEntry::Kind::InsertRow);
    const RowKey newKey = w.insert(values);
    recording.commit(tr("插入第 %1 行").arg(formatRowNumber(row)), 1);
    // The new row joins the source where it stands in the grid, read back from the database.
    m_source->rowInsertedWith(row, newKey, writtenValues(w));
    // The source now holds the row that the buffer still stands for too, so endEdit must follow at
    // once. No insert signals are sent here: insertRow announced the row when it was opened.
    m_sourceRows = m_source->rowCount();
    endEdit(row);
}

void TableDataset::endEdit(std::int64_t row) {
    // The buffer is closed before the signals, so that listeners see the row as settled.
    m_buffer.endEdit();
    Q_EMIT rowsChanged(row, row);
    Q_EMIT stateChanged();
    // An edit settled after the schema changed: the table is read again now that none is pending.
    if (m_db.schemaGeneration() != m_generation)
        announceSchemaChange();
}

void TableDataset::post() {
    if (state() == State::Editing)
        postEdit();
    else if (state() == State::Inserting)
        postInsert();
}

void TableDataset::cancel() {
    if (state() == State::Editing) {
        // The row exists in the database, so dropping the buffer is enough for the stored values
        // to show again.
        endEdit(m_buffer.editRow());
    } else if (state() == State::Inserting) {
        // A view that moves its current row off the row going away must not post it.
        const std::int64_t row = m_buffer.editRow();
        {
            const FlagScope changing(m_changingRows);
            Q_EMIT aboutToRemoveRow(row);
            m_buffer.endEdit();
            Q_EMIT rowRemoved(row);
        }
        // The row that followed the cancelled one becomes current, or the last row if none
        // followed.
        m_buffer.setCurrent(rowCount() == 0 ? -1 : std::min(row, rowCount() - 1));
        Q_EMIT stateChanged();
    }
}

bool TableDataset::deleteCurrentRow(const std::function<bool()>& confirm) {
    if (!isOpen() || m_buffer.current() < 0)
        return false;
    checkWritable();
    if (!confirm())
        return false;
    // A row being inserted was never written, so cancelling it is the whole deletion.
    if (state() == State::Inserting) {
        cancel();
        return true;
    }
    // Pending changes are dropped, not posted, since their row is about to go. This also returns
    // the dataset to browsing.
    cancel();
    if (canRead() && schemaMoved()) {
        // The row the user chose, by its rowid when it was read; a row read again elsewhere or
        // gone is not deleted in its place.
        const RowRef ref = rowRef(m_buffer.current());
        // The key must be taken before reread() replaces the rows. If key 17 was chosen and the
        // row now current has 18, the deletion is refused.
        const std::optional<RowKey> chosen =
            ref && (m_layout.keyColumn >= 0 || !m_keyNames.isEmpty())
                ? std::optional(rowKey(m_buffer.current()))
                : std::nullopt;
        reread();
        if (m_buffer.current() < 0 || (chosen && rowKey(m_buffer.current()) != *chosen))
            throw AppError(schemaRereadText());
    }
    const std::int64_t row = m_buffer.current();
    {
        ChangeHistory::Recording recording(m_history, m_tableName, ChangeEntry::Kind::DeleteRow);
        rowChangedElsewhere(row, writer().remove(rowKey(row), loadedValues(row)));
        recording.commit(tr("删除第 %1 行").arg(formatRowNumber(row)), 1);
    }
    // Reached only when this call deleted the row; had another program done so,
    // rowChangedElsewhere would already have removed it from the grid.
    removeShownRow(row);
    Q_EMIT stateChanged();
    return true;
}

// Deletes all the chosen rows or none. The ranges may overlap, come in any order and reach past
// the table.
std::int64_t
TableDataset::deleteRows(const std::vector<std::pair<std::int64_t, std::int64_t>>& rows,
                         const std::function<bool(std::int64_t count)>& confirm) {
    if (!isOpen())
        return 0;
    checkWritable();
    // The rows chosen, ascending: counted before any is listed, so that a choice of millions
    // is refused without a list of millions.
    std::vector<std::pair<std::int64_t, std::int64_t>> ranges;
    for (auto [first, last] : rows) {
        // In a table of 3 rows, the range -2 to 3 becomes 0 to 2; a range wholly outside comes out
        // reversed and is dropped.
        first = std::max<std::int64_t>(first, 0);
        last = std::min(last, rowCount() - 1);
        if (first <= last)
            ranges.emplace_back(first, last);
    }
    std::sort(ranges.begin(), ranges.end());
    std::vector<std::pair<std::int64_t, std::int64_t>> merged;
    std::int64_t count = 0;
    for (const auto& r : ranges) {
        // Sorted ranges need comparing only with the last merged one. The +1 joins neighbours: 0-2
        // and 3-5 become 0-5. The maximum keeps 0-9 whole when 2-3 lies inside it, so no row is
        // counted or deleted twice.
        if (!merged.empty() && r.first <= merged.back().second + 1)
            merged.back().second = std::max(merged.back().second, r.second);
        else
            merged.push_back(r);
    }
    for (const auto& [first, last] : merged)
        count += last - first + 1;
    if (count > kMaxDeletedRows)
        throw AppError(tr("选中了 %1 行，一次最多删除 %2 行；未删除任何行")
                           .arg(QLocale(QLocale::English).toString(qlonglong(count)),
                                QLocale(QLocale::English).toString(qlonglong(kMaxDeletedRows))));
    // Asked before cancel(), so that declining leaves a pending edit as it was.
    if (count == 0 || !confirm(count))
        return 0;
    // A row being inserted was never written: it goes, and the rows after it move up.
    const std::int64_t inserted = m_buffer.isInserting() ? m_buffer.editRow() : -1;
    cancel();
    std::vector<std::int64_t> chosen;
    for (const auto& [first, last] : merged)
        for (std::int64_t row = first; row <= last; ++row)
            if (row != inserted)
                chosen.push_back(inserted >= 0 && row > inserted ? row - 1 : row);
    // The row numbers belong to the rows as read before, so they are given up rather than applied
    // to the new ones.
    if (canRead() && schemaMoved()) {
        reread();
        throw AppError(schemaRereadText());
    }
    std::optional<std::int64_t> refused;
    {
        ChangeHistory::Recording recording(m_history, m_tableName, ChangeEntry::Kind::DeleteRows);
        {
            // An immediate transaction takes SQLite's write lock at the start, so no other
            // connection can write between one row's check and the next.
            Transaction transaction(m_db, TransactionMode::Immediate);
            RowWriter w = writer();
            // The source is not told of these deletions until the reread, so the remaining row
            // numbers stay valid throughout the loop.
            for (const std::int64_t row : chosen) {
                const std::optional<std::vector<RowWriter::Loaded>> loaded = loadedValues(row);
                if (!loaded || w.remove(key(row), loaded) != RowWriter::Outcome::Written) {
                    refused = row;
                    break;
                }
            }
            // After a refusal the transaction ends uncommitted, and the rows already removed in it
            // come back.
            if (!refused)
                transaction.commit();
        }
        if (!refused)
            recording.commit(
                tr("删除 %1 行").arg(QLocale(QLocale::English).toString(qlonglong(chosen.size()))),
                std::ssize(chosen));
    }
    // The rows show as the file holds them.
    reread();
    // The number is the row's place before the reread, where the user last saw it.
    if (refused)
        throw AppError(tr("第 %1 行在读取后已被其他程序修改或删除，未删除任何行；表格已重新读取")
                           .arg(formatRowNumber(*refused)));
    return std::ssize(chosen);
}
