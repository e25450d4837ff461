#pragma once

#include "rows/RowWindow.h"

#include <functional>

class TableDataset;

// The editable grid over a table dataset (the data source of the table data grid). It follows
// the dataset's signals; editing a cell goes to TableDataset::setCellText(), and a value set
// through CellRole::Value to TableDataset::setCellValue(). The roles of CellRoles.h give the
// whole values and what the cells are; a NULL shows as "NULL" (CellRole::IsNull) but in the
// placeholder cells; column titles show names read as readableName() reads them (a name in
// GBK bytes as GB18030). The vertical header marks the current row: "▶"
// while browsing, "✎" while editing and "✱" while inserting. It shows a window of the dataset's
// rows (WindowedTableModel): view rows are dataset rows plus windowOffset().
class TableGridModel : public WindowedTableModel {
    Q_OBJECT
public:
    explicit TableGridModel(TableDataset& dataset, QObject* parent = nullptr);

    TableDataset& dataset() { return m_dataset; }
    // Receives the message of an edit the dataset refused (for the error box).
    void setErrorHandler(std::function<void(const QString&)> handler) {
        m_onError = std::move(handler);
    }

    // Whether long-text (Memo) cells show their text (memoCellText()) and are edited in place, in
    // place of "(MEMO)" and the value panel. A changed text is written as UTF-8 text; a blob in
    // such a column keeps its placeholder and is not edited in the grid. Off at first.
    void setShowsText(bool on);
    bool showsText() const { return m_showsText; }

    std::int64_t totalRows() const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant sourceData(std::int64_t row, int column, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    // Why the cell's value is too long for a cell editor of the grid (tooLongForCellEditor()),
    // or nothing when the editor takes it. A value of megabytes is told by its size, undecoded.
    QString tooLongToEdit(const QModelIndex& index) const;

private:
    TableDataset& m_dataset;
    std::function<void(const QString&)> m_onError;
    std::int64_t m_markedRow = -1;
    bool m_showsText = false;

    // True when the column's cells show their text in place of a placeholder.
    bool showsMemoText(int col) const;
};
