#pragma once

#include "connection/Connection.h"
#include "connection/ResultSet.h"
#include "rows/CellKind.h"
#include "rows/ChangeHistory.h"
#include "rows/EditBuffer.h"
#include "rows/Navigator.h"
#include "rows/RowSelection.h"
#include "rows/RowSource.h"
#include "rows/RowWriter.h"
#include "rows/ViewStore.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

// The editable rows of one table, in rowid order. Opening reads only what is needed to show the
// first rows: the rows are counted in the background, in short slices on the window's thread
// (the row count grows as they are counted; loaded() says when all are), and each row is read
// when it is shown (TableRows: a sparse rowid index and a small cache of rows). Rows are read
// with SELECT *, rowid AS rowid FROM "table" (the alias keeps the name rowid where an INTEGER
// PRIMARY KEY column stands for it; _rowid_ or oid stand in for rowid where a column of the
// table has that name); the row id is each row's 64-bit key and not a visible column. A table
// whose columns take all three names offers no way to address one row: it opens read-only
// (readOnlyReason() says why).
//
// Rows this dataset inserts, or whose key an edit changes, stay where the user saw them until the
// table is read again. Rows changed by another program (or by the query tab) show as they are
// when next read from the file; a row deleted elsewhere shows empty until the table is read
// again, and writing it reports that it was deleted elsewhere.
//
// The rows are read with the table's columns as they were when it opened. When the schema's
// generation moves (a change of this program, or of another noticed by PRAGMA schema_version
// before a read), no row is read with the old column list any more: rows not read yet show empty
// and schemaChanged() asks the window to read the table again (reread()), which it does once a
// pending edit is settled. A write that begins on a browsed row reads the table again first.
//
// While frozen (setFrozen(), during a long operation of the window) or while the connection is
// lent to a running statement, the dataset runs no statement: rows not read yet show empty, the
// count waits, and edits are refused.
//
// A row is edited in a buffer that holds only the cells the user changed: posting writes an
// UPDATE of those cells, or for a new row an INSERT of only the touched cells (DEFAULT VALUES
// when none), and then reads the row back so that it shows what the database stored. Every
// statement names the table and its columns as quoted identifiers; values are string literals
// (NULL for an emptied cell that is not text); the values of long-text, blob and picture cells,
// blobs and texts holding a NUL character are bound parameters of their own type.
//
// An UPDATE or DELETE of one row names the row by its rowid and by every value loaded for it,
// compared exactly (bound parameters, IS for NULLs, no affinity and no collation), and runs in a
// savepoint: unless it changed exactly one row it is rolled back. When no row matched, the row
// was changed or deleted elsewhere since it was read: it is read again (or dropped when it is
// gone) and the write fails with a message that says so. A failing statement throws and leaves
// the state, the buffer and the loaded rows as they were (but for that re-read).
//
// Its parts: the cursor and the edit buffer (EditBuffer), which rows show in which order
// (RowSelection, over TableRows and OrderedRows), finding (RowFind), a view's rows made into
// temporary tables (ViewStore) and the checked writes (RowWriter). The dataset's own edits are in
// TableDatasetEdits.cpp.
class TableDataset : public QObject, public DatasetLink {
    Q_OBJECT
public:
    using State = EditBuffer::State;

    explicit TableDataset(Connection& db, QObject* parent = nullptr);
    ~TableDataset() override;

    // Sets the table to open next; closes the dataset (and drops the store of a view shown).
    void setTableName(const QString& name);
    // Sets a view to open next, read-only: opening copies the view's rows into a temporary
    // table of the connection (the store, see ViewStore), which is then read as a table is, by
    // its rowids. The view is read on a thread of its own and its rows go into the store in
    // slices between the window's events (ViewCopy), counted as a table's rows are: the first
    // rows show from the first slice, and the dataset is complete once the copy has ended.
    // setView() keeps the store (and a copy still running): a filter is applied to the store
    // read; ordering copies the store in that order into a second temporary table (the ordered
    // store) once the copy has ended; meanwhile the rows show in the view's order
    // (isOrderWaiting()). Opening otherwise (reread(), or open() after close()) reads the view
    // anew. Closing stops the copy; the stores are dropped when another table or view is set,
    // and go with the connection. A statement of the connection that has to wait for the file
    // stops the copy's reading (which holds the file's read lock): the view is copied anew once
    // the connection is free again. Closes the dataset.
    void setViewName(const QString& view);
    // The table or view shown (its name as SQLite holds it).
    const QString& tableName() const { return m_tableName; }
    // True when the name set is a view's (setViewName()).
    bool isView() const { return m_isView; }
    // True while a view's rows are still being copied into its store.
    bool isCopyingView() const { return m_viewStore.isCopying(); }
    // True while an order asked for a view waits for the copy to end.
    bool isOrderWaiting() const { return m_viewStore.isOrderWaiting(); }

