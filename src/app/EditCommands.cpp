#include "app/EditCommands.h"

#include "app/ChangeHistoryDialog.h"
#include "app/LongOperation.h"
#include "connection/AppError.h"
#include "rows/TableDataset.h"
#include "ui/ErrorGuard.h"
#include "ui/MenuText.h"
#include "ui/Prompts.h"

#include <QAction>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QTimer>

namespace {

// Changes of at most this many rows of their stores are replayed at once (in a few milliseconds);
// larger ones in slices of the second length between the window's events.
constexpr std::int64_t kRowsAtOnce = 1000;
constexpr std::chrono::milliseconds kSlice(40);

} // namespace

EditCommands::EditCommands(Window window, QObject* parent)
    : QObject(parent), m_w(std::move(window)) {
    setObjectName(QStringLiteral("EditCommands"));
    connect(&m_w.history, &ChangeHistory::changed, this, &EditCommands::updateActions);
    connect(&m_w.dataset, &TableDataset::stateChanged, this, &EditCommands::updateActions);
    connect(&m_w.dataset, &TableDataset::rowsChanged, this, &EditCommands::updateActions);
    // Said once the command that closed the file has shown what it shows (a key change opens
    // the table again, which sets the status bar).
    connect(&m_w.history, &ChangeHistory::ended, this, [this](int entries) {
        const QString text =
            tr("数据库已关闭，更改历史中的 %1 项更改不能再撤销或重做", nullptr, entries)
                .arg(formatCount(entries));
        QTimer::singleShot(0, this, [this, text] { m_w.showStatus(text); });
    });
    connect(&m_w.history, &ChangeHistory::notRecorded, this, [this](const QString& why) {
        m_w.showStatus(tr("这项更改未能记入更改历史，不能撤销：%1").arg(why));
    });
}

EditCommands::~EditCommands() {
    m_driver.abandon(); // the handle back first, for the job's rollback
    m_job.reset();
}

QMenu* EditCommands::addMenu(QMenuBar* bar, QAction* before) {
    auto* menu = new QMenu(tr("编辑"), bar);
    menu->setObjectName(QStringLiteral("EditMenu"));
    bar->insertMenu(before, menu);
    auto add = [&](const char* name, void (EditCommands::*command)()) {
        QAction* a = menu->addAction(QString());
        a->setObjectName(QLatin1String(name));
        connect(a, &QAction::triggered, this,
                [this, command] { m_w.run([this, command] { (this->*command)(); }); });
        return a;
    };
    m_undo = add("UndoChange", &EditCommands::undo);
    m_undo->setShortcut(QKeySequence::Undo);
    m_redo = add("RedoChange", &EditCommands::redo);
    m_redo->setShortcuts(
        {QKeySequence(Qt::CTRL | Qt::Key_Y), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z)});
    menu->addSeparator();
    m_list = add("ChangeHistory", &EditCommands::showHistory);
    m_list->setText(tr("更改历史…"));
    updateActions();
    return menu;
}

void EditCommands::setEnabled(bool enabled) {
    m_enabled = enabled;
    updateActions();
}

void EditCommands::updateActions() {
    if (!m_undo)
        return;
    const bool idle = m_enabled && !m_job;
    const ChangeEntry* undo = m_w.history.nextUndo();
    const ChangeEntry* redo = m_w.history.nextRedo();
    if (m_w.dataset.hasChanges()) {
        m_undo->setText(tr("撤销 未保存的修改"));
        m_undo->setEnabled(m_enabled);
    } else if (undo) {
        m_undo->setText(tr("撤销 %1").arg(menuEntryText(undo->text)));
        m_undo->setEnabled(idle);
    } else {
        // Changes the limit dropped can no longer be undone: the menu says so.
        m_undo->setText(m_w.history.droppedCount() > 0 ? tr("撤销（更早的更改超出了历史的上限）")
                                                       : tr("撤销"));
        m_undo->setEnabled(false);
    }
    m_redo->setText(redo ? tr("重做 %1").arg(menuEntryText(redo->text)) : tr("重做"));
    m_redo->setEnabled(idle && redo);
    m_list->setEnabled(idle);
}

