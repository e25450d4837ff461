/*
 * Tracks the one row being edited or inserted among browsed rows, with an optional pending value
 * per column that open() sizes and endEdit() empties.
 */
#include "rows/EditBuffer.h"

#include <algorithm>

void EditBuffer::open(int columns, std::int64_t current) {
    m_state = State::Browsing;
    m_current = current;
    m_editRow = -1;
    m_changes.assign(static_cast<size_t>(columns), std::nullopt);
}

void EditBuffer::close() {
    m_state = State::Closed;
    m_current = m_editRow = -1;
    m_changes.clear();
}

void EditBuffer::beginEdit(std::int64_t row) {
    Q_ASSERT(m_state == State::Browsing && row >= 0);
    m_editRow = row;
    m_state = State::Editing;
}

void EditBuffer::beginInsert(std::int64_t row) {
    Q_ASSERT(m_state == State::Browsing && row >= 0);
    m_state = State::Inserting;
    m_editRow = m_current = row;
    m_changes.assign(m_changes.size(), std::nullopt);
}

void EditBuffer::endEdit() {
    // Empties the slots but keeps their number, as change() indexes by column unchecked.
    m_changes.assign(m_changes.size(), std::nullopt);
    m_editRow = -1;
    m_state = State::Browsing;
}

std::int64_t EditBuffer::sourcePosition(std::int64_t row) const {
    // The inserted row has no source and shifts those after it: with an insert at 2, row 1 stays
    // 1, row 2 gives -1 and row 3 gives 2.
    if (isInserting()) {
        if (row == m_editRow)
            return -1;
        if (row > m_editRow)
            return row - 1;
    }
    return row;
}

const CellValue* EditBuffer::change(std::int64_t row, int col) const {
    // With no edit open m_editRow is -1, so a row of -1 would match without the second test.
    if (row != m_editRow || row < 0)
        return nullptr;
    const std::optional<CellValue>& c = m_changes[static_cast<size_t>(col)];
    return c ? &*c : nullptr;
}

bool EditBuffer::hasChanges() const {
    return std::any_of(m_changes.begin(), m_changes.end(),
                       [](const std::optional<CellValue>& c) { return c.has_value(); });
}
