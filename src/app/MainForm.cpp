#include "app/MainForm.h"

#include "app/ChangeHistoryDialog.h"
#include "app/CipherSettingsDialog.h"
#include "app/ColumnCommands.h"
#include "app/ColumnWidths.h"
#include "app/CompareWindow.h"
#include "app/Controls.h"
#include "app/DataViewTools.h"
#include "app/DatabaseTools.h"
#include "app/EditCommands.h"
#include "app/ExportCommands.h"
#include "app/GridCommands.h"
#include "app/ImportCommands.h"
#include "app/LanguageMenu.h"
#include "app/LockWait.h"
#include "app/LongOperation.h"
#include "app/PasteCommand.h"
#include "app/PlotDock.h"
#include "app/QueryTab.h"
#include "app/RecentFileList.h"
#include "app/SchemaTab.h"
#include "app/ValuePanel.h"
#include "app/WindowLayout.h"
#include "connection/AppError.h"
#include "connection/KeyChange.h"
#include "connection/SqliteText.h"
#include "grid/CellDelegate.h"
#include "grid/CellRoles.h"
#include "grid/DBNavigator.h"
#include "grid/GridCopy.h"
#include "grid/ResultGridModel.h"
#include "grid/TableGridView.h"
#include "rows/CellKind.h"
#include "tabledef/AddTable.h"
#include "ui/ErrorGuard.h"
#include "ui/Prompts.h"

#include <QAction>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDockWidget>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSplitter>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableView>
#include <QThread>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// The open dialog's filter, translated when it is shown.
QString openFilter() {
    return TMainF::tr("Sqlite File(*.sqb)|*.sqb|Sqlite File(*.db3)|*.db3|"
                      "SQLite 数据库 (*.db *.sqlite *.sqlite3 *.db3 *.sqb)|*.db;*.sqlite;*.sqlite3;"
                      "*.db3;*.sqb|所有文件 (*)|*");
}

// The table tree. A right click opens the context menu without selecting the node under it.
class TableTree : public QTreeWidget {
public:
    using QTreeWidget::QTreeWidget;

protected:
    void mousePressEvent(QMouseEvent* event) override {
        if (event->button() == Qt::RightButton) {
            event->accept();
            return;
        }
        QTreeWidget::mousePressEvent(event);
    }
};

// Tells of every double click on a grid's cells, whoever handles it.
class DoubleClickWatch : public QObject {
public:
    DoubleClickWatch(QAbstractItemView* grid, std::function<void(const QPoint&)> clicked)
        : QObject(grid), m_clicked(std::move(clicked)) {
        grid->viewport()->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::MouseButtonDblClick)
            m_clicked(static_cast<QMouseEvent*>(event)->position().toPoint());
        return false;
    }

private:
    std::function<void(const QPoint&)> m_clicked;
};

} // namespace

TMainF::TMainF(Prompts& prompts, QWidget* parent) : QMainWindow(parent), m_prompts(prompts) {
    setObjectName(QStringLiteral("MainF"));
    setWindowTitle(tr("MainFrm"));
    setGeometry(237, 131, 923, 750);
    statusBar()->setObjectName(QStringLiteral("StatusBar"));
    m_operation = new LongOperation(statusBar(), this);
    connect(m_operation, &LongOperation::runningChanged, this, [this](bool running) {
        InitControlState(m_controlState);
        TreeView1->setEnabled(!running);
        // The data tab runs no statement meanwhile: it shows the rows it has read.
        AST_Table.setFrozen(running);
    });
    m_loadProgress = new QLabel(statusBar());
    m_loadProgress->setObjectName(QStringLiteral("LoadProgress"));
    statusBar()->addPermanentWidget(m_loadProgress);
    m_loadProgress->hide();
    m_columns = std::make_unique<ColumnCommands>(
        ColumnCommands::Window{this, m_prompts, ASD_DB, ASQ_QuerySQL, StructureGrid,
                               CurrentTableName, FieldCount, *m_operation,
                               [this] { ShowTableStruct(); },
                               [this](const QString& text) { showStatus(text); },
                               [this] { return settleUnpostedEdit(); },
                               [this](const QString& table) {
                                   RefreshTreeView();
                                   selectTableNode(table);
                               }},
        this);
    AST_Table.setHistory(&m_history);
    m_history.setLimits(ChangeHistoryDialog::savedLimits());
    buildMenus();
    buildFileCommands();
    buildLayout();
    buildSchemaTab();
    buildExportCommands();
    buildDatabaseTools();
    buildImportCommands();
    buildEditCommands();
    buildValuePanel();
    buildPlotDock();
    followQueryResults();
    // A statement that waits for another program's lock lets the window's events run meanwhile,
    // with a notice and 停止 in the status bar.
    m_lockWait = new LockWait(statusBar(), this);
    m_lockWait->attach(ASD_DB);
    // A large value is written in slices; the window stays alive meanwhile, with 停止.
    ASD_DB.setSlicePace([this](std::int64_t done, std::int64_t total) {
        return m_operation->paceSlices(tr("正在写入值"), done, total);
    });
    FormCreate();
    // The sizes and places the user gave the window and its parts in the last run.
    WindowLayout::restore(*this);
}

