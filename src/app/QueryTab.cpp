#include "app/QueryTab.h"

#include "app/Controls.h"
#include "app/LongOperation.h"
#include "app/QueryLog.h"
#include "app/QueryPane.h"
#include "app/QueryScript.h"
#include "app/SqlEditor.h"
#include "connection/AppError.h"
#include "connection/Connection.h"
#include "connection/Query.h"
#include "connection/SqliteMessage.h"
#include "connection/StatementEnds.h"
#include "connection/Transaction.h"
#include "grid/DBNavigator.h"
#include "grid/TableGridView.h"
#include "grid/WindowedGridView.h"
#include "script/QueryHistory.h"
#include "script/ScriptRun.h"
#include "script/StatementKind.h"
#include "ui/PluralCount.h"

#include <QAction>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFontDatabase>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <optional>

QueryTab::QueryTab(Connection& db, Query& query, LongOperation& operation, Prompts& prompts,
                   Runner run, QWidget* parent)
    : QWidget(parent), m_db(db), ASQ_QuerySQL(query), m_operation(operation), m_run(std::move(run)),
      m_prompts(prompts) {
    setObjectName(QStringLiteral("TabSheet3"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    auto* split = new QSplitter(Qt::Vertical, this);
    m_editorTabs = new QTabWidget(split);
    SqlMemo = new SqlEditor(m_editorTabs);
    SqlMemo->setObjectName(QStringLiteral("SqlMemo"));
    SqlMemo->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    buildEditorTabs();
    auto* box = new QGroupBox(split);
    box->setObjectName(QStringLiteral("GroupBox2"));
    auto* boxLayout = new QVBoxLayout(box);
    boxLayout->setContentsMargins(0, 4, 0, 0);
    auto* bar = new QHBoxLayout;
    // The current tab's navigator bar, grid and log show; each tab has its own.
    m_navigators = new QStackedWidget(box);
    QueryBySql = makeButton("QueryBySql", tr("执行"), box);
    QueryBySql->setToolTip(tr("执行 (F5, Ctrl+Enter)"));
    m_stopButton = makeButton("QueryStop", tr("停止"), box);
    m_stopButton->setToolTip(tr("停止正在执行的语句 (Esc)"));
    m_stopButton->setEnabled(false);
    bar->addWidget(m_navigators);
    bar->addStretch(1);
    bar->addWidget(QueryBySql);
    QueryRunAll = makeButton("QueryRunAll", tr("执行全部"), box);
    QueryRunAll->setToolTip(tr("执行全部语句 (Shift+F5, Ctrl+Shift+Enter)"));
    QueryRunSelection = makeButton("QueryRunSelection", tr("执行选中"), box);
    QueryRunSelection->setToolTip(tr("执行选中的语句 (Ctrl+E)"));
    QueryExplain = makeButton("QueryExplain", tr("计划"), box);
    QueryExplain->setToolTip(tr("当前语句的查询计划，不执行它 (Ctrl+L)"));
    bar->addWidget(QueryRunAll);
    bar->addWidget(QueryRunSelection);
    bar->addWidget(QueryExplain);
    bar->addWidget(m_stopButton);
    boxLayout->addLayout(bar);
    // The grid with its outcome line over the log; the user moves the line between them.
    auto* results = new QSplitter(Qt::Vertical, box);
    results->setObjectName(QStringLiteral("QueryResultSplit"));
    results->setChildrenCollapsible(false);
    m_grids = new QStackedWidget(results);
    results->addWidget(m_grids);
    boxLayout->addWidget(results, 1);

    connect(QueryBySql, &QPushButton::clicked, this,
            [this] { m_run([this] { QueryBySqlClick(); }); });
    connect(m_stopButton, &QPushButton::clicked, this, &QueryTab::stopQuery);
    // F5 and Ctrl+Return run the text from anywhere on the tab, like the button.
    auto* execute = new QAction(this);
    execute->setObjectName(QStringLiteral("QueryBySqlShortcut"));
    execute->setShortcuts({QKeySequence(Qt::Key_F5), QKeySequence(Qt::CTRL | Qt::Key_Return),
                           QKeySequence(Qt::CTRL | Qt::Key_Enter)});
    execute->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    addAction(execute);
    connect(execute, &QAction::triggered, this, [this] {
        if (QueryBySql->isEnabled())
            m_run([this] { QueryBySqlClick(); });
    });
    // Escape on the tab stops a running statement; otherwise it is left to the focused control.
    m_stopAction = new QAction(this);
    m_stopAction->setObjectName(QStringLiteral("QueryStopShortcut"));
    m_stopAction->setShortcut(QKeySequence(Qt::Key_Escape));
    m_stopAction->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    m_stopAction->setEnabled(false);
    addAction(m_stopAction);
    connect(m_stopAction, &QAction::triggered, this, &QueryTab::stopQuery);
    // While a statement runs without returning rows, the status bar still counts the time.
    m_progressTick = new QTimer(this);
    m_progressTick->setInterval(100);
    connect(m_progressTick, &QTimer::timeout, this, &QueryTab::showRowsRead);
    buildScriptControls(results);
    // The first tab's result: the window's query under DBGrid2 and DBNavigator2.
    addPane(SqlMemo, nullptr);
    // The grid takes most of the room; the log keeps a few lines, and either may be made small.
    // The editor starts with a little less than the result, so that a result shows several rows
    // even in a short window.
    m_grids->setMinimumHeight(48);
    m_bottomTabs->setMinimumHeight(60);
    results->setStretchFactor(0, 4);
    results->setStretchFactor(1, 1);
    results->setSizes({320, 80});
    split->addWidget(m_editorTabs);
    split->addWidget(box);
    split->setStretchFactor(0, 2);
    split->setStretchFactor(1, 3);
    split->setSizes({260, 393});
    layout->addWidget(split, 1);
}

QueryPane* QueryTab::addPane(SqlEditor* editor, std::unique_ptr<Query> own, int number) {
    auto pane = own ? std::make_unique<QueryPane>(editor, std::move(own), number, m_navigators,
                                                  m_grids, m_logs)
                    : std::make_unique<QueryPane>(editor, ASQ_QuerySQL, m_navigators, m_grids,
                                                  m_logs);
    QueryPane* p = pane.get();
    m_panes.push_back(std::move(pane));
    Query& query = p->query();
    // A new result puts the cursor on its first row, as opening a dataset does; a streamed one
    // when its first rows arrive. (The model has followed the query by then: it connected
    // first.)
    connect(&query, &Query::changed, this, [p] { p->showFirstRow(); });
    connect(&query, &Query::rowsRead, this, [this, p] {
        p->showFirstRow();
        showRowsRead();
    });
    connect(&query, &Query::finished, this, [this, p] {
        m_run([this] { queryFinished(); });
        Q_EMIT resultFinished(&p->query());
    });
    // The line tells how the text last run went: once the text is changed, it no longer does.
    connect(editor, &QPlainTextEdit::textChanged, p->outcome(), [this, p] {
        if (!runningIn(p))
            p->showOutcome(QString(), false);
    });
    // A click on a statement's line puts the editor's cursor on the statement.
    connect(p->logView(), &QListView::activated, this, [p](const QModelIndex& index) {
        const auto pos = index.data(QueryLogModel::PositionRole).toLongLong();
        SqlEditor* e = p->editor();
        if (pos < 0 || pos > e->document()->characterCount() - 1)
            return;
        QTextCursor c = e->textCursor();
        c.setPosition(static_cast<int>(pos));
        e->setTextCursor(c);
        e->setFocus();
    });
    if (!m_pane)
        showPane(p);
    Q_EMIT resultGridAdded(p->grid());
    return p;
}

QueryPane* QueryTab::paneOf(const QWidget* editor) const {
    for (const auto& p : m_panes)
        if (p->editor() == editor)
            return p.get();
    return nullptr;
}

void QueryTab::showPane(QueryPane* pane) {
    if (!pane || pane == m_pane)
        return;
    m_pane = pane;
    SqlMemo = pane->editor();
    m_navigators->setCurrentWidget(pane->navigator());
    m_grids->setCurrentWidget(pane->gridPage());
    m_logs->setCurrentWidget(pane->logView());
    Q_EMIT currentResultChanged();
}

bool QueryTab::runningIn(const QueryPane* pane) const {
    return (m_script && m_script->pane == pane) || pane->query().isRunning();
}

const Query& QueryTab::currentQuery() const {
    return m_pane->query();
}

QTableView* QueryTab::resultGrid() const {
    return m_pane->grid();
}

void QueryTab::QueryBySqlClick() {
    if (busy())
        return;
    runScript(SqlMemo->toPlainText(), 0, Run::First);
}

void QueryTab::showingFailures(QueryPane& pane, const std::function<void()>& step) {
    try {
        step();
    } catch (const AppError& e) {
        pane.showError(explainedMessage(e));
        throw;
    }
}

void QueryTab::stopQuery() {
    if (m_script && m_script->pane->query().isRunning())
        m_script->pane->query().stop();
    // A script's statements running on their own thread.
    if (m_script) {
        m_scriptStop = true;
        m_db.interrupt();
    }
}

void QueryTab::showRowsRead() {
    if (!m_script)
        return;
    QueryPane& pane = *m_script->pane;
    const Query& query = pane.query();
    if (!query.isRunning()) {
        showScriptProgress();
        return;
    }
    if (!query.returnedColumns()) {
        showRunningTime();
        return;
    }
    const QString text = tr("已读取 %1 行", nullptr, pluralCount(query.recordCount()))
                             .arg(formatCount(query.recordCount()));
    pane.showOutcome(tr("正在执行… %1").arg(text), false);
    m_operation.progress(text);
}

void QueryTab::showRunningTime() {
    const QString text = tr("已用时 %1 秒").arg(m_clock.elapsed() / 1000);
    m_script->pane->showOutcome(tr("正在执行… %1").arg(text), false);
    m_operation.progress(text);
}

void QueryTab::queryFinished() {
    if (!m_script)
        return;
    if (!m_script->firstOnly) {
        scriptRowsFinished();
        return;
    }
    const Query& query = m_script->pane->query();
    std::optional<QString> failed = query.runError();
    if (failed)
        failed = explainedMessage(query.runErrorCode(), *failed);
    finishFirst(failed, failed && query.wasStopped());
}

void QueryTab::finishFirst(const std::optional<QString>& failed, bool stopped) {
    const std::unique_ptr<Script> script = std::move(m_script);
    QueryPane& pane = *script->pane;
    Query& query = pane.query();
    const qint64 elapsedMs = m_clock.elapsed();
    m_progressTick->stop();
    m_stopButton->setEnabled(false);
    m_stopAction->setEnabled(false);
    m_operation.end();
    std::optional<QString> dropped = failed;
    std::optional<Transaction> bracket =
        script->transaction ? std::move(script->transaction) : query.takeBracket();
    showingFailures(pane, [&] {
        if (!bracket)
            return;
        if (!failed) {
            int code = 0;
            dropped = rollBackOnFailure(
                *bracket, [&] { bracket->commit(); }, &code);
            if (dropped)
                dropped = explainedMessage(code, *dropped);
        } else {
            // A statement that failed (or was interrupted) inside SQLite may have ended the
            // transaction itself; what is left of it is rolled back.
            bracket->rollback();
        }
    });
    const QString took = QString::number(elapsedMs);
    if (stopped) {
        const QString what = query.returnedColumns() ? tr("返回 %1 行", nullptr, pluralCount(query.recordCount()))
                                                           .arg(query.recordCount())
                                                     : tr("未更改任何数据");
        pane.showOutcome(tr("已停止：%1，用时 %2 毫秒").arg(what, took), false);
    } else if (dropped) {
        pane.showError(*dropped);
        recordHistory(script->historyText, pane.outcome()->text());
        return;
    } else if (query.returnedColumns()) {
        pane.showOutcome(tr("返回 %1 行，用时 %2 毫秒", nullptr, pluralCount(query.recordCount()))
                             .arg(query.recordCount())
                             .arg(took), false);
    } else {
        // The rows the statement itself changed, not those its triggers changed beside; a
        // statement that changed no row (CREATE, say) leaves sqlite3_changes at an earlier
        // statement's count.
        const qint64 changed = m_db.totalChanges() != m_changesBefore ? query.changes() : 0;
        pane.showOutcome(tr("影响 %1 行，用时 %2 毫秒", nullptr, pluralCount(changed))
                             .arg(changed)
                             .arg(took), false);
    }
    capColumnWidths(pane.grid());
    pane.navigator()->updateButtons();
    if (pane.goLastWhenDone && pane.rowCount() > 0) {
        const QModelIndex current = pane.grid()->currentIndex();
        pane.grid()->setCurrentSourceCell(pane.rowCount() - 1,
                                          current.isValid() ? current.column() : 0);
    }
    pane.goLastWhenDone = false;
    recordHistory(script->historyText, pane.outcome()->text());
}
