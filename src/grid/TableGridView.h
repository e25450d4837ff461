#pragma once

#include "rows/TableDataset.h"
#include "grid/WindowedGridView.h"

#include <functional>

class DBNavigator;
class TableGridModel;

// The table data grid: a QTableView over a TableGridModel that keeps the view's current row
// and the dataset's current row together and adds the grid's keys: Insert inserts a row before
// the current one, moving down from the last row appends one, Escape (with no cell editor open)
// cancels the row's edit, F2 opens the cell editor, Ctrl+Delete deletes the current row after
// the confirmation (every selected row, when the selection spans more than one, after a
// confirmation that counts them). Typing into a cell or opening its editor starts editing the row (a value too
// long for a cell editor opens no editor, see editTooLong()); leaving a
// changed row posts it, and a failing post keeps the row current. On a read-only table the keys
// that insert, append or delete do nothing. It scrolls through every row of the table, however
// many (WindowedGridView); Ctrl+End (or the navigator's last) while the rows are still being
// counted goes to the last row as soon as the count ends. Cells are selected in ranges
// (extended selection; the current cell is the dataset's current row).
class TableGridView : public WindowedGridView {
    Q_OBJECT
public:
    // Runs a command and shows what it throws; returns false when it failed.
    using Guard = std::function<bool(const std::function<void()>&)>;

    explicit TableGridView(QWidget* parent = nullptr);

    // Binds the grid to its model (which outlives the grid).
    void setTableModel(TableGridModel* model);
    TableGridModel* tableModel() const { return m_model; }
    void setGuard(Guard guard) { m_guard = std::move(guard); }
    // Asks whether to delete the current row, and whether to delete a number of selected rows.
    void setDeleteConfirmation(std::function<bool()> confirm) { m_confirm = std::move(confirm); }
    void setDeleteRowsConfirmation(std::function<bool(std::int64_t rows)> confirm) {
        m_confirmRows = std::move(confirm);
    }

    // The commands of the grid and the navigator bar, each run under the guard.
    void insertRecord(TableDataset::InsertAt where);
    void deleteRecord();
    void postRecord();
    void cancelRecord();
    void editRecord();
    void refreshRecords();
    // Hands what an open cell editor holds to the dataset and closes the editor.
    void commitEditor() { finishEditor(true); }
    // Goes to the last row; while the rows are still being counted, when the count ends.
    void goToLastRow();
    // True while a move to the last row waits for the count's end.
    bool isWaitingForLastRow() const { return m_lastRowPending; }

Q_SIGNALS:
    // Before the grid leaves its current cell or writes, moves or settles its row: an editor of
    // the cell outside the grid (the value panel) hands what it holds to the dataset now, as the
    // grid's own cell editor does. The dataset's current row is still the row it was.
    void commitPendingInput();
    // A cell was to be edited (F2, a double click, typing) whose value is too long for a cell
    // editor (TableGridModel::tooLongToEdit(), said by `why`): no editor opened, and the window
    // edits the value elsewhere.
    void editTooLong(const QModelIndex& index, const QString& why);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    QModelIndex moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    bool edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) override;

private:
    bool guard(const std::function<void()>& command);
    TableDataset* dataset() const;
    // Opening widths of the columns, from their types and titles.
    void sizeColumns();
    // Commits (or drops) what an open cell editor holds and closes it.
    void finishEditor(bool commit);
    // Puts the view's current cell on the dataset's current row.
    void followDataset();
    // Emits commitPendingInput() while the view does not follow the dataset's row.
    void commitOutsideEditors();

    TableGridModel* m_model = nullptr;
    Guard m_guard;
    std::function<bool()> m_confirm;
    std::function<bool(std::int64_t)> m_confirmRows;
    bool m_syncing = false;
    bool m_lastRowPending = false;
};

// Binds a navigator bar with all ten buttons to the grid: moving goes through the grid's current
// row, the other buttons run the grid's commands, and the buttons follow the dataset's state.
void bindTableNavigator(DBNavigator& navigator, TableGridView& grid);

// Caps every column of a grid at the grid's width divided by 8 (remainder dropped); narrower
// columns stay. A grid on a hidden tab has no settled width yet: it is capped when it is next
// shown, at the width it then has.
void capColumnWidths(QTableView* grid);