void TMainF::setDialogs(TAddTableForm* addTable, TAddFieldForm* addField) {
    AddTableForm = addTable;
    m_columns->setFieldDialog(addField);
}

TMainF::~TMainF() {
    WindowLayout::save(*this);
    m_edit.reset();
    // A paste under way rolls back while the dataset, the history and the connection it writes
    // through are still there.
    delete m_paste;
    // The comparison reads the open database on handles of its own: it ends first.
    delete m_compareWindow;
    m_export.reset();
    m_dbTools.reset();
    m_import.reset();
    FormDestroy();
    // The controls go before the members they show (the queries, the dataset and their models),
    // so that no control reads one of them while it is being destroyed.
    delete m_valueDock;
    delete m_plotDock; // its reading ends before the connection goes
    delete takeCentralWidget();
}

void TMainF::run(const std::function<void()>& handler) {
    guarded(this, m_prompts, handler);
}

void TMainF::buildMenus() {
    auto action = [this](QMenu* menu, const char* name, const QString& text,
                         void (TMainF::*handler)()) {
        QAction* a = menu->addAction(text);
        a->setObjectName(QLatin1String(name));
        if (handler)
            connect(a, &QAction::triggered, this,
                    [this, handler] { run([=, this] { (this->*handler)(); }); });
        return a;
    };
    q1 = menuBar()->addMenu(tr("文件"));
    q1->setObjectName(QStringLiteral("q1"));
    N1 = action(q1, "N1", tr("打开数据库"), &TMainF::N1Click);
    N1->setShortcut(QKeySequence::Open);
    m_openWithSettings = action(q1, "OpenWithCipherSettings", tr("以加密设置打开…"),
                                &TMainF::OpenWithCipherSettings);

    N2 = menuBar()->addMenu(tr("表"));
    N2->setObjectName(QStringLiteral("N2"));
    N3 = action(N2, "N3", tr("新建表"), &TMainF::N6Click);
    N4 = action(N2, "N4", tr("删除表"), &TMainF::N7Click);
    // The table editor: a whole table in one dialog (also on the structure tab and the tree's
    // context menu).
    N2->addSeparator();
    m_newTableFull = action(N2, "NewTableFull", tr("新建表（完整）…"), nullptr);
    m_editTable = action(N2, "EditTable", tr("修改表…"), nullptr);
    connect(m_newTableFull, &QAction::triggered, this,
            [this] { run([this] { m_columns->NewTableFullClick(); }); });
    connect(m_editTable, &QAction::triggered, this,
            [this] { run([this] { m_columns->EditTableClick(); }); });

    N5 = menuBar()->addMenu(tr("管理"));
    N5->setObjectName(QStringLiteral("N5"));
    N9 = action(N5, "N9", tr("加密"), &TMainF::N9Click);
    N10 = action(N5, "N10", tr("解密"), &TMainF::N10Click);
    N11 = action(N5, "N11", tr("修改密码"), &TMainF::N11Click);
    m_changeSettings =
        action(N5, "ChangeCipherSettings", tr("加密设置…"), &TMainF::ChangeCipherSettings);
    buildToolsMenu();

    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    N6 = action(PopupMenu1, "N6", tr("添加表"), &TMainF::N6Click);
    N7 = action(PopupMenu1, "N7", tr("删除表"), &TMainF::N7Click);
    PopupMenu1->addAction(m_editTable);
    N8 = action(PopupMenu1, "N8", tr("关闭数据库"), &TMainF::N8Click);
}

void TMainF::buildExportCommands() {
    m_export = std::make_unique<ExportCommands>(
        ExportCommands::Window{this, m_prompts, ASD_DB,
                               [this] { return &TabSheet3->currentQuery(); }, CurrentTableName,
                               *m_operation,
                               [this](const std::function<void()>& handler) { run(handler); },
                               [this] { return settleUnpostedEdit(); },
                               [this](const QString& table) -> std::int64_t {
                                   const bool counted = AST_Table.isOpen() &&
                                                        AST_Table.isComplete() &&
                                                        AST_Table.tableName() == table;
                                   return counted ? AST_Table.rowCount() : -1;
                               }},
        this);
    q1->addSeparator();
    m_export->addTo(q1, DBGrid1, TabSheet3->resultGrid());
    // The query tab's SQL files.
    q1->addSeparator();
    TabSheet3->addFileActions(q1);
}

