/*
 * Maps a bounded run of source rows onto a Qt model and turns source changes into Qt's insert,
 * remove and change signals. A begin call works out, before the source changes, which part of the
 * change falls in the window and how far the window shifts; the matching end call applies that
 * after the source has changed. The window is then topped up from the rows around it. One change
 * may be pending at a time, and its figures live in members between the two calls.
 */
#include "rows/RowWindow.h"

#include <algorithm>

WindowedTableModel::WindowedTableModel(QObject* parent) : QAbstractTableModel(parent) {}

void WindowedTableModel::setWindowRows(int rows) {
    beginResetModel();
    m_windowRows = std::max(rows, 1);
    m_offset = 0;
    m_rows = static_cast<int>(std::min<std::int64_t>(totalRows(), m_windowRows));
    endResetModel();
}

// Counted on first use because totalRows() is pure virtual here and cannot be called from this
// class's constructor.
int WindowedTableModel::rows() const {
    if (m_rows < 0)
        m_rows = static_cast<int>(std::min<std::int64_t>(totalRows(), m_windowRows));
    return m_rows;
}

int WindowedTableModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : rows();
}

QVariant WindowedTableModel::sourceData(std::int64_t row, int column, int role) const {
    const int r = viewRow(row);
    return r >= 0 ? index(r, column).data(role) : QVariant();
}

// The difference is compared in 64 bits before it is narrowed, so a far-off source row cannot wrap
// into a valid view row.
int WindowedTableModel::viewRow(std::int64_t sourceRow) const {
    const std::int64_t r = sourceRow - m_offset;
    return r >= 0 && r < rows() ? static_cast<int>(r) : -1;
}

// With 100 rows and a window of 30, an offset of 90 becomes 70, which keeps the window full. The
// row count therefore stays the same, and a data change is enough in place of a reset.
void WindowedTableModel::setWindowOffset(std::int64_t offset) {
    const std::int64_t total = totalRows();
    offset = std::clamp<std::int64_t>(offset, 0, std::max<std::int64_t>(0, total - m_windowRows));
    if (offset == m_offset)
        return;
    m_offset = offset;
    Q_ASSERT(rows() == std::min<std::int64_t>(total - m_offset, m_windowRows));
    if (m_rows > 0 && columnCount() > 0) {
        Q_EMIT dataChanged(index(0, 0), index(m_rows - 1, columnCount() - 1));
        Q_EMIT headerDataChanged(Qt::Vertical, 0, m_rows - 1);
    }
}

void WindowedTableModel::beginSourceReset() {
    beginResetModel();
}

void WindowedTableModel::endSourceReset() {
    m_offset = 0;
    m_rows = static_cast<int>(std::min<std::int64_t>(totalRows(), m_windowRows));
    endResetModel();
    Q_EMIT totalRowsChanged();
}

// Call this before the source grows. With offset 20 and a full window of 10, inserting 3 rows at
// 25 announces view rows 5 to 7; the end call then drops view rows 10 to 12.
void WindowedTableModel::beginSourceInsert(std::int64_t first, std::int64_t count) {
    Q_ASSERT(m_pending == Pending::None && count > 0);
    m_pending = Pending::Insert;
    m_begun = false;
    m_viewRows = 0;
    m_shift = 0;
    if (first < m_offset) {
        m_shift = count; // the window moves down with the rows it shows
        return;
    }
    const std::int64_t at = first - m_offset;
    // Equality goes on, because rows appended right after a window that is not full belong in it;
    // for a full one the count below comes to 0.
    if (at > rows())
        return; // after the window
    m_viewRows = static_cast<int>(std::min<std::int64_t>(count, m_windowRows - at));
    if (m_viewRows > 0) {
        m_begun = true;
        beginInsertRows({}, static_cast<int>(at), static_cast<int>(at) + m_viewRows - 1);
    }
}

