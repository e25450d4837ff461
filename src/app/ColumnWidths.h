#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>

class QTableView;

// The column widths a user set on a grid by dragging (or double-clicking) its title borders,
// kept per table for the session: they come back whenever the grid's rows are read again (an
// order, a filter, a refresh, the table's columns read anew) for every column that still has
// its name, and when the table is shown again later.
class ColumnWidths : public QObject {
    Q_OBJECT
public:
    // `table` names the table the grid shows now (empty: none); `column` a column's name.
    ColumnWidths(QTableView* grid, std::function<QString()> table,
                 std::function<QString(int)> column);

    // Gives the grid's columns the widths the user set for the table shown (after the window
    // sized them itself).
    void restore();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void remember(int column, int width);
    void apply();
    QList<int> widths() const;

    QTableView* m_grid;
    std::function<QString()> m_table;
    std::function<QString(int)> m_column;
    QHash<QString, QHash<QString, int>> m_widths; // table -> column -> width
    QList<int> m_atPress; // the widths when a mouse button went down on the titles
};