void TMainF::buildImportCommands() {
    m_import = std::make_unique<ImportCommands>(
        ImportCommands::Window{this, m_prompts, ASD_DB, m_history, *m_operation,
                               [this](const std::function<void()>& handler) { run(handler); },
                               [this] { return settleUnpostedEdit(); },
                               [this] { return TableNameList; },
                               [this](const QString& table) { showImportedTable(table); },
                               [this](const QString& text) { showStatus(text); }},
        this);
    m_import->addTo(q1);
}

void TMainF::showImportedTable(const QString& table) {
    const QString shown = table.isEmpty() ? CurrentTableName : table;
    RefreshTreeView();
    if (selectTableNode(shown) && !table.isEmpty())
        PageControl1->setCurrentWidget(TabSheet2);
}

bool TMainF::selectTableNode(const QString& table) {
    QTreeWidgetItem* root = TreeView1->topLevelItem(0);
    for (int i = 0; root && i < root->childCount(); ++i) {
        if (root->child(i)->data(0, Qt::UserRole).toString() != table)
            continue;
        // Opens it (TreeView1Change), also when the rebuilt tree kept it selected.
        if (TreeView1->currentItem() == root->child(i) && m_selectedNode == root->child(i))
            TreeView1Change(root->child(i));
        else
            TreeView1->setCurrentItem(root->child(i));
        return true;
    }
    return false;
}

void TMainF::buildEditCommands() {
    m_edit = std::make_unique<EditCommands>(
        EditCommands::Window{this, m_prompts, ASD_DB, m_history, AST_Table, *m_operation,
                             [this](const std::function<void()>& handler) { run(handler); },
                             [this] { DBGrid1->commitEditor(); },
                             [this] { return settleUnpostedEdit(); },
                             [this](const QString& table) { showChangedTable(table); },
                             [this](const QString& text) { showStatus(text); }},
        this);
    m_edit->addMenu(menuBar(), N5->menuAction());
    InitControlState(m_controlState);
}

void TMainF::showChangedTable(const QString& table) {
    PageControl1->setCurrentWidget(TabSheet2);
    if (AST_Table.isOpen() && !AST_Table.isView() &&
        AST_Table.tableName().compare(table, Qt::CaseInsensitive) == 0) {
        AST_Table.reread(); // the current row stays
        return;
    }
    QTreeWidgetItem* root = TreeView1->topLevelItem(0);
    for (int i = 0; root && i < root->childCount(); ++i)
        if (root->child(i)->data(0, Qt::UserRole).toString().compare(table, Qt::CaseInsensitive) ==
            0) {
            TreeView1->setCurrentItem(root->child(i)); // opens it (TreeView1Change)
            return;
        }
}

void TMainF::buildLayout() {
    auto* central = new QWidget(this);
    auto* outer = new QVBoxLayout(central);
    outer->setContentsMargins(2, 0, 2, 2);
    outer->setSpacing(2);

    auto* strip = new QGroupBox(central);
    strip->setObjectName(QStringLiteral("GroupBox4"));
    auto* stripRow = new QHBoxLayout(strip);
    stripRow->setContentsMargins(11, 6, 11, 6);
    Label3 = new QLabel(strip);
    Label3->setObjectName(QStringLiteral("Label3"));
    Label3->setTextInteractionFlags(Qt::TextSelectableByMouse);
    stripRow->addWidget(Label3);
    outer->addWidget(strip);

    auto* splitter = new QSplitter(Qt::Horizontal, central);
    splitter->setObjectName(QStringLiteral("MainSplitter"));
    TreeView1 = new TableTree(splitter);
    TreeView1->setObjectName(QStringLiteral("TreeView1"));
    TreeView1->setHeaderHidden(true);
    TreeView1->setIndentation(19);
    TreeView1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    TreeView1->setSelectionMode(QAbstractItemView::SingleSelection);
    TreeView1->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(TreeView1, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        PopupMenu1->popup(TreeView1->viewport()->mapToGlobal(pos));
    });
    connect(TreeView1, &QTreeWidget::itemSelectionChanged, this, [this] {
        const QList<QTreeWidgetItem*> selected = TreeView1->selectedItems();
        if (!selected.isEmpty())
            run([this, node = selected.first()] { TreeView1Change(node); });
    });

    auto* tabsFrame = new QGroupBox(splitter);
    tabsFrame->setObjectName(QStringLiteral("GroupBox3"));
    auto* tabsLayout = new QVBoxLayout(tabsFrame);
    tabsLayout->setContentsMargins(1, 5, 1, 1);
    PageControl1 = new QTabWidget(tabsFrame);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    PageControl1->setStyleSheet(
        QStringLiteral("QTabBar::tab { min-width: 80px; min-height: 21px; }"));
    TabSheet1 = buildStructureTab();
    TabSheet2 = buildDataTab();
    TabSheet3 = new QueryTab(ASD_DB, ASQ_QuerySQL, *m_operation, m_prompts,
                             [this](const std::function<void()>& handler) { run(handler); });
    // A script that changed the tables shows them in the tree.
    connect(TabSheet3, &QueryTab::schemaChanged, this,
            [this] { run([this] { RefreshTreeView(); }); });
    SqlMemo = TabSheet3->sqlMemo();
    QueryBySql = TabSheet3->executeButton();
    PageControl1->addTab(TabSheet1, tr("表结构"));
    PageControl1->addTab(TabSheet2, tr("表数据"));
    PageControl1->addTab(TabSheet3, tr("查询"));
    PageControl1->setCurrentIndex(0);
    tabsLayout->addWidget(PageControl1);

    splitter->addWidget(TreeView1);
    splitter->addWidget(tabsFrame);
    splitter->setStretchFactor(0, 0);
    splitter->setStretchFactor(1, 1);
    splitter->setSizes({177, 729});
    outer->addWidget(splitter, 1);
    setCentralWidget(central);
}

