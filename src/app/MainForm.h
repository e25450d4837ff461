#pragma once

#include "connection/Connection.h"
#include "connection/Query.h"
#include "schema/FieldGrid.h"
#include "rows/TableDataset.h"
#include "grid/TableGridModel.h"

#include <QElapsedTimer>
#include <QMainWindow>
#include <QStringList>

#include <functional>
#include <memory>

class ColumnCommands;
class ColumnWidths;
class CompareWindow;
class SchemaTab;
struct SchemaObject;
class DataViewTools;
class DatabaseTools;
class EditCommands;
class ExportCommands;
class ImportCommands;
class LockWait;
class LongOperation;
class DBNavigator;
class PasteCommand;
class PlotDock;
class Prompts;
struct PlotSource;
class QueryTab;
class TableGridView;
class ValuePanel;
class TAddFieldForm;
class TAddTableForm;
class QAction;
class QAbstractItemView;
class QCloseEvent;
class QDragEnterEvent;
class QDropEvent;
class QDockWidget;
class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QToolButton;
class QTableView;
class QTreeWidget;
class QTreeWidgetItem;
class QWidget;

// The main window: the table tree, the three tabs, the menus, the one connection and the values
// the commands share. Controls carry the names of the design as their objectName; tests find
// them by that name and read the shared values through the few const accessors below. The query
// tab (QueryTab) and the column commands (ColumnCommands) are controllers of their own that the
// window wires.
class TMainF : public QMainWindow {
    Q_OBJECT
public:
    // The states that InitControlState applies.
    enum ControlState { NoDatabase = 0, DatabaseWithTables = 1, DatabaseWithoutTables = 4 };

    explicit TMainF(Prompts& prompts, QWidget* parent = nullptr);
    ~TMainF() override;

    // The dialogs the commands reuse, created once at start-up (AppWindows); null detaches them.
    void setDialogs(TAddTableForm* addTable, TAddFieldForm* addField);

    // Opens the database file named by the one command-line argument (`arguments` without the
    // program's name) as the open command does for a file chosen in its dialog: the password is
    // asked, a name that does not exist becomes a new database, and a file that cannot be read
    // shows its error in the error box. Any other number of arguments opens nothing.
    void openFromArguments(const QStringList& arguments);

    // Caps every column of a data grid (DBGrid1 or DBGrid2) at the grid's width divided by 8.
    void SetDBGridWidth(QTableView* grid);

    // What tests read: the shared values, the structure grid, the data view's dataset, the
    // connection, the history of changes, the status bar line, the 编辑 menu's commands.
    const QString& currentTableName() const { return CurrentTableName; }
    const QStringList& tableNameList() const { return TableNameList; }
    int tableCount() const { return TableCount; }
    int fieldCount() const { return FieldCount; }
    const FieldGrid& structureGrid() const { return StructureGrid; }
    const TableDataset& tableDataset() const { return AST_Table; }
    TableDataset& tableDataset() { return AST_Table; }
    Connection& connection() { return ASD_DB; }
    ChangeHistory& changeHistory() { return m_history; }
    QString statusText() const;
    EditCommands& editCommands() { return *m_edit; }

protected:
    // Closing the window settles a row whose changes are not posted first; staying keeps the
    // window open.
    void closeEvent(QCloseEvent* event) override;
    // A database file dropped on the window opens as the open command opens it.
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    // Shared values.
    QString CurrentTableName;
    QStringList TableNameList;
    int FieldCount = 0;
    int TableCount = 0;

    // The connection and its queries (ASQ_QuerySQL is the query tab's first result, which loses
    // its rows when a column command runs; ASQ_QueryCount belongs to the column commands).
    Connection ASD_DB;
    Query ASQ_Create{ASD_DB};
    Query ASQ_QuerySQL{ASD_DB};

    // The structure grid's model.
    FieldGrid StructureGrid{10};

    // The history of the changes made to rows of the open file (the 编辑 menu), before the
    // dataset that records into it.
    ChangeHistory m_history{ASD_DB};

    // The rows of the selected table and the data grid's model over them (DBGrid1 is a
    // TableGridView bound to DataSource1).
    TableDataset AST_Table{ASD_DB};
    TableGridModel DataSource1{AST_Table};

    // The dialogs, created once at start-up and reused (see AppWindows).
    TAddTableForm* AddTableForm = nullptr;

