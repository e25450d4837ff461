// 文件 / 最近打开 and opening a file dropped on the window.
#include "app/MainForm.h"

#include "app/RecentFileList.h"
#include "ui/MenuText.h"
#include "ui/Prompts.h"

#include <QAction>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QMenu>
#include <QMimeData>
#include <QUrl>

namespace {

// The one local file that a drag carries; empty for anything else.
QString droppedFile(const QMimeData* mime) {
    if (!mime || !mime->hasUrls() || mime->urls().size() != 1)
        return {};
    const QUrl url = mime->urls().constFirst();
    return url.isLocalFile() ? url.toLocalFile() : QString();
}

} // namespace

void TMainF::buildFileCommands() {
    m_recentMenu = q1->addMenu(tr("最近打开"));
    m_recentMenu->setObjectName(QStringLiteral("RecentFiles"));
    refreshRecentMenu();
    setAcceptDrops(true);
}

void TMainF::refreshRecentMenu() {
    // An entry may be the sender of the command that rebuilds the menu: it goes later.
    for (QAction* old : m_recentMenu->actions()) {
        m_recentMenu->removeAction(old);
        old->deleteLater();
    }
    const QStringList files = RecentFileList::read();
    for (const QString& file : files) {
        QAction* a = m_recentMenu->addAction(menuEntryText(file));
        a->setData(file);
        connect(a, &QAction::triggered, this,
                [this, file] { run([this, &file] { openRecentFile(file); }); });
    }
    if (files.isEmpty())
        m_recentMenu->addAction(tr("（无）"))->setEnabled(false);
}

void TMainF::openRecentFile(const QString& file) {
    if (!QFileInfo(file).isFile()) {
        RecentFileList::forget(file);
        refreshRecentMenu();
        m_prompts.message(this, tr("文件不存在：%1\n已从最近打开的列表中移除。").arg(file));
        return;
    }
    openDatabaseFile(file);
}

void TMainF::dragEnterEvent(QDragEnterEvent* event) {
    // While a long operation runs the open command waits too.
    if (!droppedFile(event->mimeData()).isEmpty() && N1->isEnabled())
        event->acceptProposedAction();
}

void TMainF::dropEvent(QDropEvent* event) {
    const QString file = droppedFile(event->mimeData());
    if (file.isEmpty() || !N1->isEnabled())
        return;
    event->acceptProposedAction();
    run([this, &file] {
        // A pending edit is settled before the password is asked.
        if (settleUnpostedEdit())
            openDatabaseFile(QFileInfo(file).absoluteFilePath());
    });
}