void TMainF::buildValuePanel() {
    m_valueDock = new QDockWidget(tr("值面板"), this);
    m_valueDock->setObjectName(QStringLiteral("ValuePanel"));
    m_valueDock->setFeatures(QDockWidget::DockWidgetClosable | QDockWidget::DockWidgetMovable |
                             QDockWidget::DockWidgetFloatable);
    m_valuePanel = new ValuePanel(m_prompts, m_valueDock);
    m_valueDock->setWidget(m_valuePanel);
    // Under the grids: beside them it would narrow the columns that SetDBGridWidth caps.
    addDockWidget(Qt::BottomDockWidgetArea, m_valueDock);
    resizeDocks({m_valueDock}, {190}, Qt::Vertical);

    m_viewMenu = menuBar()->addMenu(tr("视图"));
    m_viewMenu->setObjectName(QStringLiteral("ViewMenu"));
    QAction* toggle = m_valueDock->toggleViewAction();
    toggle->setObjectName(QStringLiteral("ValuePanelAction"));
    toggle->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_V));
    m_viewMenu->addAction(toggle);

    setUpCellGrid(DBGrid1);
    setUpCellGrid(TabSheet3->resultGrid());
    QAction* showText = addShowTextAction(
        m_viewMenu, DBGrid1, qobject_cast<ResultGridModel*>(TabSheet3->resultGrid()->model()));
    // The data tab's 显示文本 button is the menu's action itself.
    showText->setIconText(tr("显示文本"));
    m_showTextButton->setDefaultAction(showText);
    m_viewMenu->addSeparator();
    addLanguageMenu(m_viewMenu, m_prompts, this);
    m_paste =
        new PasteCommand({DBGrid1, ASD_DB, *m_operation, [this] { return settleUnpostedEdit(); },
                          [this](const std::function<void()>& handler) { run(handler); },
                          [this](const QString& text) { showStatus(text); }},
                         this);
    connect(DBGrid1, &TableGridView::commitPendingInput, m_valuePanel,
            [this] { guarded(this, m_prompts, [this] { m_valuePanel->applyText(); }); });
    // A value too long for the grid's cell editor is edited in the panel, shown for it.
    connect(DBGrid1, &TableGridView::editTooLong, this,
            [this](const QModelIndex&, const QString& why) {
                m_valueDock->show();
                m_valueDock->raise();
                m_valuePanel->editWhole(DBGrid1);
                showStatus(why);
            });
    // The panel shows the grid of the tab the user turns to.
    connect(PageControl1, &QTabWidget::currentChanged, this, [this] {
        if (PageControl1->currentWidget() == TabSheet2) {
            m_valuePanel->showGrid(DBGrid1);
            // Back from the structure or the query tab: the rows show the columns of now.
            if (AST_Table.isStale())
                run([this] { rereadStaleTableData(true); });
        } else if (PageControl1->currentWidget() == TabSheet3)
            m_valuePanel->showGrid(TabSheet3->resultGrid());
    });
}

