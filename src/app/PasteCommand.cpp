/*
 * Writes the clipboard's text into the grid's table as a block of cells, in time slices between
 * the window's events. paste() checks that nothing else runs, settles the pending row, creates the
 * job and hands it to the slice driver, which calls back showProgress() and finish(). A non-null
 * m_job marks a paste under way, and m_row and m_column carry the start cell from paste() to
 * finish().
 */
#include "app/PasteCommand.h"

#include "app/LongOperation.h"
#include "connection/AppError.h"
#include "grid/TableGridModel.h"
#include "grid/TableGridView.h"
#include "rows/TablePaste.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QLocale>

namespace {

// How long one slice of a paste may keep the window from its events.
constexpr std::chrono::milliseconds kPasteSlice(40);

// Groups the digits for the messages: 1234567 reads 1,234,567.
QString number(long long n) {
    return QLocale(QLocale::Chinese, QLocale::China).toString(n);
}

} // namespace

PasteCommand::PasteCommand(Window window, QObject* parent)
    : QObject(parent), m_w(std::move(window)) {
    setObjectName(m_w.grid->objectName() + QStringLiteral("PasteCommand"));
    m_action = new QAction(tr("粘贴"), m_w.grid);
    m_action->setObjectName(m_w.grid->objectName() + QStringLiteral("Paste"));
    m_action->setShortcut(QKeySequence::Paste);
    m_action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    m_w.grid->addAction(m_action);
    connect(m_action, &QAction::triggered, this, [this] { m_w.run([this] { paste(); }); });
}

// The driver holds the job by reference, so it lets go before the job is destroyed.
PasteCommand::~PasteCommand() {
    m_driver.abandon();
    m_job.reset();
}

void PasteCommand::paste() {
    if (m_job || m_w.operation.isRunning())
        return;
    TableDataset& dataset = m_w.grid->tableModel()->dataset();
    if (!dataset.isOpen())
        return;
    // Parsed before the pending row is settled, so that a clipboard with nothing to paste asks the
    // user nothing.
    std::vector<QStringList> cells = parsePastedText(QGuiApplication::clipboard()->text());
    if (cells.empty())
        return;
    m_w.grid->commitEditor();
    if (!m_w.settle())
        return;
    // An invalid index has column -1; negative positions become 0, so without a current cell the
    // paste starts at the first one.
    m_row = std::max<std::int64_t>(m_w.grid->currentSourceRow(), 0);
    m_column = std::max(m_w.grid->currentIndex().column(), 0);
    m_job = std::make_unique<PasteJob>(dataset, m_w.db, m_row, m_column, std::move(cells));
    if (m_job->isFinished()) {
        m_job.reset();
        return;
    }
    m_job->setRowHook(m_hook);
    m_w.operation.begin(tr("粘贴"), [this] { m_driver.stop(); });
    m_driver.start(
        *m_job, kPasteSlice, [this] { showProgress(); }, [this] { finish(); }, &m_w.db);
}

void PasteCommand::showProgress() {
    if (m_job)
        m_w.operation.progress(
            tr("已粘贴 %1 / %2 行").arg(number(m_job->rowsWritten()), number(m_job->rowsInAll())));
}

void PasteCommand::finish() {
    // Taking the job out of m_job ends isPasting() before the steps below run handlers. The local
    // keeps it alive, since its state, result and error are still read at the end.
    const std::unique_ptr<PasteJob> job = std::move(m_job);
    m_w.operation.end();
    // The rows show what the file holds now (rows the paste took out of a filter leave it).
    m_w.run([this] { m_w.grid->tableModel()->dataset().reread(); });
    // The pasted block's first cell is current, selected alone (the rows read again leave the
    // selection of the cell the reading made current).
    m_w.grid->clearSelection();
    m_w.grid->setCurrentSourceCell(m_row, m_column);
    switch (job->state()) {
    case PasteJob::State::Done: {
        const PasteResult& pasted = job->result();
        QString outcome =
            tr("已粘贴 %1 行 × %2 列").arg(number(pasted.rows), number(pasted.columns));
        if (pasted.appended > 0)
            outcome += tr("，其中新增 %1 行").arg(number(pasted.appended));
        if (pasted.dropped > 0)
            outcome += tr("；超出最后一列的 %1 列未粘贴").arg(number(pasted.dropped));
        m_w.report(outcome);
        break;
    }
    case PasteJob::State::Cancelled:
        m_w.report(tr("粘贴已停止，未写入任何内容"));
        break;
    default:
        // Thrown inside run() so that the window's error guard shows it; finish() itself is called
        // by the driver, not by a guarded command.
        m_w.run([&] { throw AppError(job->error()); });
        break;
    }
}
