#include "app/ExportCommands.h"

#include "app/LongOperation.h"
#include "connection/AppError.h"
#include "connection/Connection.h"
#include "connection/Query.h"
#include "export/ExportJob.h"
#include "export/ResultExport.h"
#include "export/TableExport.h"
#include "ui/ErrorGuard.h"
#include "ui/Prompts.h"
#include "ui/PluralCount.h"

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QTableView>

namespace {

// How long one slice of an export may keep the window from its events.
constexpr std::chrono::milliseconds kSlice(40);

QString filterOf(ExportFormat format) {
    switch (format) {
    case ExportFormat::Csv:
        return QCoreApplication::translate("ExportCommands", "CSV 文件(*.csv)|*.csv");
    case ExportFormat::Sql:
        return QCoreApplication::translate("ExportCommands", "SQL 文件(*.sql)|*.sql");
    case ExportFormat::Json:
    case ExportFormat::JsonLines:
        break;
    }
    return QCoreApplication::translate("ExportCommands",
                                       "JSON 文件(*.json)|*.json|JSON Lines 文件，每行一个对象"
                                       "(*.jsonl)|*.jsonl");
}

QString extensionOf(ExportFormat format) {
    switch (format) {
    case ExportFormat::Csv:
        return QStringLiteral(".csv");
    case ExportFormat::Sql:
        return QStringLiteral(".sql");
    case ExportFormat::Json:
    case ExportFormat::JsonLines:
        break;
    }
    return QStringLiteral(".json");
}

// The JSON form a file's name asks for: one object per line for a name ending in ".jsonl".
ExportFormat formatOfFile(ExportFormat format, const QString& file) {
    if (format == ExportFormat::Json && file.endsWith(QLatin1String(".jsonl"), Qt::CaseInsensitive))
        return ExportFormat::JsonLines;
    return format;
}

// A file name made of `name`: characters that a file name cannot hold become "_".
QString fileNameOf(QString name) {
    for (QChar& c : name)
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c.category() == QChar::Other_Control)
            c = QLatin1Char('_');
    return name;
}

bool sameFile(const QString& a, const QString& b) {
    const QString canonical = QFileInfo(a).canonicalFilePath();
    return !canonical.isEmpty() && canonical == QFileInfo(b).canonicalFilePath();
}

} // namespace

ExportCommands::ExportCommands(Window window, QObject* parent)
    : QObject(parent), m_w(std::move(window)) {
    setObjectName(QStringLiteral("ExportCommands"));
}

ExportCommands::~ExportCommands() {
    m_job.reset();
}

void ExportCommands::addTo(QMenu* fileMenu, QTableView* dataGrid, QTableView* queryGrid) {
    using C = ExportCommands;
    QMenu* menu = fileMenu->addMenu(tr("导出"));
    menu->setObjectName(QStringLiteral("ExportMenu"));
    addAction(menu, "ExportTableCsv", tr("表数据为 CSV…"), &C::exportTable, ExportFormat::Csv);
    addAction(menu, "ExportTableSql", tr("表数据为 SQL…"), &C::exportTable, ExportFormat::Sql);
    addAction(menu, "ExportQueryCsv", tr("查询结果为 CSV…"), &C::exportQueryResult, ExportFormat::Csv);
    addAction(menu, "ExportQuerySql", tr("查询结果为 SQL…"), &C::exportQueryResult, ExportFormat::Sql);
    addAction(menu, "ExportTableJson", tr("表数据为 JSON…"), &C::exportTable, ExportFormat::Json);
    addAction(menu, "ExportQueryJson", tr("查询结果为 JSON…"), &C::exportQueryResult, ExportFormat::Json);

    addContextMenu(dataGrid, "DataGridMenu", "DataGridExportCsv", "DataGridExportSql",
                   "DataGridExportJson", &C::exportTable);
    addQueryGrid(queryGrid);
}

void ExportCommands::addQueryGrid(QTableView* queryGrid) {
    addContextMenu(queryGrid, "QueryGridMenu", "QueryGridExportCsv", "QueryGridExportSql",
                   "QueryGridExportJson", &ExportCommands::exportQueryResult);
}

QAction* ExportCommands::addAction(QMenu* menu, const char* name, const QString& text,
                                   Command command, ExportFormat format) {
    QAction* a = menu->addAction(text);
    a->setObjectName(QLatin1String(name));
    connect(a, &QAction::triggered, this,
            [this, command, format] { m_w.run([=, this] { (this->*command)(format); }); });
    if (command == &ExportCommands::exportTable) {
        m_tableActions << a;
    } else {
        // Enabled as the others are, whichever grid's menu holds it.
        m_resultActions.removeAll(nullptr);
        a->setEnabled(m_resultActions.isEmpty() || m_resultActions.first()->isEnabled());
        m_resultActions << a;
    }
    return a;
}

