#include "schema/FieldGrid.h"

#include "connection/SqliteText.h"

#include <QCoreApplication>

FieldGrid::FieldGrid(int rowCount, QObject* parent) : QAbstractTableModel(parent) {
    m_cells.resize(static_cast<size_t>(std::max(1, rowCount)));
}

void FieldGrid::setGridRowCount(int rows) {
    rows = std::max(1, rows);
    const int old = gridRowCount();
    if (rows > old) {
        beginInsertRows({}, old - 1, rows - 2);
        m_cells.resize(static_cast<size_t>(rows));
        endInsertRows();
    } else if (rows < old) {
        beginRemoveRows({}, rows - 1, old - 2);
        m_cells.resize(static_cast<size_t>(rows));
        endRemoveRows();
    }
    if (m_currentRow > rows - 1 && rows > 1)
        setCurrentRow(rows - 1);
}

const QString& FieldGrid::cell(int col, int row) const {
    return m_cells[static_cast<size_t>(row)][static_cast<size_t>(col)];
}

void FieldGrid::setCell(int col, int row, const QString& text) {
    QString& c = m_cells[static_cast<size_t>(row)][static_cast<size_t>(col)];
    if (c == text && c.isNull() == text.isNull())
        return;
    c = text;
    if (row == 0 && col > 0)
        Q_EMIT headerDataChanged(Qt::Horizontal, col - 1, col - 1);
    else if (col == 0 && row > 0)
        Q_EMIT headerDataChanged(Qt::Vertical, row - 1, row - 1);
    else if (row > 0) {
        const QModelIndex i = index(row - 1, col - 1);
        Q_EMIT dataChanged(i, i, {Qt::DisplayRole});
    }
}

void FieldGrid::setCurrentRow(int row) {
    if (row == m_currentRow)
        return;
    m_currentRow = row;
    Q_EMIT currentRowChanged(row);
}

bool FieldGrid::isBlankRow(int row) const {
    for (int c = 1; c < ColCount; ++c)
        if (!cell(c, row).isEmpty())
            return false;
    return true;
}

int FieldGrid::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : gridRowCount() - 1;
}

int FieldGrid::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColCount - 1;
}

QVariant FieldGrid::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::ToolTipRole))
        return {};
    // A name read from a file in GBK bytes is shown as it reads; the cell keeps the bytes.
    return readableName(cell(index.column() + 1, index.row() + 1));
}

QVariant FieldGrid::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole)
        return {};
    if (orientation == Qt::Horizontal)
        return section >= 0 && section < ColCount - 1 ? QVariant(cell(section + 1, 0)) : QVariant();
    return section >= 0 && section < gridRowCount() - 1 ? QVariant(cell(0, section + 1))
                                                        : QVariant();
}

Qt::ItemFlags FieldGrid::flags(const QModelIndex& index) const {
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}

void CleanStringGrid(FieldGrid& grid) {
    for (int r = 1; r < grid.gridRowCount(); ++r)
        for (int c = 1; c < FieldGrid::ColCount; ++c)
            grid.setCell(c, r, QString());
}

void writeFieldGridHeader(FieldGrid& grid) {
    const QString texts[FieldGrid::ColCount] = {
        QString(),
        QCoreApplication::translate("FieldGrid", "Name"),
        QCoreApplication::translate("FieldGrid", "Type"),
        QCoreApplication::translate("FieldGrid", "default value"),
        QCoreApplication::translate("FieldGrid", "primary key"),
        QCoreApplication::translate("FieldGrid", "Not Null")};
    for (int c = 0; c < FieldGrid::ColCount; ++c)
        grid.setCell(c, 0, texts[c]);
}

void writeFieldRow(FieldGrid& grid, int row, const QString& name, const QString& type,
                   const QString& defaultValue, bool primary, bool notNull) {
    grid.setCell(FieldGrid::NameCol, row, name);
    grid.setCell(FieldGrid::TypeCol, row, type);
    grid.setCell(FieldGrid::DefaultCol, row, defaultValue);
    grid.setCell(FieldGrid::PrimaryCol, row, primary ? yesText() : noText());
    grid.setCell(FieldGrid::NotNullCol, row, notNull ? yesText() : noText());
}