void WindowedTableModel::endSourceInsert() {
    Q_ASSERT(m_pending == Pending::Insert);
    m_pending = Pending::None;
    // The offset moves only now, so until the source has changed the view rows still map to the
    // old source rows.
    m_offset += m_shift;
    if (m_begun) {
        // Qt and its views ask for the row count during endInsertRows(), so it must be right by
        // then.
        m_rows += m_viewRows;
        endInsertRows();
    }
    if (m_rows > m_windowRows) {
        // Rows pushed out at the window's end are still there, after it.
        beginRemoveRows({}, m_windowRows, m_rows - 1);
        m_rows = m_windowRows;
        endRemoveRows();
    }
    fillWindow();
    Q_EMIT totalRowsChanged();
}

// With offset 20 and a full window of 10, removing 6 rows from 18 gives a shift of 2 and removes
// view rows 0 to 3. The end call leaves offset 18 and 6 rows to fill up from.
void WindowedTableModel::beginSourceRemove(std::int64_t first, std::int64_t count) {
    Q_ASSERT(m_pending == Pending::None && count > 0);
    m_pending = Pending::Remove;
    m_begun = false;
    const std::int64_t end = first + count;
    m_shift = std::max<std::int64_t>(0, std::min(end, m_offset) - first);
    const std::int64_t from = std::max(first, m_offset);
    const std::int64_t to = std::min<std::int64_t>(end, m_offset + rows());
    m_viewRows = static_cast<int>(std::max<std::int64_t>(0, to - from));
    if (m_viewRows > 0) {
        m_begun = true;
        beginRemoveRows({}, static_cast<int>(from - m_offset), static_cast<int>(to - m_offset) - 1);
    }
}

void WindowedTableModel::endSourceRemove() {
    Q_ASSERT(m_pending == Pending::Remove);
    m_pending = Pending::None;
    m_offset -= m_shift;
    if (m_begun) {
        m_rows -= m_viewRows;
        endRemoveRows();
    }
    fillWindow();
    Q_EMIT totalRowsChanged();
}

// Needs totalRows() to give the new count already. With 26 rows, offset 18 and 6 of 10 shown, 2
// rows come from below and 2 from above, giving offset 16.
void WindowedTableModel::fillWindow() {
    const std::int64_t after = totalRows() - (m_offset + m_rows);
    const int below = static_cast<int>(std::min<std::int64_t>(after, m_windowRows - m_rows));
    if (below > 0) {
        beginInsertRows({}, m_rows, m_rows + below - 1);
        m_rows += below;
        endInsertRows();
    }
    const int above = static_cast<int>(std::min<std::int64_t>(m_offset, m_windowRows - m_rows));
    if (above > 0) {
        beginInsertRows({}, 0, above - 1);
        // Offset and count change together, so the rows already shown keep their source rows while
        // they move down by `above`.
        m_offset -= above;
        m_rows += above;
        endInsertRows();
    }
}

void WindowedTableModel::sourceRowsChanged(std::int64_t first, std::int64_t last) {
    const int cols = columnCount();
    // Called for its effect: it replaces the -1 in m_rows, which is read directly below.
    rows();
    const std::int64_t from = std::max(first, m_offset);
    const std::int64_t to = std::min<std::int64_t>(last, m_offset + m_rows - 1);
    if (cols == 0 || from > to)
        return;
    Q_EMIT dataChanged(index(static_cast<int>(from - m_offset), 0),
                       index(static_cast<int>(to - m_offset), cols - 1));
    sourceHeaderChanged(from, to);
}

// Clips the range itself, since subclasses may call it directly with rows outside the window.
void WindowedTableModel::sourceHeaderChanged(std::int64_t first, std::int64_t last) {
    rows();
    const std::int64_t from = std::max(first, m_offset);
    const std::int64_t to = std::min<std::int64_t>(last, m_offset + m_rows - 1);
    if (from <= to)
        Q_EMIT headerDataChanged(Qt::Vertical, static_cast<int>(from - m_offset),
                                 static_cast<int>(to - m_offset));
}
