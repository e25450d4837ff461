#pragma once

#include <QAbstractTableModel>

#include <cstdint>

// A table model that shows a window of at most windowRows() consecutive rows of a source that
// may hold far more. A view addresses rows in int pixels and keeps per-row data in its header,
// so it neither scrolls past about 89 million rows of 24 pixels nor stays small beyond a few
// million; the window keeps both bounded, and WindowedGridView moves it as the user scrolls.
// Changes of the source are announced exactly for the rows they touch in the window: rows added
// or removed before the window move it along with them, rows inside it are inserted or removed
// there, and the window is then filled up to its size again from the rows beyond it.
//
// Subclasses give totalRows(), read sourceRow(viewRow) in data(), and announce changes of the
// source with the begin/end pairs below (in place of Qt's own).
class WindowedTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    static constexpr int kDefaultWindowRows = 65536;

    explicit WindowedTableModel(QObject* parent = nullptr);

    // Rows of the source.
    virtual std::int64_t totalRows() const = 0;

    int windowRows() const { return m_windowRows; }
    // For tests: a smaller window. Resets the model.
    void setWindowRows(int rows);
    std::int64_t windowOffset() const { return m_offset; }
    // The source row shown in view row `viewRow`.
    std::int64_t sourceRow(int viewRow) const { return m_offset + viewRow; }
    // The view row of a source row, or -1 when the row lies outside the window.
    int viewRow(std::int64_t sourceRow) const;
    // Moves the window to begin at `offset` (clamped to the source). Announces every row as
    // changed and the vertical header as changed.
    void setWindowOffset(std::int64_t offset);

    int rowCount(const QModelIndex& parent = {}) const override;
    // The data of the cell at source row `row` (0 <= row < totalRows()), also outside the window,
    // as data() gives it inside. The default reads the window only (nothing outside it).
    virtual QVariant sourceData(std::int64_t row, int column, int role) const;

Q_SIGNALS:
    // The number of source rows changed (the window's row count may not have).
    void totalRowsChanged();

protected:
    void beginSourceReset();
    void endSourceReset();
    void beginSourceInsert(std::int64_t first, std::int64_t count);
    void endSourceInsert();
    void beginSourceRemove(std::int64_t first, std::int64_t count);
    void endSourceRemove();
    // Source rows first..last changed their data (and their header marks).
    void sourceRowsChanged(std::int64_t first, std::int64_t last);
    void sourceHeaderChanged(std::int64_t first, std::int64_t last);

private:
    enum class Pending { None, Insert, Remove };
    // Fills the window up to its size from the source rows after it, then before it.
    void fillWindow();

    int m_windowRows = kDefaultWindowRows;
    std::int64_t m_offset = 0;
    // Rows in the window; -1 until first asked (a subclass's rows are unknown while it is built).
    mutable int m_rows = -1;
    int rows() const;

    // The change announced by a begin call, finished by its end call.
    Pending m_pending = Pending::None;
    bool m_begun = false;     // Qt's begin call was made
    int m_viewRows = 0;       // rows of the window inserted or removed
    std::int64_t m_shift = 0; // rows added (removed) before the window
};
