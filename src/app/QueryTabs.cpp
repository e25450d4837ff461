// The query tab's editor tabs (QueryTabs): one editor a tab, kept per database file.
#include "app/QueryTab.h"

#include "app/QueryPane.h"
#include "app/QueryScript.h"
#include "app/SqlEditor.h"
#include "connection/Connection.h"
#include "connection/Query.h"
#include "script/StatementKind.h"
#include "ui/Prompts.h"

#include <QAction>
#include <QFileInfo>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QSettings>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>

#include <functional>

namespace {

QSettings tabSettings() {
    return QSettings(QStringLiteral("SqliteWorkbench"), QStringLiteral("SqliteWorkbench"));
}

// Where a file's tabs are kept: one entry per file, named by its full path.
QString tabsKey(const QString& database) {
    QString path = QFileInfo(database).absoluteFilePath();
    return QStringLiteral("queryTabs/") +
           QString::fromLatin1(path.toUtf8().toBase64(QByteArray::Base64UrlEncoding |
                                                      QByteArray::OmitTrailingEquals));
}

// The box a tab's name is typed into: Escape drops what was typed (a key it takes before the
// query tab's Escape, which stops a statement).
class TabNameEdit : public QLineEdit {
public:
    using QLineEdit::QLineEdit;
    std::function<void()> cancelled;

protected:
    bool event(QEvent* e) override {
        if (e->type() == QEvent::ShortcutOverride &&
            static_cast<QKeyEvent*>(e)->key() == Qt::Key_Escape) {
            e->accept();
            return true;
        }
        return QLineEdit::event(e);
    }
    void keyPressEvent(QKeyEvent* e) override {
        if (e->key() == Qt::Key_Escape && cancelled) {
            cancelled();
            return;
        }
        QLineEdit::keyPressEvent(e);
    }
};

} // namespace

void QueryTab::buildEditorTabs() {
    m_editorTabs->setObjectName(QStringLiteral("QueryTabs"));
    m_editorTabs->setDocumentMode(true);
    m_editorTabs->setTabsClosable(true);
    m_editorTabs->setMovable(true);
    m_editorTabs->addTab(SqlMemo, tr("查询 1"));
    // The first tab, the one editor of old, stays.
    m_editorTabs->tabBar()->setTabButton(0, QTabBar::RightSide, nullptr);
    // Beside the tabs: the note on an encrypted file's tabs and a button for a new tab.
    auto* corner = new QWidget(m_editorTabs);
    auto* cornerLayout = new QHBoxLayout(corner);
    cornerLayout->setContentsMargins(0, 0, 0, 0);
    m_tabsNote = new QLabel(corner);
    m_tabsNote->setObjectName(QStringLiteral("QueryTabsNote"));
    m_tabsNote->setStyleSheet(QStringLiteral("color: #8a5a00;"));
    m_tabsNote->hide();
    auto* add = new QToolButton(corner);
    add->setObjectName(QStringLiteral("NewQueryTabButton"));
    cornerLayout->addWidget(m_tabsNote);
    cornerLayout->addWidget(add);
    m_editorTabs->setCornerWidget(corner, Qt::TopRightCorner);
    // The current tab's result shows under it.
    connect(m_editorTabs, &QTabWidget::currentChanged, this,
            [this](int index) { showPane(paneOf(m_editorTabs->widget(index))); });
    connect(m_editorTabs, &QTabWidget::tabCloseRequested, this,
            [this](int index) { m_run([this, index] { closeQueryTab(index); }); });
    connect(m_editorTabs->tabBar(), &QTabBar::tabBarDoubleClicked, this, &QueryTab::renameTab);
    connect(m_editorTabs->tabBar(), &QTabBar::tabMoved, this, [this] { m_saveTabsSoon.start(); });

    m_newTab = new QAction(tr("新建查询"), this);
    m_newTab->setObjectName(QStringLiteral("NewQueryTab"));
    m_newTab->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_T));
    m_newTab->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    addAction(m_newTab);
    connect(m_newTab, &QAction::triggered, this, [this] { newQueryTab(); });
    m_newTab->setToolTip(tr("新建查询 (Ctrl+T)"));
    add->setText(QStringLiteral("+"));
    add->setToolTip(m_newTab->toolTip());
    add->setAutoRaise(true);
    connect(add, &QToolButton::clicked, m_newTab, &QAction::trigger);
    auto* close = new QAction(tr("关闭查询"), this);
    close->setObjectName(QStringLiteral("CloseQueryTab"));
    close->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_W));
    close->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    addAction(close);
    connect(close, &QAction::triggered, this,
            [this] { m_run([this] { closeQueryTab(m_editorTabs->currentIndex()); }); });

    m_saveTabsSoon.setSingleShot(true);
    m_saveTabsSoon.setInterval(1000);
    connect(&m_saveTabsSoon, &QTimer::timeout, this, &QueryTab::saveTabs);
    // The editors follow the first one's enabled state (the window's control states set it).
    SqlMemo->installEventFilter(this);
}

