#include "app/ColumnWidths.h"

#include <QEvent>
#include <QHeaderView>
#include <QTableView>

ColumnWidths::ColumnWidths(QTableView* grid, std::function<QString()> table,
                           std::function<QString(int)> column)
    : QObject(grid), m_grid(grid), m_table(std::move(table)), m_column(std::move(column)) {
    grid->horizontalHeader()->viewport()->installEventFilter(this);
    grid->installEventFilter(this);
    // Reading the rows again resets the titles to their first widths: the user's come back.
    connect(grid->model(), &QAbstractItemModel::modelReset, this, &ColumnWidths::restore);
}

QList<int> ColumnWidths::widths() const {
    QList<int> out;
    const QHeaderView* header = m_grid->horizontalHeader();
    for (int c = 0; c < header->count(); ++c)
        out << header->sectionSize(c);
    return out;
}

bool ColumnWidths::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_grid) {
        // A grid shown for the first time caps its columns then: the user's widths come after.
        if (event->type() == QEvent::Show)
            QMetaObject::invokeMethod(this, &ColumnWidths::apply, Qt::QueuedConnection);
        return false;
    }
    // A border dragged (or double-clicked) between the press and the release on the titles;
    // the release is seen before the titles take it (a click that orders the rows reads them
    // again then).
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        m_atPress = widths();
        break;
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseButtonRelease: {
        const QList<int> now = widths();
        for (int c = 0; c < now.size() && now.size() == m_atPress.size(); ++c)
            if (now[c] != m_atPress[c])
                remember(c, now[c]);
        m_atPress = now;
        break;
    }
    default:
        break;
    }
    return false;
}

void ColumnWidths::remember(int column, int width) {
    const QString table = m_table();
    const QString name = m_column(column);
    if (!table.isEmpty() && !name.isEmpty())
        m_widths[table][name] = width;
}

void ColumnWidths::restore() {
    apply();
    // The grid sizes its columns itself while the rows are read again, in steps of the same
    // event: the user's widths are given again once those are done.
    QMetaObject::invokeMethod(this, &ColumnWidths::apply, Qt::QueuedConnection);
}

void ColumnWidths::apply() {
    const auto found = m_widths.constFind(m_table());
    if (found == m_widths.constEnd() || !m_grid->model())
        return;
    for (int c = 0; c < m_grid->model()->columnCount(); ++c) {
        const auto width = found->constFind(m_column(c));
        if (width != found->constEnd())
            m_grid->setColumnWidth(c, *width);
    }
}