void TMainF::followQueryResults() {
    // A new query tab's grid does what DBGrid2 does: the cell painter, copying, the value panel,
    // the export menu, 在表格中显示文本.
    connect(TabSheet3, &QueryTab::resultGridAdded, this, [this](QTableView* grid) {
        setUpCellGrid(grid);
        m_export->addQueryGrid(grid);
        if (auto* model = qobject_cast<ResultGridModel*>(grid->model())) {
            QAction* showText = m_showTextButton->defaultAction();
            model->setShowsText(showText->isChecked());
            connect(showText, &QAction::toggled, model, &ResultGridModel::setShowsText);
        }
    });
    // The value panel and the chart show the current tab's result.
    connect(TabSheet3, &QueryTab::currentResultChanged, this, [this] {
        if (PageControl1->currentWidget() != TabSheet3)
            return;
        m_valuePanel->showGrid(TabSheet3->resultGrid());
        m_plotDock->sourceChanged();
    });
    // A new result of the current tab is drawn again, with its own columns offered.
    connect(TabSheet3, &QueryTab::resultFinished, m_plotDock, [this](const Query* query) {
        if (PageControl1->currentWidget() != TabSheet3 || query != &TabSheet3->currentQuery())
            return;
        m_plotDock->sourceChanged();
        m_plotDock->rowsChanged();
    });
}

void TMainF::setUpCellGrid(QAbstractItemView* grid) {
    // A double click or Enter on a cell shown as (MEMO), (BLOB) or (GRAPHIC) shows its value in
    // the value panel; the cell itself stays as it is.
    auto showValue = [this, grid](const QModelIndex& index) {
        const auto kind = static_cast<CellKind>(index.data(CellRole::Kind).toInt());
        const bool placeholder =
            (kind == CellKind::Memo || kind == CellKind::Blob || kind == CellKind::Graphic) &&
            !(index.flags() & Qt::ItemIsEditable);
        if (!index.isValid() || !placeholder)
            return;
        m_valueDock->show();
        m_valueDock->raise();
        m_valuePanel->showGrid(grid);
    };
    // The cell delegate may take a double click for itself: the viewport's event is watched.
    new DoubleClickWatch(grid,
                         [grid, showValue](const QPoint& at) { showValue(grid->indexAt(at)); });
    connect(grid, &QAbstractItemView::activated, this, showValue);
    if (!qobject_cast<CellDelegate*>(grid->itemDelegate()))
        grid->setItemDelegate(new CellDelegate(grid));
    addCopyCommands(grid, [this](const QString& text) { showStatus(text); });
    m_valuePanel->followGrid(grid);
}

QWidget* TMainF::buildStructureTab() {
    auto* tab = new QWidget;
    tab->setObjectName(QStringLiteral("TabSheet1"));
    auto* layout = new QVBoxLayout(tab);
    layout->setContentsMargins(9, 7, 9, 9);

    auto* nameRow = new QHBoxLayout;
    auto* label = new QLabel(tr("表名："), tab);
    label->setObjectName(QStringLiteral("Label2"));
    EditTName = new QLineEdit(tab);
    EditTName->setObjectName(QStringLiteral("EditTName"));
    EditTName->setReadOnly(true);
    EditTName->setFixedWidth(177);
    nameRow->addWidget(label);
    nameRow->addSpacing(12);
    nameRow->addWidget(EditTName);
    nameRow->addStretch(1);
    layout->addLayout(nameRow);

    auto* fieldInfo = new QGroupBox(tr("字段信息"), tab);
    fieldInfo->setObjectName(QStringLiteral("FieldInfo"));
    auto* infoLayout = new QVBoxLayout(fieldInfo);
    infoLayout->setContentsMargins(0, 8, 0, 0);
    StringGrid1 = makeGrid("StringGrid1", fieldInfo);
    StringGrid1->setModel(&StructureGrid);
    StringGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    StringGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
    StringGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    StringGrid1->verticalHeader()->setMinimumWidth(20);
    const int widths[] = {120, 128, 141, 122, 108};
    for (int c = 0; c < 5; ++c)
        StringGrid1->setColumnWidth(c, widths[c]);
    StringGrid1->horizontalHeader()->setStretchLastSection(true);
    connect(StringGrid1->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) {
                if (current.isValid())
                    StructureGrid.setCurrentRow(current.row() + 1);
            });
    infoLayout->addWidget(StringGrid1);
    layout->addWidget(fieldInfo, 1);
    layout->addWidget(buildRelationsView(tab));

    auto* buttons = new QHBoxLayout;
    AddFiled = makeButton("AddFiled", tr("添加字段"), tab);
    DeleteField = makeButton("DeleteField", tr("删除字段"), tab);
    ModifyField = makeButton("ModifyField", tr("修改字段"), tab);
    buttons->addSpacing(9);
    buttons->addWidget(AddFiled);
    buttons->addSpacing(20);
    buttons->addWidget(DeleteField);
    buttons->addSpacing(20);
    buttons->addWidget(ModifyField);
    m_editTableButton = makeButton("EditTable", tr("修改表…"), tab);
    buttons->addSpacing(20);
    buttons->addWidget(m_editTableButton);
    buttons->addStretch(1);
    layout->addLayout(buttons);
    connect(m_editTableButton, &QPushButton::clicked, this,
            [this] { run([this] { m_columns->EditTableClick(); }); });
    connect(AddFiled, &QPushButton::clicked, this,
            [this] { run([this] { m_columns->AddFiledClick(); }); });
    connect(DeleteField, &QPushButton::clicked, this,
            [this] { run([this] { m_columns->DeleteFieldClick(); }); });
    connect(ModifyField, &QPushButton::clicked, this,
            [this] { run([this] { m_columns->ModifyFieldClick(); }); });
    return tab;
}

