#pragma once

#include "app/QueryParameters.h"
#include "app/SqlEditor.h"
#include "connection/Connection.h"
#include "connection/Transaction.h"
#include "script/ScriptSplit.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QTimer>
#include <QWidget>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class Connection;
class LongOperation;
class DBNavigator;
class Query;
class Prompts;
class QAction;
class QLabel;
class QLineEdit;
class QListView;
class QListWidget;
class QTreeWidget;
class QTreeWidgetItem;
struct HistoryEntry;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QTableView;
class QTimer;
class QSplitter;
class QueryHistory;
class QCheckBox;
class QLabel;
class QueryLogModel;
class QueryPane;
class QStackedWidget;
class StatementEnds;
class WindowedGridView;
struct StatementKind;

// The query tab (TabSheet3): the SQL text box SqlMemo, the button QueryBySql ("执行") with F5 and
// Ctrl+Return, the read-only result grid DBGrid2 with its navigator bar DBNavigator2, and one
// outcome line. Running the text goes through the transaction bracket on the window's query
// ASQ_QuerySQL; every further editor tab has a query, grid, navigator, outcome line and log of
// its own (QueryPane), and the current tab's show.
//
// The statement runs on a thread of its own (Query::start()) while the window stays usable: its
// rows show as they are read, the status bar shows how many after 200 ms, and "停止" (the tab's
// button, Escape on the tab, or the status bar's button) interrupts it. The bracket commits after
// the statement's last row; a stopped or failed statement is rolled back.
//
// Beside it, "执行全部" (QueryRunAll: Shift+F5, Ctrl+Shift+Return) and "执行选中"
// (QueryRunSelection: Ctrl+E) run every statement of the text or of the selection, in order, in
// one transaction (none of it is kept after an error or a stop); a script that handles its own
// transaction, or holds a statement that cannot run inside one, runs statement by statement as
// written. The log under the grid (QueryLog) lists each statement with its outcome; the grid
// shows the rows of the last statement that returns rows. "计划" (QueryExplain: Ctrl+L) shows the
// query plan of the statement under the cursor in the log. Every text run goes into the history
// (QueryHistory) unless it sets a key. Statements that write the schema table ask first.
class QueryTab : public QWidget {
    Q_OBJECT
public:
    // Runs a command handler under the window's error guard.
    using Runner = std::function<void(const std::function<void()>&)>;

    // `query` is the window's query (ASQ_QuerySQL), the first tab's result; both outlive the tab,
    // as does the window's long-operation indicator.
    QueryTab(Connection& db, Query& query, LongOperation& operation, Prompts& prompts, Runner run,
             QWidget* parent = nullptr);
    ~QueryTab() override;

    // The controls whose enabled flags the window's control states set.
    QPlainTextEdit* sqlMemo() const { return SqlMemo; }
    QPushButton* executeButton() const { return QueryBySql; }
    // The current tab's grid (DBGrid2 on the first tab) and the query whose rows it shows.
    QTableView* resultGrid() const;
    const Query& currentQuery() const;

    // Starts the first statement of the memo's text in the transaction bracket: "begin
    // transaction" (a failure escapes), then the statement; when it has run to its end, "commit
    // transaction". A failure inside is rolled back and shown only in the outcome line (a
    // failing rollback escapes).
    void QueryBySqlClick();
    // Interrupts the running statement (nothing when none runs).
    void stopQuery();

    // Runs every statement of the memo's text (QueryRunAll).
    void runAllClick();
    // Runs every statement of the memo's selection (QueryRunSelection); nothing when none.
    void runSelectionClick();
    // Shows the query plan of the statement under the cursor in the log (QueryExplain).
    void explainClick();
    // "打开 SQL 文件…" and "保存 SQL 文件…": the memo's text from and to a file (UTF-8; a file
    // that is not UTF-8 is read as GBK, and the status bar says so).
    void openSqlFile();
    void saveSqlFile();
    // Adds the two file commands to a menu (the window's 文件 menu).
    void addFileActions(QMenu* menu);
    SqlEditor* editor() const { return SqlMemo; }

