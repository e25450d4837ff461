#pragma once

#include "connection/Query.h"

#include <QObject>
#include <QString>

#include <functional>
#include <optional>

class Connection;
class FieldGrid;
class LongOperation;
class Prompts;
class TAddFieldForm;
class QWidget;
struct ColumnChange;

// The column commands of the structure tab: "添加字段" adds a column with ALTER TABLE; "删除字段"
// and "修改字段" delete or change a column of an empty table by rebuilding it in the
// transaction bracket. The statements run on the window's shared query; after each command the
// structure grid is read again so that it shows the columns the table has.
class ColumnCommands : public QObject {
    Q_OBJECT
public:
    // What the commands use of the main window; every reference outlives the commands.
    struct Window {
        QWidget* parent; // of the prompts
        Prompts& prompts;
        Connection& db;              // ASD_DB
        Query& query;                // ASQ_QuerySQL
        FieldGrid& grid;             // the structure grid
        const QString& currentTable; // CurrentTableName
        const int& fieldCount;       // FieldCount
        LongOperation& operation;    // the window's long-operation indicator
        std::function<void()> showTableStruct;
        std::function<void(const QString&)> showStatus;
    };

    explicit ColumnCommands(Window window, QObject* parent = nullptr);

    // The field dialog, created once at start-up; null detaches it.
    void setFieldDialog(TAddFieldForm* dialog) { AddFieldForm = dialog; }

    void AddFiledClick();
    void DeleteFieldClick();
    void ModifyFieldClick();

    // The query that counts a table's rows (read by tests).
    const Query& countQuery() const { return ASQ_QueryCount; }

private:
    // Removes one data row of a field grid; later rows move up.
    void DeleteGridRow(int row, FieldGrid& grid);
    // 1 when the table holds a row, 0 when it is empty (reads one row at most). Throws AppError
    // with SQLite's message (no such table, ...).
    int CountTableRecords(const QString& name);
    // Rebuilds the current table with `column` deleted or changed, in the transaction bracket;
    // a rolled-back rebuild says why in the status bar.
    void rebuildCurrentTable(const QString& column, const std::optional<ColumnChange>& change);

    Window m_w;
    TAddFieldForm* AddFieldForm = nullptr;
    Query ASQ_QueryCount;
};
