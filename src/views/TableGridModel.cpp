#include "views/TableGridModel.h"

#include "connection/AppError.h"
#include "views/TableDataset.h"

TableGridModel::TableGridModel(TableDataset& dataset, QObject* parent)
    : QAbstractTableModel(parent), m_dataset(dataset) {
    connect(&m_dataset, &TableDataset::aboutToReset, this, [this] { beginResetModel(); });
    connect(&m_dataset, &TableDataset::reset, this, [this] {
        m_markedRow = -1;
        endResetModel();
    });
    connect(&m_dataset, &TableDataset::aboutToInsertRow, this,
            [this](int row) { beginInsertRows({}, row, row); });
    connect(&m_dataset, &TableDataset::rowInserted, this, [this] { endInsertRows(); });
    connect(&m_dataset, &TableDataset::aboutToRemoveRow, this,
            [this](int row) { beginRemoveRows({}, row, row); });
    connect(&m_dataset, &TableDataset::rowRemoved, this, [this] { endRemoveRows(); });
    connect(&m_dataset, &TableDataset::rowChanged, this, [this](int row) {
        if (row >= 0 && row < rowCount() && columnCount() > 0)
            Q_EMIT dataChanged(index(row, 0), index(row, columnCount() - 1));
    });
    connect(&m_dataset, &TableDataset::stateChanged, this, [this] {
        // Re-mark the current row in the vertical header.
        const int rows = rowCount();
        const int old = m_markedRow;
        m_markedRow = m_dataset.currentRow();
        if (old >= 0 && old < rows)
            Q_EMIT headerDataChanged(Qt::Vertical, old, old);
        if (m_markedRow >= 0 && m_markedRow < rows)
            Q_EMIT headerDataChanged(Qt::Vertical, m_markedRow, m_markedRow);
    });
}

int TableGridModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : m_dataset.rowCount();
}

int TableGridModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : m_dataset.columnCount();
}

QVariant TableGridModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount() || index.column() >= columnCount())
        return {};
    switch (role) {
    case Qt::DisplayRole:
        return m_dataset.displayText(index.row(), index.column());
    case Qt::EditRole:
        return m_dataset.editText(index.row(), index.column());
    case Qt::TextAlignmentRole:
        if (isNumericKind(m_dataset.column(index.column()).type.kind))
            return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
        return {};
    case Qt::UserRole: {
        const CellType& t = m_dataset.column(index.column()).type;
        return t.kind == CellKind::Text ? t.maxBytes : 0;
    }
    default:
        return {};
    }
}

bool TableGridModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (role != Qt::EditRole || !index.isValid() || index.row() >= rowCount() ||
        index.column() >= columnCount())
        return false;
    try {
        m_dataset.setCellText(index.row(), index.column(), value.toString());
    } catch (const AppError& e) {
        if (m_onError)
            m_onError(e.message());
        return false;
    }
    return true;
}

QVariant TableGridModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole || section < 0)
        return {};
    if (orientation == Qt::Horizontal)
        return section < columnCount() ? m_dataset.column(section).name : QVariant();
    if (section != m_dataset.currentRow())
        return QString();
    switch (m_dataset.state()) {
    case TableDataset::State::Editing:
        return QStringLiteral("✎");
    case TableDataset::State::Inserting:
        return QStringLiteral("✱");
    default:
        return QStringLiteral("▶");
    }
}

Qt::ItemFlags TableGridModel::flags(const QModelIndex& index) const {
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
    if (index.column() < columnCount() && m_dataset.isEditable(index.column()))
        f |= Qt::ItemIsEditable;
    return f;
}
