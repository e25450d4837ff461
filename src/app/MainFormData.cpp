// Table selection, the structure view and the table data view.
#include "app/MainForm.h"

#include "schema/StructureView.h"
#include "views/TableGridView.h"

#include <QHeaderView>
#include <QLineEdit>
#include <QTableView>
#include <QTreeWidgetItem>

void TMainF::TreeView1Change(QTreeWidgetItem* node) {
    if (!node)
        return;
    CurrentTableName = node->text(0);
    if (!TableNameList.contains(CurrentTableName, Qt::CaseInsensitive))
        return; // the root node, or a node that is no table
    if (AST_Table.isOpen())
        AST_Table.close();
    AST_Table.setTableName(CurrentTableName);
    AST_Table.open(); // a failure ends the handler in the error box
    ShowTableStruct();
    SetDBGridWidth(DBGrid1);
}

void TMainF::ShowTableStruct() {
    EditTName->setText(CurrentTableName);
    const QList<FieldRecord> fields = ASD_DB.getTableInfo(CurrentTableName);
    FieldCount = static_cast<int>(fields.size());
    fillStructureGrid(StructureGrid, fields);
}

void TMainF::SetDBGridWidth(QTableView* grid) {
    capColumnWidths(grid);
}

void TMainF::RefreshTableClick() {
    if (CurrentTableName.isEmpty())
        return;
    if (AST_Table.isOpen())
        AST_Table.close();
    AST_Table.open(); // reads the table that the selection last put into the dataset
    SetDBGridWidth(DBGrid1);
}
