#include "app/ColumnCommands.h"

#include "app/LongOperation.h"
#include "columns/FieldGridRows.h"
#include "columns/TableEditSurvey.h"
#include "columns/TableRebuild.h"
#include "columns/TableRebuildJob.h"
#include "columns/TypeChange.h"
#include "connection/AppError.h"
#include "connection/SqlText.h"
#include "connection/SqliteMessage.h"
#include "schema/FieldGrid.h"
#include "tabledef/AddField.h"
#include "ui/ErrorGuard.h"
#include "ui/Prompts.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDialog>
#include <QEvent>
#include <QWidget>

namespace {

// Reads the current table's structure again, so that the structure grid and FieldCount show the
// columns the table has, not the ones a command meant to give it. A failure is dropped: the
// command's own outcome is what the user needs to see.
void rereadStructure(const std::function<void()>& show) {
    try {
        show();
    } catch (const std::exception&) {
    }
}

// Reads the structure again when a command ends, however it ends.
class RereadStructure {
public:
    explicit RereadStructure(const std::function<void()>& show) : m_show(show) {}
    ~RereadStructure() { rereadStructure(m_show); }
    RereadStructure(const RereadStructure&) = delete;
    RereadStructure& operator=(const RereadStructure&) = delete;

private:
    const std::function<void()>& m_show;
};

QString stoppedText() {
    return ColumnCommands::tr("已停止，表未改变");
}

} // namespace

// A command's work on a table with rows, from the survey to the end of the rebuild.
// The work on a table with rows, as one sliced job: the survey of a new type's effect on the
// values first when there is one, then the rebuild. Each slice runs under the window's error
// guard: a failing "begin transaction" or "rollback transaction" shows in the error box and ends
// the work.
struct ColumnCommands::RowsWork : SlicedJob {
    RowsWork(ColumnCommands& c, QString t, QString col, std::optional<ColumnChange> ch,
             std::function<void()> grid, std::unique_ptr<TypeChangeSurvey> s)
        : commands(c), table(std::move(t)), column(std::move(col)), change(std::move(ch)),
          changeGrid(std::move(grid)), survey(std::move(s)) {}

    bool step(std::chrono::nanoseconds budget) override {
        if (!ended && !guarded(commands.m_w.parent, commands.m_w.prompts,
                               [&] { ended = commands.advance(budget); })) {
            ended = true; // the error box has said why
            outcome.clear();
        }
        return ended;
    }
    void cancel() override {
        ended = true;
        if (job)
            job->cancel();
    }
    bool isFinished() const override { return ended; }

    ColumnCommands& commands;
    QString table;
    QString column;
    std::optional<ColumnChange> change; // nothing: the column is deleted
    std::function<void()> changeGrid;   // writes the change into the structure grid
    bool gridChanged = false;
    std::unique_ptr<TypeChangeSurvey> survey; // a new type's effect on the values, looked at first
    std::unique_ptr<TableRebuildJob> job;     // the rebuild, once it runs
    std::optional<TableEdit> edit;            // a change of the whole table (not of a column)
    std::unique_ptr<TableEditSurvey> checks;  // the edit's look at the rows, first
    std::optional<QString> shownAfter;        // the table to show once the edit committed
    bool ended = false;
    QString outcome;                // for the status bar, once ended
    std::optional<QString> refusal; // for the error box after it, once ended
};

ColumnCommands::ColumnCommands(Window window, QObject* parent)
    : QObject(parent), m_w(std::move(window)), ASQ_QueryCount(m_w.db), m_statements(m_w.db) {
    setObjectName(QStringLiteral("ColumnCommands"));
    m_statements.setRawSql(true);
    m_w.db.registerDataset(this);
    if (m_w.parent)
        m_w.parent->installEventFilter(this);
}

ColumnCommands::~ColumnCommands() {
    // The window is going: the work is dropped (a job rolls back) without telling anyone.
    m_driver.abandon();
    m_work.reset();
    m_w.db.unregisterDataset(this);
}

void ColumnCommands::runStatement(const QString& sql) {
    try {
        m_statements.setSql(sql);
        m_statements.execSql();
    } catch (...) {
        m_w.queryView.close();
        throw;
    }
    m_w.queryView.dropRows();
}