QWidget* TMainF::buildDataTab() {
    auto* tab = new QWidget;
    tab->setObjectName(QStringLiteral("TabSheet2"));
    auto* layout = new QVBoxLayout(tab);
    layout->setContentsMargins(8, 4, 8, 8);
    auto* box = new QGroupBox(tr("数据信息"), tab);
    box->setObjectName(QStringLiteral("GroupBox1"));
    auto* boxLayout = new QVBoxLayout(box);
    boxLayout->setContentsMargins(0, 4, 0, 0);
    auto* bar = new QHBoxLayout;
    using B = DBNavigator::Button;
    DBNavigator1 = new DBNavigator({B::First, B::Prior, B::Next, B::Last, B::Insert, B::Delete,
                                    B::Edit, B::Post, B::Cancel, B::Refresh},
                                   box);
    DBNavigator1->setObjectName(QStringLiteral("DBNavigator1"));
    RefreshTable = makeButton("RefreshTable", tr("刷新"), box);
    RefreshTable->setMinimumWidth(49);
    bar->addWidget(DBNavigator1);
    bar->addWidget(RefreshTable);
    m_showTextButton = new QToolButton(box);
    m_showTextButton->setObjectName(QStringLiteral("ShowTextButton"));
    bar->addWidget(m_showTextButton);
    bar->addStretch(1);
    m_rowPosition = new QLabel(box);
    m_rowPosition->setObjectName(QStringLiteral("RowPosition"));
    bar->addWidget(m_rowPosition);
    boxLayout->addLayout(bar);
    auto* grid = new TableGridView(box);
    m_dataTools = new DataViewTools(
        DataViewTools::Window{box, AST_Table, grid, [this] { return settleUnpostedEdit(); },
                              [this](const std::function<void()>& handler) { run(handler); },
                              [this](const QString& text) { showStatus(text); }},
        this);
    boxLayout->addWidget(m_dataTools->filterRow());
    boxLayout->addWidget(m_dataTools->findRow());
    boxLayout->addWidget(m_dataTools->columnFilterBar());
    grid->setObjectName(QStringLiteral("DBGrid1"));
    grid->setTableModel(&DataSource1);
    grid->setGuard(
        [this](const std::function<void()>& command) { return guarded(this, m_prompts, command); });
    grid->setDeleteConfirmation(
        [this] { return m_prompts.confirm(this, tr("Confirm"), tr("Delete record?")); });
    grid->setDeleteRowsConfirmation([this](std::int64_t rows) {
        return m_prompts.confirm(this, tr("Confirm"),
                                 tr("删除选中的 %1 行？").arg(formatCount(rows)));
    });
    DataSource1.setErrorHandler([this](const QString& message) {
        guarded(this, m_prompts, [&] { throw AppError(message); });
    });
    bindTableNavigator(*DBNavigator1, *grid);
    connect(&AST_Table, &TableDataset::stateChanged, this, &TMainF::showRowPosition);
    connect(&AST_Table, &TableDataset::loadProgress, this, [this] {
        showRowPosition();
        showLoadProgress();
    });
    connect(&AST_Table, &TableDataset::reset, this, [this] {
        m_loadClock.start();
        showRowPosition();
        showLoadProgress();
    });
    connect(&AST_Table, &TableDataset::loadFailed, this,
            [this](const QString& message) { showStatus(message); });
    connect(&AST_Table, &TableDataset::schemaChanged, this,
            [this] { run([this] { rereadStaleTableData(false); }); });
    DBGrid1 = grid;
    m_columnWidths = new ColumnWidths(
        grid,
        [this] {
            return AST_Table.tableName().isEmpty()
                       ? QString()
                       : ASD_DB.database() + QLatin1Char('\n') + AST_Table.tableName();
        },
        [this](int c) {
            return c < AST_Table.columnCount() ? AST_Table.column(c).name : QString();
            // The grid sizes its columns by their types when the rows are read again; the user's
            // widths come after.
            connect(&AST_Table, &TableDataset::reset, m_columnWidths, &ColumnWidths::restore);
        });
    boxLayout->addWidget(DBGrid1, 1);
    connect(RefreshTable, &QPushButton::clicked, this,
            [this] { run([this] { RefreshTableClick(); }); });
    layout->addWidget(box, 1);
    return tab;
}

