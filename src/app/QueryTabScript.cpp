// The query tab's scripts, log, history, plans and files (QueryTab.cpp holds "执行").
#include "app/QueryTab.h"

#include "app/LongOperation.h"
#include "app/QueryLog.h"
#include "app/QueryPane.h"
#include "app/QueryParameters.h"
#include "app/QueryScript.h"
#include "app/SqlEditor.h"
#include "app/SqlHighlighter.h"
#include "connection/AppError.h"
#include "connection/Connection.h"
#include "connection/Query.h"
#include "connection/SqlText.h"
#include "connection/SqliteMessage.h"
#include "connection/SqliteText.h"
#include "connection/StatementEnds.h"
#include "connection/Transaction.h"
#include "grid/DBNavigator.h"
#include "grid/TableGridView.h"
#include "grid/WindowedGridView.h"
#include "script/QueryHistory.h"
#include "script/QueryPlan.h"
#include "script/ScriptRun.h"
#include "script/StatementKind.h"
#include "script/StatementParameters.h"
#include "ui/Prompts.h"
#include "ui/PluralCount.h"

#include <QAction>
#include <QCheckBox>
#include <QDateTime>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QMainWindow>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSaveFile>
#include <QSettings>
#include <QSplitter>
#include <QStackedWidget>
#include <QStatusBar>
#include <QStringDecoder>
#include <QTabWidget>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <optional>
#include <thread>

namespace {

// The text a statement runs as: its lines separated by CR LF, whichever button runs it, so that
// the same text stores the same bytes; markers rewritten.
QString runText(const QString& statement) {
    // Most statements are one line: the replace, which prepares a search each time, is skipped.
    if (!statement.contains(QLatin1Char('\n')))
        return rewriteParameterMarkers(statement);
    QString text = statement;
    text.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
    return rewriteParameterMarkers(text);
}

// The text a statement with bound parameters runs as: its lines separated by CR LF, its markers
// kept for binding, "::" made ":".
QString boundText(const QString& statement) {
    QString text = collapseDoubleColons(statement);
    text.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
    return text;
}

} // namespace

void QueryTab::Script::statementEnded(int index, bool mayChange, bool transactionOpen) {
    changesPending = changesPending || mayChange;
    if (transactionOpen) {
        if (openTransactionFrom < 0)
            openTransactionFrom = index;
        return;
    }
    // No transaction is open (any more): what it changed stays, unless it was rolled back.
    if (changesPending && !kinds[static_cast<size_t>(index)].rollsBack)
        changesKept = true;
    changesPending = false;
    openTransactionFrom = -1;
}

QString QueryTab::Script::keptWhenEndedEarly() const {
    if (openTransactionFrom >= 0) {
        const int line = statement(openTransactionFrom).line;
        return changesKept
                   ? QueryTab::tr("（第 %1 行开始的事务已回滚，此前已提交的更改保留）").arg(line)
                   : QueryTab::tr("（第 %1 行开始的事务已回滚，没有保留任何更改）").arg(line);
    }
    return changesKept ? QueryTab::tr("（之前的语句已生效）")
                       : QueryTab::tr("（没有保留任何更改）");
}