SqlEditor* QueryTab::addEditor(const QString& name, const QString& text) {
    auto* editor = new SqlEditor(m_editorTabs);
    editor->setObjectName(QStringLiteral("QueryEditor%1").arg(++m_editorCount));
    setUpEditor(editor);
    editor->setPlainText(text);
    editor->document()->setModified(false);
    editor->setEnabled(m_editorTabs->widget(0)->isEnabled());
    addPane(editor, std::make_unique<Query>(m_db), m_editorCount);
    m_editorTabs->setCurrentIndex(m_editorTabs->addTab(editor, name));
    m_saveTabsSoon.start();
    return editor;
}

void QueryTab::newQueryTab() {
    int n = m_editorTabs->count() + 1;
    QStringList names;
    for (int i = 0; i < m_editorTabs->count(); ++i)
        names << m_editorTabs->tabText(i);
    while (names.contains(tr("查询 %1").arg(n)))
        ++n;
    addEditor(tr("查询 %1").arg(n), QString())->setFocus();
}

bool QueryTab::closeQueryTab(int index) {
    auto* editor = qobject_cast<SqlEditor*>(m_editorTabs->widget(index));
    if (!editor || editor == m_panes.front()->editor())
        return false; // the first tab stays, wherever it was moved
    // A text not saved to a file is lost with its tab: the user says so first.
    if (editor->document()->isModified() && !editor->toPlainText().trimmed().isEmpty() &&
        !m_prompts.confirm(this, tr("关闭查询"),
                           tr("“%1”的文本没有保存到文件，关闭后就没有了。仍要关闭吗？")
                               .arg(m_editorTabs->tabText(index))))
        return false;
    removeEditor(index);
    m_saveTabsSoon.start();
    return true;
}

void QueryTab::removeEditor(int index) {
    QWidget* editor = m_editorTabs->widget(index);
    // A statement that runs in the tab is stopped first and rolled back, as 停止 does.
    const auto pane = std::find_if(m_panes.begin(), m_panes.end(),
                                   [editor](const auto& p) { return p->editor() == editor; });
    Q_ASSERT(pane != m_panes.end() && pane != m_panes.begin());
    if (runningIn(pane->get())) {
        stopQuery();
        abandonScript();
    }
    m_editorTabs->removeTab(index); // another tab's result shows when it was the current one

    m_panes.erase(pane);
    editor->deleteLater();
}

void QueryTab::renameTab(int index) {
    if (index < 0)
        return;
    // The name is typed over the tab itself; Escape leaves the name as it was.
    auto* edit = new TabNameEdit(m_editorTabs->tabText(index), m_editorTabs->tabBar());
    edit->setObjectName(QStringLiteral("QueryTabRename"));
    edit->setGeometry(m_editorTabs->tabBar()->tabRect(index));
    edit->selectAll();
    edit->show();
    edit->setFocus();
    QWidget* page = m_editorTabs->widget(index);
    connect(edit, &QLineEdit::editingFinished, this, [this, edit, page] {
        const QString name = edit->text().trimmed();
        const int at = m_editorTabs->indexOf(page);
        if (at >= 0 && !name.isEmpty() && name != m_editorTabs->tabText(at)) {
            m_editorTabs->setTabText(at, name);
            m_saveTabsSoon.start();
        }
        edit->deleteLater();
    });
    edit->cancelled = [edit] {
        edit->disconnect();
        edit->deleteLater();
    };
}

