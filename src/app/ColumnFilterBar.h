#pragma once

#include <QStringList>
#include <QWidget>

#include <vector>

class QLineEdit;
class QTableView;

// A filter box for every column of a grid (ColumnFilter<N>, N the column's position from 0), in a
// strip placed against the grid's column titles: each box as wide as its column and moved with
// it when the columns are resized or the grid scrolls sideways. Return in a box asks for the
// filters to be applied (applyRequested()), and so does emptying a box that held text.
class ColumnFilterBar : public QWidget {
    Q_OBJECT
public:
    explicit ColumnFilterBar(QTableView* grid, QWidget* parent = nullptr);

    // One box for each of `columns` (the grid's columns, in order), empty.
    void setColumns(const QStringList& columns);
    const QStringList& columns() const { return m_columns; }
    // What box `column` holds.
    QString text(int column) const;
    // Empties every box (without asking for the filters to be applied).
    void clear();

    QSize sizeHint() const override;

Q_SIGNALS:
    void applyRequested();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void place();

    QTableView* m_grid;
    QStringList m_columns;
    std::vector<QLineEdit*> m_boxes;
};