void QueryTab::buildScriptControls(QSplitter* results) {
    // The log and the history share the space under the grid.
    m_bottomTabs = new QTabWidget(results);
    m_bottomTabs->setObjectName(QStringLiteral("QueryBottomTabs"));
    // Each tab's log (QueryLog for the first), the current tab's shown.
    m_logs = new QStackedWidget(m_bottomTabs);
    m_logs->setObjectName(QStringLiteral("QueryLogs"));
    m_bottomTabs->addTab(m_logs, tr("消息"));

    auto* historyPage = new QWidget(m_bottomTabs);
    historyPage->setObjectName(QStringLiteral("QueryHistory"));
    auto* historyLayout = new QVBoxLayout(historyPage);
    historyLayout->setContentsMargins(0, 0, 0, 0);
    m_historySearch = new QLineEdit(m_bottomTabs);
    m_historySearch->setObjectName(QStringLiteral("QueryHistorySearch"));
    m_historySearch->setPlaceholderText(tr("搜索历史"));
    m_historySearch->setClearButtonEnabled(true);
    // The entries, a line each (the text's first line in full, its time, file and outcome
    // beside it), and the whole text of the one chosen beside them.
    auto* historySplit = new QSplitter(Qt::Horizontal, historyPage);
    historySplit->setObjectName(QStringLiteral("QueryHistorySplit"));
    historySplit->setChildrenCollapsible(false);
    m_historyList = new QTreeWidget(historySplit);
    m_historyList->setObjectName(QStringLiteral("QueryHistoryList"));
    m_historyList->setRootIsDecorated(false);
    m_historyList->setUniformRowHeights(true);
    m_historyList->setAllColumnsShowFocus(true);
    // No header: the columns tell what they are, and ten entries fit where the grid was.
    m_historyList->setHeaderHidden(true);
    m_historyList->setColumnCount(4);
    m_historyList->header()->setStretchLastSection(false);
    m_historyList->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    // The time and the file as wide as they are; the outcome, often long, at a width of its own
    // (its tooltip holds it whole).
    m_historyList->header()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    m_historyList->header()->setSectionResizeMode(2, QHeaderView::ResizeToContents);
    m_historyList->header()->setSectionResizeMode(3, QHeaderView::Interactive);
    m_historyList->setColumnWidth(3, 130);
    m_historyPreview = new QPlainTextEdit(historySplit);
    m_historyPreview->setObjectName(QStringLiteral("QueryHistoryPreview"));
    m_historyPreview->setReadOnly(true);
    m_historyPreview->setFont(SqlMemo->font());
    m_historyPreview->setPlaceholderText(
        tr("选择一条历史，这里显示它的全部文本；双击它放入编辑器"));
    new SqlHighlighter(m_historyPreview->document());
    historySplit->addWidget(m_historyList);
    historySplit->addWidget(m_historyPreview);
    historySplit->setStretchFactor(0, 3);
    historySplit->setStretchFactor(1, 1);
    historySplit->setSizes({600, 200});
    historyLayout->addWidget(historySplit, 1);
    m_bottomTabs->addTab(historyPage, tr("历史"));
    // The search box sits beside the tabs, shown with the history, and so does what the history
    // does with the texts run on an encrypted database: it keeps them in memory only, unless the
    // user keeps them on disk (in the clear, as every entry is).
    auto* corner = new QWidget(m_bottomTabs);
    corner->setObjectName(QStringLiteral("QueryHistoryCorner"));
    auto* cornerLayout = new QHBoxLayout(corner);
    cornerLayout->setContentsMargins(0, 0, 0, 0);
    m_historyEncryptedNote = new QLabel(tr("当前数据库已加密：它的历史只保留在内存中"), corner);
    m_historyEncryptedNote->setObjectName(QStringLiteral("QueryHistoryEncryptedNote"));
    m_historyEncryptedNote->setToolTip(
        tr("在加密数据库上运行的文本不写入磁盘，程序关闭后不再保留"));
    m_keepEncryptedHistory = new QCheckBox(tr("保存加密数据库的历史"), corner);
    m_keepEncryptedHistory->setObjectName(QStringLiteral("QueryHistoryKeepEncrypted"));
    m_keepEncryptedHistory->setToolTip(tr("以明文写入历史文件"));
    m_keepEncryptedHistory->setChecked(
        QSettings(QStringLiteral("SqliteWorkbench"), QStringLiteral("SqliteWorkbench"))
            .value(QStringLiteral("history/keepEncrypted"), false)
            .toBool());
    connect(m_keepEncryptedHistory, &QCheckBox::toggled, this, [this](bool keep) {
        QSettings(QStringLiteral("SqliteWorkbench"), QStringLiteral("SqliteWorkbench"))
            .setValue(QStringLiteral("history/keepEncrypted"), keep);
        showEncryptedHistoryNote();
    });
    m_historySearch->setParent(corner);
    m_historySearch->setMinimumWidth(220);
    cornerLayout->addWidget(m_historyEncryptedNote);
    cornerLayout->addWidget(m_keepEncryptedHistory);
    cornerLayout->addWidget(m_historySearch);
    m_bottomTabs->setCornerWidget(corner, Qt::TopRightCorner);
    corner->hide();
    connect(m_historySearch, &QLineEdit::textChanged, this, &QueryTab::showHistory);
    connect(m_historyList, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
        const HistoryEntry* e = historyEntry(item);
        m_historyPreview->setPlainText(e ? e->text : QString());
    });
    // A double click (or Return) puts the entry's text into the editor.
    connect(m_historyList, &QTreeWidget::itemActivated, this, [this](QTreeWidgetItem* item) {
        if (const HistoryEntry* e = historyEntry(item)) {
            // As one edit, so that Ctrl+Z brings back the text it replaced.
            QTextCursor all(SqlMemo->document());
            all.select(QTextCursor::Document);
            all.insertText(e->text);
            SqlMemo->moveCursor(QTextCursor::Start);
            SqlMemo->setFocus();
        }
    });
    // Turned to, the history shows at least ten entries.
    connect(m_bottomTabs, &QTabWidget::currentChanged, this, [this, historyPage](int) {
        m_bottomTabs->cornerWidget(Qt::TopRightCorner)
            ->setVisible(m_bottomTabs->currentWidget() == historyPage);
        showEncryptedHistoryNote();
        // Once the page is laid out, its list's height is known.
        if (m_bottomTabs->currentWidget() == historyPage)
            QTimer::singleShot(0, this, &QueryTab::showTenHistoryRows);
    });
    m_history = std::make_unique<::QueryHistory>(::QueryHistory::defaultFile());
    m_history->load();
    showHistory();
    showEncryptedHistoryNote();
    m_db.registerDataset(&m_scriptLink);
    results->addWidget(m_bottomTabs);

    setUpEditor(SqlMemo);

    connect(QueryRunAll, &QPushButton::clicked, this, [this] { m_run([this] { runAllClick(); }); });
    connect(QueryRunSelection, &QPushButton::clicked, this,
            [this] { m_run([this] { runSelectionClick(); }); });
    connect(QueryExplain, &QPushButton::clicked, this,
            [this] { m_run([this] { explainClick(); }); });
    auto shortcut = [this](const char* name, QList<QKeySequence> keys, QPushButton* button,
                           void (QueryTab::*handler)()) {
        auto* a = new QAction(this);
        a->setObjectName(QLatin1String(name));
        a->setShortcuts(keys);
        a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        addAction(a);
        connect(a, &QAction::triggered, this, [this, button, handler] {
            if (button->isEnabled())
                m_run([this, handler] { (this->*handler)(); });
        });
    };
    shortcut("QueryRunAllShortcut",
             {QKeySequence(Qt::SHIFT | Qt::Key_F5),
              QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Return),
              QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Enter)},
             QueryRunAll, &QueryTab::runAllClick);
    shortcut("QueryRunSelectionShortcut", {QKeySequence(Qt::CTRL | Qt::Key_E)}, QueryRunSelection,
             &QueryTab::runSelectionClick);
    shortcut("QueryExplainShortcut", {QKeySequence(Qt::CTRL | Qt::Key_L)}, QueryExplain,
             &QueryTab::explainClick);
    // The buttons follow "执行": enabled exactly when it is (the window's control states set it).
    QueryBySql->installEventFilter(this);
    for (QPushButton* b : {QueryRunAll, QueryRunSelection, QueryExplain})
        b->setEnabled(QueryBySql->isEnabled());

    m_openFile = new QAction(tr("打开 SQL 文件…"), this);
    m_openFile->setObjectName(QStringLiteral("QueryOpenSqlFile"));
    m_saveFile = new QAction(tr("保存 SQL 文件…"), this);
    m_saveFile->setObjectName(QStringLiteral("QuerySaveSqlFile"));
    connect(m_openFile, &QAction::triggered, this, [this] { m_run([this] { openSqlFile(); }); });
    connect(m_saveFile, &QAction::triggered, this, [this] { m_run([this] { saveSqlFile(); }); });
}