void ColumnCommands::rebuildCurrentTable(const QString& column,
                                         const std::optional<ColumnChange>& change) {
    TableRebuildJob job(m_w.db, m_w.currentTable, column, change,
                        [this](const QString& sql) { runStatement(sql); });
    job.runToEnd();
    m_w.showStatus(job.state() == TableRebuildJob::State::Failed ? job.error() : QString());
}

bool ColumnCommands::runEdit(const TableEdit& edit) {
    TableRebuildJob job(m_w.db, edit,
                        [this](const QString& sql) { runStatement(sql); });
    job.runToEnd();
    if (job.state() == TableRebuildJob::State::Committed)
        return true;
    m_w.prompts.error(m_w.parent, errorBoxText(job.error()));
    return false;
}

bool ColumnCommands::leaveTableWithRows(const QString& refusal) {
    return m_w.prompts.messageWithButton(m_w.parent, refusal, tr("保留数据并继续")) ==
           Prompts::MessageAnswer::Ok;
}

void ColumnCommands::AddFiledClick() {
    if (!AddFieldForm)
        return;
    TAddFieldForm& dialog = *AddFieldForm;
    dialog.setCaptions(tr("添加字段"));
    // The modify command disables the primary-key box; adding offers it again.
    dialog.IsPrimary->setEnabled(true);
    if (m_w.prompts.execDialog(dialog) != QDialog::Accepted)
        return;
    if (!dialog.ResultNullable && dialog.ResultDefault.isEmpty()) {
        m_w.prompts.message(m_w.parent, tr("新增字段违反约束!"));
        return;
    }
    const RereadStructure reread(m_w.showTableStruct);
    const int r = m_w.fieldCount + 1;
    m_w.grid.setGridRowCount(m_w.grid.gridRowCount() + 1);
    m_w.grid.setCell(FieldGrid::NumberCol, r, QString::number(r));
    dialog.writeResults(m_w.grid, r);
    // The primary-key mark stays out of the statement: SQLite cannot add a key column.
    const QString sql = addColumnSql(m_w.currentTable, dialog.ResultName, dialog.ResultType,
                                     dialog.ResultDefault, dialog.ResultNullable);
    try {
        runStatement(sql);
        m_w.showStatus(QString());
    } catch (const std::exception&) {
        m_w.showStatus(explainedExceptionText());
        m_w.prompts.message(m_w.parent, tr("add fail!"));
    }
}

void ColumnCommands::DeleteFieldClick() {
    const bool withRows = CountTableRecords(m_w.currentTable) > 0;
    if (withRows && leaveTableWithRows(tr("表中该列有纪录无法删除")))
        return;
    const int r = m_w.grid.currentRow();
    if (m_w.fieldCount == 1) {
        m_w.prompts.message(m_w.parent, tr("无法删除最后一列"));
        return;
    }
    const QString column = m_w.grid.cell(FieldGrid::NameCol, r);
    if (withRows) {
        startRowsWork(tr("删除字段"), column, std::nullopt,
                      [this, r] { DeleteGridRow(r, m_w.grid); });
        return;
    }
    const RereadStructure reread(m_w.showTableStruct);
    DeleteGridRow(r, m_w.grid);
    rebuildCurrentTable(column, std::nullopt);
}