void TMainF::closeEvent(QCloseEvent* event) {
    if (settleUnpostedEdit())
        event->accept();
    else
        event->ignore();
}

void TMainF::showStatus(const QString& text) {
    // An outcome of a command: the next one replaces it, else it goes after a while.
    statusBar()->showMessage(text, LongOperation::kMessageMs);
}

QString TMainF::statusText() const {
    return statusBar()->currentMessage();
}

void TMainF::FormCreate() {
    InitControlState(NoDatabase);
}

void TMainF::FormDestroy() {
    TableNameList.clear();
    ASD_DB.close();
}

void TMainF::InitControlState(int state) {
    if (state != NoDatabase && state != DatabaseWithTables && state != DatabaseWithoutTables)
        return;
    m_controlState = state;
    // While a long operation runs, the commands that use the database wait for it to end.
    const bool idle = !m_operation->isRunning();
    N1->setEnabled(idle);
    m_openWithSettings->setEnabled(idle);
    m_recentMenu->menuAction()->setEnabled(idle);
    const bool open = state != NoDatabase && idle;
    const bool tables = state == DatabaseWithTables && idle;
    showColumnCommands();
    N2->menuAction()->setEnabled(open);
    N3->setEnabled(open);
    N4->setEnabled(tables);
    m_newTableFull->setEnabled(open);
    N6->setEnabled(open);
    N7->setEnabled(tables);
    N8->setEnabled(open);
    N5->menuAction()->setEnabled(open);
    for (QAction* a : {N9, N10, N11, m_changeSettings})
        a->setEnabled(open);
    if (m_dbTools)
        m_dbTools->setEnabled(open);
    m_toolsMenu->menuAction()->setEnabled(open);
    m_compareAction->setEnabled(open);
    if (m_schemaTab)
        m_schemaTab->setCommandsEnabled(open);
    QueryBySql->setEnabled(open);
    // The text can be edited while a statement runs: it is read only when run.
    SqlMemo->setEnabled(state != NoDatabase);
    TabSheet3->followDatabase(); // the query tabs of the file now open
    RefreshTable->setEnabled(tables);
    if (m_export) // gone while the window is destroyed
        m_export->setEnabled(tables, open);
    if (m_import)
        m_import->setEnabled(open);
    if (m_edit)
        m_edit->setEnabled(open);
}

void TMainF::showColumnCommands() {
    const bool tables = m_controlState == DatabaseWithTables && !m_operation->isRunning();
    const bool view = AST_Table.isView() && !CurrentTableName.isEmpty() &&
                      AST_Table.tableName() == CurrentTableName;
    const QString why = view ? tr("%1 是视图：视图的列由它的 SELECT 决定，不能添加、删除或修改字段")
                                   .arg(readableName(CurrentTableName))
                             : QString();
    for (QPushButton* b : {AddFiled, DeleteField, ModifyField, m_editTableButton}) {
        b->setEnabled(tables && !view);
        b->setToolTip(why);
    }
    m_editTable->setEnabled(tables && !view);
}

QString TMainF::openDialogFilter() {
    return openFilter();
}

void TMainF::N1Click() {
    const std::optional<QString> file = m_prompts.openFileName(this, openFilter());
    if (file)
        openDatabaseFile(*file);
}

void TMainF::OpenWithCipherSettings() {
    const std::optional<QString> file = m_prompts.openFileName(this, openFilter());
    if (!file)
        return;
    // The settings last remembered for the file, else SQLCipher 4's, to start from.
    CipherSettingsDialog dialog(RecentFileList::cipherSettings(QFileInfo(*file).absoluteFilePath())
                                    .value_or(CipherSettings::preset(CipherPreset::SqlCipher4)),
                                this);
    if (m_prompts.execDialog(dialog) != QDialog::Accepted)
        return;
    openDatabaseFile(*file, dialog.settings());
}

void TMainF::openFromArguments(const QStringList& arguments) {
    if (arguments.size() != 1 || arguments.first().isEmpty())
        return;
    // A full path, as the file dialog returns it (the root node and the path label show it).
    const QString file = QFileInfo(arguments.first()).absoluteFilePath();
    run([this, &file] { openDatabaseFile(file); });
}