void QueryTab::setUpEditor(SqlEditor* editor) {
    editor->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    editor->setCompleteCheck(completeCheck());
    editor->setSchemaSource([this] {
        CompletionSchema schema;
        if (!m_db.isConnected() || m_db.isLeased())
            return schema;
        try {
            const ResultSet names = m_db.fetch(QStringLiteral(
                "SELECT name FROM sqlite_master WHERE type IN ('table','view') ORDER BY name"));
            for (std::int64_t r = 0; r < names.rowCount(); ++r)
                schema.tables << names.text(r, 0);
        } catch (const AppError&) {
        }
        schema.columnsOf = [this](const QString& table) {
            QStringList columns;
            if (!m_db.isLeased())
                for (const FieldRecord& f : m_db.getTableInfo(table))
                    columns << f.name;
            return columns;
        };
        return schema;
    });

    // The memo's context menu: the editing commands, then running and the files.
    editor->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(editor, &QWidget::customContextMenuRequested, this, [this, editor](const QPoint& pos) {
        QMenu* menu = editor->createStandardContextMenu(pos);
        menu->setObjectName(QStringLiteral("SqlMemoMenu"));
        menu->addSeparator();
        for (QPushButton* b : {QueryBySql, QueryRunAll, QueryRunSelection, QueryExplain}) {
            QAction* a = menu->addAction(b->text(), b, &QPushButton::click);
            a->setEnabled(b->isEnabled());
        }
        menu->addSeparator();
        menu->addAction(m_openFile);
        menu->addAction(m_saveFile);
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(editor->viewport()->mapToGlobal(pos));
    });
    // Its text is kept with the tabs.
    connect(editor, &QPlainTextEdit::textChanged, &m_saveTabsSoon,
            [this] { m_saveTabsSoon.start(); });
}

QueryTab::~QueryTab() {
    if (m_saveTabsSoon.isActive())
        saveTabs();
    abandonScript();
    m_db.unregisterDataset(&m_scriptLink);
}

void QueryTab::abandonScript() {
    if (!m_script)
        return;
    if (m_script->worker.joinable()) {
        m_scriptStop = true;
        m_db.interrupt();
        m_script->worker.join();
        m_scriptLease.reset();
    }
    QueryPane& pane = *m_script->pane;
    if (pane.query().isRunning()) {
        pane.query().stop();
        pane.query().wait(); // finishes the script through queryFinished()
    }
    if (!m_script)
        return;
    // The transaction's destructor rolls it back.
    m_script.reset();
    m_progressTick->stop();
    m_stopButton->setEnabled(false);
    m_stopAction->setEnabled(false);
    pane.showOutcome(tr("已停止：数据库已关闭"), false);
    m_operation.end();
}

bool QueryTab::eventFilter(QObject* watched, QEvent* event) {
    // Every editor is enabled as the first one is.
    if (watched == m_editorTabs->widget(0) && event->type() == QEvent::EnabledChange)
        for (int i = 1; i < m_editorTabs->count(); ++i)
            m_editorTabs->widget(i)->setEnabled(m_editorTabs->widget(0)->isEnabled());
    if (watched == QueryBySql && event->type() == QEvent::EnabledChange)
        for (QPushButton* b : {QueryRunAll, QueryRunSelection, QueryExplain})
            b->setEnabled(QueryBySql->isEnabled());
    return QWidget::eventFilter(watched, event);
}

void QueryTab::addFileActions(QMenu* menu) {
    menu->addAction(m_openFile);
    menu->addAction(m_saveFile);
}

bool QueryTab::busy() const {
    return m_script != nullptr;
}

