#include "app/QueryTab.h"

#include "app/Controls.h"
#include "app/LongOperation.h"
#include "app/QueryLog.h"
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
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <optional>

namespace {

// Shows the outcome line; an error stands out in red.
void showOutcome(QLabel* label, const QString& text, bool error) {
    label->setStyleSheet(error ? QStringLiteral("color: #b00020;") : QString());
    label->setToolTip(text);
    label->setText(text);
}

void showError(QLabel* label, const QString& message) {
    showOutcome(label, QCoreApplication::translate("QueryTab", "错误：%1").arg(message), true);
}

} // namespace

QueryTab::QueryTab(Connection& db, Query& query, LongOperation& operation, Prompts& prompts,
                   Runner run, QWidget* parent)
    : QWidget(parent), m_db(db), ASQ_QuerySQL(query), m_operation(operation), m_run(std::move(run)),
      DS_QUERY(query), m_prompts(prompts) {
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
    using B = DBNavigator::Button;
    DBNavigator2 = new DBNavigator({B::First, B::Prior, B::Next, B::Last, B::Refresh}, box);
    DBNavigator2->setObjectName(QStringLiteral("DBNavigator2"));
    QueryBySql = makeButton("QueryBySql", tr("执行"), box);
    QueryBySql->setToolTip(tr("执行 (F5, Ctrl+Enter)"));
    m_stopButton = makeButton("QueryStop", tr("停止"), box);
    m_stopButton->setToolTip(tr("停止正在执行的语句 (Esc)"));
    m_stopButton->setEnabled(false);
    bar->addWidget(DBNavigator2);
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
    auto* gridPane = new QWidget(results);
    auto* gridLayout = new QVBoxLayout(gridPane);
    gridLayout->setContentsMargins(0, 0, 0, 0);
    gridLayout->setSpacing(0);
    // The grid scrolls through every row of the result, however many.
    DBGrid2 = new WindowedGridView(gridPane);
    setUpGrid(DBGrid2, "DBGrid2");
    DBGrid2->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Ranges of cells are selected for copying; a click on a row's header selects the row.
    DBGrid2->setSelectionBehavior(QAbstractItemView::SelectItems);
    DBGrid2->setSelectionMode(QAbstractItemView::ExtendedSelection);
    DBGrid2->setWindowedModel(&DS_QUERY);
    gridLayout->addWidget(DBGrid2, 1);
    QueryOutcome = new QLabel(gridPane);
    QueryOutcome->setObjectName(QStringLiteral("QueryOutcome"));
    QueryOutcome->setTextFormat(Qt::PlainText);
    QueryOutcome->setTextInteractionFlags(Qt::TextSelectableByMouse);
    QueryOutcome->setContentsMargins(4, 2, 4, 2);
    gridLayout->addWidget(QueryOutcome);
    // The line tells how the text last run went: once the text is changed, it no longer does.
    connect(SqlMemo, &QPlainTextEdit::textChanged, QueryOutcome, [this] {
        if (!busy())
            showOutcome(QueryOutcome, QString(), false);
    });
    results->addWidget(gridPane);
    boxLayout->addWidget(results, 1);

    // A new result puts the cursor on its first row, as opening a dataset does; a streamed one
    // when its first rows arrive.
    // (The model has followed the query by then: it connected first.)
    connect(&ASQ_QuerySQL, &Query::changed, this, &QueryTab::showFirstRow);
    connect(&ASQ_QuerySQL, &Query::rowsRead, this, &QueryTab::showFirstRow);
    connect(&ASQ_QuerySQL, &Query::rowsRead, this, &QueryTab::showRowsRead);
    connect(&ASQ_QuerySQL, &Query::finished, this, [this] { m_run([this] { queryFinished(); }); });
    DBNavigator2->bind(
        DBGrid2,
        [this] {
            NavigatorState s;
            s.open = ASQ_QuerySQL.isOpen();
            s.rows = rowCount();
            s.current = DBGrid2->currentSourceRow();
            s.complete = !ASQ_QuerySQL.isRunning();
            return s;
        },
        [this](NavigatorButton b) {
            // Refresh shows the rows already fetched again; the text is not run again.
            if (b == NavigatorButton::Refresh)
                DBGrid2->viewport()->update();
            // "Last" while rows are still read goes to the last row once they all are.
            if (b == NavigatorButton::Last)
                m_goLastWhenDone = true;
        });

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
    // The grid takes most of the room; the log keeps a few lines, and either may be made small.
    gridPane->setMinimumHeight(48);
    m_bottomTabs->setMinimumHeight(72);
    results->setStretchFactor(0, 3);
    results->setStretchFactor(1, 1);
    results->setSizes({300, 100});
    split->addWidget(m_editorTabs);
    split->addWidget(box);
    split->setSizes({301, 352});
    layout->addWidget(split, 1);
}

