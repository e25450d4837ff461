#pragma once

#include "columns/TableDesign.h"

#include <QAbstractTableModel>

// The design a table editor works on, as a grid of its columns (one row a column, in the table's
// order). Cells: name, type, NOT NULL, PRIMARY KEY, AUTOINCREMENT, UNIQUE (check boxes), DEFAULT,
// CHECK, COLLATE, and a generated column's expression (read-only). Renaming a column renames it
// in the constraints and expressions that use it; removing one removes it from the keys and
// drops its foreign keys. The table's constraints and options change through the functions
// below; every change emits designChanged().
class TableColumnsModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column {
        NameCol,
        TypeCol,
        NotNullCol,
        PrimaryKeyCol,
        AutoincrementCol,
        UniqueCol,
        DefaultCol,
        CheckCol,
        CollateCol,
        GeneratedCol,
        ColumnCount
    };

    explicit TableColumnsModel(QObject* parent = nullptr);

    const TableDesign& design() const { return m_design; }
    void setDesign(TableDesign design);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    // Adds a new column after `row` (at the end when `row` is outside the grid), named "字段N"
    // with the first free N and the type TEXT; returns its row.
    int addColumn(int row);
    void removeColumn(int row);
    // Moves the column in `row` one place up (delta -1) or down (delta 1); returns its new row,
    // or `row` when it cannot move.
    int moveColumn(int row, int delta);

    void setTableName(const QString& name);
    void setWithoutRowid(bool on);
    void setStrict(bool on);
    // The table's constraints (the columns' REFERENCES clauses among them).
    void addConstraint(const ConstraintDesign& constraint);
    void setConstraint(int i, const ConstraintDesign& constraint);
    void removeConstraint(int i);

Q_SIGNALS:
    void designChanged();

private:
    ColumnDesign& columnAt(int row) { return m_design.columns[static_cast<size_t>(row)]; }
    void changed();

    TableDesign m_design;
};

// The table's constraints as a list: the kind and the constraint as SQL would say it, read-only;
// follows a TableColumnsModel.
class ConstraintListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { KindCol, DefinitionCol, ColumnCount };

    explicit ConstraintListModel(const TableColumnsModel& design, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    // "PRIMARY KEY", "UNIQUE", "CHECK", "FOREIGN KEY" or, for one kept as written, "其他".
    static QString kindText(ConstraintDesign::Kind kind);
    // The constraint as one line: "(a, b)", "(qty > 0)", "(pid) → p (id) ON DELETE CASCADE".
    static QString definitionText(const ConstraintDesign& c);

private:
    const TableColumnsModel& m_design;
};