CompleteCheck QueryTab::completeCheck() {
    if (!m_splitter)
        m_splitter = std::make_unique<StatementEnds>(m_db.libraryFile);
    return [this](const char* utf8) { return (*m_splitter)(utf8); };
}

void QueryTab::showStatus(const QString& text) {
    if (auto* w = qobject_cast<QMainWindow*>(window()))
        w->statusBar()->showMessage(text, 10000);
}

bool QueryTab::confirmDangers(const std::vector<StatementKind>& kinds) {
    QStringList risks;
    for (const StatementKind& k : kinds)
        if (!k.danger.isEmpty() && !risks.contains(k.danger))
            risks << k.danger;
    if (risks.isEmpty())
        return true;
    return m_prompts.confirm(this, tr("危险的语句"),
                             risks.join(QLatin1Char('\n')) +
                                 tr("\n\n确定要执行吗？选“取消”则什么也不执行。"));
}

void QueryTab::runAllClick() {
    runScript(SqlMemo->toPlainText(), 0);
}

void QueryTab::runSelectionClick() {
    const QTextCursor c = SqlMemo->textCursor();
    if (!c.hasSelection()) {
        m_pane->showOutcome(tr("没有选中的文本"), false);
        return;
    }
    QString text = c.selectedText();
    text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    text.replace(QChar::LineSeparator, QLatin1Char('\n'));
    runScript(text, c.selectionStart());
}

void QueryTab::runScript(const QString& text, qsizetype offset, Run run) {
    // One statement at a time on the one connection, whichever tab started it.
    if (busy()) {
        showStatus(tr("另一条语句正在执行：等它结束，或按“停止”"));
        return;
    }
    // "执行" runs the first statement, without the log; its grid starts empty.
    const bool first = run == Run::First;
    std::vector<ScriptStatement> statements = splitStatements(text, completeCheck());
    if (first && statements.size() > 1)
        statements.resize(1);
    // The statements run where the current tab shows them, until they end.
    QueryPane& pane = *m_pane;
    if (first)
        pane.query().close();
    else
        pane.log().clear();
    if (statements.empty()) {
        if (!first)
            pane.log().append({QueryLogModel::Kind::Failed, tr("no query specified")});
        pane.showOutcome(tr("错误：no query specified"), true);
        if (first)
            recordHistory(text, pane.outcome()->text());
        return;
    }
    auto script = std::make_unique<Script>();
    script->pane = &pane;
    script->firstOnly = first;
    script->kinds.reserve(statements.size());
    for (const ScriptStatement& s : statements)
        script->kinds.push_back(classifyStatement(s.text));
    if (!confirmDangers(script->kinds)) {
        if (!first)
            pane.log().append({QueryLogModel::Kind::Note, tr("已取消：没有执行任何语句")});
        pane.showOutcome(tr("已取消：没有执行任何语句"), false);
        return;
    }
    script->historyText = text;
    // Statements with parameters ask for their values first, a name used twice once; the values
    // are bound, the markers stay in the text.
    QStringList parameterNames;
    for (const ScriptStatement& s : statements)
        for (const QString& name : statementParameters(s.text))
            if (!parameterNames.contains(name))
                parameterNames << name;
    if (!parameterNames.isEmpty()) {
        QueryParametersDialog dialog(parameterNames, m_lastParameters, this);
        if (m_prompts.execDialog(dialog) != QDialog::Accepted) {
            if (!first)
                pane.log().append({QueryLogModel::Kind::Note, tr("已取消：没有执行任何语句")});
            pane.showOutcome(tr("已取消：没有执行任何语句"), false);
            return;
        }
        for (auto& [name, typed] : dialog.typed())
            m_lastParameters[name] = std::move(typed);
        script->parameters = std::make_shared<const std::map<QString, CellValue>>(dialog.values());
    }
    // A selection's lines count from the memo's first line.
    const int lineBase =
        offset > 0 ? static_cast<int>(
                         QStringView(SqlMemo->toPlainText()).left(offset).count(QLatin1Char('\n')))
                   : 0;
    QString asWrittenWhy;
    script->texts.reserve(statements.size());
    for (size_t i = 0; i < statements.size(); ++i) {
        ScriptStatement& s = statements[i];
        const StatementKind& kind = script->kinds[i];
        s.start += offset;
        s.end += offset;
        s.line += lineBase;
        // "执行" keeps a BEGIN or COMMIT of the text inside its bracket, where SQLite refuses
        // it; a statement that cannot run in a transaction runs outside one for every button.
        if (asWrittenWhy.isEmpty() && kind.transactionControl && !first)
            asWrittenWhy =
                tr("脚本自己控制事务（%1），按原文逐条执行").arg(QueryLogModel::statementLabel(s));
        else if (asWrittenWhy.isEmpty() && kind.outsideTransaction)
            asWrittenWhy = tr("脚本含不能在事务中执行的语句（%1），逐条执行，每条执行后即生效")
                               .arg(QueryLogModel::statementLabel(s));
        script->texts.push_back(script->parameters ? boundText(s.text) : runText(s.text));
        if (!kind.reads)
            script->mode = TransactionMode::Immediate; // a bracket of writes
    }
    script->asWritten = !asWrittenWhy.isEmpty();
    script->statements =
        std::make_shared<const std::vector<ScriptStatement>>(std::move(statements));
    if (!first) {
        pane.log().setStatements(script->statements);
        pane.log().append({QueryLogModel::Kind::Note,
                       script->asWritten
                           ? asWrittenWhy
                           : tr("%1 条语句在一个事务中执行", nullptr,
                                    pluralCount(std::int64_t(script->statements->size())))
                                     .arg(script->statements->size())});
    }
    // "执行" leaves the tree as it is; a script shows the tables it changed.
    if (!first)
        script->schemaGeneration = m_db.checkSchemaVersion();
    script->clock.start();
    m_clock.start();
    m_script = std::move(script);
    m_scriptStop = false;
    pane.goLastWhenDone = false;
    pane.showOutcome(tr("正在执行…"), false);
    m_stopButton->setEnabled(true);
    m_stopAction->setEnabled(true);
    continueScript();
    // Once the statements are under way (the window's commands are disabled as it begins),
    // unless the first of them has failed already.
    if (m_script)
        m_operation.begin(first ? tr("执行查询") : tr("执行脚本"), [this] { stopQuery(); });
}

