// The table editor's commands of ColumnCommands: 表 / 修改表… and 表 / 新建表（完整）….
#include "app/ColumnCommands.h"

#include "app/LongOperation.h"
#include "app/SqlHighlighter.h"
#include "columns/TableEditSurvey.h"
#include "columns/TableRebuildJob.h"
#include "columns/TableSnapshot.h"
#include "connection/AppError.h"
#include "connection/Connection.h"
#include "connection/ResultSet.h"
#include "connection/SqlText.h"
#include "connection/Transaction.h"
#include "tabledef/TableEditor.h"
#include "ui/Prompts.h"

#include <QDialog>
#include <QPlainTextEdit>

namespace {

// Every table of the database with its columns, for the foreign keys the editor offers.
QMap<QString, QStringList> tablesAndColumns(Connection& db) {
    QMap<QString, QStringList> out;
    QStringList names;
    if (!db.getTableNames(names))
        return out;
    for (const QString& t : names) {
        QStringList columns;
        for (const FieldRecord& f : db.getTableInfo(t))
            columns << f.name;
        out.insert(t, columns);
    }
    return out;
}

// The CREATE INDEX and CREATE TRIGGER texts of `table`, as a rebuild creates them again.
QStringList dependentsOf(Connection& db, const QString& table) {
    QStringList out;
    const ResultSet rows =
        db.fetch(QStringLiteral("SELECT sql FROM sqlite_master WHERE type IN ('index','trigger') "
                                "AND sql IS NOT NULL AND tbl_name=? COLLATE NOCASE ORDER BY rowid"),
                 std::vector<CellValue>{CellValue::fromText(table)});
    for (std::int64_t r = 0; r < rows.rowCount(); ++r)
        out << rows.text(r, 0);
    return out;
}

QString objectText(const BrokenObject& b) {
    QString kind;
    if (b.type == QLatin1String("view"))
        kind = ColumnCommands::tr("视图");
    else if (b.type == QLatin1String("trigger"))
        kind = ColumnCommands::tr("触发器");
    else if (b.type == QLatin1String("index"))
        kind = ColumnCommands::tr("索引");
    else
        kind = ColumnCommands::tr("表");
    return ColumnCommands::tr("%1 %2（%3）").arg(kind, b.name, b.error);
}

} // namespace

void ColumnCommands::EditTableClick() {
    const QString table = m_w.currentTable;
    if (table.isEmpty() || (m_w.settleEdit && !m_w.settleEdit()))
        return;
    TableEditor::Table shown;
    // A table that is not a plain CREATE TABLE (a virtual table) says so here.
    shown.definition = storedDefinition(m_w.db, table);
    shown.design = readTableDesign(*shown.definition);
    shown.dependents = dependentsOf(m_w.db, table);
    shown.tables = tablesAndColumns(m_w.db);
    shown.renameByAlter = engineRenamesColumns(m_w.db);
    const QString definition = shown.definition->text();
    TableEditor editor(m_w.prompts, std::move(shown), m_w.parent);
    new SqlHighlighter(editor.sqlView()->document()); // coloured as the query editor colours SQL
    QStringList drops;
    editor.setApply([&](const TableDesign& design) {
        drops.clear();
        return confirmEdit(TableEdit{table, definition, design, {}}, drops);
    });
    if (m_w.prompts.execDialog(editor) != QDialog::Accepted)
        return;
    const TableEditPlan plan = editor.plan();
    if (plan.way == TableEditPlan::Way::Nothing)
        return;
    TableEdit edit{table, definition, editor.design(), drops};
    if (plan.way == TableEditPlan::Way::Alter || CountTableRecords(table) == 0) {
        const bool done = runEdit(edit);
        m_w.db.noteSchemaChange();
        if (done && m_w.showTable)
            m_w.showTable(plan.newName);
        m_w.showStatus(done ? tr("已修改表 %1").arg(plan.newName) : QString());
        return;
    }
    startEditWork(std::move(edit));
}

bool ColumnCommands::confirmEdit(const TableEdit& edit, QStringList& drops) {
    if (planTableEdit(storedDefinition(m_w.db, edit.table), edit.wanted).way !=
        TableEditPlan::Way::Rebuild)
        return true;
    std::vector<BrokenObject> broken;
    try {
        TableRebuildJob probe(m_w.db, edit);
        broken = probe.probe();
    } catch (const AppError& e) {
        m_w.prompts.error(m_w.parent, errorBoxText(tr("无法这样修改表：%1").arg(e.message())));
        return false;
    }
    if (broken.empty())
        return true;
    QStringList lines;
    bool alone = true; // every object can go by itself
    for (const BrokenObject& b : broken) {
        lines << objectText(b);
        alone = alone && !b.dropSql().isEmpty();
    }
    if (!alone) {
        m_w.prompts.error(
            m_w.parent, tr("修改后以下对象将无法使用，其中其他表的外键不能单独删除，表未改变：\n%1")
                            .arg(lines.join(QLatin1Char('\n'))));
        return false;
    }
    if (!m_w.prompts.confirm(m_w.parent, tr("修改表"),
                             tr("修改后以下对象将无法使用：\n%1\n\n删除它们并修改表吗？")
                                 .arg(lines.join(QLatin1Char('\n')))))
        return false;
    for (const BrokenObject& b : broken)
        drops << b.dropSql();
    return true;
}

bool ColumnCommands::acceptSurvey(const TableEditSurvey& survey) {
    QStringList refusals = survey.findingLines();
    const QStringList types = survey.typeEffects();
    if (survey.strictRefuses())
        refusals << types;
    if (!refusals.isEmpty()) {
        m_w.prompts.error(
            m_w.parent,
            tr("表中的行不满足新的定义，表未改变：\n%1").arg(refusals.join(QLatin1Char('\n'))));
        return false;
    }
    return types.isEmpty() ||
           m_w.prompts.confirm(m_w.parent, tr("修改表"),
                               tr("%1\n\n仍要修改表吗？").arg(types.join(QLatin1Char('\n'))));
}

void ColumnCommands::NewTableFullClick() {
    TableEditor::Table fresh;
    fresh.design = newTableDesign(QString());
    fresh.tables = tablesAndColumns(m_w.db);
    TableEditor editor(m_w.prompts, std::move(fresh), m_w.parent);
    new SqlHighlighter(editor.sqlView()->document());
    editor.setApply([this, &editor](const TableDesign&) {
        // Created when the user confirms; a statement SQLite refuses keeps the dialog open.
        try {
            Transaction t(m_w.db);
            m_w.db.execute(editor.plan().target.text());
            t.commit();
        } catch (const AppError& e) {
            m_w.prompts.error(m_w.parent, errorBoxText(e.message()));
            return false;
        }
        m_w.db.noteSchemaChange();
        return true;
    });
    if (m_w.prompts.execDialog(editor) != QDialog::Accepted)
        return;
    if (m_w.showTable)
        m_w.showTable(editor.design().name);
    m_w.showStatus(tr("已创建表 %1").arg(editor.design().name));
}