    // Opens the table and reads its first rows; the rest are counted in the background. Throws
    // AppError: "no table specified" without a table name, SQLite's message when the read fails
    // (no such table, a table without rowid). Connects implicitly. On failure the dataset stays
    // closed. Does nothing when already open.
    void open();
    // True once every row has been counted (rowCount() is then the table's row count).
    bool isComplete() const;
    // Counts the remaining rows now (for tests and commands that need them all). Throws AppError.
    void loadAll();
    // The rows in the order of visible column `column` (-1: rowid order, as opened), and only
    // those for which `filter` holds (empty: all). Drops a pending edit (settle it first) and
    // reads the rows anew in that order; an ordered view is read on a thread of its own and
    // cannot be written until it has been read whole (isComplete()). Throws AppError with
    // SQLite's message (the dataset then shows the table as before), or when the table is
    // read-only (its rows have no usable rowid).
    void setView(int column, Qt::SortOrder order, RowFilter filter);
    int orderColumn() const { return m_selection.column; }
    Qt::SortOrder orderDirection() const { return m_selection.direction; }
    const RowFilter& filter() const { return m_selection.filter; }
    // Looks for the first row at or after `from` for which `match` holds, spending about
    // `budget`: the row, or nothing with *next set to where to go on (rowCount() at the end).
    // The row being inserted is not searched. Throws AppError with SQLite's message.
    std::optional<std::int64_t> find(const RowFilter& match, std::int64_t from,
                                     std::chrono::nanoseconds budget, std::int64_t* next);
    // No statements while frozen (see the class comment); unfreezing shows the rows again.
    void setFrozen(bool frozen);
    bool isFrozen() const { return m_frozen; }
    // Drops the loaded rows and any pending edit.
    void close();
    // True when the schema changed since the rows were read (reads PRAGMA schema_version unless
    // no statement may run). Never throws.
    bool isStale() const;
    // Reads the table again with its columns as they are now (a view: reads its rows anew), in the
    // same order and filter, keeping the current row when it still exists (found by its rowid; else
    // the same position). A pending edit without changes is dropped; one with changes must be
    // settled first (throws AppError otherwise). Throws as open(); the dataset is then closed.
    void reread();
    bool isOpen() const { return m_buffer.state() != State::Closed; }
    State state() const { return m_buffer.state(); }

    int columnCount() const { return static_cast<int>(m_layout.columns.size()); }
    const VisibleColumn& column(int col) const {
        return m_layout.columns[static_cast<size_t>(col)];
    }
    bool isEditable(int col) const {
        return !m_readOnly && !m_frozen && !column(col).generated &&
               isEditableKind(column(col).type.kind);
    }
    // The result columns the rows are read with (a visible column's `source` indexes them).
    const std::vector<ResultColumn>& sourceColumns() const;
    // True when the open table cannot be written (see readOnlyReason()).
    bool isReadOnly() const { return m_readOnly; }
    // Why the open table is read-only, for the status bar; empty when it is not.
    const QString& readOnlyReason() const { return m_readOnlyReason; }
    // Rows shown: the rows counted so far plus a row being inserted.
    std::int64_t rowCount() const;
    // The rowid of a row (0 for a row being inserted, and in a table without rowid).
    std::int64_t key(std::int64_t row) const;
    // The key that names a row: its rowid, or in a table without rowid its primary key's values
    // (none for a row being inserted or gone).
    RowKey rowKey(std::int64_t row) const;
    // What the grid shows and what its editor starts with (the buffer's value for a changed
    // cell of the row being edited).
    QString displayText(std::int64_t row, int col) const;
    QString editText(std::int64_t row, int col) const;
    // What a long-text cell shows where the grid shows text in place of its placeholder
    // (memoCellText()).
    QString memoText(std::int64_t row, int col) const;
    // The type of the value the cell holds now (Null where cellValue() gives NULL). Copies
    // nothing; never throws.
    CellValue::Type valueType(std::int64_t row, int col) const;
    // The whole value the cell holds now: the buffer's value for a changed cell of the row being
    // edited, else the value read (NULL for an untouched cell of a new row, a row not read while
    // no statement may run, or a row gone). A copy; reads the row when needed; never throws.
    CellValue cellValue(std::int64_t row, int col) const;
    // True when the cell holds NULL: a NULL read, or a change to NULL. An untouched cell of a new
    // row and a row not read are not NULL. Copies nothing; never throws.
    bool isNull(std::int64_t row, int col) const;
    // True when the open table's cells may be written now (by typing, or any column by
    // setCellValue()).
    bool isWritable() const { return isOpen() && !m_readOnly && !m_frozen && !m_db.isLeased(); }
    // True when the cell holds a change not yet posted.
    bool isCellChanged(std::int64_t row, int col) const;
    // True while a row being edited or inserted holds a change not yet posted.
    bool hasChanges() const { return m_buffer.hasChanges(); }
    // True while the dataset adds, removes or resets rows: a view that moves its current row in
    // answer must not move the dataset's.
    bool isChangingRows() const { return m_changingRows; }

