// The 架构 tab and what the window does when the schema changes under it.
#include "app/MainForm.h"

#include "app/QueryTab.h"
#include "app/SchemaTab.h"
#include "connection/AppError.h"
#include "connection/SqlText.h"
#include "schema/StructureView.h"
#include "grid/TableGridView.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QTreeWidget>

void TMainF::buildSchemaTab() {
    m_schemaTab = new SchemaTab(SchemaTab::Window{
        m_prompts, ASD_DB, [this](const std::function<void()>& handler) { run(handler); },
        [this] {
            if (!settleUnpostedEdit())
                return false;
            // The data view's readers would hold the tables the statement changes.
            m_reopenAfterSchemaChange = AST_Table.isOpen();
            if (m_reopenAfterSchemaChange)
                AST_Table.close();
            return true;
        },
        [this] { followSchemaChange(); }, [this](const SchemaObject& o) { browseSchemaObject(o); },
        [this] { return CurrentTableName; }});
    PageControl1->addTab(m_schemaTab, tr("架构"));
}

void TMainF::followSchemaChange() {
    RefreshTreeView();
    const bool reopen = m_reopenAfterSchemaChange;
    m_reopenAfterSchemaChange = false;
    // A view shown stays while it exists.
    const bool viewShown = AST_Table.isView() && AST_Table.tableName() == CurrentTableName &&
                           !ASD_DB.getTableInfo(CurrentTableName).isEmpty();
    if (!CurrentTableName.isEmpty() && !TableNameList.contains(CurrentTableName) && !viewShown) {
        // The table shown was dropped or renamed: the tabs show no table.
        if (AST_Table.isOpen())
            AST_Table.close();
        CurrentTableName.clear();
        EditTName->clear();
        FieldCount = 0;
        fillStructureGrid(StructureGrid, {});
        showTableRelations();
        return;
    }
    if (reopen && !CurrentTableName.isEmpty())
        openTableData();
}

void TMainF::browseSchemaObject(const SchemaObject& object) {
    if (object.kind == SchemaObject::Kind::Table) {
        QTreeWidgetItem* root = TreeView1->topLevelItem(0);
        for (int i = 0; root && i < root->childCount(); ++i)
            if (root->child(i)->data(0, Qt::UserRole).toString() == object.name) {
                TreeView1->setCurrentItem(root->child(i));
                if (CurrentTableName == object.name)
                    PageControl1->setCurrentWidget(TabSheet2);
                return;
            }
        return;
    }
    // A view's rows open read-only on the data tab. No node of the tree is a view: the tree
    // shows none selected, so that choosing a table there opens it again.
    if (!settleUnpostedEdit())
        return;
    {
        const QSignalBlocker quiet(TreeView1);
        TreeView1->setCurrentItem(nullptr);
        TreeView1->clearSelection();
    }
    m_selectedNode = nullptr;
    CurrentTableName = object.name;
    AST_Table.setViewName(object.name);
    PageControl1->setCurrentWidget(TabSheet2);
    openTableData(); // a failure ends the handler in the error box
    ShowTableStruct();
    SetDBGridWidth(DBGrid1);
}

QWidget* TMainF::buildRelationsView(QWidget* parent) {
    m_relations = new QTreeWidget(parent);
    m_relations->setObjectName(QStringLiteral("TableRelations"));
    m_relations->setHeaderHidden(true);
    m_relations->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_relations->setSelectionMode(QAbstractItemView::NoSelection);
    m_relations->setMaximumHeight(160);
    return m_relations;
}

void TMainF::showTableRelations() {
    m_relations->clear();
    if (CurrentTableName.isEmpty() || !ASD_DB.isConnected())
        return;
    TableRelations relations;
    try {
        relations = readTableRelations(ASD_DB, CurrentTableName);
    } catch (const AppError&) {
        return; // the field grid above says what can be read of the table
    }
    const std::pair<QString, const QStringList*> groups[] = {
        {tr("索引"), &relations.indexes},
        {tr("触发器"), &relations.triggers},
        {tr("外键"), &relations.foreignKeys},
        {tr("被引用"), &relations.referencedBy}};
    for (const auto& [title, lines] : groups) {
        auto* group = new QTreeWidgetItem(
            m_relations, {QStringLiteral("%1 (%2)").arg(title).arg(lines->size())});
        for (const QString& line : *lines)
            new QTreeWidgetItem(group, {line});
        group->setExpanded(true);
    }
}
