#pragma once

#include "app/SliceDriver.h"
#include "export/ExportText.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

class Connection;
class ExportJob;
class LongOperation;
class Prompts;
class Query;
class QAction;
class QMenu;
class QTableView;
class QWidget;

// The export commands of the main window: the rows of the current table (read from the database)
// or the query tab's result, to a CSV, SQL or JSON file named in a save dialog (JSON: one object
// per line when the name ends in ".jsonl"). "导出" in the 文件 menu holds the six commands; the
// data grid's and the query grid's context menus hold "导出为 CSV…", "导出为 SQL…" and
// "导出为 JSON…" of their rows. An export runs as the window's long operation:
// a slice at a time from a timer, its progress in the status bar, stopped by its stop button;
// at its end the status bar tells how many rows went to which file, and a failure shows in the
// error box as well.
class ExportCommands : public QObject {
    Q_OBJECT
public:
    // Runs a command handler under the window's error guard.
    using Runner = std::function<void(const std::function<void()>&)>;
    // What the commands use of the main window; every reference outlives the commands.
    struct Window {
        QWidget* parent; // of the prompts
        Prompts& prompts;
        Connection& db;              // ASD_DB
        // The query whose result the query tab's current tab shows.
        std::function<const Query*()> currentResult;
        const QString& currentTable; // CurrentTableName
        LongOperation& operation;    // the window's long-operation indicator
        Runner run;
        // Settles a row of the data tab whose changes are not posted; false: the user stays.
        std::function<bool()> settleUnpostedEdit;
        // The rows of `table` as the data tab counted them, or -1 when it has not.
        std::function<std::int64_t(const QString& table)> countedRows;
    };

    explicit ExportCommands(Window window, QObject* parent = nullptr);
    // Stops an export under way: nothing of it is written.
    ~ExportCommands() override;

    // Adds the "导出" menu to `fileMenu` and the context menus to the two grids.
    void addTo(QMenu* fileMenu, QTableView* dataGrid, QTableView* queryGrid);
    // Adds the result's context menu to another query tab's grid (its actions go with it).
    void addQueryGrid(QTableView* queryGrid);
    // Enables the table commands and the query result commands (the window's control state).
    void setEnabled(bool table, bool queryResult);

    // Exports the current table, read from the database in rowid order.
    void exportTable(ExportFormat format);
    // Exports the result of the query tab's current tab as its grid shows it (a finished run's
    // rows, or those a stopped run had read); the SQL form inserts into a table named as the
    // file. A new run there, or closing the query or its tab, stops the export.
    void exportQueryResult(ExportFormat format);

private:
    // Asks the target file's name; nothing on Cancel. Throws AppError for the open database.
    std::optional<QString> askFileName(const QString& caption, const QString& suggested,
                                       ExportFormat format);
    using Command = void (ExportCommands::*)(ExportFormat);
    // Adds a command to `menu` that exports in `format`.
    QAction* addAction(QMenu* menu, const char* name, const QString& text, Command command,
                       ExportFormat format);
    // The context menu of `grid`: the grid's own commands, then the three exports by `command`.
    void addContextMenu(QTableView* grid, const char* menuName, const char* csvName,
                        const char* sqlName, const char* jsonName, Command command);
    void start(std::unique_ptr<ExportJob> job);
    void showProgress();
    void finish();

    Window m_w;
    std::unique_ptr<ExportJob> m_job;
    SliceDriver m_driver;
    // While a result is exported: the watch that stops the export when the result changes.
    QMetaObject::Connection m_resultWatch;
    // The commands that export the table, and those that export a query result.
    QList<QAction*> m_tableActions;
    QList<QPointer<QAction>> m_resultActions;
};