void ColumnCommands::ModifyFieldClick() {
    const bool withRows = CountTableRecords(m_w.currentTable) > 0;
    if (withRows && leaveTableWithRows(tr("表中该列有纪录无法修改")))
        return;
    if (!AddFieldForm)
        return;
    TAddFieldForm& dialog = *AddFieldForm;
    const int r = m_w.grid.currentRow();
    const FieldGrid& g = m_w.grid;
    const ColumnValues shown{g.cell(FieldGrid::NameCol, r), g.cell(FieldGrid::TypeCol, r),
                             g.cell(FieldGrid::DefaultCol, r),
                             g.cell(FieldGrid::NotNullCol, r) == yesText()};
    dialog.setCaptions(tr("修改字段"));
    dialog.ResultName = shown.name;
    dialog.ResultType = shown.type;
    dialog.ResultDefault = shown.defaultValue;
    dialog.ResultPrimary = g.cell(FieldGrid::PrimaryCol, r) == yesText();
    dialog.ResultNullable = !shown.notNull;
    dialog.IsPrimary->setEnabled(false);
    if (m_w.prompts.execDialog(dialog) != QDialog::Accepted)
        return;
    // The default is SQL text, as the grid showed it: an unchanged one keeps its clause as
    // written, a new one is written as typed (as adding a column does).
    const ColumnValues wanted{dialog.ResultName, dialog.ResultType, dialog.ResultDefault,
                              !dialog.ResultNullable};
    if (withRows) {
        // Stored values may not take a new type as they are: look first, ask before anything
        // changes.
        std::unique_ptr<TypeChangeSurvey> survey;
        if (wanted.type != shown.type)
            survey = std::make_unique<TypeChangeSurvey>(m_w.db, m_w.currentTable, shown.name,
                                                        wanted.type);
        startRowsWork(
            tr("修改字段"), shown.name, ColumnChange{shown, wanted},
            [this, r, wanted, primary = dialog.ResultPrimary] {
                writeFieldRow(m_w.grid, r, wanted.name, wanted.type, wanted.defaultValue, primary,
                              wanted.notNull);
            },
            std::move(survey));
        return;
    }
    const RereadStructure reread(m_w.showTableStruct);
    dialog.writeResults(m_w.grid, r);
    rebuildCurrentTable(shown.name, ColumnChange{shown, wanted});
}

void ColumnCommands::startRowsWork(const QString& what, const QString& column,
                                   const std::optional<ColumnChange>& change,
                                   std::function<void()> changeGrid,
                                   std::unique_ptr<TypeChangeSurvey> survey) {
    // The commands are disabled, and the connection lent, while work is under way.
    Q_ASSERT(!m_work);
    m_work = std::make_unique<RowsWork>(*this, m_w.currentTable, column, change,
                                        std::move(changeGrid), std::move(survey));
    if (!m_work->survey)
        startRebuild();
    m_w.operation.begin(what, [this] { stopRowsWork(); });
    m_driver.start(
        *m_work, kSlice, [this] { showRowsProgress(); }, [this] { finishRowsWork(); }, &m_w.db);
}

void ColumnCommands::startEditWork(TableEdit edit) {
    Q_ASSERT(!m_work);
    const QString table = edit.table;
    m_work = std::make_unique<RowsWork>(*this, table, QString(), std::nullopt,
                                        std::function<void()>(), nullptr);
    m_work->checks = std::make_unique<TableEditSurvey>(m_w.db, table, edit.wanted);
    m_work->edit = std::move(edit);
    m_w.operation.begin(tr("修改表"), [this] { stopRowsWork(); });
    m_driver.start(
        *m_work, kSlice, [this] { showRowsProgress(); }, [this] { finishRowsWork(); }, &m_w.db);
}

void ColumnCommands::startRebuild() {
    RowsWork& w = *m_work;
    auto run = [this](const QString& sql) { runStatement(sql); };
    w.job = w.edit ? std::make_unique<TableRebuildJob>(m_w.db, *w.edit, run)
                   : std::make_unique<TableRebuildJob>(m_w.db, w.table, w.column, w.change, run);
    // The grid shows the change while it is made, as for an empty table; it is read again when
    // the work ends.
    if (w.changeGrid) {
        w.changeGrid();
        w.gridChanged = true;
    }
}

void ColumnCommands::showRowsProgress() {
    if (!m_work)
        return;
    // A held slice does no work but shows the progress all the same.
    if (m_work->checks) {
        const TableEditSurvey::Progress p = m_work->checks->progress();
        m_w.operation.progress(
            tr("已检查 %1 / %2 行").arg(formatCount(p.looked), formatCount(p.total)));
    } else if (m_work->survey) {
        const TypeChangeSurvey::Progress p = m_work->survey->progress();
        m_w.operation.progress(
            tr("已检查 %1 / %2 行").arg(formatCount(p.looked), formatCount(p.total)));
    } else if (m_work->job) {
        const TableRebuildJob::Progress p = m_work->job->progress();
        m_w.operation.progress(
            tr("已复制 %1 / %2 行").arg(formatCount(p.copied), formatCount(p.total)));
    }
}

