#pragma once

#include "app/SliceDriver.h"
#include "connection/Connection.h"
#include "connection/Query.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

class FieldGrid;
class LongOperation;
class Prompts;
class TAddFieldForm;
class TableEditSurvey;
class TypeChangeSurvey;
struct TableDesign;
struct TableEdit;
class QWidget;
struct ColumnChange;

// The column commands of the structure tab: "添加字段" adds a column with ALTER TABLE; "删除字段"
// and "修改字段" delete or change a column by rebuilding the table in one transaction. The
// statements that change the schema run on the commands' own query, and the query tab's first
// result loses its rows after each, as it always has; after each command the structure grid is
// read again so that it shows the columns the table has.
//
// An empty table is rebuilt at once, inside the command. For a table with rows the commands
// first say that it has rows, as they always did; OK leaves the table alone, "保留数据并继续"
// rebuilds it with its rows. That rebuild, and for a new type the look at what it does to the
// stored values, run in short slices from a timer as a long operation of the window: progress in
// the status bar, a stop button that rolls everything back, the other database commands
// disabled, and the connection lent to the work between slices so that nothing else writes into
// its transaction. Closing the window or the connection meanwhile rolls it back.
class ColumnCommands : public QObject, private DatasetLink {
    Q_OBJECT
public:
    // What the commands use of the main window; every reference outlives the commands.
    struct Window {
        QWidget* parent; // of the prompts
        Prompts& prompts;
        Connection& db;              // ASD_DB
        // ASQ_QuerySQL, the query tab's first result: it loses its rows after each statement.
        Query& queryView;
        FieldGrid& grid;             // the structure grid
        const QString& currentTable; // CurrentTableName
        const int& fieldCount;       // FieldCount
        LongOperation& operation;    // the window's long-operation indicator
        std::function<void()> showTableStruct;
        std::function<void(const QString&)> showStatus;
        // Settles a row of the data tab whose changes are not posted; false: the user stays.
        std::function<bool()> settleEdit;
        // Reads the tree again and shows table `name` in it (after a new or renamed table).
        std::function<void(const QString&)> showTable;
    };

    explicit ColumnCommands(Window window, QObject* parent = nullptr);
    // Rolls back a rebuild that is still under way.
    ~ColumnCommands() override;

    // The field dialog, created once at start-up; null detaches it.
    void setFieldDialog(TAddFieldForm* dialog) { AddFieldForm = dialog; }

    void AddFiledClick();
    void DeleteFieldClick();
    void ModifyFieldClick();
    // 表 / 修改表…: the whole current table in the table editor, applied by ALTER TABLE where
    // that is enough, else by the rebuild with every row: what the change would break is named
    // before anything runs, the rows are looked at for the new constraints and types first, and
    // a table with rows is rebuilt as the long operation "修改表".
    void EditTableClick();
    // 表 / 新建表（完整）…: a new table in the table editor.
    void NewTableFullClick();

    // The query that counts a table's rows (read by tests).
    const Query& countQuery() const { return ASQ_QueryCount; }

    // How much work one tick of the timer does on a table with rows.
    static constexpr std::chrono::milliseconds kSlice{40};

protected:
    // Hiding the window (closing it) stops the work on a table with rows.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Runs a statement that the commands composed, as written (a colon in it is no parameter
    // marker). The query tab's first result then shows no rows under the column titles of its
    // last result, or nothing when the statement failed (which throws AppError on).
    void runStatement(const QString& sql);
    // Removes one data row of a field grid; later rows move up.
    void DeleteGridRow(int row, FieldGrid& grid);
    // 1 when the table holds a row, 0 when it is empty (reads one row at most). Throws AppError
    // with SQLite's message (no such table, ...).
    std::int64_t CountTableRecords(const QString& name);
    // Asks what to do with a table that holds rows: `refusal` with OK (true: leave the table
    // alone) and "保留数据并继续" (false: rebuild it with its rows).
    bool leaveTableWithRows(const QString& refusal);
    // Rebuilds the current empty table with `column` deleted or changed, in one transaction; a
    // rolled-back rebuild says why in the status bar.
    void rebuildCurrentTable(const QString& column, const std::optional<ColumnChange>& change);

    // The work on a table with rows, one slice per timer tick.
    struct RowsWork;
    // Starts the work on the current table as the long operation `what`: `survey` first when
    // one is given, then the rebuild that deletes `column` (no change given) or changes it.
    // `changeGrid` writes the change into the structure grid as the rebuild starts.
    void startRowsWork(const QString& what, const QString& column,
                       const std::optional<ColumnChange>& change, std::function<void()> changeGrid,
                       std::unique_ptr<TypeChangeSurvey> survey = nullptr);
    // Does one slice of the work (for about `budget`); true once it has ended.
    bool advance(std::chrono::nanoseconds budget);
    // Starts the edit of a table with rows as the long operation "修改表": the rows are looked
    // at first, then the table is rebuilt with them.
    void startEditWork(TableEdit edit);
    // The table editor's OK: what the change would break (each view, trigger or index the user
    // may let go, into `drops`), or why it cannot be made; true when it is to be made.
    bool confirmEdit(const TableEdit& edit, QStringList& drops);
    // What the rows said about an edit: false when it is refused or the user leaves it.
    bool acceptSurvey(const TableEditSurvey& survey);
    // Applies an edit inside the command (ALTER TABLE alone, or an empty table), its schema
    // statements through runStatement(); true when it committed, else its error box was shown.
    bool runEdit(const TableEdit& edit);
    // The work's progress in the status bar.
    void showRowsProgress();
    // The work has ended by itself: its outcome in the status bar, a refusal in the error box.
    void finishRowsWork();
    // Creates the rebuild job and writes the change into the grid.
    void startRebuild();
    // The stop button: rolls the work back.
    void stopRowsWork();
    // Ends the work: the long operation ends with `outcome` in the status bar, and the
    // structure grid is read again when the rebuild had changed it.
    void endRowsWork(const QString& outcome);
    // The connection closes: the work is rolled back without a word.
    void closeDataset() override;

    Window m_w;
    TAddFieldForm* AddFieldForm = nullptr;
    Query ASQ_QueryCount;
    // The commands' own statements (ALTER TABLE, the rebuild's DROP and CREATE), run as written.
    Query m_statements;
    std::unique_ptr<RowsWork> m_work;
    // Runs the work; the connection is lent to it between its slices.
    SliceDriver m_driver;
};
