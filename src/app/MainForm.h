#pragma once

#include "connection/Connection.h"
#include "connection/Query.h"
#include "schema/FieldGrid.h"
#include "views/TableDataset.h"
#include "views/ResultGridModel.h"
#include "views/TableGridModel.h"

#include <QMainWindow>
#include <QStringList>

#include <functional>

class DBNavigator;
class Prompts;
class TAddFieldForm;
class TAddTableForm;
class TSetFieldFrm;
class QAction;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QTableView;
class QTreeWidget;
class QTreeWidgetItem;
class QWidget;

// The main window: the table tree, the three tabs, the menus, the one connection and the values
// the commands share. Controls carry the names of the design as their objectName.
class TMainF : public QMainWindow {
    Q_OBJECT
public:
    explicit TMainF(Prompts& prompts, QWidget* parent = nullptr);
    ~TMainF() override;

    // Shared values.
    QString CurrentTableName;
    QStringList TableNameList;
    int FieldCount = 0;
    int TableCount = 0;

    // The connection and its queries.
    Connection ASD_DB;
    Query ASQ_Create{ASD_DB};
    Query ASQ_QuerySQL{ASD_DB};
    Query ASQ_QueryCount{ASD_DB};

    // The structure grid's model.
    FieldGrid StructureGrid{10};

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
    QMenu* PopupMenu1 = nullptr;
    QAction* N6 = nullptr;
    QAction* N7 = nullptr;
    QAction* N8 = nullptr;
    QLabel* Label3 = nullptr;
    QTreeWidget* TreeView1 = nullptr;
    QTabWidget* PageControl1 = nullptr;
    QWidget* TabSheet1 = nullptr;
    QLineEdit* EditTName = nullptr;
    QGroupBox* FieldInfo = nullptr;
    QTableView* StringGrid1 = nullptr;
    QPushButton* AddFiled = nullptr;
    QPushButton* DeleteField = nullptr;
    QPushButton* ModifyField = nullptr;
    QWidget* TabSheet2 = nullptr;
    DBNavigator* DBNavigator1 = nullptr;
    QPushButton* RefreshTable = nullptr;
    QTableView* DBGrid1 = nullptr;
    QWidget* TabSheet3 = nullptr;
    QPlainTextEdit* SqlMemo = nullptr;
    DBNavigator* DBNavigator2 = nullptr;
    QPushButton* QueryBySql = nullptr;
    QTableView* DBGrid2 = nullptr;

    // Application shell, opening and closing, the table tree.
    void FormCreate();
    void FormDestroy();
    void InitControlState(int state);
    void N1Click();
    void N8Click();
    void RefreshTreeView();

    // --- Table selection, structure and the table data view (MainFormData.cpp).
    // The rows of the selected table and the data grid's model over them (DBGrid1 is a
    // TableGridView bound to DataSource1).
    TableDataset AST_Table{ASD_DB};
    TableGridModel DataSource1{AST_Table};
    void TreeView1Change(QTreeWidgetItem* node);
    void ShowTableStruct();
    void SetDBGridWidth(QTableView* grid);
    void RefreshTableClick();

    // --- New and drop table (MainFormTables.cpp).
    void N6Click();
    void N7Click();
    // The dialogs, created once at start-up and reused (see AppWindows).
    TAddTableForm* AddTableForm = nullptr;
    TAddFieldForm* AddFieldForm = nullptr;
    TSetFieldFrm* SetFieldFrm = nullptr;

    // --- Column commands (MainFormColumns.cpp).
    void AddFiledClick();
    void DeleteFieldClick();
    void ModifyFieldClick();

private:
    // Removes one data row of a field grid; later rows move up.
    void DeleteGridRow(int row, FieldGrid& grid);
    // 1 when the table holds a row, 0 when it is empty (reads one row at most). Throws AppError
    // with SQLite's message (no such table, ...).
    int CountTableRecords(const QString& name);

public:

    // --- Query view (MainFormQuery.cpp).
    // The query grid's read-only model over ASQ_QuerySQL (DBGrid2 and DBNavigator2 read it).
    ResultGridModel DS_QUERY{ASQ_QuerySQL};
    // One line under the query grid: rows returned and the time taken, rows changed, or the
    // error of the last run.
    QLabel* QueryOutcome = nullptr;
    void QueryBySqlClick();
    // Enables DBNavigator2's buttons for the query grid's current row.
    void updateQueryNavigator();
    // Moves through the query's rows, or shows them again (refresh).
    void queryNavigatorClicked(int button);

    // --- Encryption and password (MainFormCrypto.cpp).
    void N9Click();
    void N10Click();
    void N11Click();

    // The status bar line for outcomes that need no modal box.
    void showStatus(const QString& text);
    QString statusText() const;

private:
    void buildMenus();
    void buildLayout();
    QWidget* buildStructureTab();
    QWidget* buildDataTab();
    QWidget* buildQueryTab();
public:
    // Runs a handler under the error guard.
    void run(const std::function<void()>& handler);
    Prompts& prompts() { return m_prompts; }

private:
    // Shows `names` in the tree under the root and applies state 1 or 4.
    void rebuildTree(const QStringList& names);

    Prompts& m_prompts;
    // The file name as the open dialog last returned it (root node and path label).
    QString m_dialogFileName;
};
