// 工具 / 比较数据库…: comparing the open database with another file.
#include "app/MainForm.h"

#include "app/CompareWindow.h"
#include "app/LongOperation.h"
#include "ui/Prompts.h"

#include <QMenu>
#include <QMenuBar>

void TMainF::buildToolsMenu() {
    m_toolsMenu = menuBar()->addMenu(tr("工具"));
    m_toolsMenu->setObjectName(QStringLiteral("Tools"));
    m_compareAction = m_toolsMenu->addAction(tr("比较数据库…"));
    m_compareAction->setObjectName(QStringLiteral("CompareDatabases"));
    // The slot goes through run(), so an exception thrown while comparing ends in the window's
    // error guard instead of escaping into Qt's event loop.
    connect(m_compareAction, &QAction::triggered, this,
            [this] { run([this] { CompareDatabases(); }); });
}

void TMainF::CompareDatabases() {
    // The other file is chosen and its password asked as the open command does it.
    const std::optional<QString> file = m_prompts.openFileName(this, openDialogFilter());
    if (!file)
        return;
    // Only Cancel gives no value; an empty entry still counts as an answer and is passed on to the
    // comparison.
    std::optional<QString> password = m_prompts.inputPassword(this, tr("密码:"), {});
    if (!password)
        return;
    // Built on the first comparison and reused by later ones, which only pass a new file and
    // password. It takes *m_operation, so m_operation must be set by then.
    if (!m_compareWindow)
        m_compareWindow = new CompareWindow(
            CompareWindow::Window{m_prompts, ASD_DB, *m_operation,
                                  [this](const std::function<void()>& handler) { run(handler); },
                                  [this] { return settleUnpostedEdit(); },
                                  [this] {
                                      // Recorded before followSchemaChange() runs, since the flag
                                      // tells whether the data view's rows are to be opened again.
                                      m_reopenAfterSchemaChange = AST_Table.isOpen();
                                      followSchemaChange();
                                  },
                                  [this](const QString& text) { showStatus(text); }},
            this);
    m_compareWindow->compareWith(*file, *password);
}