void EditCommands::undo() {
    if (m_job)
        return;
    m_w.commitEditor();
    // Changes not posted were never written: undoing them drops them.
    if (m_w.dataset.hasChanges()) {
        m_w.dataset.cancel();
        m_w.showStatus(tr("已放弃未保存的修改"));
        return;
    }
    if (m_w.history.nextUndo())
        replay(ChangeReplayJob::Direction::Undo, 1);
}

void EditCommands::redo() {
    if (m_job || !m_w.history.nextRedo() || !m_w.settleUnpostedEdit())
        return;
    // Posting the row was a change of its own: nothing is left to redo then.
    if (m_w.history.nextRedo())
        replay(ChangeReplayJob::Direction::Redo, 1);
}

void EditCommands::showHistory() {
    if (m_job)
        return;
    ChangeHistoryDialog dialog(m_w.history, m_w.parent);
    if (m_w.prompts.execDialog(dialog) != QDialog::Accepted || !m_w.settleUnpostedEdit())
        return;
    const size_t done = m_w.history.doneCount();
    const size_t target = std::min(dialog.target(), m_w.history.entries().size());
    if (target < done)
        replay(ChangeReplayJob::Direction::Undo, done - target);
    else if (target > done)
        replay(ChangeReplayJob::Direction::Redo, target - done);
}

void EditCommands::replay(ChangeReplayJob::Direction direction, size_t count) {
    m_job = std::make_unique<ChangeReplayJob>(m_w.history, direction, count);
    m_job->setRowHook(m_hook);
    updateActions();
    // A change of a few rows is replayed at once; a larger one as the window's long operation.
    if (m_job->progress().total <= kRowsAtOnce) {
        m_job->runToEnd();
        finish();
        return;
    }
    const ChangeEntry& first = m_job->entries().front();
    const QString what = direction == ChangeReplayJob::Direction::Undo
                             ? tr("撤销 %1").arg(first.text)
                             : tr("重做 %1").arg(first.text);
    m_w.operation.begin(what, [this] { m_driver.stop(); });
    m_driver.start(
        *m_job, kSlice, [this] { showProgress(); }, [this] { finish(); }, &m_w.db);
}

void EditCommands::showProgress() {
    if (!m_job)
        return;
    const ChangeReplayJob::Progress p = m_job->progress();
    m_w.operation.progress(tr("已处理 %1 / %2 行").arg(formatCount(p.done), formatCount(p.total)));
}

void EditCommands::finish() {
    const std::unique_ptr<ChangeReplayJob> job = std::move(m_job);
    if (m_w.operation.isRunning())
        m_w.operation.end();
    const bool undo = job->direction() == ChangeReplayJob::Direction::Undo;
    const std::vector<ChangeEntry>& entries = job->entries();
    QString outcome;
    switch (job->state()) {
    case ChangeReplayJob::State::Done:
        if (entries.size() == 1)
            outcome = undo ? tr("已撤销：%1").arg(entries.front().text)
                           : tr("已重做：%1").arg(entries.front().text);
        else
            outcome = undo ? tr("已撤销 %1 项更改").arg(formatCount(std::ssize(entries)))
                           : tr("已重做 %1 项更改").arg(formatCount(std::ssize(entries)));
        // The rows show as they are now, on the table of the last change replayed.
        guarded(m_w.parent, m_w.prompts, [&] { m_w.showTable(entries.back().table.name); });
        break;
    case ChangeReplayJob::State::Cancelled:
        outcome = undo ? tr("撤销已停止，未写入任何内容") : tr("重做已停止，未写入任何内容");
        break;
    default:
        outcome = job->error();
        break;
    }
    updateActions();
    m_w.showStatus(outcome);
    if (job->state() == ChangeReplayJob::State::Refused)
        guarded(m_w.parent, m_w.prompts, [&] { throw AppError(outcome); });
}