void ExportCommands::addContextMenu(QTableView* grid, const char* menuName, const char* csvName,
                                    const char* sqlName, const char* jsonName, Command command) {
    auto* popup = new QMenu(grid);
    popup->setObjectName(QLatin1String(menuName));
    addAction(popup, csvName, tr("导出为 CSV…"), command, ExportFormat::Csv);
    addAction(popup, sqlName, tr("导出为 SQL…"), command, ExportFormat::Sql);
    addAction(popup, jsonName, tr("导出为 JSON…"), command, ExportFormat::Json);
    grid->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(grid, &QWidget::customContextMenuRequested, popup, [grid, popup](const QPoint& p) {
        // The grid's own commands (copying) come first, once they exist.
        if (!popup->property("withGridActions").toBool() && !grid->actions().isEmpty()) {
            QAction* first = popup->actions().value(0);
            popup->insertActions(first, grid->actions());
            popup->insertSeparator(first);
            popup->setProperty("withGridActions", true);
        }
        popup->popup(grid->viewport()->mapToGlobal(p));
    });
}

void ExportCommands::setEnabled(bool table, bool queryResult) {
    for (QAction* a : std::as_const(m_tableActions))
        a->setEnabled(table);
    for (QAction* a : std::as_const(m_resultActions))
        if (a)
            a->setEnabled(queryResult);
}

std::optional<QString> ExportCommands::askFileName(const QString& caption, const QString& suggested,
                                                   ExportFormat format) {
    // Beside the database file, named after what is exported.
    const QString folder = QFileInfo(m_w.db.database()).absolutePath();
    const std::optional<QString> file = m_w.prompts.saveFileName(
        m_w.parent, caption, filterOf(format),
        QDir(folder).filePath(fileNameOf(suggested) + extensionOf(format)));
    // Replacing the open database with its own rows would lose it.
    if (file && sameFile(*file, m_w.db.database()))
        throw AppError(tr("不能导出到正在打开的数据库文件 %1").arg(*file));
    return file;
}

void ExportCommands::exportTable(ExportFormat format) {
    if (m_job)
        return;
    const QString table = m_w.currentTable;
    if (table.isEmpty()) {
        m_w.prompts.message(m_w.parent, tr("请先在左侧选择要导出的表"));
        return;
    }
    // The rows go from the database to the file: a changed row of the data tab is settled first.
    if (!m_w.settleUnpostedEdit())
        return;
    const std::optional<QString> file = askFileName(tr("导出表 %1").arg(table), table, format);
    if (!file)
        return;
    const auto columns = format == ExportFormat::Sql ? TableExportSource::Columns::Insertable
                                                     : TableExportSource::Columns::All;
    auto source =
        std::make_unique<TableExportSource>(m_w.db, table, columns, m_w.countedRows(table));
    start(std::make_unique<ExportJob>(std::move(source), formatOfFile(format, *file), *file));
}

void ExportCommands::exportQueryResult(ExportFormat format) {
    if (m_job)
        return;
    const Query* shown = m_w.currentResult();
    if (!shown || shown->isRunning() || !shown->isOpen() || shown->result().columnCount() == 0) {
        m_w.prompts.message(m_w.parent, tr("没有可导出的查询结果"));
        return;
    }
    const std::optional<QString> file = askFileName(tr("导出查询结果"), tr("查询结果"), format);
    if (!file)
        return;
    const Query& query = *shown;
    auto source = std::make_unique<ResultExportSource>(query.result(), query.recordCount(),
                                                       QFileInfo(*file).completeBaseName());
    // The result is read in place: a new run, or closing the query (its tab too), stops the
    // export first.
    m_resultWatch = connect(&query, &Query::aboutToChange, this, [this] {
        if (m_job)
            m_job->cancel();
    });
    start(std::make_unique<ExportJob>(std::move(source), formatOfFile(format, *file), *file));
}

void ExportCommands::start(std::unique_ptr<ExportJob> job) {
    m_job = std::move(job);
    m_w.operation.begin(tr("导出到 %1").arg(QFileInfo(m_job->fileName()).fileName()),
                        [this] { m_driver.stop(); });
    m_driver.start(
        *m_job, kSlice, [this] { showProgress(); }, [this] { finish(); });
}

void ExportCommands::showProgress() {
    const ExportJob::Progress p = m_job->progress();
    m_w.operation.progress(
        p.total < 0 ? tr("已导出 %1 行").arg(formatCount(p.written))
                    : tr("已导出 %1 / %2 行").arg(formatCount(p.written), formatCount(p.total)));
}

void ExportCommands::finish() {
    const std::unique_ptr<ExportJob> job = std::move(m_job);
    disconnect(m_resultWatch);
    switch (job->state()) {
    case ExportJob::State::Done:
        m_w.operation.end(
            tr("已导出 %1 行到 %2", nullptr, pluralCount(job->progress().written))
                .arg(formatCount(job->progress().written), job->fileName()));
        return;
    case ExportJob::State::Cancelled:
        m_w.operation.end(tr("导出已停止，没有写入文件"));
        return;
    default: {
        const QString message = tr("导出失败：%1").arg(job->error());
        m_w.operation.end(message);
        guarded(m_w.parent, m_w.prompts, [&] { throw AppError(message); });
        return;
    }
    }
}
