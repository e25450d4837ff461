#include "app/ColumnCommands.h"

#include "columns/FieldGridRows.h"
#include "columns/TableRebuild.h"
#include "connection/AppError.h"
#include "connection/SqlText.h"
#include "connection/Transaction.h"
#include "schema/FieldGrid.h"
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
    explicit RereadStructure(const std::function<void()>& show) : m_show(show) {}
    ~RereadStructure() {
        try {
            m_show();
        } catch (const std::exception&) {
            // The command's own outcome is what the user needs to see.
        }
    }
    RereadStructure(const RereadStructure&) = delete;
    RereadStructure& operator=(const RereadStructure&) = delete;

private:
    const std::function<void()>& m_show;
};

QString errorText(const std::exception& e) {
    if (const auto* app = dynamic_cast<const AppError*>(&e))
        return app->message();
    return QString::fromUtf8(e.what());
}

} // namespace

ColumnCommands::ColumnCommands(Window window, QObject* parent)
    : QObject(parent), m_w(std::move(window)), ASQ_QueryCount(m_w.db) {
    setObjectName(QStringLiteral("ColumnCommands"));
}

void ColumnCommands::rebuildCurrentTable(const QString& column,
                                         const std::optional<ColumnChange>& change) {
    OwnStatements statements(m_w.query);
    const std::optional<QString> dropped = runInTransaction(m_w.db, [&] {
        rebuildTable(m_w.db, m_w.currentTable, column, change,
                     [&](const QString& sql) { statements.run(sql); });
    });
    m_w.showStatus(dropped.value_or(QString()));
}

void ColumnCommands::AddFiledClick() {
    if (!AddFieldForm)
        return;
    TAddFieldForm& dialog = *AddFieldForm;
    dialog.setCaptions(QStringLiteral("添加字段"));
    // The modify command disables the primary-key box; adding offers it again.
    dialog.IsPrimary->setEnabled(true);
    if (m_w.prompts.execDialog(dialog) != QDialog::Accepted)
        return;
    if (!dialog.ResultNullable && dialog.ResultDefault.isEmpty()) {
        m_w.prompts.message(m_w.parent, QStringLiteral("新增字段违反约束!"));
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
        OwnStatements(m_w.query).run(sql);
        m_w.showStatus(QString());
    } catch (const std::exception& e) {
        m_w.showStatus(errorText(e));
        m_w.prompts.message(m_w.parent, QStringLiteral("add fail!"));
    }
}

void ColumnCommands::DeleteFieldClick() {
    if (CountTableRecords(m_w.currentTable) > 0) {
        m_w.prompts.message(m_w.parent, QStringLiteral("表中该列有纪录无法删除"));
        return;
    }
    const int r = m_w.grid.currentRow();
    if (m_w.fieldCount == 1) {
        m_w.prompts.message(m_w.parent, QStringLiteral("无法删除最后一列"));
        return;
    }
    const QString column = m_w.grid.cell(FieldGrid::NameCol, r);
    const RereadStructure reread(m_w.showTableStruct);
    DeleteGridRow(r, m_w.grid);
    rebuildCurrentTable(column, std::nullopt);
}

void ColumnCommands::ModifyFieldClick() {
    if (CountTableRecords(m_w.currentTable) > 0) {
        m_w.prompts.message(m_w.parent, QStringLiteral("表中该列有纪录无法修改"));
        return;
    }
    if (!AddFieldForm)
        return;
    TAddFieldForm& dialog = *AddFieldForm;
    const int r = m_w.grid.currentRow();
    const FieldGrid& g = m_w.grid;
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
    if (m_w.prompts.execDialog(dialog) != QDialog::Accepted)
        return;
    const RereadStructure reread(m_w.showTableStruct);
    dialog.writeResults(m_w.grid, r);
    // The default is SQL text, as the grid showed it: an unchanged one keeps its clause as
    // written, a new one is written as typed (as adding a column does).
    const ColumnValues wanted{dialog.ResultName, dialog.ResultType, dialog.ResultDefault,
                              !dialog.ResultNullable};
    rebuildCurrentTable(shown.name, ColumnChange{shown, wanted});
}

void ColumnCommands::DeleteGridRow(int row, FieldGrid& grid) {
    deleteGridRow(grid, row);
}

int ColumnCommands::CountTableRecords(const QString& name) {
    // Whether the table holds a row is all the commands ask: one row at most is read.
    ASQ_QueryCount.close();
    ASQ_QueryCount.setRawSql(true);
    ASQ_QueryCount.setSql(QStringLiteral("SELECT 1 FROM ") + quoteIdentifier(name) +
                          QStringLiteral(" LIMIT 1"));
    ASQ_QueryCount.execSql();
    return ASQ_QueryCount.recordCount();
}
