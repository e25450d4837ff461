// The column commands of the structure tab: add a column with ALTER TABLE; delete or modify a
// column of an empty table by rebuilding the table.
#include "app/MainForm.h"

#include "columns/FieldGridRows.h"
#include "columns/TableRebuild.h"
#include "connection/AppError.h"
#include "connection/SqlText.h"
#include "connection/Transaction.h"
#include "tabledef/AddField.h"
#include "ui/Prompts.h"

#include <QCheckBox>
#include <QDialog>

namespace {

// Runs statements that the program composed on the shared query, as written (a colon in them is
// no parameter marker); afterwards the query rewrites markers again, for the user's own SQL.
class OwnStatements {
public:
    explicit OwnStatements(Query& query) : m_query(query) { m_query.setRawSql(true); }
    ~OwnStatements() { m_query.setRawSql(false); }
    OwnStatements(const OwnStatements&) = delete;
    OwnStatements& operator=(const OwnStatements&) = delete;

    void run(const QString& sql) {
        m_query.close();
        m_query.setSql(sql);
        m_query.execSql();
    }

private:
    Query& m_query;
};

// Reads the current table's structure again when a command ends, however it ends, so that the
// structure grid and FieldCount show the columns the table has, not the ones the command meant
// to give it.
class RereadStructure {
public:
    explicit RereadStructure(TMainF& window) : m_window(window) {}
    ~RereadStructure() {
        try {
            m_window.ShowTableStruct();
        } catch (const std::exception&) {
            // The command's own outcome is what the user needs to see.
        }
    }
    RereadStructure(const RereadStructure&) = delete;
    RereadStructure& operator=(const RereadStructure&) = delete;

private:
    TMainF& m_window;
};

QString errorText(const std::exception& e) {
    if (const auto* app = dynamic_cast<const AppError*>(&e))
        return app->message();
    return QString::fromUtf8(e.what());
}

// Rebuilds the current table with `column` deleted or changed, in the transaction bracket, its
// statements on ASQ_QuerySQL. A rolled-back rebuild says why in the status bar; a failing
// "begin transaction" or "rollback transaction" escapes to the error box.
void rebuildCurrentTable(TMainF& w, const QString& column,
                         const std::optional<ColumnChange>& change) {
    OwnStatements statements(w.ASQ_QuerySQL);
    const std::optional<QString> dropped = runInTransaction(w.ASD_DB, [&] {
        rebuildTable(w.ASD_DB, w.CurrentTableName, column, change,
                     [&](const QString& sql) { statements.run(sql); });
    });
    w.showStatus(dropped.value_or(QString()));
}

void writeRow(FieldGrid& grid, int row, const TAddFieldForm& f) {
    grid.setCell(FieldGrid::NameCol, row, f.ResultName);
    grid.setCell(FieldGrid::TypeCol, row, f.ResultType);
    grid.setCell(FieldGrid::DefaultCol, row, f.ResultDefault);
    grid.setCell(FieldGrid::PrimaryCol, row, f.ResultPrimary ? yesText() : noText());
    grid.setCell(FieldGrid::NotNullCol, row, f.ResultNullable ? noText() : yesText());
}

} // namespace

void TMainF::AddFiledClick() {
    if (!AddFieldForm)
        return;
    TAddFieldForm& dialog = *AddFieldForm;
    dialog.setCaptions(QStringLiteral("添加字段"));
    // The modify command disables the primary-key box; adding offers it again.
    dialog.IsPrimary->setEnabled(true);
    if (m_prompts.execDialog(dialog) != QDialog::Accepted)
        return;
    if (!dialog.ResultNullable && dialog.ResultDefault.isEmpty()) {
        m_prompts.message(this, QStringLiteral("新增字段违反约束!"));
        return;
    }
    const RereadStructure reread(*this);
    const int r = FieldCount + 1;
    StructureGrid.setGridRowCount(StructureGrid.gridRowCount() + 1);
    StructureGrid.setCell(FieldGrid::NumberCol, r, QString::number(r));
    writeRow(StructureGrid, r, dialog);
    // The primary-key mark stays out of the statement: SQLite cannot add a key column.
    const QString sql = addColumnSql(CurrentTableName, dialog.ResultName, dialog.ResultType,
                                     dialog.ResultDefault, dialog.ResultNullable);
    try {
        OwnStatements(ASQ_QuerySQL).run(sql);
        showStatus(QString());
    } catch (const std::exception& e) {
        showStatus(errorText(e));
        m_prompts.message(this, QStringLiteral("add fail!"));
    }
}

void TMainF::DeleteFieldClick() {
    if (CountTableRecords(CurrentTableName) > 0) {
        m_prompts.message(this, QStringLiteral("表中该列有纪录无法删除"));
        return;
    }
    const int r = StructureGrid.currentRow();
    if (FieldCount == 1) {
        m_prompts.message(this, QStringLiteral("无法删除最后一列"));
        return;
    }
    const QString column = StructureGrid.cell(FieldGrid::NameCol, r);
    const RereadStructure reread(*this);
    DeleteGridRow(r, StructureGrid);
    rebuildCurrentTable(*this, column, std::nullopt);
}

void TMainF::ModifyFieldClick() {
    if (CountTableRecords(CurrentTableName) > 0) {
        m_prompts.message(this, QStringLiteral("表中该列有纪录无法修改"));
        return;
    }
    if (!AddFieldForm)
        return;
    TAddFieldForm& dialog = *AddFieldForm;
    const int r = StructureGrid.currentRow();
    const FieldGrid& g = StructureGrid;
    const ColumnValues shown{g.cell(FieldGrid::NameCol, r), g.cell(FieldGrid::TypeCol, r),
                             g.cell(FieldGrid::DefaultCol, r),
                             g.cell(FieldGrid::NotNullCol, r) == yesText()};
    dialog.setCaptions(QStringLiteral("修改字段"));
    dialog.ResultName = shown.name;
    dialog.ResultType = shown.type;
    dialog.ResultDefault = shown.defaultValue;
    dialog.ResultPrimary = g.cell(FieldGrid::PrimaryCol, r) == yesText();
    dialog.ResultNullable = !shown.notNull;
    dialog.IsPrimary->setEnabled(false);
    if (m_prompts.execDialog(dialog) != QDialog::Accepted)
        return;
    const RereadStructure reread(*this);
    writeRow(StructureGrid, r, dialog);
    // The default is SQL text, as the grid showed it: an unchanged one keeps its clause as
    // written, a new one is written as typed (as adding a column does).
    const ColumnValues wanted{dialog.ResultName, dialog.ResultType, dialog.ResultDefault,
                              !dialog.ResultNullable};
    rebuildCurrentTable(*this, shown.name, ColumnChange{shown, wanted});
}

void TMainF::DeleteGridRow(int row, FieldGrid& grid) {
    deleteGridRow(grid, row);
}

int TMainF::CountTableRecords(const QString& name) {
    // Whether the table holds a row is all the commands ask: one row at most is read.
    ASQ_QueryCount.close();
    ASQ_QueryCount.setRawSql(true);
    ASQ_QueryCount.setSql(QStringLiteral("SELECT 1 FROM ") + quoteIdentifier(name) +
                          QStringLiteral(" LIMIT 1"));
    ASQ_QueryCount.execSql();
    return ASQ_QueryCount.recordCount();
}
