#pragma once

#include <QTableView>

#include <cstdint>
#include <vector>

class QScrollBar;
class WindowedTableModel;

// A block of selected cells: source rows top..bottom and columns left..right (inclusive).
struct SourceRange {
    std::int64_t top = 0;
    std::int64_t bottom = -1;
    int left = 0;
    int right = -1;
    bool operator==(const SourceRange&) const = default;
};

// A table view over a WindowedTableModel that scrolls through every row of the source, however
// many: its vertical scroll bar spans the whole source and the model's window follows the rows
// shown, moving (re-centred on what is shown) when scrolling nears its edge or jumps beyond it.
// Ctrl+Home and Ctrl+End go to the source's first and last row. Current rows are source rows in
// this class's interface.
//
// The scroll bar the user sees lies over the view's own one (which keeps scrolling the window)
// and shows the position in the whole source (a step of it spans several rows past the int range
// of a scroll bar).
//
// The selection is kept in source rows, whatever part of the source the window shows (the view's
// own selection holds the part inside the window): Ctrl+A selects every row of the source, Shift
// with a click or a key (Ctrl+Shift+End, Shift+PageDown) extends the selection from its anchor to
// the new cell across the window's edge, and Ctrl with a click adds to it.
class WindowedGridView : public QTableView {
    Q_OBJECT
public:
    explicit WindowedGridView(QWidget* parent = nullptr);

    void setWindowedModel(WindowedTableModel* model);
    WindowedTableModel* windowedModel() const { return m_model; }

    // The scroll bar that spans the whole source.
    QScrollBar* sourceScrollBar() const { return m_bar; }
    // The source row of the current cell, -1 when none.
    std::int64_t currentSourceRow() const;
    // Makes the cell at source row `row`, column `column` current and shows it.
    void setCurrentSourceCell(std::int64_t row, int column);
    // Shows source row `row` (moving the window when needed).
    void scrollToSourceRow(std::int64_t row);
    // The first source row shown.
    std::int64_t firstVisibleSourceRow() const;
    // The selected cells in source rows (empty when nothing is selected).
    const std::vector<SourceRange>& sourceSelection() const { return m_selection; }

    void selectAll() override;

protected:
    QModelIndex moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex& index,
                                                         const QEvent* event) const override;
    void setSelection(const QRect& rect, QItemSelectionModel::SelectionFlags command) override;
    void selectionChanged(const QItemSelection& selected,
                          const QItemSelection& deselected) override;
    // True while the window moves: current-cell changes then only follow the window.
    bool isMovingWindow() const { return m_moving; }

private:
    // Moves the window so that source row `row` lies near its middle (no-op when the source fits
    // the window); the rows shown and the current cell stay on the same source rows.
    void centreWindowOn(std::int64_t row);
    void moveWindow(std::int64_t offset);
    void syncBar();
    // Rows the first shown row can move through: the view's own steps and the rows beyond the
    // window.
    std::int64_t barSteps() const;
    void viewScrolled(int value);
    void barMoved(int value);

    // Shows the part of the source selection inside the window in the view's own selection.
    void showSelection();
    // The source selection again from the view's own selection, keeping the parts outside the
    // window (but after a command that cleared the selection).
    void takeViewSelection();

    WindowedTableModel* m_model = nullptr;
    QScrollBar* m_bar = nullptr;
    std::vector<SourceRange> m_selection;
    // Where the selection being extended began, and what was selected beside it then.
    mutable std::int64_t m_anchorRow = -1;
    mutable int m_anchorColumn = -1;
    mutable std::vector<SourceRange> m_anchorBase;
    mutable bool m_clearNext = false; // the next change of the view's selection replaces it
    bool m_showingSelection = false;
    std::int64_t m_currentSource = -1;
    bool m_moving = false;
    bool m_syncingBar = false;
    std::int64_t m_barScale = 1; // source rows per step of the bar
};
