#pragma once

#include "app/SliceDriver.h"
#include "compare/DatabaseCompare.h"
#include "connection/Connection.h"

#include <QAbstractTableModel>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <string>

class LongOperation;
class Prompts;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QTableView;
class QTreeWidget;
class QTreeWidgetItem;
class SqlFileJob;

// The rows of one table's differences, as CompareWindow lists them: a row only in one file is
// one line, a changed row two (the first file's values, then the second's), its changed values
// marked on both.
class DifferenceRowsModel : public QAbstractTableModel {
    Q_OBJECT
public:
    // True for a value that differs between the two files.
    static constexpr int ChangedRole = Qt::UserRole + 1;

    using QAbstractTableModel::QAbstractTableModel;
    // Shows `page` alone, or after what is shown when `append`.
    void show(const DifferencePage& page, bool append);
    void clear();
    // How many differences (not lines) are shown.
    std::int64_t differences() const { return std::int64_t(m_rows.size()); }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

private:
    struct Line {
        size_t row;  // in m_rows
        bool second; // the second file's values
    };
    QStringList m_columns;
    bool m_rowid = false;
    std::vector<DifferentRow> m_rows;
    std::vector<Line> m_lines;
};

// 工具 / 比较数据库…: compares the open database (the first file) with another one (the second)
// and shows how their schemas differ (each object with both definitions) and how the rows of
// every table differ (counted per table, a table's rows listed on demand), all read in the
// background while the windows stay usable, with 停止. 生成脚本 shows the SQL that turns the
// first file into the second; 保存脚本… writes it to a file, 在当前数据库执行 runs it on the open
// database in one transaction after a confirmation (as the main window's long operation) and
// compares again. A window of its own beside the main window; it follows the main window's
// connection, and stops when that closes.
class CompareWindow : public QWidget, private DatasetLink {
    Q_OBJECT
public:
    // What the window uses of the main window; every reference outlives it.
    struct Window {
        Prompts& prompts;
        Connection& db;           // the open database
        LongOperation& operation; // the main window's long operation
        // Runs a command handler under the main window's error guard.
        std::function<void(const std::function<void()>&)> run;
        // Settles a pending edit of the data view; false when the user stays on the row.
        std::function<bool()> settleUnpostedEdit;
        // After the script ran: the tree and the data view follow the new schema.
        std::function<void()> followSchemaChange;
        std::function<void(const QString&)> showStatus;
    };

    CompareWindow(Window window, QWidget* parent);
    ~CompareWindow() override;

    // Compares the open database with `file`, opened with `password` (the password bytes are
    // wiped here). Throws AppError when the file cannot be read with it: the window then keeps
    // what it showed.
    void compareWith(const QString& file, QString& password);
    // Whether any reading of the window (comparison, listing, script) is under way.
    bool isBusy() const;
    // The script last made (empty before 生成脚本).
    const std::string& script() const { return m_script; }

protected:
    // Closing the window stops what it reads.
    void closeEvent(QCloseEvent* event) override;

private:
    void closeDataset() override;
    void buildLayout();
    void startComparison();
    void stopAll();
    void poll();
    void showSchema();
    void updateCounts();
    void comparisonEnded();
    void showObject(QTreeWidgetItem* item);
    void listTable(bool more);
    void listingEnded();
    // 生成脚本, and what is to follow it (saving or running it) once it is made.
    enum class AfterScript { Show, Save, Run };
    void makeScript(AfterScript then);
    void scriptEnded();
    void saveScript();
    void runScript();
    void scriptRunEnded();
    void updateButtons();
    QString endedText(const DatabaseCompare& task, const QString& stopped) const;

    Window m_w;
    Connection m_second;
    QString m_secondFile;
    std::unique_ptr<DatabaseCompare> m_compare; // the schemas and every table's rows
    std::unique_ptr<DatabaseCompare> m_listing; // a page of one table's differences
    std::unique_ptr<DatabaseCompare> m_scripting;
    bool m_comparing = false;
    bool m_schemaShown = false;
    bool m_listingRuns = false;
    bool m_listingMore = false;
    bool m_scriptRuns = false;
    AfterScript m_afterScript = AfterScript::Show;
    std::string m_script;
    std::unique_ptr<SqlFileJob> m_run;
    SliceDriver m_driver;
    bool m_foreignKeysWereOn = false;
    QTimer m_poll;

    QLabel* m_firstLabel = nullptr;
    QLabel* m_secondLabel = nullptr;
    QPushButton* m_again = nullptr;
    QPushButton* m_stop = nullptr;
    QTabWidget* m_tabs = nullptr;
    QTreeWidget* m_objects = nullptr;
    QPlainTextEdit* m_firstSql = nullptr;
    QPlainTextEdit* m_secondSql = nullptr;
    QLabel* m_objectDetails = nullptr;
    QTreeWidget* m_tables = nullptr;
    QLabel* m_rowsNote = nullptr;
    QTableView* m_rows = nullptr;
    DifferenceRowsModel m_rowsModel;
    QPushButton* m_more = nullptr;
    QPlainTextEdit* m_scriptText = nullptr;
    QLabel* m_scriptNote = nullptr;
    QPushButton* m_makeScript = nullptr;
    QPushButton* m_saveScript = nullptr;
    QPushButton* m_runScript = nullptr;
    QLabel* m_status = nullptr;
};