    // The editor tabs (QueryTabs): the first is SqlMemo; 新建查询 (NewQueryTab, Ctrl+T) adds one,
    // Ctrl+W (or its close button) closes one, asking first when its text is not empty and not
    // saved to a file; a double click renames one; 打开 SQL 文件… opens a file in a tab named
    // after it. The buttons act on the current tab, and each tab has its own grid, navigator,
    // log and outcome line (the first tab's are DBGrid2, DBNavigator2, QueryLog and
    // QueryOutcome); a statement runs in the tab it was started in, and one statement runs at a
    // time: another tab is edited meanwhile, and a run asked for there is refused with the
    // reason in the status bar. Closing a tab whose statement runs stops it first, as 停止 does.
    // The tabs, their names and texts are kept per database file (a text that sets a key is
    // kept empty) and come back when the file is opened again; an encrypted file's are kept in
    // memory only, for this run, and the tab bar says so.
    QTabWidget* editorTabs() const { return m_editorTabs; }
    void newQueryTab();
    // Closes tab `index` (not the first); false when it stays.
    bool closeQueryTab(int index);
    // The window opened, closed or re-keyed its file: the tabs kept for the file now open show.
    void followDatabase();
    // Keeps the tabs of the file shown.
    void saveTabs();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

Q_SIGNALS:
    // A script may have changed the database's tables: the window reads its table list again.
    void schemaChanged();
    // A new tab's grid was made (it goes with its tab): the window sets it up as DBGrid2.
    void resultGridAdded(QTableView* grid);
    // Another tab became the current one: resultGrid() and currentQuery() are its.
    void currentResultChanged();
    // A statement started on `query` has ended.
    void resultFinished(const Query* query);

private:
    struct Script;
    // The log and history under the grid, the shortcuts and the file commands.
    void buildScriptControls(QSplitter* results);
    // The editor tabs around SqlMemo (QueryTabs.cpp).
    void buildEditorTabs();
    // What every editor has: the font, completion, the context menu, keeping the tabs.
    void setUpEditor(SqlEditor* editor);
    // Makes the result pane of `editor`: over the window's query when `own` is null (the first
    // tab), else over `own`, its controls numbered `number`.
    QueryPane* addPane(SqlEditor* editor, std::unique_ptr<Query> own, int number = 0);
    QueryPane* paneOf(const QWidget* editor) const;
    // Shows the pane of the current tab.
    void showPane(QueryPane* pane);
    // Whether a statement of `pane`'s runs.
    bool runningIn(const QueryPane* pane) const;
    SqlEditor* addEditor(const QString& name, const QString& text);
    // Removes tab `index` (not the first) with its result, its statement stopped first.
    void removeEditor(int index);
    void renameTab(int index);
    void showTabsNote();
    // Which statements of a text run: the first ("执行"), or all of them.
    enum class Run { First, All };
    // Splits `text` (found at `offset` of the memo), asks about dangerous statements, and starts
    // running the statements: every one, or only the first. The one runner of the three buttons:
    // the same text runs with the same bytes, in one transaction (immediate when it writes)
    // unless a statement cannot run inside one, or (not for "执行") the text handles its own.
    void runScript(const QString& text, qsizetype offset, Run run = Run::All);
    // Runs the statements from the next one on a thread of its own, up to one that returns rows.
    void continueScript();
    void scriptBatchDone();
    // While the script's statements run on their thread: how many have run, in the outcome line
    // and the status bar.
    void showScriptProgress();
    void startRowsStatement(int index);
    void scriptRowsFinished();
    enum class ScriptEnd { Done, Failed, Stopped };
    void finishScript(ScriptEnd end, int failedIndex = -1, const QString& message = {});
    // The connection closes (or the tab goes) while a script runs: its statement is interrupted,
    // its transaction rolled back, and nothing more of it runs.
    void abandonScript();
    // Closing the connection reaches the script through this link.
    struct ScriptLink : DatasetLink {
        explicit ScriptLink(QueryTab* t) : tab(t) {}
        void closeDataset() override { tab->abandonScript(); }
        QueryTab* tab;
    };
    ScriptLink m_scriptLink{this};
    // Asks before statements that may ruin the file; false when the user cancelled.
    bool confirmDangers(const std::vector<StatementKind>& kinds);
    void recordHistory(const QString& text, const QString& outcome);
    void showHistory();
    // The entry an item of the history list shows (nullptr for none).
    const HistoryEntry* historyEntry(const QTreeWidgetItem* item) const;
    // Makes the history pane tall enough for ten entries, taking room from the grid and then
    // from the editor.
    void showTenHistoryRows();
    void showStatus(const QString& text);
    CompleteCheck completeCheck();
    bool busy() const;

