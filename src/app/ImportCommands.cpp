#include "app/ImportCommands.h"

#include "app/ImportDialog.h"
#include "app/LongOperation.h"
#include "connection/AppError.h"
#include "connection/Connection.h"
#include "import/CsvImportJob.h"
#include "import/SqlFileJob.h"
#include "ui/ErrorGuard.h"
#include "ui/Prompts.h"
#include "ui/PluralCount.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLocale>
#include <QMenu>

namespace {

// How long one slice of an import may keep the window from its events.
constexpr std::chrono::milliseconds kImportSlice(40);

// "12.3 MB / 100.0 MB (12%)"
QString bytesText(std::int64_t done, std::int64_t total) {
    const QLocale english(QLocale::English);
    const auto mb = [&](std::int64_t n) {
        return english.toString(double(n) / (1024.0 * 1024.0), 'f', 1) + QStringLiteral(" MB");
    };
    const std::int64_t percent = total > 0 ? done * 100 / total : 100;
    return QCoreApplication::translate("ImportCommands", "%1 / %2（%3%）")
        .arg(mb(done), mb(total))
        .arg(percent);
}

} // namespace

ImportCommands::ImportCommands(Window window, QObject* parent)
    : QObject(parent), m_w(std::move(window)) {
    setObjectName(QStringLiteral("ImportCommands"));
}

ImportCommands::~ImportCommands() {
    m_driver.abandon(); // the handle back first, for the jobs' rollback
    m_csv.reset();
    m_recording.reset();
    m_sql.reset();
}

void ImportCommands::addTo(QMenu* fileMenu) {
    QMenu* menu = fileMenu->addMenu(tr("导入"));
    menu->setObjectName(QStringLiteral("ImportMenu"));
    auto add = [&](const char* name, const QString& text, void (ImportCommands::*command)()) {
        QAction* a = menu->addAction(text);
        a->setObjectName(QLatin1String(name));
        connect(a, &QAction::triggered, this,
                [this, command] { m_w.run([this, command] { (this->*command)(); }); });
        m_actions << a;
    };
    add("ImportCsv", tr("CSV 文件…"), &ImportCommands::importCsv);
    add("ImportSql", tr("SQL 文件…"), &ImportCommands::importSql);
}

void ImportCommands::setEnabled(bool open) {
    for (QAction* a : std::as_const(m_actions))
        a->setEnabled(open);
}

void ImportCommands::importCsv() {
    if (m_csv || m_sql)
        return;
    const std::optional<QString> file =
        m_w.prompts.openAnyFileName(m_w.parent, tr("导入 CSV 文件"));
    if (!file || !m_w.settleUnpostedEdit())
        return;
    m_csvFile = *file;
    m_csvDialog = std::make_unique<ImportDialog>(m_w.prompts, *file, m_w.tables(), m_w.parent);
    if (m_w.prompts.execDialog(*m_csvDialog) != QDialog::Accepted) {
        m_csvDialog.reset();
        return;
    }
    startCsv();
}

void ImportCommands::startCsv() {
    const CsvImportTarget target = m_csvDialog->target();
    if (!target.create)
        m_recording = std::make_unique<ChangeHistory::Recording>(&m_w.history, target.table,
                                                                 ChangeEntry::Kind::Import);
    m_csv = std::make_unique<CsvImportJob>(m_w.db, m_csvFile, m_csvDialog->options(), target);
    start(*m_csv, tr("导入 %1").arg(QFileInfo(m_csvFile).fileName()));
}

void ImportCommands::importSql() {
    if (m_csv || m_sql)
        return;
    const std::optional<QString> file =
        m_w.prompts.openAnyFileName(m_w.parent, tr("导入 SQL 文件"));
    if (!file || !m_w.settleUnpostedEdit())
        return;
    m_sql = std::make_unique<SqlFileJob>(m_w.db, *file);
    start(*m_sql, tr("执行 %1").arg(QFileInfo(*file).fileName()));
}

void ImportCommands::start(SlicedJob& job, const QString& what) {
    m_w.operation.begin(what, [this] { m_driver.stop(); });
    m_driver.start(
        job, kImportSlice, [this] { showProgress(); }, [this] { finish(); }, &m_w.db);
}

void ImportCommands::showProgress() {
    if (m_csv) {
        const CsvImportJob::Progress p = m_csv->progress();
        m_w.operation.progress(tr("已读取 %1，已导入 %2 行")
                                   .arg(bytesText(p.bytesRead, p.totalBytes), formatCount(p.rows)));
    } else if (m_sql) {
        const SqlFileJob::Progress p = m_sql->progress();
        m_w.operation.progress(
            tr("已读取 %1，已执行 %2 条语句")
                .arg(bytesText(p.bytesRead, p.totalBytes), formatCount(p.statements)));
    }
}

void ImportCommands::finish() {
    QString outcome;
    QString failure;
    QString shown; // the table the data tab shows afterwards
    if (const std::unique_ptr<CsvImportJob> job = std::move(m_csv)) {
        switch (job->state()) {
        case CsvImportJob::State::Done:
            outcome =
                tr("已导入 %1 行到表 %2", nullptr, pluralCount(job->progress().rows))
                    .arg(formatCount(job->progress().rows), job->table());
            shown = job->table();
            if (m_recording)
                m_recording->commit(tr("导入 %1 行（%2）")
                                        .arg(formatCount(job->progress().rows),
                                             QFileInfo(job->fileName()).fileName()),
                                    job->progress().rows);
            break;
        case CsvImportJob::State::Cancelled:
            outcome = tr("导入已停止，没有导入任何行");
            break;
        default:
            failure = tr("导入失败，没有导入任何行：%1").arg(job->error());
            break;
        }
        m_recording.reset(); // what was not kept goes
    } else if (const std::unique_ptr<SqlFileJob> sql = std::move(m_sql)) {
        switch (sql->state()) {
        case SqlFileJob::State::Done:
            outcome = tr("已执行 %1 条语句（%2）")
                          .arg(formatCount(sql->progress().statements), sql->fileName());
            break;
        case SqlFileJob::State::Cancelled:
            outcome = tr("执行已停止，文件的语句全部撤销");
            break;
        default:
            failure = tr("执行失败，文件的语句全部撤销：%1").arg(sql->error());
            break;
        }
    }
    m_w.operation.end();
    // Opening the table in the data tab sets the status bar: the outcome comes after it.
    guarded(m_w.parent, m_w.prompts, [&] { m_w.showTables(shown); });
    m_w.showStatus(failure.isEmpty() ? outcome : failure);
    std::unique_ptr<ImportDialog> dialog = std::move(m_csvDialog);
    if (failure.isEmpty())
        return;
    if (!dialog) {
        guarded(m_w.parent, m_w.prompts, [&] { throw AppError(failure); });
        return;
    }
    // The choices made in the dialog are kept: it comes back with the reason, for another try.
    dialog->showFailure(failure);
    if (m_w.prompts.execDialog(*dialog) != QDialog::Accepted)
        return;
    m_csvDialog = std::move(dialog);
    guarded(m_w.parent, m_w.prompts, [&] { startCsv(); });
}