void QueryTab::continueScript() {
    Script& s = *m_script;
    if (s.next >= static_cast<int>(s.texts.size())) {
        finishScript(ScriptEnd::Done);
        return;
    }
    // "执行" runs its statement where rows are shown, whether it returns rows or not; the rows
    // query begins the bracket on its own thread, so the first rows come as soon as they can.
    if (s.firstOnly) {
        startRowsStatement(s.next);
        return;
    }
    s.batch.clear();
    m_scriptLease.emplace(m_db);
    m_scriptPassed = s.next;
    m_progressTick->start();
    s.worker = std::thread([this] {
        Script& script = *m_script;
        const auto done = [this] {
            QMetaObject::invokeMethod(
                this, [this] { m_run([this] { scriptBatchDone(); }); }, Qt::QueuedConnection);
        };
        // The bracket begins here, off the window's thread: a bracket of writes waits here for
        // another program's write lock, which the tab's 停止 gives up.
        if (!script.asWritten && !script.transaction) {
            try {
                script.transaction.emplace(m_scriptLease->session(), script.mode);
            } catch (const AppError& e) {
                // The statement that would have run first reports it.
                StatementRun run;
                run.result =
                    m_scriptStop ? StatementRun::Result::Stopped : StatementRun::Result::Failed;
                run.error = e.message();
                run.code = e.sqliteCode();
                script.batch.push_back(std::move(run));
                done();
                return;
            }
        }
        const int last = runStatements(*m_scriptLease, script.texts, script.next, m_scriptStop,
                                       script.batch, &m_scriptPassed, script.parameters.get());
        // All the statements ran: the transaction is committed here too, off the window's thread.
        const bool ranAll = last == static_cast<int>(script.texts.size()) - 1 &&
                            !script.batch.empty() &&
                            script.batch.back().result == StatementRun::Result::Done;
        if (ranAll && script.transaction && !m_scriptStop) {
            try {
                script.transaction->commit(*m_scriptLease);
            } catch (const AppError& e) {
                script.commitError = explainedMessage(e);
            }
        }
        done();
    });
}

void QueryTab::scriptBatchDone() {
    if (!m_script || !m_script->worker.joinable())
        return; // abandoned meanwhile
    Script& s = *m_script;
    if (s.worker.joinable())
        s.worker.join();
    m_scriptLease.reset();
    m_progressTick->stop();
    std::vector<QueryLogModel::Line> lines;
    lines.reserve(s.batch.size());
    int index = s.next; // the statement of the report
    bool wrote = false;
    for (const StatementRun& run : s.batch) {
        const ScriptStatement& st = s.statement(index);
        using R = StatementRun::Result;
        if (run.result == R::ReturnsRows)
            break;
        if (run.result == R::Done) {
            ++s.ran;
            wrote = wrote || !run.readOnly;
            s.statementEnded(index, !run.readOnly, run.inTransaction);
            // The line's text is made when the log shows it.
            lines.push_back({QueryLogModel::Kind::Done, QString(), st.start, index, run.changes,
                             run.nanoseconds});
        } else {
            lines.push_back(
                {run.result == R::Failed ? QueryLogModel::Kind::Failed : QueryLogModel::Kind::Note,
                 run.result == R::Failed ? tr("%1 — 错误：%2")
                                               .arg(QueryLogModel::statementLabel(st),
                                                    explainedMessage(run.code, run.error))
                                         : tr("%1 — 已停止").arg(QueryLogModel::statementLabel(st)),
                 st.start});
            break;
        }
        ++index;
    }
    if (!s.firstOnly)
        s.pane->log().append(std::move(lines));
    // Statements that wrote may have changed the schema: a change is noted for the readers.
    if (wrote) {
        s.wrote = true;
        m_db.checkSchemaVersion();
    }
    const StatementRun* last = s.batch.empty() ? nullptr : &s.batch.back();
    using R = StatementRun::Result;
    if (last && last->result == R::Failed) {
        finishScript(ScriptEnd::Failed, index, explainedMessage(last->code, last->error));
    } else if (last && last->result == R::Stopped) {
        finishScript(ScriptEnd::Stopped);
    } else if (last && last->result == R::ReturnsRows) {
        // A stop that came after the worker's last statement holds for the next one too.
        if (m_scriptStop)
            finishScript(ScriptEnd::Stopped);
        else
            startRowsStatement(index);
    } else {
        s.next = index;
        // A stop that ended the commit's wait for a lock stops the script.
        finishScript(s.commitError && m_scriptStop ? ScriptEnd::Stopped : ScriptEnd::Done);
    }
}