void QueryTab::followDatabase() {
    const QString file = m_db.isConnected() ? m_db.database() : QString();
    if (file == m_tabsFile && m_db.hasPassword() == m_tabsEncrypted)
        return;
    if (m_saveTabsSoon.isActive())
        saveTabs(); // the tabs of the file shown so far, changed since they were kept
    if (file == m_tabsFile) {
        // The same file, encrypted or decrypted: its tabs move to memory, or to the disk.
        m_tabsEncrypted = m_db.hasPassword();
        if (m_tabsEncrypted)
            tabSettings().remove(tabsKey(file));
        showTabsNote();
        saveTabs();
        return;
    }
    // The editors of the last file go; the first tab stays and takes the new file's first text.
    for (int i = m_editorTabs->count() - 1; i >= 0; --i)
        if (m_editorTabs->widget(i) != m_panes.front()->editor())
            removeEditor(i);
    if (m_tabsEncrypted) {
        // What was typed for an encrypted file goes with it: left in the first tab, it would be
        // kept as the next file's text, in the clear.
        SqlEditor* first = m_panes.front()->editor();
        first->clear();
        first->document()->setModified(false);
        first->setProperty("sqlFile", QVariant());
        m_editorTabs->setTabText(m_editorTabs->indexOf(first), tr("查询 1"));
    }
    m_tabsFile = file;
    m_tabsEncrypted = m_db.hasPassword();
    showTabsNote();
    if (file.isEmpty())
        return;
    QJsonArray tabs;
    if (m_tabsEncrypted) {
        tabs = m_memoryTabs[file];
    } else {
        tabs = QJsonDocument::fromJson(tabSettings().value(tabsKey(file)).toByteArray()).array();
    }
    if (tabs.isEmpty())
        return;
    auto textOf = [](const QJsonValue& v) {
        return v.toObject().value(QLatin1String("text")).toString();
    };
    auto nameOf = [](const QJsonValue& v) {
        return v.toObject().value(QLatin1String("name")).toString();
    };
    m_editorTabs->setTabText(0, nameOf(tabs.at(0)));
    SqlMemo->setPlainText(textOf(tabs.at(0)));
    SqlMemo->document()->setModified(false);
    for (qsizetype i = 1; i < tabs.size(); ++i)
        addEditor(nameOf(tabs.at(i)), textOf(tabs.at(i)));
    m_editorTabs->setCurrentIndex(0);
    m_saveTabsSoon.stop();
}

void QueryTab::showTabsNote() {
    m_tabsNote->setText(m_tabsEncrypted ? tr("加密的数据库：查询标签页只保留到程序退出，不写入磁盘")
                                        : QString());
    m_tabsNote->setVisible(m_tabsEncrypted);
}

void QueryTab::saveTabs() {
    m_saveTabsSoon.stop();
    if (m_tabsFile.isEmpty())
        return;
    QJsonArray tabs;
    for (int i = 0; i < m_editorTabs->count(); ++i) {
        const auto* editor = qobject_cast<const SqlEditor*>(m_editorTabs->widget(i));
        QString text = editor->toPlainText();
        // A text that sets a key is never kept.
        if (setsKey(text))
            text.clear();
        tabs.append(QJsonObject{{QLatin1String("name"), m_editorTabs->tabText(i)},
                                {QLatin1String("text"), text}});
    }
    // An encrypted file's tabs stay in memory only: nothing of them reaches the disk.
    if (m_tabsEncrypted)
        m_memoryTabs[m_tabsFile] = tabs;
    else
        tabSettings().setValue(tabsKey(m_tabsFile),
                            QJsonDocument(tabs).toJson(QJsonDocument::Compact));
}
