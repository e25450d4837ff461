#pragma once

#include "schema/FieldGrid.h"
#include "tabledef/PlainDialog.h"

#include <QString>

class QGroupBox;
class QLabel;
class QLineEdit;
class QTableView;
class TAddFieldForm;

// The new-table designer: the user names a table and lists its columns in the designer grid,
// one at a time through the field dialog; the create command composes the CREATE TABLE text and
// closes with OK. It never touches the database. The grid's row count and selected cell carry
// over from one showing to the next; everything else is reset on showing.
class TAddTableForm : public PlainDialog {
    Q_OBJECT
public:
    explicit TAddTableForm(Prompts& prompts, QWidget* parent = nullptr);

    // The field dialog used by add and modify; wired once at start-up.
    TAddFieldForm* AddFieldForm = nullptr;

    // The designer grid (2 rows at creation) and the number of fields added since the last
    // showing; the next add writes row DesignedFieldCount + 1.
    FieldGrid DesignerGrid{2};
    int DesignedFieldCount = 0;

    // Results of the last successful create command.
    QString CreateSql;
    QString NewTableName;

    // Controls.
    QLabel* Label2 = nullptr;
    QLineEdit* EditTName = nullptr;
    QGroupBox* FieldInfo = nullptr;
    QTableView* StringGrid1 = nullptr;
    QPushButton* AddFiled = nullptr;
    QPushButton* ModifyField = nullptr;
    QPushButton* CreateTable = nullptr;
    QPushButton* CancelCreate = nullptr;

    // Writes the header texts into row 0 (once, at creation).
    void FormCreate();
    // On every showing: empty table name, blank data rows, DesignedFieldCount 0.
    void FormShow();
    // Adds one field through the field dialog; refuses a name already in the grid.
    void AddFiledClick();
    // Changes the current row through the field dialog, pre-filled from that row.
    void ModifyFieldClick();
    // Composes the statement; on success stores CreateSql and NewTableName and closes with OK.
    void CreateTableClick();
    // Closes with Cancel.
    void CancelCreateClick();

protected:
    void showEvent(QShowEvent* event) override;
};