void QueryTab::showScriptProgress() {
    // A stop asked for is shown until the statements have ended.
    if (!m_script || !m_script->worker.joinable() || m_scriptStop)
        return;
    const int total = static_cast<int>(m_script->texts.size());
    const QString text = tr("已执行 %1 / %2 条语句")
                             .arg(formatCount(std::min(m_scriptPassed.load(), total)))
                             .arg(formatCount(total));
    m_script->pane->showOutcome(tr("正在执行… %1").arg(text), false);
    m_operation.progress(text);
}

void QueryTab::startRowsStatement(int index) {
    Script& s = *m_script;
    s.next = index;
    s.statementClock.start();
    if (!s.firstOnly)
        m_clock.start();
    m_changesBefore = m_db.totalChanges();
    try {
        Query& query = s.pane->query();
        query.close();
        query.setRawSql(true); // the markers are rewritten already
        query.setSql(s.texts[static_cast<size_t>(index)]);
        query.setParameters(s.parameters);
        // The bracket begins with the statement when no earlier one has begun it.
        query.start(!s.asWritten && !s.transaction ? std::optional(s.mode) : std::nullopt);
    } catch (const AppError& e) {
        const ScriptStatement& st = s.statement(index);
        if (!s.firstOnly)
            s.pane->log().append(
                {QueryLogModel::Kind::Failed,
                 tr("%1 — 错误：%2").arg(QueryLogModel::statementLabel(st), explainedMessage(e)),
                 st.start});
        finishScript(ScriptEnd::Failed, index, explainedMessage(e));
        return;
    }
    m_progressTick->start();
}

void QueryTab::scriptRowsFinished() {
    Script& s = *m_script;
    QueryPane& pane = *s.pane;
    Query& query = pane.query();
    if (std::optional<Transaction> begun = query.takeBracket(); begun && !s.transaction)
        s.transaction.emplace(std::move(*begun)); // begun with the statement
    m_progressTick->stop();
    const int index = s.next;
    const ScriptStatement& st = s.statement(index);
    const std::optional<QString> failed = query.runError();
    const std::int64_t took = s.statementClock.nsecsElapsed();
    if (failed && !query.wasStopped()) {
        const QString why = explainedMessage(query.runErrorCode(), *failed);
        pane.log().append({QueryLogModel::Kind::Failed,
                       tr("%1 — 错误：%2").arg(QueryLogModel::statementLabel(st), why), st.start});
        finishScript(ScriptEnd::Failed, index, why);
        return;
    }
    const std::int64_t rows = query.recordCount();
    pane.log().append(
        {failed ? QueryLogModel::Kind::Note : QueryLogModel::Kind::Done,
         (failed ? tr("%1 — 返回 %2 行，%3 毫秒，已停止", nullptr, pluralCount(rows))
                 : tr("%1 — 返回 %2 行，%3 毫秒", nullptr, pluralCount(rows)))
             .arg(QueryLogModel::statementLabel(st), QString::number(rows),
                  QueryLogModel::millis(took)),
         st.start});
    capColumnWidths(pane.grid());
    pane.navigator()->updateButtons();
    if (failed) {
        finishScript(ScriptEnd::Stopped);
        return;
    }
    ++s.ran;
    s.rowsStatement = index;
    s.rowsReturned = rows;
    s.statementEnded(index, !s.kinds[static_cast<size_t>(index)].reads, m_db.inTransaction());
    // A statement with rows may write too (RETURNING, some pragmas).
    if (!s.kinds[static_cast<size_t>(index)].reads) {
        s.wrote = true;
        m_db.checkSchemaVersion();
    }
    s.next = index + 1;
    continueScript();
}

