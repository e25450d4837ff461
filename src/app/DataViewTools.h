#pragma once

#include "rows/RowSource.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <cstdint>
#include <functional>

class ColumnFilterBar;
class QAction;
class QComboBox;
class QLineEdit;
class QPushButton;
class QWidget;
class TableDataset;
class TableGridView;

// Finding and ordering rows in the data tab, on the dataset's row source (so that tables of any
// size stay responsive):
// - a click on a column title orders the rows by that column, ascending, then descending, then
//   back to rowid order (the title shows the order);
// - the filter row ("筛选：" a column or every column, and what to look for: text the cells
//   contain, or a comparison such as "> 5" or "= NULL"; Return applies it, clearing it shows
//   every row);
// - Ctrl+F opens the find row ("查找："): Return, F3 or "查找下一个" go to the next row with a cell
//   that contains the text, from the current row on and then from the top; the search runs in
//   slices between the window's events, Escape stops it;
// - with 视图 / 列筛选, a filter box for each column, over its title, combined with the filter row.
// A pending edit is settled first (the window asks), as reading the table anew would drop it.
class DataViewTools : public QObject {
    Q_OBJECT
public:
    struct Window {
        QWidget* parent;
        TableDataset& dataset;
        TableGridView* grid;
        // Asks about a pending edit; false when the user stays on the row.
        std::function<bool()> settleEdit;
        // Runs a command under the window's error guard.
        std::function<void(const std::function<void()>&)> run;
        std::function<void(const QString&)> showStatus;
    };
    explicit DataViewTools(Window window, QObject* parent = nullptr);

    // The filter row and the find row, to be placed above the grid.
    QWidget* filterRow() const { return m_filterRow; }
    // The column filters' strip, to be placed right against the grid, and 视图 / 列筛选
    // (ColumnFilters, checkable, off at first) that shows it. Each box narrows the rows by its
    // column as the filter row does; every box and the filter row apply together (AND).
    QWidget* columnFilterBar() const;
    QAction* columnFiltersAction() const { return m_columnFiltersAction; }
    QWidget* findRow() const { return m_findRow; }

    // Opens the find row with its text selected.
    void showFind();
    // Goes to the next row that contains the find text.
    void findNext();
    // Stops a search under way.
    void stopFind();
    bool isFinding() const { return m_finding; }

    // Orders by `column` (-1: rowid order) keeping the filter.
    void orderBy(int column, Qt::SortOrder order);
    // Applies what the filter row holds.
    void applyFilter();

private:
    void columnTitleClicked(int column);
    void showOrderMark();
    void fillColumnChoice();
    QStringList filterColumns() const;
    void findStep();

    Window m_w;
    QWidget* m_filterRow = nullptr;
    QComboBox* m_filterColumn = nullptr;
    // The table whose columns the column choice lists.
    QString m_choiceTable;
    QLineEdit* m_filterText = nullptr;
    ColumnFilterBar* m_columnFilters = nullptr;
    QAction* m_columnFiltersAction = nullptr;
    QWidget* m_findRow = nullptr;
    QLineEdit* m_findText = nullptr;
    QPushButton* m_findNext = nullptr;

    // The search under way.
    QTimer m_findTimer;
    bool m_finding = false;
    RowFilter m_match;
    std::int64_t m_findFrom = 0;  // where the next slice starts
    std::int64_t m_findStart = 0; // where the search started
    bool m_wrapped = false;
};