    // The statement on the rows query has ended.
    void queryFinished();
    // "执行"'s statement has ended (or its bracket could not begin): commit or roll back, and
    // say how it went.
    void finishFirst(const std::optional<QString>& failed, bool stopped);
    // "正在执行… 已用时 N 秒", in the outcome line and the status bar.
    void showRunningTime();
    // Runs `step`; an error that escapes it (a failing begin or rollback) is shown in `pane`'s
    // outcome line too.
    void showingFailures(QueryPane& pane, const std::function<void()>& step);
    void showRowsRead();

    Connection& m_db;
    Query& ASQ_QuerySQL;
    LongOperation& m_operation;
    Runner m_run;
    Prompts& m_prompts;
    // The current tab's editor (the first tab's is the one named SqlMemo).
    SqlEditor* SqlMemo = nullptr;
    QPushButton* QueryBySql = nullptr;
    QPushButton* m_stopButton = nullptr;
    QAction* m_stopAction = nullptr;
    // Each tab's result (the first tab's first) and the current tab's; the stacks show its
    // navigator bar, its grid with the outcome line, and its log.
    std::vector<std::unique_ptr<QueryPane>> m_panes;
    QueryPane* m_pane = nullptr;
    QStackedWidget* m_navigators = nullptr;
    QStackedWidget* m_grids = nullptr;
    QStackedWidget* m_logs = nullptr;
    // The run in progress: its clock and the total changes before it.
    QElapsedTimer m_clock;
    qint64 m_changesBefore = 0;
    QTimer* m_progressTick = nullptr;

    QTabWidget* m_editorTabs = nullptr;
    QLabel* m_tabsNote = nullptr;
    QAction* m_newTab = nullptr;
    int m_editorCount = 0;
    QString m_tabsFile;                         // the database whose tabs show
    bool m_tabsEncrypted = false;               // its tabs stay in memory only
    std::map<QString, QJsonArray> m_memoryTabs; // encrypted files' tabs, this run only
    QTimer m_saveTabsSoon;
    QPushButton* QueryRunAll = nullptr;
    QPushButton* QueryRunSelection = nullptr;
    QPushButton* QueryExplain = nullptr;
    QTabWidget* m_bottomTabs = nullptr;
    QLineEdit* m_historySearch = nullptr;
    QTreeWidget* m_historyList = nullptr;
    QPlainTextEdit* m_historyPreview = nullptr;
    std::unique_ptr<::QueryHistory> m_history;
    QLabel* m_historyEncryptedNote = nullptr;
    QCheckBox* m_keepEncryptedHistory = nullptr;
    // Shows the note that an encrypted database's history stays in memory, when it does.
    void showEncryptedHistoryNote();
    // The values last typed for each parameter name, offered again.
    std::map<QString, TypedParameter> m_lastParameters;
    QAction* m_openFile = nullptr;
    QAction* m_saveFile = nullptr;
    // The library whose sqlite3_complete() splits scripts (loaded on first use).
    std::unique_ptr<StatementEnds> m_splitter;
    // The script that runs (none when nothing does), and its stop request.
    std::unique_ptr<Script> m_script;
    std::atomic<bool> m_scriptStop{false};
    // How far the script's statements have got on the worker (the index just past the last).
    std::atomic<int> m_scriptPassed{0};
    // Held while a batch of the script's statements runs on its worker thread.
    std::optional<ConnectionLease> m_scriptLease;
};
