#pragma once

#include <QAbstractTableModel>
#include <QString>

#include <array>
#include <vector>

// The field grid: text cells addressed as (column, row), six columns (row number, Name, Type,
// default value, primary key, Not Null). Row 0 is the header row and column 0 the row-number
// column; rows 1 to rowCount() - 1 hold one table column each. Flags are the texts "Yes" and "No".
//
// As an item model it shows the data rows as rows and columns 1 to 5 as columns; row 0 gives
// the horizontal header texts and column 0 the vertical ones.
class FieldGrid : public QAbstractTableModel {
    Q_OBJECT
public:
    static constexpr int ColCount = 6;
    enum Column {
        NumberCol = 0,
        NameCol = 1,
        TypeCol = 2,
        DefaultCol = 3,
        PrimaryCol = 4,
        NotNullCol = 5
    };

    explicit FieldGrid(int rowCount = 2, QObject* parent = nullptr);

    // Grid rows, the header row included.
    int gridRowCount() const { return static_cast<int>(m_cells.size()); }
    // Adds blank rows at the end or removes rows from the end (at least the header row stays).
    void setGridRowCount(int rows);
    const QString& cell(int col, int row) const;
    void setCell(int col, int row, const QString& text);
    // The data row holding the selection (1 or more); 1 until another is chosen.
    int currentRow() const { return m_currentRow; }
    void setCurrentRow(int row);
    // True when cells 1 to 5 of `row` are all empty.
    bool isBlankRow(int row) const;

    // Item model over the data rows.
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

Q_SIGNALS:
    void currentRowChanged(int row);

private:
    using Row = std::array<QString, ColCount>;
    std::vector<Row> m_cells;
    int m_currentRow = 1;
};

// Blanks cells 1 to 5 of every data row; row 0, column 0 and the row count stay.
void CleanStringGrid(FieldGrid& grid);

// Writes the header texts into row 0: "", "Name", "Type", "default value", "primary key",
// "Not Null".
void writeFieldGridHeader(FieldGrid& grid);

// Writes cells 1 to 5 of data row `row` for one column: its name, type and default text, then
// "Yes" or "No" for the primary key mark and for NOT NULL.
void writeFieldRow(FieldGrid& grid, int row, const QString& name, const QString& type,
                   const QString& defaultValue, bool primary, bool notNull);

// Flag texts of the grid.
inline const QString& yesText() {
    static const QString s = QStringLiteral("Yes");
    return s;
}
inline const QString& noText() {
    static const QString s = QStringLiteral("No");
    return s;
}
