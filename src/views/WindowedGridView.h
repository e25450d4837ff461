#pragma once

#include <QTableView>

#include <cstdint>

class QScrollBar;
class WindowedTableModel;

// A table view over a WindowedTableModel that scrolls through every row of the source, however
// many: its vertical scroll bar spans the whole source and the model's window follows the rows
// shown, moving (re-centred on what is shown) when scrolling nears its edge or jumps beyond it.
// Ctrl+Home and Ctrl+End go to the source's first and last row. Current rows are source rows in
// this class's interface.
//
// The scroll bar the user sees lies over the view's own one (which keeps scrolling the window)
// and shows the position in the whole source.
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

protected:
    QModelIndex moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    // True while the window moves: current-cell changes then only follow the window.
    bool isMovingWindow() const { return m_moving; }

private:
    // Moves the window so that source row `row` lies near its middle (no-op when the source fits
    // the window); the rows shown and the current cell stay on the same source rows.
    void centreWindowOn(std::int64_t row);
    void moveWindow(std::int64_t offset);
    void syncBar();
    void viewScrolled(int value);
    void barMoved(int value);

    WindowedTableModel* m_model = nullptr;
    QScrollBar* m_bar = nullptr;
    std::int64_t m_currentSource = -1;
    bool m_moving = false;
    bool m_syncingBar = false;
};
