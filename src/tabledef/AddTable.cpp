#include "tabledef/AddTable.h"

#include "connection/AppError.h"
#include "tabledef/AddField.h"
#include "tabledef/CreateTableSql.h"
#include "ui/Prompts.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QTableView>

TAddTableForm::TAddTableForm(Prompts& prompts, QWidget* parent) : PlainDialog(prompts, parent) {
    setObjectName(QStringLiteral("AddTableForm"));
    setWindowTitle(tr("添加新表"));
    setFixedSize(543, 334);
    move(550, 224); // first placed here, then where the user leaves it

    Label2 = new QLabel(tr("新建表名："), this);
    Label2->setObjectName(QStringLiteral("Label2"));
    Label2->move(14, 10);
    Label2->adjustSize();
    EditTName = new QLineEdit(this);
    EditTName->setObjectName(QStringLiteral("EditTName"));
    EditTName->setGeometry(94, 7, 177, 21);

    FieldInfo = new QGroupBox(tr("字段信息"), this);
    FieldInfo->setObjectName(QStringLiteral("FieldInfo"));
    FieldInfo->setGeometry(15, 43, 522, 250);

    StringGrid1 = new QTableView(FieldInfo);
    StringGrid1->setObjectName(QStringLiteral("StringGrid1"));
    StringGrid1->setGeometry(8, 20, 489, 185);
    StringGrid1->setModel(&DesignerGrid);
    StringGrid1->setSelectionBehavior(QAbstractItemView::SelectItems);
    StringGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
    StringGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    StringGrid1->setTabKeyNavigation(false);
    StringGrid1->verticalHeader()->setDefaultSectionSize(24);
    StringGrid1->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // Column 0 holds nothing in the designer: a narrow stub leaves room for the type and
    // default texts, which would otherwise be cut off.
    StringGrid1->verticalHeader()->setFixedWidth(20);
    StringGrid1->horizontalHeader()->setFixedHeight(24);
    StringGrid1->horizontalHeader()->setHighlightSections(false);
    const int widths[] = {96, 104, 96, 80, 70};
    for (int c = 0; c < 5; ++c)
        StringGrid1->setColumnWidth(c, widths[c]);
    // The row of the selected cell is the grid's current row.
    connect(StringGrid1->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& current) {
                if (current.isValid())
                    DesignerGrid.setCurrentRow(current.row() + 1);
            });
    StringGrid1->setCurrentIndex(DesignerGrid.index(0, 0));

    AddFiled =
        addButton("AddFiled", tr("添加字段"), {22, 257, 75, 25}, [this] { AddFiledClick(); });
    ModifyField = addButton("ModifyField", tr("修改字段"), {126, 257, 75, 25},
                            [this] { ModifyFieldClick(); });
    CreateTable =
        addButton("CreateTable", tr("创建表"), {368, 297, 75, 25}, [this] { CreateTableClick(); });
    CancelCreate =
        addButton("CancelCreate", tr("取消"), {462, 297, 75, 25}, [this] { CancelCreateClick(); });

    setTabOrder(EditTName, StringGrid1);
    setTabOrder(StringGrid1, AddFiled);
    setTabOrder(AddFiled, ModifyField);
    setTabOrder(ModifyField, CreateTable);
    setTabOrder(CreateTable, CancelCreate);

    FormCreate();
}

void TAddTableForm::FormCreate() {
    writeFieldGridHeader(DesignerGrid);
}

void TAddTableForm::showEvent(QShowEvent* event) {
    PlainDialog::showEvent(event);
    if (!event->spontaneous())
        FormShow();
}

void TAddTableForm::FormShow() {
    EditTName->clear();
    CleanStringGrid(DesignerGrid);
    DesignedFieldCount = 0;
    EditTName->setFocus();
}

void TAddTableForm::AddFiledClick() {
    if (!AddFieldForm)
        throw AppError(tr("字段对话框不可用"));
    AddFieldForm->setCaptions(tr("添加字段"));
    // Only the main window's modify-column command locks the primary key box; every other use
    // offers it again.
    AddFieldForm->IsPrimary->setEnabled(true);
    if (m_prompts.execDialog(*AddFieldForm) != QDialog::Accepted)
        return;
    for (int r = 1; r < DesignerGrid.gridRowCount(); ++r) {
        if (DesignerGrid.cell(FieldGrid::NameCol, r) == AddFieldForm->ResultName) {
            m_prompts.message(this, tr("该字段名已存在!"));
            return;
        }
    }
    DesignerGrid.setGridRowCount(DesignerGrid.gridRowCount() + 1);
    AddFieldForm->writeResults(DesignerGrid, DesignedFieldCount + 1);
    ++DesignedFieldCount;
}

void TAddTableForm::ModifyFieldClick() {
    if (!AddFieldForm)
        throw AppError(tr("字段对话框不可用"));
    AddFieldForm->setCaptions(tr("修改字段"));
    AddFieldForm->IsPrimary->setEnabled(true);
    const int r = DesignerGrid.currentRow();
    AddFieldForm->ResultName = DesignerGrid.cell(FieldGrid::NameCol, r);
    AddFieldForm->ResultType = DesignerGrid.cell(FieldGrid::TypeCol, r);
    AddFieldForm->ResultDefault = DesignerGrid.cell(FieldGrid::DefaultCol, r);
    AddFieldForm->ResultPrimary = DesignerGrid.cell(FieldGrid::PrimaryCol, r) == yesText();
    AddFieldForm->ResultNullable = DesignerGrid.cell(FieldGrid::NotNullCol, r) != yesText();
    if (m_prompts.execDialog(*AddFieldForm) != QDialog::Accepted)
        return;
    AddFieldForm->writeResults(DesignerGrid, r);
}

void TAddTableForm::CreateTableClick() {
    const DesignedTable table = composeDesignedTable(EditTName->text(), DesignerGrid);
    if (!table.ok()) {
        m_prompts.message(this, table.message);
        return;
    }
    CreateSql = table.sql;
    NewTableName = EditTName->text();
    accept();
}

void TAddTableForm::CancelCreateClick() {
    reject();
}
