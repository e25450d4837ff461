/*
 * Serves a query's result as table cells. The query's signals become source resets or appended
 * rows, and m_rows holds the row count last announced to the view. data() maps a view row to a
 * source row and passes it to sourceData(), which also answers for rows outside the window.
 * Finished results are read directly; while a statement runs, cells come from a small copied block
 * of rows.
 */
#include "grid/ResultGridModel.h"

#include "connection/Query.h"
#include "connection/SqliteText.h"
#include "grid/CellRoles.h"

#include <algorithm>

ResultGridModel::ResultGridModel(Query& query, QObject* parent)
    : WindowedTableModel(parent), m_query(query) {
    connect(&m_query, &Query::aboutToChange, this, &ResultGridModel::queryAboutToChange);
    connect(&m_query, &Query::changed, this, &ResultGridModel::queryChanged);
    connect(&m_query, &Query::rowsRead, this, &ResultGridModel::queryRowsRead);
    if (m_query.isOpen()) {
        m_layout = layoutColumns(m_query.result());
        m_rows = m_query.recordCount();
    }
}

void ResultGridModel::queryAboutToChange() {
    // A second aboutToChange before changed must not open a second reset; queryChanged() ends the
    // open one and clears the flag.
    if (m_resetting)
        return;
    m_resetting = true;
    beginSourceReset();
}

void ResultGridModel::queryChanged() {
    // A change that came without its announcement still needs a reset opened, or endSourceReset()
    // below would have no partner.
    if (!m_resetting)
        beginSourceReset();
    if (m_query.isOpen()) {
        m_layout = layoutColumns(m_query.result());
        m_rows = m_query.recordCount();
    } else {
        m_layout = {};
        m_rows = 0;
    }
    // The copied rows belong to the previous result; with an empty window the next runningRows()
    // call copies afresh.
    m_window = ResultSet();
    m_windowStart = 0;
    m_resetting = false;
    endSourceReset();
}

void ResultGridModel::queryRowsRead() {
    const std::int64_t rows = m_query.recordCount();
    if (rows <= m_rows)
        return;
    // With 100 rows announced and 160 now read, 60 rows are inserted from row 100. m_rows is what
    // totalRows() returns, so it changes only between the begin and end calls.
    beginSourceInsert(m_rows, rows - m_rows);
    m_rows = rows;
    endSourceInsert();
}

void ResultGridModel::setShowsText(bool on) {
    if (on == m_showsText)
        return;
    m_showsText = on;
    // Without rows or columns there is no last cell, and the range would end at an invalid index.
    if (rowCount() > 0 && columnCount() > 0)
        Q_EMIT dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
}

int ResultGridModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(m_layout.columns.size());
}

QVariant ResultGridModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount() ||
        index.column() >= static_cast<int>(m_layout.columns.size()))
        return {};
    return sourceData(sourceRow(index.row()), index.column(), role);
}

QVariant ResultGridModel::sourceData(std::int64_t at, int column, int role) const {
    if (at < 0 || at >= m_rows || column < 0 || column >= static_cast<int>(m_layout.columns.size()))
        return {};
    const VisibleColumn& c = m_layout.columns[static_cast<size_t>(column)];
    switch (role) {
    case Qt::TextAlignmentRole:
        if (isNumericKind(c.type.kind))
            return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
        return {};
    case CellRole::Kind:
        return static_cast<int>(c.type.kind);
    case Qt::DisplayRole:
    case CellRole::Value:
    case CellRole::IsNull:
        break;
    default:
        return {};
    }
    // A running statement appends rows meanwhile; the rows announced stay where they are.
    std::int64_t row = at;
    // For a finished result `row` stays equal to `at`; in the copy it is an offset. Reads below
    // therefore use `row` with `rows`, never `at`.
    const ResultSet& rows = m_query.isRunning() ? runningRows(at, row) : m_query.result();
    if (role == CellRole::Value)
        return QVariant::fromValue(rows.value(row, c.source));
    const bool memoText = m_showsText && c.type.kind == CellKind::Memo;
    // A NULL shows as a grey NULL, but in the cells shown as placeholders.
    const bool showsNull = (memoText || isEditableKind(c.type.kind)) && rows.isNull(row, c.source);
    // This tells how the cell is drawn, not what is stored: a NULL in a placeholder cell answers
    // false.
    if (role == CellRole::IsNull)
        return showsNull;
    if (showsNull)
        return nullCellText();
    return memoText ? memoCellText(rows, row, c.source) : displayText(c.type, rows, row, c.source);
}

const ResultSet& ResultGridModel::runningRows(std::int64_t at, std::int64_t& row) const {
    // Enough rows for a screenful, copied at once.
    constexpr int kWindowRows = 64;
    if (at < m_windowStart || at >= m_windowStart + m_window.rowCount()) {
        // The lock lasts to the end of this block and so covers the whole copy; a row already in
        // the window takes no lock.
        const Query::ReadLock lock(m_query);
        const ResultSet& source = m_query.result();
        if (m_window.columnCount() != source.columnCount()) {
            std::vector<ResultColumn> columns;
            for (int c = 0; c < source.columnCount(); ++c)
                columns.push_back(source.column(c));
            m_window = ResultSet(std::move(columns));
        } else {
            m_window.clearRows();
        }
        // Windows start at multiples of 64: row 150 gives 128 to 191, or 128 to 169 when only 170
        // rows are announced.
        m_windowStart = at / kWindowRows * kWindowRows;
        const std::int64_t end = std::min<std::int64_t>(m_windowStart + kWindowRows, m_rows);
        for (std::int64_t r = m_windowStart; r < end; ++r) {
            const std::int64_t copy = m_window.appendNullRow();
            for (int c = 0; c < source.columnCount(); ++c)
                m_window.setValue(copy, c, source.value(r, c));
        }
    }
    row = at - m_windowStart;
    return m_window;
}

QVariant ResultGridModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 &&
        section < static_cast<int>(m_layout.columns.size()))
        return readableName(m_layout.columns[static_cast<size_t>(section)].name);
    // Numbers count source rows from 1, so they go on when the window moves: a view row over
    // source row 5000 reads 5001.
    if (orientation == Qt::Vertical && role == Qt::DisplayRole)
        return QString::number(sourceRow(section) + 1);
    return WindowedTableModel::headerData(section, orientation, role);
}

Qt::ItemFlags ResultGridModel::flags(const QModelIndex& index) const {
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
}
