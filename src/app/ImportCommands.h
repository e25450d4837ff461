#pragma once

#include "app/SliceDriver.h"
#include "connection/Connection.h"
#include "rows/ChangeHistory.h"

#include <QAction>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

class Connection;
class CsvImportJob;
class ImportDialog;
class LongOperation;
class Prompts;
class QMenu;
class QWidget;
class SqlFileJob;

// The import commands of the main window: "导入" in the 文件 menu with "CSV 文件…" (a file into
// a new or an existing table, through ImportDialog) and "SQL 文件…" (the statements of a file).
// An import runs as the window's long operation: a slice at a time from a timer, in one
// transaction, its progress (bytes read) in the status bar, stopped by its stop button, which
// rolls everything back. At its end the status bar tells the outcome; a CSV import that failed
// shows its dialog again, with the reason in it and every choice as it was, for another try; a
// failed SQL file shows in the error box. The tree shows the tables afterwards and the data tab
// the imported table. The rows a CSV file adds to a table that exists are one change of the
// history (撤销 takes them out again).
class ImportCommands : public QObject {
    Q_OBJECT
public:
    // Runs a command handler under the window's error guard.
    using Runner = std::function<void(const std::function<void()>&)>;
    // What the commands use of the main window; every reference outlives the commands.
    struct Window {
        QWidget* parent; // of the prompts
        Prompts& prompts;
        Connection& db;           // ASD_DB
        ChangeHistory& history;   // records the rows a CSV file adds to a table that exists
        LongOperation& operation; // the window's long-operation indicator
        Runner run;
        // Settles a row of the data tab whose changes are not posted; false: the user stays.
        std::function<bool()> settleUnpostedEdit;
        // The tables of the open database.
        std::function<QStringList()> tables;
        // Reads the tables again and shows `table` (when not empty) in the tree and the data tab.
        std::function<void(const QString& table)> showTables;
        // The status bar line.
        std::function<void(const QString& text)> showStatus;
    };

    explicit ImportCommands(Window window, QObject* parent = nullptr);
    // Stops an import under way: everything of it is rolled back.
    ~ImportCommands() override;

    // Adds the "导入" menu to `fileMenu`.
    void addTo(QMenu* fileMenu);
    // Enables the commands while a database is open (the window's control state).
    void setEnabled(bool open);

    void importCsv();
    void importSql();

private:
    // Imports the CSV file with the choices of m_csvDialog.
    void startCsv();
    void start(SlicedJob& job, const QString& what);
    void showProgress();
    void finish();

    Window m_w;
    std::unique_ptr<CsvImportJob> m_csv;
    // The import into a table that exists is one change of the history: recorded around the
    // job's transaction.
    std::unique_ptr<ChangeHistory::Recording> m_recording;
    // The dialog of the CSV import under way and its file: shown again when the import fails.
    std::unique_ptr<ImportDialog> m_csvDialog;
    QString m_csvFile;
    std::unique_ptr<SqlFileJob> m_sql;
    // Runs the import; the connection is lent to it between its slices.
    SliceDriver m_driver;
    QList<QAction*> m_actions;
};
