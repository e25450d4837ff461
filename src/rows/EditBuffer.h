#pragma once

#include "connection/ResultSet.h"

#include <cstdint>
#include <optional>
#include <vector>

// The cursor over a dataset's shown rows and the buffer of the one row being edited or inserted.
//
// The shown rows are the row source's rows with, while a row is being inserted, that row standing
// at its place among them: shown row editRow() then has no source position, and the source's
// rows from there on show one further down. The buffer holds only the cells the user changed;
// an untouched cell has no value in it. It runs no statement and emits nothing: the dataset
// writes the rows and tells the views.
class EditBuffer {
public:
    enum class State { Closed, Browsing, Editing, Inserting };

    State state() const { return m_state; }
    // True while a row is being edited or inserted.
    bool isPending() const { return m_state == State::Editing || m_state == State::Inserting; }
    bool isInserting() const { return m_state == State::Inserting; }

    // Browsing `columns` columns, on row `current` (-1: none).
    void open(int columns, std::int64_t current);
    // Closed: no rows, no buffer.
    void close();
    // Starts editing shown row `row` (the current row).
    void beginEdit(std::int64_t row);
    // Starts inserting a blank row at shown position `row`, which becomes current.
    void beginInsert(std::int64_t row);
    // Drops the buffer and returns to browsing (the current row stays as it is).
    void endEdit();

    // The current row (-1 when there are no rows).
    std::int64_t current() const { return m_current; }
    void setCurrent(std::int64_t row) { m_current = row; }
    // The shown row being edited or inserted (-1 when browsing).
    std::int64_t editRow() const { return m_editRow; }

    // Rows shown over a source of `sourceRows` rows: those and the row being inserted.
    std::int64_t shownCount(std::int64_t sourceRows) const {
        return sourceRows + (isInserting() ? 1 : 0);
    }
    // The source position of shown row `row` (-1 for the row being inserted).
    std::int64_t sourcePosition(std::int64_t row) const;
    // The shown row of source position `pos`.
    std::int64_t shownRow(std::int64_t pos) const {
        return pos + (isInserting() && pos >= m_editRow ? 1 : 0);
    }

    // The change held for cell (`row`, `col`): nothing unless `row` is the row being edited or
    // inserted and the user changed that cell.
    const CellValue* change(std::int64_t row, int col) const;
    // The change held for column `col` of the row being edited or inserted.
    const std::optional<CellValue>& change(int col) const {
        return m_changes[static_cast<size_t>(col)];
    }
    // Sets (or, with nullopt, undoes) the change of column `col` of the row being edited.
    void setChange(int col, std::optional<CellValue> value) {
        m_changes[static_cast<size_t>(col)] = std::move(value);
    }
    // True while the row being edited or inserted holds a change.
    bool hasChanges() const;

private:
    State m_state = State::Closed;
    std::int64_t m_current = -1;
    std::int64_t m_editRow = -1;
    std::vector<std::optional<CellValue>> m_changes;
};