void ColumnCommands::finishRowsWork() {
    const QString outcome = m_work->outcome;
    const std::optional<QString> refusal = m_work->refusal;
    const std::optional<QString> shown = m_work->shownAfter;
    endRowsWork(outcome);
    if (shown && m_w.showTable)
        guarded(m_w.parent, m_w.prompts, [&] { m_w.showTable(*shown); });
    // The user chose to keep the rows: a refusal is shown in a box, not only in the status bar.
    if (refusal)
        m_w.prompts.error(m_w.parent, errorBoxText(*refusal));
}

bool ColumnCommands::advance(std::chrono::nanoseconds budget) {
    RowsWork& w = *m_work;
    if (w.checks) {
        const bool looked = w.checks->step(budget);
        showRowsProgress();
        if (!looked)
            return false;
        const std::unique_ptr<TableEditSurvey> checks = std::move(w.checks);
        if (!acceptSurvey(*checks)) {
            w.outcome = tr("修改未执行，表未改变");
            return true;
        }
        startRebuild();
        return false;
    }
    if (w.survey) {
        const bool looked = w.survey->step(budget);
        showRowsProgress();
        if (!looked)
            return false;
        const TypeChangeEffect effect = w.survey->effect();
        w.survey.reset();
        if (effect.changesValues() &&
            !m_w.prompts.confirm(m_w.parent, tr("修改字段"),
                                 effect.description + tr("\n\n仍要修改该列的类型吗？")))
            return true;
        startRebuild();
        return false;
    }
    TableRebuildJob& job = *w.job;
    if (!job.step(budget))
        return false;
    switch (job.state()) {
    case TableRebuildJob::State::Committed:
        w.outcome = tr("已完成，保留了 %1 行").arg(formatCount(job.progress().total));
        if (w.edit)
            w.shownAfter = w.edit->wanted.name;
        break;
    case TableRebuildJob::State::Failed:
        w.outcome = job.error();
        w.refusal = job.error();
        break;
    default:
        break;
    }
    return true;
}

void ColumnCommands::stopRowsWork() {
    if (!m_work)
        return;
    m_driver.abandon(); // the work ends now, the handle given back for its rollback
    const bool rolledBack =
        !m_work->job || guarded(m_w.parent, m_w.prompts, [this] { m_work->job->cancel(); });
    endRowsWork(rolledBack ? stoppedText() : QString());
}

void ColumnCommands::endRowsWork(const QString& outcome) {
    m_driver.abandon();
    m_w.db.noteSchemaChange();
    const bool reread = m_work && m_work->gridChanged;
    m_work.reset(); // a job that has not ended rolls back
    if (reread)
        rereadStructure(m_w.showTableStruct);
    m_w.operation.end(outcome);
}

void ColumnCommands::closeDataset() {
    if (!m_work)
        return;
    m_driver.abandon();
    try {
        if (m_work->job)
            m_work->job->cancel();
    } catch (const std::exception&) {
        // Closing the connection rolls back what is left.
    }
    // Reading the structure now would connect again.
    m_work->gridChanged = false;
    endRowsWork(stoppedText());
}

bool ColumnCommands::eventFilter(QObject* watched, QEvent* event) {
    if (m_work && watched == m_w.parent && event->type() == QEvent::Hide && !event->spontaneous())
        stopRowsWork();
    return QObject::eventFilter(watched, event);
}

void ColumnCommands::DeleteGridRow(int row, FieldGrid& grid) {
    deleteGridRow(grid, row);
}

std::int64_t ColumnCommands::CountTableRecords(const QString& name) {
    // Whether the table holds a row is all the commands ask: one row at most is read.
    ASQ_QueryCount.close();
    ASQ_QueryCount.setRawSql(true);
    ASQ_QueryCount.setSql(QStringLiteral("SELECT 1 FROM ") + quoteIdentifier(name) +
                          QStringLiteral(" LIMIT 1"));
    ASQ_QueryCount.execSql();
    return ASQ_QueryCount.recordCount();
}
