#include "views/ResultGridModel.h"

#include "connection/Query.h"

ResultGridModel::ResultGridModel(Query& query, QObject* parent)
    : QAbstractTableModel(parent), m_query(query) {
    connect(&m_query, &Query::aboutToChange, this, &ResultGridModel::queryAboutToChange);
    connect(&m_query, &Query::changed, this, &ResultGridModel::queryChanged);
    if (m_query.isOpen()) {
        m_layout = layoutColumns(m_query.result());
        m_rows = m_query.result().rowCount();
    }
}

void ResultGridModel::queryAboutToChange() {
    if (m_resetting)
        return;
    m_resetting = true;
    beginResetModel();
}

void ResultGridModel::queryChanged() {
    if (!m_resetting)
        beginResetModel();
    if (m_query.isOpen()) {
        m_layout = layoutColumns(m_query.result());
        m_rows = m_query.result().rowCount();
    } else {
        m_layout = {};
        m_rows = 0;
    }
    m_resetting = false;
    endResetModel();
}

int ResultGridModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : m_rows;
}

int ResultGridModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(m_layout.columns.size());
}

QVariant ResultGridModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= m_rows ||
        index.column() >= static_cast<int>(m_layout.columns.size()))
        return {};
    const VisibleColumn& c = m_layout.columns[static_cast<size_t>(index.column())];
    if (role == Qt::TextAlignmentRole && isNumericKind(c.type.kind))
        return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
    if (role != Qt::DisplayRole)
        return {};
    return displayText(c.type, m_query.result(), index.row(), c.source);
}

QVariant ResultGridModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 &&
        section < static_cast<int>(m_layout.columns.size()))
        return m_layout.columns[static_cast<size_t>(section)].name;
    return QAbstractTableModel::headerData(section, orientation, role);
}

Qt::ItemFlags ResultGridModel::flags(const QModelIndex& index) const {
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
}