    // The current row (-1 when there are no rows).
    std::int64_t currentRow() const { return m_buffer.current(); }
    // Moves to another row. Leaving a row being edited or inserted posts it when it holds a
    // change (a failing post throws and the current row stays) and otherwise cancels it. Nothing
    // while the dataset is changing its rows.
    void setCurrentRow(std::int64_t row);

    // Starts editing the current row (inserts a row when there are none). Nothing while a row
    // is being edited or inserted. Throws AppError(readOnlyReason()) on a read-only table.
    void edit();
    // Sets a cell from what the user typed: moves to the row, starts editing it when browsing,
    // and keeps the parsed value in the buffer. Typing back the cell's loaded text undoes the
    // change. Throws AppError when the text cannot be read for the cell's type or the cell is not
    // editable (the buffer is then unchanged), and readOnlyReason() on a read-only table.
    void setCellText(std::int64_t row, int col, const QString& text);
    // Sets a cell to exactly `value`, as setCellText() sets a typed text but without reading
    // text: a blob, NULL or text bytes (in any encoding) are kept as given, and any column may be
    // set, also those shown as placeholders. A value equal to the one read undoes the change. A
    // text cell with a byte limit cuts a longer text to the limit, as typing does, and refuses a
    // longer blob. Throws AppError as setCellText() does (read-only, busy, a failing post of the
    // row left), and for a blob longer than the limit (the buffer is then unchanged).
    void setCellValue(std::int64_t row, int col, const CellValue& value);
    // Where insertRow() puts the new row.
    enum class InsertAt { BeforeCurrent, End };
    // Inserts a blank row before the current row (at the top when there is none) or after the
    // last row, and makes it current; a pending edit is finished first as setCurrentRow() does.
    // Throws AppError(readOnlyReason()) on a read-only table.
    void insertRow(InsertAt where = InsertAt::BeforeCurrent);
    // Writes the row being edited or inserted. Throws AppError with SQLite's message, or with
    // rowChangedElsewhereText() / rowDeletedElsewhereText() when the row is no longer the row
    // that was read (then re-read, or dropped with the edit when it is gone).
    void post();
    // Drops the pending edit; a row being inserted disappears. Never writes.
    void cancel();
    // Deletes the current row when `confirm` agrees: DELETE ... WHERE rowid='key' AND every
    // loaded value matches. Returns false when nothing was deleted because the user declined or
    // there is no row. A row being inserted is dropped instead. Throws AppError with SQLite's
    // message (the row stays), or as post() when the row changed or went elsewhere, and
    // readOnlyReason() on a read-only table.
    bool deleteCurrentRow(const std::function<bool()>& confirm);
    // The most rows deleteRows() deletes at a time.
    static constexpr std::int64_t kMaxDeletedRows = 200000;
    // Deletes the shown rows of the ranges `rows` (first and last shown row of each, in any
    // order, overlapping or not) when `confirm`, asked with their number, agrees: each as
    // deleteCurrentRow() deletes one (by its rowid and every value read), all in one
    // transaction, one change of the history. A row being inserted is dropped instead. Afterwards
    // the table is read again, the current row where it stood. Returns the rows deleted (0 when
    // the user declined). Throws AppError when more than kMaxDeletedRows rows are chosen, or a
    // chosen row was changed or deleted elsewhere since it was read (nothing is deleted then),
    // with SQLite's message, and readOnlyReason() on a read-only table.
    std::int64_t deleteRows(const std::vector<std::pair<std::int64_t, std::int64_t>>& rows,
                            const std::function<bool(std::int64_t count)>& confirm);
    // Finishes a pending edit as setCurrentRow() does, then shows the rows again without reading
    // the table anew.
    void refresh();