    // Controls.
    QMenu* q1 = nullptr;
    QAction* N1 = nullptr;
    QMenu* N2 = nullptr;
    QAction* N3 = nullptr;
    QAction* N4 = nullptr;
    QMenu* N5 = nullptr;
    QAction* N9 = nullptr;
    QAction* N10 = nullptr;
    QAction* N11 = nullptr;
    // 文件 / 以加密设置打开… and 管理 / 加密设置….
    QAction* m_openWithSettings = nullptr;
    QAction* m_changeSettings = nullptr;
    QMenu* PopupMenu1 = nullptr;
    QAction* N6 = nullptr;
    QAction* N7 = nullptr;
    QAction* N8 = nullptr;
    QLabel* Label3 = nullptr;
    QTreeWidget* TreeView1 = nullptr;
    QTabWidget* PageControl1 = nullptr;
    QWidget* TabSheet1 = nullptr;
    QLineEdit* EditTName = nullptr;
    QTableView* StringGrid1 = nullptr;
    QPushButton* AddFiled = nullptr;
    QPushButton* DeleteField = nullptr;
    QPushButton* ModifyField = nullptr;
    // The table editor's commands: 表 / 新建表（完整）… and 修改表… (the action also in the tree's
    // context menu, the button on the structure tab).
    QAction* m_newTableFull = nullptr;
    QAction* m_editTable = nullptr;
    QPushButton* m_editTableButton = nullptr;
    QWidget* TabSheet2 = nullptr;
    DBNavigator* DBNavigator1 = nullptr;
    QPushButton* RefreshTable = nullptr;
    QToolButton* m_showTextButton = nullptr; // 显示文本: the 视图 menu's ShowTextInGrid
    // The data grid's column widths as the user set them, per table for the session.
    ColumnWidths* m_columnWidths = nullptr;
    TableGridView* DBGrid1 = nullptr;
    QueryTab* TabSheet3 = nullptr;
    QPlainTextEdit* SqlMemo = nullptr;
    QPushButton* QueryBySql = nullptr;
    // The value panel in its dock ("ValuePanel"), shown and hidden by the 视图 menu's "值面板".
    QDockWidget* m_valueDock = nullptr;
    ValuePanel* m_valuePanel = nullptr;
    QMenu* m_viewMenu = nullptr;
    // The chart dock (PlotDock) beside the value panel, shown by 视图 / 图表.
    PlotDock* m_plotDock = nullptr;
    // The 架构 tab, and whether the data view's rows go back after its statement.
    SchemaTab* m_schemaTab = nullptr;
    QTreeWidget* m_relations = nullptr;
    bool m_reopenAfterSchemaChange = false;
    // 文件 / 最近打开: the databases opened last.
    QMenu* m_recentMenu = nullptr;
    // 工具 / 比较数据库…, and its window once opened (deleted before the connection).
    QMenu* m_toolsMenu = nullptr;
    QAction* m_compareAction = nullptr;
    CompareWindow* m_compareWindow = nullptr;

    // The column commands of the structure tab: a child object of the window, deleted with the
    // members because their count query lives on ASD_DB and must go before it.
    std::unique_ptr<ColumnCommands> m_columns;
    // The export commands (the 文件 menu's "导出" and the grids' context menus); deleted first,
    // so that an export under way stops before the connection and the query go.
    std::unique_ptr<ExportCommands> m_export;
    // The 管理 menu's integrity check, VACUUM and database facts; deleted before the connection.
    std::unique_ptr<DatabaseTools> m_dbTools;
    // The import commands (the 文件 menu's "导入"); deleted with the export commands, so that an
    // import under way rolls back before the connection goes.
    std::unique_ptr<ImportCommands> m_import;
    // The 编辑 menu: undo, redo and the history of changes; deleted first as well, so that an
    // undo under way rolls back before the connection goes.
    std::unique_ptr<EditCommands> m_edit;
    // The data grid's paste command (a child of the window, deleted first as well).
    PasteCommand* m_paste = nullptr;
    // A long piece of work under way (a statement of the query tab, a rebuild): while it runs
    // the commands that use the database are disabled.
    LongOperation* m_operation = nullptr;
    LockWait* m_lockWait = nullptr;
    // The state InitControlState last applied.
    int m_controlState = NoDatabase;
    bool m_rereadingTable = false;       // rereadStaleTableData() is asking or reading
    std::uint64_t m_askedGeneration = 0; // the schema generation a pending edit was asked in
    // Ordering, filtering and finding rows in the data tab.
    DataViewTools* m_dataTools = nullptr;
    // The data tab's position line and the status bar's line for the rows being counted.
    QLabel* m_rowPosition = nullptr;
    QLabel* m_loadProgress = nullptr;
    QElapsedTimer m_loadClock;

    // Application shell, opening and closing, the table tree.
    void FormCreate();
    void FormDestroy();
    // Applies a ControlState (0, 1 or 4); other numbers change nothing.
    void InitControlState(int state);
    // Enables the column commands of the structure tab for a table; a view shown has no
    // columns of its own to change (the buttons say so in their tooltips).
    void showColumnCommands();
    void N1Click();
    // The open dialog's filter (the open command's, also for the file to compare with).
    static QString openDialogFilter();
    // The open command once a file was chosen: asks the password, closes the open database and
    // opens `fileName` (a full path), then rebuilds the tree. The encryption settings tried
    // first are `settings` when given, else those remembered with the file's recent entry; those
    // that opened it are remembered.
    void openDatabaseFile(const QString& fileName,
                          const std::optional<CipherSettings>& settings = std::nullopt);
    // 文件 / 以加密设置打开…: the file dialog, the settings dialog, then the open command.
    void OpenWithCipherSettings();
    void N8Click();
    void RefreshTreeView();