QTableView* QueryTab::resultGrid() const {
    return DBGrid2;
}

std::int64_t QueryTab::rowCount() const {
    return DS_QUERY.totalRows();
}

void QueryTab::showFirstRow() {
    if (DBGrid2->currentSourceRow() < 0 && rowCount() > 0 && DS_QUERY.columnCount() > 0)
        DBGrid2->setCurrentSourceCell(0, 0);
}

void QueryTab::QueryBySqlClick() {
    if (busy())
        return;
    m_runText = SqlMemo->toPlainText();
    runScript(m_runText, 0, Run::First);
}

void QueryTab::showingFailures(const std::function<void()>& step) {
    try {
        step();
    } catch (const AppError& e) {
        showError(QueryOutcome, explainedMessage(e));
        throw;
    }
}

void QueryTab::stopQuery() {
    if (ASQ_QuerySQL.isRunning())
        ASQ_QuerySQL.stop();
    // A script's statements running on their own thread.
    if (m_script) {
        m_scriptStop = true;
        m_db.interrupt();
    }
}

void QueryTab::showRowsRead() {
    if (!ASQ_QuerySQL.isRunning()) {
        showScriptProgress();
        return;
    }
    if (!ASQ_QuerySQL.returnedColumns()) {
        showRunningTime();
        return;
    }
    const QString text = tr("已读取 %1 行").arg(formatCount(ASQ_QuerySQL.recordCount()));
    showOutcome(QueryOutcome, tr("正在执行… %1").arg(text), false);
    m_operation.progress(text);
}

void QueryTab::showRunningTime() {
    const QString text = tr("已用时 %1 秒").arg(m_clock.elapsed() / 1000);
    showOutcome(QueryOutcome, tr("正在执行… %1").arg(text), false);
    m_operation.progress(text);
}

void QueryTab::queryFinished() {
    if (!m_script)
        return;
    if (!m_script->firstOnly) {
        scriptRowsFinished();
        return;
    }
    std::optional<QString> failed = ASQ_QuerySQL.runError();
    if (failed)
        failed = explainedMessage(ASQ_QuerySQL.runErrorCode(), *failed);
    finishFirst(failed, failed && ASQ_QuerySQL.wasStopped());
}

void QueryTab::finishFirst(const std::optional<QString>& failed, bool stopped) {
    const std::unique_ptr<Script> script = std::move(m_script);
    const qint64 elapsedMs = m_clock.elapsed();
    m_progressTick->stop();
    m_stopButton->setEnabled(false);
    m_stopAction->setEnabled(false);
    m_operation.end();
    std::optional<QString> dropped = failed;
    std::optional<Transaction> bracket =
        script->transaction ? std::move(script->transaction) : ASQ_QuerySQL.takeBracket();
    showingFailures([&] {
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
        const QString what = ASQ_QuerySQL.returnedColumns()
                                 ? tr("返回 %1 行").arg(ASQ_QuerySQL.recordCount())
                                 : tr("未更改任何数据");
        showOutcome(QueryOutcome, tr("已停止：%1，用时 %2 毫秒").arg(what, took), false);
    } else if (dropped) {
        showError(QueryOutcome, *dropped);
        recordHistory(m_runText, QueryOutcome->text());
        return;
    } else if (ASQ_QuerySQL.returnedColumns()) {
        showOutcome(QueryOutcome,
                    tr("返回 %1 行，用时 %2 毫秒").arg(ASQ_QuerySQL.recordCount()).arg(took),
                    false);
    } else {
        // The rows the statement itself changed, not those its triggers changed beside; a
        // statement that changed no row (CREATE, say) leaves sqlite3_changes at an earlier
        // statement's count.
        const qint64 changed = m_db.totalChanges() != m_changesBefore ? ASQ_QuerySQL.changes() : 0;
        showOutcome(QueryOutcome, tr("影响 %1 行，用时 %2 毫秒").arg(changed).arg(took), false);
    }
    capColumnWidths(DBGrid2);
    DBNavigator2->updateButtons();
    if (m_goLastWhenDone && rowCount() > 0) {
        const QModelIndex current = DBGrid2->currentIndex();
        DBGrid2->setCurrentSourceCell(rowCount() - 1, current.isValid() ? current.column() : 0);
    }
    m_goLastWhenDone = false;
    recordHistory(m_runText, QueryOutcome->text());
}