void QueryTab::finishScript(ScriptEnd end, int failedIndex, const QString& message) {
    if (m_script->firstOnly) {
        finishFirst(end == ScriptEnd::Done ? std::nullopt : std::optional<QString>(message),
                    end == ScriptEnd::Stopped);
        return;
    }
    std::unique_ptr<Script> script = std::move(m_script);
    Script& s = *script;
    QueryPane& pane = *s.pane;
    QueryLogModel& log = pane.log();
    m_progressTick->stop();
    m_stopButton->setEnabled(false);
    m_stopAction->setEnabled(false);
    QString outcome;
    bool error = false;
    const QString took = QString::number(s.clock.elapsed());
    try {
        if (s.transaction) {
            if (end == ScriptEnd::Done) {
                // The worker has committed after the last statement, unless that one returned
                // rows.
                std::optional<QString> failed = s.commitError;
                if (!failed && s.transaction->isOpen()) {
                    try {
                        s.transaction->commit();
                    } catch (const AppError& e) {
                        failed = explainedMessage(e);
                    }
                }
                if (failed) {
                    log.append({QueryLogModel::Kind::Failed, tr("提交失败：%1").arg(*failed)});
                    outcome = tr("错误：提交失败：%1（脚本已回滚）").arg(*failed);
                    error = true;
                }
            }
            if (s.transaction->isOpen())
                s.transaction->rollback();
        } else if (s.asWritten && m_db.inTransaction()) {
            // A script that began a transaction and did not end it: its changes are not kept.
            rollBackUserTransaction(m_db);
            log.append({QueryLogModel::Kind::Note, tr("脚本结束时仍有未结束的事务，已回滚")});
        }
    } catch (const AppError& e) {
        log.append({QueryLogModel::Kind::Failed, tr("回滚失败：%1").arg(explainedMessage(e))});
    }
    // As written, what ran before a failure or a stop stays but for an open transaction.
    const QString kept = !s.asWritten ? tr("（脚本已回滚）") : s.keptWhenEndedEarly();
    if (end == ScriptEnd::Failed) {
        const ScriptStatement& st = s.statement(failedIndex);
        outcome = tr("错误：第 %1 行：%2%3").arg(QString::number(st.line), message, kept);
        error = true;
        // The editor's cursor goes to the failing statement.
        SqlEditor* editor = pane.editor();
        QTextCursor c = editor->textCursor();
        c.setPosition(static_cast<int>(
            std::min<qsizetype>(st.start, editor->document()->characterCount() - 1)));
        editor->setTextCursor(c);
        editor->centerCursor();
    } else if (end == ScriptEnd::Stopped) {
        outcome = tr("已停止：执行了 %1 条语句，用时 %2 毫秒%3", nullptr, pluralCount(s.ran))
                      .arg(s.ran).arg(took).arg(kept);
    } else if (!error) {
        outcome = tr("执行了 %1 条语句，用时 %2 毫秒", nullptr, pluralCount(s.ran)).arg(s.ran).arg(took);
        if (s.rowsStatement >= 0)
            outcome += tr("；第 %1 行的查询返回 %2 行", nullptr, pluralCount(s.rowsReturned))
                           .arg(s.statement(s.rowsStatement).line)
                           .arg(s.rowsReturned);
    }
    log.append({error ? QueryLogModel::Kind::Failed : QueryLogModel::Kind::Note, outcome});
    pane.logView()->scrollToBottom();
    pane.showOutcome(outcome, error);
    m_operation.end();
    recordHistory(s.historyText, outcome);
    if (s.wrote && m_db.checkSchemaVersion() != s.schemaGeneration)
        Q_EMIT schemaChanged();
}

void QueryTab::explainClick() {
    if (busy())
        return;
    const QTextCursor c = SqlMemo->textCursor();
    ScriptStatement statement;
    if (c.hasSelection()) {
        QString text = c.selectedText();
        text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
        const std::vector<ScriptStatement> s = splitStatements(text, completeCheck());
        if (!s.empty()) {
            statement = s.front();
            statement.line += static_cast<int>(QStringView(SqlMemo->toPlainText())
                                                   .left(c.selectionStart())
                                                   .count(QLatin1Char('\n')));
            statement.start += c.selectionStart();
        }
    } else {
        const std::vector<ScriptStatement>& s = SqlMemo->statements();
        const int i = SqlMemo->currentStatement();
        if (!s.empty())
            statement = s[static_cast<size_t>(std::max(i, 0))];
    }
    QueryLogModel& log = m_pane->log();
    log.clear();
    if (statement.text.isEmpty()) {
        log.append({QueryLogModel::Kind::Failed, tr("no query specified")});
        return;
    }
    std::vector<QueryLogModel::Line> lines;
    lines.push_back({QueryLogModel::Kind::Note,
                     tr("查询计划（不执行）%1").arg(QueryLogModel::statementLabel(statement)),
                     statement.start});
    try {
        const ResultSet rows =
            m_db.fetch(explainQueryPlanSql(rewriteParameterMarkers(statement.text)));
        QStringList plan;
        if (rows.columnCount() == 4 && rows.column(0).name == QLatin1String("id")) {
            std::vector<PlanRow> tree;
            for (std::int64_t r = 0; r < rows.rowCount(); ++r)
                tree.push_back({static_cast<int>(rows.integer(r, 0)),
                                static_cast<int>(rows.integer(r, 1)), rows.text(r, 3)});
            plan = indentPlan(tree);
        } else {
            // An older library gives its plan as flat rows.
            for (std::int64_t r = 0; r < rows.rowCount(); ++r)
                plan << rows.text(r, rows.columnCount() - 1);
        }
        if (plan.isEmpty())
            plan << tr("（没有查询计划）");
        for (const QString& p : plan)
            lines.push_back({QueryLogModel::Kind::Plan, QStringLiteral("  ") + p, statement.start});
    } catch (const AppError& e) {
        lines.push_back({QueryLogModel::Kind::Failed, tr("错误：%1").arg(explainedMessage(e)),
                         statement.start});
    }
    log.append(std::move(lines));
    m_bottomTabs->setCurrentWidget(m_logs);
}

void QueryTab::showEncryptedHistoryNote() {
    m_historyEncryptedNote->setVisible(m_db.hasPassword() && !m_keepEncryptedHistory->isChecked());
}

void QueryTab::recordHistory(const QString& text, const QString& outcome) {
    HistoryEntry entry{QDateTime::currentDateTime(), QFileInfo(m_db.database()).fileName(), outcome,
                       text};
    // A text run on an encrypted database (its literals hold its data) reaches the history's
    // file only when the user asked for it.
    entry.onDisk = !m_db.hasPassword() || m_keepEncryptedHistory->isChecked();
    showEncryptedHistoryNote();
    if (m_history->add(std::move(entry)))
        showHistory();
}

