#pragma once

#include "columns/CreateTableText.h"
#include "columns/TableDesign.h"
#include "tabledef/TableDesignModel.h"

#include <QDialog>
#include <QMap>
#include <QStringList>

#include <functional>
#include <optional>

class Prompts;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QTableView;

// The table editor: a whole table in one dialog, an existing one (修改表) or a new one (新建表).
// The table's name, its columns in their order (TableEditorColumns: name, type, NOT NULL,
// PRIMARY KEY, AUTOINCREMENT, UNIQUE, DEFAULT, CHECK, COLLATE, and a generated column's
// expression, read-only), its constraints (TableEditorConstraints, each edited in the fields
// beside the list: kind, name, columns, CHECK, and a foreign key's table, columns, actions and
// DEFERRABLE, picked from the database's tables and columns), WITHOUT ROWID and STRICT, and
// every statement that will run (TableEditorSql), written anew as the user edits. It never
// touches the database: TableEditorOk names what is wrong with the design, or hands it to the
// caller's `apply`, which closes the dialog by returning true.
class TableEditor : public QDialog {
    Q_OBJECT
public:
    // What the dialog shows and offers: the table's stored definition (nothing for a new table),
    // its design, the indexes and triggers that a rebuild creates again, and the database's
    // tables with their columns, for the foreign keys.
    struct Table {
        std::optional<CreateTableText> definition;
        TableDesign design;
        QStringList dependents;
        QMap<QString, QStringList> tables;
        bool renameByAlter = true;
    };

    TableEditor(Prompts& prompts, Table table, QWidget* parent = nullptr);

    // Called by TableEditorOk with a design that has no problem that designProblems() names;
    // true closes the dialog with Accepted.
    void setApply(std::function<bool(const TableDesign&)> apply) { m_apply = std::move(apply); }

    const TableDesign& design() const { return m_columns.design(); }
    // What applying the design takes, as the dialog shows it.
    TableEditPlan plan() const;
    // The box of the statement text, for the caller to colour it.
    QPlainTextEdit* sqlView() const { return m_sql; }

private:
    void buildColumns(QWidget* box);
    void buildConstraints(QWidget* box);
    // The current constraint into the fields beside the list, and back.
    void showConstraint();
    void editConstraint();
    void fillColumnList(QListWidget* list, const QStringList& all, const QStringList& checked);
    void refresh();
    void okClicked();
    int currentColumn() const;
    int currentConstraint() const;

    Prompts& m_prompts;
    Table m_table;
    TableColumnsModel m_columns;
    ConstraintListModel m_constraints{m_columns};
    std::function<bool(const TableDesign&)> m_apply;
    bool m_showing = false;    // the constraint's fields are being filled, not edited
    bool m_editing = false;    // a constraint's field is being edited: the fields stay as typed
    bool m_restoring = false;  // the list was read anew and its current row is put back
    int m_keptConstraint = -1; // the current row while the list is read anew

    QLineEdit* m_name = nullptr;
    QCheckBox* m_withoutRowid = nullptr;
    QCheckBox* m_strict = nullptr;
    QTableView* m_columnView = nullptr;
    QTableView* m_constraintView = nullptr;
    QComboBox* m_kind = nullptr;
    QLineEdit* m_constraintName = nullptr;
    QListWidget* m_constraintColumns = nullptr;
    QLineEdit* m_check = nullptr;
    QComboBox* m_foreignTable = nullptr;
    QListWidget* m_foreignColumns = nullptr;
    QComboBox* m_onDelete = nullptr;
    QComboBox* m_onUpdate = nullptr;
    QComboBox* m_deferrable = nullptr;
    QPlainTextEdit* m_sql = nullptr;
    QLabel* m_problems = nullptr;
    QPushButton* m_ok = nullptr;
};
