#include "app/QueryLog.h"
#include "ui/PluralCount.h"

#include <QBrush>
#include <QColor>
#include <QFont>

QueryLogModel::QueryLogModel(QObject* parent) : QAbstractListModel(parent) {}

void QueryLogModel::clear() {
    if (m_lines.empty()) {
        m_statements.reset();
        return;
    }
    beginResetModel();
    m_lines.clear();
    m_statements.reset();
    endResetModel();
}

void QueryLogModel::setStatements(std::shared_ptr<const std::vector<ScriptStatement>> statements) {
    m_statements = std::move(statements);
}

QString QueryLogModel::statementLabel(const ScriptStatement& s) {
    QString first = s.firstLine();
    if (first.size() > 80)
        first = first.left(79) + QChar(0x2026);
    return tr("第 %1 行：%2").arg(s.line).arg(first);
}

QString QueryLogModel::millis(std::int64_t nanoseconds) {
    const double ms = static_cast<double>(nanoseconds) / 1e6;
    return QString::number(ms, 'f', ms < 10 ? 2 : 0);
}

QString QueryLogModel::text(int row) const {
    const Line& l = m_lines[static_cast<size_t>(row)];
    if (l.statement < 0 || !l.text.isEmpty() || !m_statements ||
        l.statement >= static_cast<int>(m_statements->size()))
        return l.text;
    return tr("%1 — 影响 %2 行，%3 毫秒", nullptr, pluralCount(l.changes))
        .arg(statementLabel((*m_statements)[static_cast<size_t>(l.statement)]),
             QString::number(l.changes), millis(l.nanoseconds));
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
        return text(index.row());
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