void TMainF::openDatabaseFile(const QString& fileName,
                              const std::optional<CipherSettings>& settings) {
    // The password is asked before anything is closed, so Cancel leaves the open database as it is.
    std::optional<QString> password = m_prompts.inputPassword(this, tr("密码:"), {});
    if (!password)
        return;
    if (!settleUnpostedEdit()) {
        password->fill(QLatin1Char(' '));
        return;
    }
    ASD_DB.close();
    ASD_DB.setDatabase(fileName);
    const QString recentName = QFileInfo(ASD_DB.database()).absoluteFilePath();
    ASD_DB.setPreferredCipherSettings(settings ? settings
                                               : RecentFileList::cipherSettings(recentName));
    ASD_DB.setPassword(*password);
    password->fill(QLatin1Char(' '));
    // A key change that did not end (the program was killed) left its working copy beside the
    // file, every row in it: it goes before the file is opened, and the user learns why.
    if (removeInterruptedKeyChange(ASD_DB.database()))
        m_prompts.message(this, tr("上次对该数据库的加密、解密或修改密码没有完成，已经撤销：数据库"
                                   "保留原来的内容和密码，留下的临时副本已删除。"));
    // A file that is not a database, or a password that does not open it, shows here rather
    // than as an empty database.
    const auto leaveNoDatabase = [this] {
        ASD_DB.close();
        m_selectedNode = nullptr;
        TreeView1->clear();
        Label3->clear();
        InitControlState(NoDatabase);
    };
    try {
        ASD_DB.open();
    } catch (const AppError&) {
        if (!ASD_DB.openRefused())
            throw;
        leaveNoDatabase();
        // The settings the user chose did not open it either: the message names them rather
        // than pointing to the command just used.
        if (settings && ASD_DB.hasPassword())
            throw AppError(
                tr("无法用所选的加密设置（%1）或 SQLCipher 4、3、2、1 的默认设置打开该文件："
                   "密码错误，或者加密设置与该文件不符，或者该文件不是数据库!")
                    .arg(settings->label()));
        throw;
    }
    // A password given for a file that has none: it opened as the plain file it is.
    if (const std::optional<QString> notice = ASD_DB.takeOpenNotice())
        m_prompts.message(this, *notice);
    QStringList names;
    QString failure;
    if (!ASD_DB.getTableNames(names, &failure)) {
        leaveNoDatabase();
        throw AppError(failure);
    }
    m_dialogFileName = fileName;
    Label3->setText(fileName);
    // Another file's tree keeps nothing of the last one's arrangement.
    m_selectedNode = nullptr;
    TreeView1->clear();
    rebuildTree(names);
    RecentFileList::remember(recentName, ASD_DB.cipherSettings());
    refreshRecentMenu();
}

void TMainF::N8Click() {
    if (!settleUnpostedEdit())
        return;
    m_selectedNode = nullptr;
    TreeView1->clear();
    ASD_DB.close();
    InitControlState(NoDatabase);
    Label3->clear();
}

void TMainF::RefreshTreeView() {
    QStringList names;
    ASD_DB.getTableNames(names);
    rebuildTree(names);
}

void TMainF::rebuildTree(const QStringList& names) {
    TableNameList = names;
    TableCount = static_cast<int>(TableNameList.size());
    // The tree of the same database keeps what the user arranged: the root open or closed, and
    // the node selected (selected again without opening its rows anew). A new file's tree starts
    // with the root closed and nothing selected.
    const QTreeWidgetItem* oldRoot = TreeView1->topLevelItem(0);
    const bool expanded = oldRoot && oldRoot->isExpanded();
    const bool rootSelected = m_selectedNode && m_selectedNode == oldRoot;
    const QString selected = m_selectedNode && !rootSelected
                                 ? m_selectedNode->data(0, Qt::UserRole).toString()
                                 : QString();
    const QSignalBlocker quiet(TreeView1);
    m_selectedNode = nullptr;
    TreeView1->clear();
    auto* root = new QTreeWidgetItem(TreeView1, {m_dialogFileName});
    root->setToolTip(0, m_dialogFileName);
    for (const QString& name : TableNameList) {
        // Shown as it reads (GBK bytes as GB18030); the name as SQLite holds it names the table.
        auto* node = new QTreeWidgetItem(root, {readableName(name)});
        node->setData(0, Qt::UserRole, name);
        if (!selected.isEmpty() && name == selected)
            m_selectedNode = node;
    }
    if (rootSelected)
        m_selectedNode = root;
    root->setExpanded(expanded);
    if (m_selectedNode)
        TreeView1->setCurrentItem(m_selectedNode);
    else
        TreeView1->clearSelection();
    InitControlState(TableCount > 0 ? DatabaseWithTables : DatabaseWithoutTables);
    m_schemaTab->refresh();
}