    void closeDataset() override {
        close();
        m_viewStore.stop(); // its reader must end before the connection's library goes
    }

    // What a navigator bar shows of the dataset.
    NavigatorState navigatorState() const;

    // The history that records each posted row, inserted row and deleted row as one change
    // (nullptr: none; it outlives the dataset); a paste records itself as one (PasteJob).
    void setHistory(ChangeHistory* history) { m_history = history; }
    ChangeHistory* history() const { return m_history; }
    // For a write of many rows that reads the table again once it ends (a paste), in slices of a
    // long operation of the window (while the dataset is frozen):
    // Throws AppError unless the dataset may be written now (read-only, an order still being
    // read, frozen or busy); a stale table is read again, and the write refused, first.
    void checkCanWrite();
    // Counts further rows for about `budget`, also while frozen; true once every row is counted.
    // Throws AppError with SQLite's message.
    bool countRows(std::chrono::nanoseconds budget);
    // Appends shown rows `first` to `first` + `count` - 1 (rows counted, no pending edit) to
    // `into` (made with sourceColumns()) as they are read now, also while frozen. Throws
    // AppError with SQLite's message.
    void copyRows(std::int64_t first, std::int64_t count, ResultSet& into) const;
    // The change a typed `text` makes to a cell of column `col` that holds `loaded` (nullptr for
    // a new row's cell), as setCellText() makes it: nothing when the text is the one the cell
    // shows. Throws AppError as setCellText() does when the text cannot be read or the column
    // is not edited by typing.
    std::optional<CellValue> typedChange(int col, const QString& text,
                                         const CellValue* loaded) const;
    // The change setting `value` makes to such a cell, as setCellValue() makes it (a text cut to
    // the column's byte limit; nothing when the cell holds the value). Throws as setCellValue().
    std::optional<CellValue> valueChange(int col, CellValue value, const CellValue* loaded) const;
    // Throws AppError, saying why, when `col` is a generated column.
    void refuseGenerated(int col) const;
    // The row writer of the table, and a value for it to write into visible column `col`.
    RowWriter writer() const;
    RowWriter::Cell writerCell(int col, const CellValue& v) const;
    // The source column that holds each row's rowid, or -1.
    int keyColumn() const { return m_layout.keyColumn; }
    // The key of row `row` of `rows` (made with sourceColumns(), filled by copyRows()), or
    // nothing when the row could not be read.
    std::optional<RowKey> keyOfRead(const ResultSet& rows, std::int64_t row) const;

    // Bytes held by the rows read and the index (for measurements).
    size_t memoryUsage() const { return m_source ? m_source->memoryUsage() : 0; }