    // Table selection, structure and the table data view (MainFormData.cpp).
    void TreeView1Change(QTreeWidgetItem* node);
    void ShowTableStruct();
    void RefreshTableClick();
    // Opens AST_Table with the table it holds and caps DBGrid1's columns; the status bar says
    // why a read-only table cannot be edited (and is cleared for any other). Throws as
    // TableDataset::open().
    void openTableData();
    // The data tab's line "第 i 行，共 N 行" and, once counting the rows has taken longer than
    // 200 ms, its progress in the status bar.
    void showRowPosition();
    void showLoadProgress();
    // Before a command that closes the data view's rows (closing the window or the database,
    // selecting another table, opening a file, a key change, reading the table again): a row
    // whose changes are not posted is shown on the data tab and the user is asked to post it,
    // discard the changes or stay. True when the command may go on; false when the user stays
    // or the post failed (its message shown), the row then still being edited.
    bool settleUnpostedEdit();
    // When the schema changed since the data tab's rows were read (by this program or another):
    // settles a pending edit as settleUnpostedEdit() does, then reads the table again with its
    // columns as they are now, keeping the current row. A failing read leaves its message in the
    // status bar. Nothing while a long operation runs or the user stays on the row. Unless
    // `askAgain`, a user who stayed is not asked again until the schema changes again.
    void rereadStaleTableData(bool askAgain);

    // New and drop table (MainFormTables.cpp).
    void N6Click();
    void N7Click();

    // Encryption and password (MainFormCrypto.cpp).
    void N9Click();
    void N10Click();
    void N11Click();
    // 管理 / 加密设置…: rewrites the encrypted file with the settings chosen, keeping its
    // password.
    void ChangeCipherSettings();
    // Asks for the new password and, when it is not empty, for it again; changes the key to it
    // when both entries agree. Cancel, or two entries that differ (said in a message), change
    // nothing. The status bar says what was done.
    void changeToEnteredPassword();
    // Runs `change` (which closes the connection and rewrites the file) with the pending edit
    // settled first and the table shown in the data view opened again afterwards, and remembers
    // the file's new encryption settings with its recent entry. False when the user stayed on
    // the pending edit and nothing was done.
    bool changeFileKey(const std::function<void()>& change);

    // The status bar line for outcomes that need no modal box.
    void showStatus(const QString& text);

    void buildMenus();
    // The export commands, in the 文件 menu and the grids' context menus.
    void buildExportCommands();
    // 文件 / 最近打开 and opening a dropped file (MainFormFiles.cpp).
    void buildFileCommands();
    void refreshRecentMenu();
    void openRecentFile(const QString& file);
    // The 架构 tab (MainFormSchema.cpp): after a statement of its own the tree and the data view
    // follow the new schema; 浏览数据 shows a table's rows on 表数据, a view's on 查询.
    void buildSchemaTab();
    void followSchemaChange();
    void browseSchemaObject(const SchemaObject& object);
    // Under the field grid: the table's indexes, triggers and foreign keys both ways, read-only.
    QWidget* buildRelationsView(QWidget* parent);
    void showTableRelations();
    // The database tools of the 管理 menu (MainFormTools.cpp).
    void buildDatabaseTools();
    // 工具 / 比较数据库… (MainFormCompare.cpp): the open database against a file chosen and
    // opened as the open command opens one (its password asked the same way).
    void buildToolsMenu();
    void CompareDatabases();
    // The import commands in the 文件 menu, and what the window shows after an import: the tree
    // read again, and `table` (when not empty; else the table shown before) selected.
    void buildImportCommands();
    void showImportedTable(const QString& table);
    // Selects table `table` in the tree, which shows it; false when the tree has no such table.
    bool selectTableNode(const QString& table);
    // The 编辑 menu, and what the window shows after an undo or redo: `table` on the data tab,
    // its rows read again.
    void buildEditCommands();
    void showChangedTable(const QString& table);
    void buildLayout();
    QWidget* buildStructureTab();
    QWidget* buildDataTab();
    // The value panel's dock and the 视图 menu; the panel follows both data grids.
    void buildValuePanel();
    // The chart dock (MainFormPlot.cpp) and what it shows: the query tab's result while that tab
    // is current, else the table or view selected in the tree.
    void buildPlotDock();
    PlotSource plotSource();
    // What both data grids share: the NULL-aware cell painter, the copy commands, the panel.
    void setUpCellGrid(QAbstractItemView* grid);
    // The query tab's further tabs: their grids set up as DBGrid2, and the value panel, the
    // chart and the export following the current tab's result.
    void followQueryResults();
    // Runs a handler under the error guard.
    void run(const std::function<void()>& handler);
    // Shows `names` in the tree under the root and applies state 1 or 4.
    void rebuildTree(const QStringList& names);

    Prompts& m_prompts;
    // The file name as the open dialog last returned it (root node and path label).
    QString m_dialogFileName;
    // The tree node whose selection TreeView1Change last took (restored when the user stays on
    // an unposted row); null after a rebuild of the tree.
    QTreeWidgetItem* m_selectedNode = nullptr;
};
