#pragma once

#include "connection/ResultSet.h"
#include "rows/CellKind.h"
#include "rows/RowWindow.h"

class Query;

// A read-only grid over the rows of a Query, for a QTableView:
//
//     ResultGridModel model(query);   // the query outlives the model
//     view->setModel(&model);
//
// The model follows the query by itself (its aboutToChange/changed signals): it is empty while
// the query is closed, shows the query's rows after each run (growing while a started statement
// reads them), and after a statement without result columns shows the column titles kept from
// the previous result with no rows. Columns
// are laid out by layoutColumns() (rowid columns hidden, duplicate titles numbered) and cells
// shown by displayText() of their declared type, a NULL as "NULL" (CellRole::IsNull) but in the
// placeholder cells; CellRole::Value gives a cell's whole value. Column titles show names read
// as readableName() reads them. Every call is O(1) in the number of rows.
class ResultGridModel : public WindowedTableModel {
    Q_OBJECT
public:
    explicit ResultGridModel(Query& query, QObject* parent = nullptr);

    const Query& query() const { return m_query; }
    // The visible columns of the current result (empty while the query is closed).
    const ColumnLayout& layout() const { return m_layout; }

    // Whether long-text (Memo) cells show their text (memoCellText()) in place of "(MEMO)". Off
    // at first.
    void setShowsText(bool on);
    bool showsText() const { return m_showsText; }

    std::int64_t totalRows() const override { return m_rows; }
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant sourceData(std::int64_t row, int column, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    void queryAboutToChange();
    void queryChanged();
    void queryRowsRead();
    // While a statement runs: the rows around `at` copied under one short lock (the rows read
    // so far do not change), so that drawing the grid does not wait on the statement for every
    // cell; `row` is set to the row of `at` within the copy.
    const ResultSet& runningRows(std::int64_t at, std::int64_t& row) const;

    Query& m_query;
    mutable ResultSet m_window;
    mutable std::int64_t m_windowStart = 0;
    ColumnLayout m_layout;
    std::int64_t m_rows = 0;
    bool m_resetting = false;
    bool m_showsText = false;
};
