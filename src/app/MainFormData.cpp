// Table selection, the structure view and the table data view.
#include "app/MainForm.h"

#include <QTreeWidgetItem>

void TMainF::TreeView1Change(QTreeWidgetItem* node) {
    if (!node)
        return;
    CurrentTableName = node->text(0);
}

void TMainF::ShowTableStruct() {}

void TMainF::SetDBGridWidth(QTableView*) {}

void TMainF::RefreshTableClick() {}