void QueryTab::showHistory() {
    m_historyList->clear();
    const std::vector<HistoryEntry>& entries = m_history->entries();
    QList<QTreeWidgetItem*> items;
    for (int i : m_history->search(m_historySearch->text())) {
        const HistoryEntry& e = entries[static_cast<size_t>(i)];
        auto* item = new QTreeWidgetItem;
        item->setText(0, e.text.trimmed().section(QLatin1Char('\n'), 0, 0));
        item->setText(1, e.when.toString(QStringLiteral("yyyy-MM-dd HH:mm")));
        item->setText(2, e.database);
        item->setText(3, e.outcome);
        // The whole text as the tooltip (a very long one ends in "…").
        constexpr qsizetype kTooltipChars = 4000;
        item->setToolTip(
            0, e.text.size() > kTooltipChars ? e.text.left(kTooltipChars) + QChar(0x2026) : e.text);
        item->setToolTip(3, e.outcome);
        item->setData(0, Qt::UserRole, i);
        items << item;
    }
    m_historyList->addTopLevelItems(items);
    m_historyPreview->clear();
}

const HistoryEntry* QueryTab::historyEntry(const QTreeWidgetItem* item) const {
    if (!item)
        return nullptr;
    const int i = item->data(0, Qt::UserRole).toInt();
    if (i < 0 || i >= static_cast<int>(m_history->entries().size()))
        return nullptr;
    return &m_history->entries()[static_cast<size_t>(i)];
}

void QueryTab::showTenHistoryRows() {
    // Ten rows of the list, at the height its items take.
    const int row = std::max(m_historyList->sizeHintForRow(0), fontMetrics().height() + 4);
    const int wanted = 10 * row;
    int missing = wanted - m_historyList->viewport()->height();
    // Moves up to `missing` pixels of `split` from its pane `from` to its pane `to`.
    auto move = [&missing](QSplitter* split, int from, int to) {
        if (!split || missing <= 0)
            return;
        QList<int> sizes = split->sizes();
        // A pane goes down to the least height it was given, else to the least it needs.
        const QWidget* pane = split->widget(from);
        const int least =
            pane->minimumHeight() > 0 ? pane->minimumHeight() : pane->minimumSizeHint().height();
        const int spare = sizes[from] - least;
        const int take = std::clamp(spare, 0, missing);
        const int before = sizes[to];
        sizes[from] -= take;
        sizes[to] += take;
        split->setSizes(sizes);
        missing -= split->sizes()[to] - before; // the splitter keeps each pane's own minimum
    };
    // The room comes from the grid above it first, then from the editor.
    auto* results = qobject_cast<QSplitter*>(m_bottomTabs->parentWidget());
    move(results, 0, 1);
    move(qobject_cast<QSplitter*>(m_editorTabs->parentWidget()), 0, 1);
}

void QueryTab::openSqlFile() {
    const std::optional<QString> name = m_prompts.openAnyFileName(this, tr("打开 SQL 文件"));
    if (!name)
        return;
    QFile f(*name);
    if (!f.open(QIODevice::ReadOnly))
        throw AppError(tr("无法打开文件 %1：%2").arg(*name, f.errorString()));
    QByteArray bytes = f.readAll();
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes.remove(0, 3);
    QStringDecoder utf8(QStringDecoder::Utf8, QStringConverter::Flag::Stateless);
    QString text = utf8(bytes);
    bool gbk = false;
    if (utf8.hasError()) {
        QStringDecoder gb("GB18030");
        text = gb(bytes);
        gbk = true;
    }
    // In a tab of its own, named after it (an empty tab, not typed into, takes it).
    const QString tabName = QFileInfo(*name).fileName();
    if (SqlMemo->toPlainText().isEmpty() && !SqlMemo->document()->isModified()) {
        SqlMemo->setPlainText(text);
        m_editorTabs->setTabText(m_editorTabs->currentIndex(), tabName);
    } else {
        addEditor(tabName, text);
    }
    SqlMemo->document()->setModified(false);
    SqlMemo->setProperty("sqlFile", *name);
    m_saveTabsSoon.start();
    showStatus(gbk ? tr("已打开 %1（不是 UTF-8，已按 GBK 编码读取）").arg(*name)
                   : tr("已打开 %1").arg(*name));
}

void QueryTab::saveSqlFile() {
    const std::optional<QString> name =
        m_prompts.saveFileName(this, tr("保存 SQL 文件"), tr("SQL 文件(*.sql)|*.sql"),
                               SqlMemo->property("sqlFile").toString().isEmpty()
                                   ? QStringLiteral("query.sql")
                                   : SqlMemo->property("sqlFile").toString());
    if (!name)
        return;
    QSaveFile f(*name);
    if (!f.open(QIODevice::WriteOnly) || f.write(SqlMemo->toPlainText().toUtf8()) < 0 ||
        !f.commit())
        throw AppError(tr("无法保存文件 %1：%2").arg(*name, f.errorString()));
    SqlMemo->setProperty("sqlFile", *name);
    SqlMemo->document()->setModified(false); // saved: closing its tab asks nothing
    showStatus(tr("已保存 %1（UTF-8）").arg(*name));
}
