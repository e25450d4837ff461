#include "app/DatabaseTools.h"

#include "app/LongOperation.h"
#include "connection/AppError.h"
#include "connection/Connection.h"
#include "connection/TestSeam.h"
#include "schema/DatabaseFacts.h"
#include "ui/Prompts.h"

#include <QAction>
#include <QCoreApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QTableWidget>
#include <QVBoxLayout>

#include <utility>

namespace {

// A read-only dialog that lists rows of text under `headers`: its table is named `tableName`.
void showRows(QWidget* parent, Prompts& prompts, const QString& title, const char* dialogName,
              const char* tableName, const QString& heading, const QStringList& headers,
              const QList<QStringList>& rows) {
    QDialog dialog(parent);
    dialog.setObjectName(QLatin1String(dialogName));
    dialog.setWindowTitle(title);
    dialog.resize(640, 420);
    auto* layout = new QVBoxLayout(&dialog);
    if (!heading.isEmpty()) {
        auto* label = new QLabel(heading, &dialog);
        label->setObjectName(QStringLiteral("Heading"));
        label->setWordWrap(true);
        layout->addWidget(label);
    }
    auto* table =
        new QTableWidget(static_cast<int>(rows.size()), static_cast<int>(headers.size()), &dialog);
    table->setObjectName(QLatin1String(tableName));
    table->setHorizontalHeaderLabels(headers);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->verticalHeader()->hide();
    table->horizontalHeader()->setStretchLastSection(true);
    for (int r = 0; r < rows.size(); ++r)
        for (int c = 0; c < rows[r].size() && c < headers.size(); ++c)
            table->setItem(r, c, new QTableWidgetItem(rows[r][c]));
    table->resizeColumnsToContents();
    layout->addWidget(table, 1);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, &dialog);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    layout->addWidget(buttons);
    prompts.execDialog(dialog);
}

QString bytesText(std::int64_t bytes) {
    return QCoreApplication::translate("DatabaseTools", "%1 字节").arg(formatCount(bytes));
}

} // namespace

DatabaseTools::DatabaseTools(Window window, QObject* parent)
    : QObject(parent), m_w(std::move(window)), m_vacuum(m_w.db), m_check(m_w.db) {
    setObjectName(QStringLiteral("DatabaseTools"));
    m_vacuum.setRawSql(true);
    m_vacuum.setSql(QStringLiteral("VACUUM"));
    m_check.setRawSql(true);
    // The lines a check gave before it failed are problems it found.
    m_check.setKeepRowsOnFailure(true);
    m_ticks.setInterval(100);
    connect(&m_ticks, &QTimer::timeout, this, [this] { m_w.operation.progress(m_tickText); });
    connect(&m_vacuum, &Query::finished, this, [this] { m_w.run([this] { vacuumFinished(); }); });
    connect(&m_check, &Query::finished, this, [this] { m_w.run([this] { checkStepFinished(); }); });
    m_checkHeld.setSingleShot(true);
    connect(&m_checkHeld, &QTimer::timeout, this,
            [this] { m_w.run([this] { startCheckStep(); }); });
}

DatabaseTools::~DatabaseTools() {
    for (Query* q : {&m_vacuum, &m_check})
        if (q->isRunning()) {
            q->stop();
            q->wait();
        }
}

void DatabaseTools::addTo(QMenu* menu) {
    auto add = [this, menu](const char* name, const QString& text,
                            void (DatabaseTools::*handler)()) {
        QAction* a = menu->addAction(text);
        a->setObjectName(QLatin1String(name));
        connect(a, &QAction::triggered, this,
                [this, handler] { m_w.run([=, this] { (this->*handler)(); }); });
        return a;
    };
    menu->addSeparator();
    m_integrity = add("IntegrityCheck", tr("完整性检查"), &DatabaseTools::IntegrityCheck);
    m_compact = add("VacuumDatabase", tr("压缩数据库"), &DatabaseTools::VacuumDatabase);
    m_info = add("DatabaseInfo", tr("数据库信息"), &DatabaseTools::DatabaseInfo);
}

void DatabaseTools::setEnabled(bool open) {
    for (QAction* a : {m_integrity, m_compact, m_info})
        if (a)
            a->setEnabled(open);
}

void DatabaseTools::IntegrityCheck() {
    m_w.db.ensureConnected();
    try {
        m_indexTables = indexTables(m_w.db);
    } catch (const AppError&) {
        m_indexTables.clear(); // a schema that cannot be read: the check itself says so
    }
    m_problems.clear();
    m_checkStep = 0;
    m_checkStopped = false;
    m_checking = true;
    m_w.operation.begin(tr("完整性检查"), [this] { stopCheck(); });
    m_tickText = tr("正在检查数据库…");
    m_ticks.start();
    startCheckStep();
}

void DatabaseTools::startCheckStep() {
    if (!m_checking || m_checkStopped)
        return;
    if (TestSeam::sliceGate && !TestSeam::sliceGate()) {
        m_checkHeld.start(10);
        return;
    }
    m_check.setSql(m_checkStep == 0 ? QStringLiteral("PRAGMA integrity_check")
                                    : QStringLiteral("PRAGMA foreign_key_check"));
    try {
        m_check.start();
    } catch (const AppError& e) {
        // A check that cannot even begin (a file that is not a database) has found a problem.
        addCheckProblems(ResultSet(), e.message());
        finishCheck();
    }
}

void DatabaseTools::addCheckProblems(const ResultSet& rows, const std::optional<QString>& failure) {
    m_problems += m_checkStep == 0 ? integrityProblems(rows, m_indexTables, failure)
                                   : foreignKeyProblems(rows, failure);
}