    // Makes the row source of a table opened: the table (or a view's store), the name of its row
    // id (empty: none) and the filter.
    using SourceFactory = RowSourceFactory;
    // For tests: the rows of tables opened from now on in rowid order come from `factory` (empty:
    // from the table itself).
    void setSourceFactory(SourceFactory factory) { m_sourceFactory = std::move(factory); }

Q_SIGNALS:
    void aboutToReset();
    void reset();
    void aboutToInsertRows(std::int64_t first, std::int64_t count);
    void rowsInserted();
    void aboutToRemoveRow(std::int64_t row);
    void rowRemoved(std::int64_t row);
    void rowsChanged(std::int64_t first, std::int64_t last);
    // The state or the current row changed.
    void stateChanged();
    // More rows were counted (or the count ended).
    void loadProgress();
    // Every row has been counted.
    void loaded();
    // Counting the rows failed (for example the table was dropped meanwhile).
    void loadFailed(const QString& message);
    // The schema changed since the rows were read: the window settles a pending edit and calls
    // reread(). Emitted from the event loop, never inside a read.
    void schemaChanged();

private:
    // The source position of a shown row (-1 for the row being inserted).
    std::int64_t loadedRow(std::int64_t row) const { return m_buffer.sourcePosition(row); }
    // Where the shown row lives (nothing for the row being inserted, a row not read while no
    // statement may run, or a row gone). Reads it when needed; never throws.
    RowRef rowRef(std::int64_t row) const;
    CellValue loadedValue(std::int64_t row, int col) const;
    bool canRead() const { return !m_frozen && !m_db.isLeased(); }
    // Whether the schema's generation moved since the rows were read (PRAGMA schema_version is
    // read first); when it did, announces schemaChanged() from the event loop.
    bool schemaMoved() const;
    void announceSchemaChange() const;
    // Before a write begins on a browsed row: a stale table is read again.
    void rereadIfStale();
    // Before a cell of a browsed row changes: a stale table is read again and the change refused
    // (the column or row named may stand elsewhere now).
    void refuseIfStale();
    // Throws unless the dataset may write now.
    void checkWritable() const;
    // Drops the stores of a view (when the connection may run a statement). Never throws.
    void dropViewStores();
    void loadMore();
    // Copies a slice of a view's rows into its store (for about `budget`) and lets the source
    // read on; once the copy has ended, applies an order that waited for it. Returns the rows
    // copied, or -1 when the dataset was opened again in the waiting order.
    std::int64_t copyViewRows(std::chrono::nanoseconds budget);
    // Announces the rows the source counted beyond those shown.
    void announceNewRows();
    void finishPending();
    // Moves to `row` and starts editing it, for a change of one of its cells; returns the row.
    std::int64_t beginCellChange(std::int64_t row);
    void postEdit();
    // What posting the edit of shown row `row` changes, as the history names it.
    QString changeText(std::int64_t row) const;
    void postInsert();
    // Drops the buffer and returns to browsing, announcing the row and the state.
    void endEdit(std::int64_t row);
    // Every value read for shown row `row` but the key, which the stored row must still hold;
    // nullopt when the row is gone from the source.
    std::optional<std::vector<RowWriter::Loaded>> loadedValues(std::int64_t row) const;
    std::vector<WrittenValue> writtenValues(const RowWriter& w) const;
    // After a checked write of shown row `row` that wrote nothing: reads the row again, or drops
    // it (and its edit) when it is gone, then throws the message that says which.
    void rowChangedElsewhere(std::int64_t row, RowWriter::Outcome outcome);
    // Removes shown row `row` (a row of the source) and keeps a current row.
    void removeShownRow(std::int64_t row);
    int findRowidAlias(const QList<FieldRecord>& fields);
    const QString& sourceColumnName(int sourceColumn) const {
        return m_source->columns()[static_cast<size_t>(sourceColumn)].name;
    }

    // Sets a flag for the life of the scope (m_changingRows, m_keepViewStore).
    class FlagScope {
    public:
        explicit FlagScope(bool& flag) : m_flag(flag) { m_flag = true; }
        ~FlagScope() { m_flag = false; }
        FlagScope(const FlagScope&) = delete;
        FlagScope& operator=(const FlagScope&) = delete;

    private:
        bool& m_flag;
    };

    Connection& m_db;
    QString m_tableName;
    bool m_isView = false;
    bool m_keepViewStore = false; // true while only the order or filter changes (setView())
    ViewStore m_viewStore;        // a view's rows, in temporary tables
    EditBuffer m_buffer;          // the state, the current row and the row being edited
    std::unique_ptr<RowSource> m_source;
    std::int64_t m_sourceRows = 0; // rows of the source announced to the views
    QTimer m_loader;
    bool m_frozen = false;
    RowSelection m_selection;
    ColumnLayout m_layout;
    QString m_rowidName;    // rowid, or _rowid_ or oid when a column is named rowid
    QStringList m_keyNames; // a table without rowid: its primary key's columns, which name rows
    int m_aliasColumn = -1; // visible column that is the rowid (INTEGER PRIMARY KEY), or -1
    bool m_readOnly = false;
    QString m_readOnlyReason;
    bool m_changingRows = false;
    std::uint64_t m_generation = 0; // the schema's generation the rows were read in
    mutable bool m_announcePending = false;
    mutable std::uint64_t m_announcedGeneration = 0;
    SourceFactory m_sourceFactory;
    ChangeHistory* m_history = nullptr;
};

// The messages of a write whose row is no longer the row that was read.
QString rowChangedElsewhereText();
QString rowDeletedElsewhereText();
// Why a view's rows shown on the data tab cannot be changed (the status bar's text).
QString viewReadOnlyText(const QString& view);
// The message of a change refused because the table's columns changed since it was shown.
QString schemaRereadText();
