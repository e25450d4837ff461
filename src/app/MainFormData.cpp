// Table selection, the structure view and the table data view.
#include "app/MainForm.h"

#include "app/ColumnWidths.h"
#include "app/LongOperation.h"
#include "connection/AppError.h"
#include "connection/SqliteMessage.h"
#include "connection/SqliteText.h"

#include "grid/TableGridView.h"
#include "schema/StructureView.h"
#include "ui/ErrorGuard.h"
#include "ui/Prompts.h"

#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QStatusBar>
#include <QTabWidget>
#include <QTreeWidget>

void TMainF::TreeView1Change(QTreeWidgetItem* node) {
    if (!node)
        return;
    // A table's node holds its name as SQLite holds it; the node shows the name as it reads.
    const QVariant stored = node->data(0, Qt::UserRole);
    const QString name = stored.isValid() ? stored.toString() : node->text(0);
    const bool isTable = TableNameList.contains(name, Qt::CaseInsensitive);
    // Opening another table drops the data view's rows: a pending edit is settled first, and a
    // user who stays keeps the node that was selected.
    if (isTable && !settleUnpostedEdit()) {
        const QSignalBlocker quiet(TreeView1);
        if (m_selectedNode)
            TreeView1->setCurrentItem(m_selectedNode);
        else
            TreeView1->clearSelection();
        return;
    }
    m_selectedNode = node;
    CurrentTableName = name;
    showColumnCommands();
    if (!isTable)
        return; // the root node, or a node that is no table
    if (AST_Table.isOpen())
        AST_Table.close();
    AST_Table.setTableName(CurrentTableName);
    try {
        openTableData(); // a failure ends the handler in the error box
    } catch (const AppError&) {
        // A table that exists but has no data view (one without rowid) still shows its structure,
        // so that the column commands act on its columns; a table that has gone does not.
        bool exists = false;
        try {
            exists = !ASD_DB.getTableInfo(CurrentTableName).isEmpty();
        } catch (const AppError&) {
        }
        if (exists)
            ShowTableStruct();
        throw;
    }
    ShowTableStruct();
    SetDBGridWidth(DBGrid1);
}

void TMainF::ShowTableStruct() {
    EditTName->setText(readableName(CurrentTableName));
    const QList<FieldRecord> fields = ASD_DB.getTableInfo(CurrentTableName);
    FieldCount = static_cast<int>(fields.size());
    fillStructureGrid(StructureGrid, fields);
    showTableRelations();
    showColumnCommands();
}

void TMainF::SetDBGridWidth(QTableView* grid) {
    capColumnWidths(grid);
    // The widths the user set on the table's columns stay.
    if (grid == DBGrid1 && m_columnWidths)
        m_columnWidths->restore();
}

void TMainF::RefreshTableClick() {
    if (CurrentTableName.isEmpty())
        return;
    if (!settleUnpostedEdit())
        return;
    if (AST_Table.isOpen())
        AST_Table.close();
    openTableData(); // reads the table that the selection last put into the dataset
    SetDBGridWidth(DBGrid1);
}

void TMainF::showRowPosition() {
    if (!AST_Table.isOpen()) {
        m_rowPosition->clear();
        return;
    }
    const QString rows = formatCount(AST_Table.rowCount());
    const std::int64_t current = AST_Table.currentRow();
    QString text = current < 0 ? tr("共 %1 行").arg(rows)
                               : tr("第 %1 行，共 %2 行").arg(formatCount(current + 1), rows);
    if (!AST_Table.isComplete())
        text += tr("（仍在读取）");
    m_rowPosition->setText(text);
}

void TMainF::showLoadProgress() {
    // A count that ends within 200 ms is not worth a word.
    const bool counting = AST_Table.isOpen() && !AST_Table.isComplete();
    if (!counting || m_loadClock.elapsed() < LongOperation::kShowAfterMs) {
        m_loadProgress->hide();
        m_loadProgress->clear();
        return;
    }
    const QString name = readableName(AST_Table.tableName());
    const QString rows = formatCount(AST_Table.rowCount());
    if (!AST_Table.isView())
        m_loadProgress->setText(tr("正在读取表 %1：已读 %2 行").arg(name, rows));
    else if (AST_Table.isOrderWaiting())
        m_loadProgress->setText(
            tr("正在读取视图 %1：已读 %2 行，读完后按所选的列排序").arg(name, rows));
    else
        m_loadProgress->setText(tr("正在读取视图 %1：已读 %2 行").arg(name, rows));
    m_loadProgress->show();
}

void TMainF::openTableData() {
    AST_Table.open();
    // Why the rows cannot be changed stays shown while they are (any other message goes).
    statusBar()->showMessage(AST_Table.readOnlyReason());
}

bool TMainF::settleUnpostedEdit() {
    DBGrid1->commitEditor(); // what is typed into an open cell editor counts
    const TableDataset::State state = AST_Table.state();
    if (state != TableDataset::State::Editing && state != TableDataset::State::Inserting)
        return true;
    if (!AST_Table.hasChanges())
        return true; // an untouched row: closing the dataset loses nothing
    // The user decides with the row in view.
    PageControl1->setCurrentWidget(TabSheet2);
    DBGrid1->scrollTo(DBGrid1->currentIndex());
    DBGrid1->setFocus();
    const QString text = tr("表 %1 的当前行有尚未保存的修改。\n保存修改，放弃修改，还是返回该行？")
                             .arg(readableName(AST_Table.tableName()));
    switch (m_prompts.askUnpostedEdit(this, text)) {
    case Prompts::UnpostedEdit::Post:
        // A failing post shows its message and keeps the user on the row.
        return guarded(this, m_prompts, [this] { AST_Table.post(); });
    case Prompts::UnpostedEdit::Discard:
        AST_Table.cancel();
        return true;
    case Prompts::UnpostedEdit::Stay:
        break;
    }
    return false;
}

void TMainF::rereadStaleTableData(bool askAgain) {
    if (m_rereadingTable || !AST_Table.isOpen() || m_operation->isRunning() || !AST_Table.isStale())
        return;
    const std::uint64_t generation = ASD_DB.schemaGeneration();
    if (!askAgain && AST_Table.hasChanges() && m_askedGeneration == generation)
        return;
    m_askedGeneration = generation;
    // Asking turns to the data tab, which would ask again.
    m_rereadingTable = true;
    const bool settled = settleUnpostedEdit();
    m_rereadingTable = false;
    if (!settled)
        return;
    try {
        AST_Table.reread();
    } catch (const AppError& e) {
        showStatus(
            explainedMessage(e)); // the table went away meanwhile: the data view shows no rows
        return;
    }
    SetDBGridWidth(DBGrid1);
}