void DatabaseTools::stopCheck() {
    m_checkStopped = true;
    if (m_check.isRunning()) {
        m_check.stop(); // ends through checkStepFinished()
        return;
    }
    // Held between its statements: it ends once the stop has returned.
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (m_checking)
                finishCheck();
        },
        Qt::QueuedConnection);
}

void DatabaseTools::checkStepFinished() {
    if (!m_checking)
        return;
    const std::optional<QString> failure = m_check.runError();
    if (m_checkStopped || m_check.wasStopped()) {
        m_checkStopped = true;
        m_check.close();
        finishCheck();
        return;
    }
    // A check that fails (a page it cannot read past) has found a problem too: its lines before
    // the failure and the failure are listed, and nothing more is checked.
    addCheckProblems(m_check.result(), failure);
    m_check.close();
    if (!failure && ++m_checkStep < 2) {
        startCheckStep();
        return;
    }
    finishCheck();
}

void DatabaseTools::finishCheck() {
    m_checking = false;
    m_checkHeld.stop();
    m_ticks.stop();
    if (m_checkStopped) {
        m_w.operation.end(tr("完整性检查已停止"));
        m_w.showStatus(tr("完整性检查已停止"));
        return;
    }
    m_w.operation.end();
    const QList<IntegrityProblem> problems = std::exchange(m_problems, {});
    if (problems.isEmpty()) {
        m_w.prompts.message(m_w.parent, tr("未发现问题"));
        return;
    }
    QList<QStringList> rows;
    for (const IntegrityProblem& p : problems)
        rows << QStringList{p.table, p.row >= 0 ? QString::number(p.row) : QString(),
                            p.description};
    showRows(m_w.parent, m_w.prompts, tr("完整性检查"), "IntegrityResults", "IntegrityProblems",
             tr("发现 %1 个问题：").arg(problems.size()), {tr("表"), tr("行"), tr("问题")}, rows);
}

void DatabaseTools::DatabaseInfo() {
    const QList<DatabaseFact> facts = readDatabaseFacts(m_w.db);
    QList<QStringList> rows;
    for (const DatabaseFact& f : facts)
        rows << QStringList{f.name, f.value};
    showRows(m_w.parent, m_w.prompts, tr("数据库信息"), "DatabaseInfoDialog", "DatabaseFacts",
             QString(), {tr("项目"), tr("值")}, rows);
}

void DatabaseTools::VacuumDatabase() {
    if (!m_w.settleUnpostedEdit())
        return;
    m_w.db.ensureConnected();
    // A file in write-ahead-log mode keeps its latest pages in the log until a checkpoint: one
    // goes before each size is read, and the log counts in both sizes (all of it, when the
    // checkpoint could not fold it back).
    m_vacuumWal = m_w.db.fetch(QStringLiteral("PRAGMA journal_mode"))
                      .text(0, 0)
                      .compare(QLatin1String("wal"), Qt::CaseInsensitive) == 0;
    m_vacuumStep = m_vacuumWal ? VacuumStep::CheckpointBefore : VacuumStep::Vacuum;
    m_sizeBefore = databaseDiskSize(m_w.db);
    // The data view reads the file on connections of its own, which VACUUM would wait for.
    m_reopenData = m_w.closeData();
    try {
        startVacuumStep();
    } catch (const AppError&) {
        if (m_reopenData)
            m_w.reopenData();
        throw;
    }
    m_w.operation.begin(tr("压缩数据库"), [this] { m_vacuum.stop(); });
    m_tickText = tr("正在重写数据库文件…");
    m_ticks.start();
}

void DatabaseTools::startVacuumStep() {
    m_vacuum.setSql(m_vacuumStep == VacuumStep::Vacuum
                        ? QStringLiteral("VACUUM")
                        : QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
    m_vacuum.start();
}

void DatabaseTools::vacuumFinished() {
    std::optional<QString> failure = m_vacuum.runError();
    const bool stopped = m_vacuum.wasStopped();
    m_vacuum.close();
    if (!failure && m_vacuumWal && m_vacuumStep != VacuumStep::CheckpointAfter) {
        if (m_vacuumStep == VacuumStep::CheckpointBefore)
            m_sizeBefore = databaseDiskSize(m_w.db);
        m_vacuumStep = m_vacuumStep == VacuumStep::CheckpointBefore ? VacuumStep::Vacuum
                                                                    : VacuumStep::CheckpointAfter;
        try {
            startVacuumStep();
            return;
        } catch (const AppError& e) {
            failure = e.message();
        }
    }
    m_ticks.stop();
    // Once VACUUM has run, the file is compacted: a checkpoint after it that fails or is stopped
    // leaves pages in the log, which the size counts.
    const bool compacted = m_vacuumStep == VacuumStep::CheckpointAfter || (!failure && !stopped);
    QString outcome;
    if (compacted) {
        outcome = tr("压缩完成：文件大小由 %1 变为 %2")
                      .arg(bytesText(m_sizeBefore), bytesText(databaseDiskSize(m_w.db)));
        failure.reset();
    } else if (stopped) {
        outcome = tr("压缩已停止，数据库未改变");
    } else {
        outcome = *failure;
    }
    m_w.operation.end();
    if (m_reopenData) {
        m_reopenData = false;
        m_w.reopenData();
    }
    m_w.showStatus(outcome);
    if (compacted)
        m_w.prompts.message(m_w.parent, outcome);
    else if (!stopped)
        throw AppError(*failure);
}
