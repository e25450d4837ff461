#include "app/QueryLog.h"

#include <QBrush>
#include <QColor>
#include <QFont>

QueryLogModel::QueryLogModel(QObject* parent) : QAbstractListModel(parent) {}

void QueryLogModel::clear() {
    if (m_lines.empty())
        return;
    beginResetModel();
    m_lines.clear();
    endResetModel();
}

void QueryLogModel::append(std::vector<Line> lines) {
    if (lines.empty())
        return;
    const int first = static_cast<int>(m_lines.size());
    beginInsertRows({}, first, first + static_cast<int>(lines.size()) - 1);
    m_lines.insert(m_lines.end(), std::make_move_iterator(lines.begin()),
                   std::make_move_iterator(lines.end()));
    endInsertRows();
}

int QueryLogModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(m_lines.size());
}

QVariant QueryLogModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const Line& l = m_lines[static_cast<size_t>(index.row())];
    switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole:
        return l.text;
    case Qt::ForegroundRole:
        if (l.kind == Kind::Failed)
            return QBrush(QColor(0xb0, 0x00, 0x20));
        if (l.kind == Kind::Note)
            return QBrush(QColor(0x55, 0x55, 0x55));
        return {};
    case Qt::FontRole:
        if (l.kind == Kind::Failed) {
            QFont f;
            f.setBold(true);
            return f;
        }
        return {};
    case PositionRole:
        return QVariant::fromValue(static_cast<qlonglong>(l.position));
    case FailedRole:
        return l.kind == Kind::Failed;
    default:
        return {};
    }
}
