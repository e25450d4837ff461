#pragma once

#include "app/SliceDriver.h"
#include "rows/ChangeReplay.h"

#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

class ChangeHistory;
class Connection;
class LongOperation;
class Prompts;
class QAction;
class QMenu;
class QMenuBar;
class QWidget;
class TableDataset;

// The 编辑 menu of the main window: 撤销 (UndoChange, Ctrl+Z), 重做 (RedoChange, Ctrl+Y and
// Ctrl+Shift+Z) and 更改历史… (ChangeHistory) over the history of changes to rows
// (ChangeHistory). 撤销 and 重做 name what they undo or redo ("撤销 粘贴 12 行 × 3 列") and are
// disabled when there is nothing; while the data grid holds a row whose changes are not posted,
// 撤销 drops those changes ("撤销 未保存的修改"), which were never written. Ctrl+Z inside a text
// editor (a cell editor, the query editor, the value panel) stays that editor's own undo: the
// editor takes the key first.
//
// An undo or redo runs as a ChangeReplayJob: at once for a change of a few rows, else as the
// window's long operation (progress and 停止 in the status bar; 停止 rolls it all back). Afterwards the data tab shows the table with its rows read again; a refusal shows
// in the error box and the status bar, nothing written. The status bar also says when the
// history ends with the file and when a change could not be recorded.
class EditCommands : public QObject {
    Q_OBJECT
public:
    using Runner = std::function<void(const std::function<void()>&)>;
    // What the commands use of the main window; every reference outlives the commands.
    struct Window {
        QWidget* parent; // of the prompts and the dialog
        Prompts& prompts;
        Connection& db;
        ChangeHistory& history;
        TableDataset& dataset;    // the data tab's rows (AST_Table)
        LongOperation& operation; // the window's long-operation indicator
        Runner run;
        // Hands what the data grid's cell editor holds to the dataset.
        std::function<void()> commitEditor;
        // Settles a row whose changes are not posted; false: the user stays.
        std::function<bool()> settleUnpostedEdit;
        // Shows `table` on the data tab with its rows read again.
        std::function<void(const QString& table)> showTable;
        std::function<void(const QString& text)> showStatus;
    };

    explicit EditCommands(Window window, QObject* parent = nullptr);
    // Stops a replay under way: it is rolled back.
    ~EditCommands() override;

    // Adds the 编辑 menu to `bar` before the menu of `before`.
    QMenu* addMenu(QMenuBar* bar, QAction* before);
    // Enables the commands while a database is open and no long operation runs.
    void setEnabled(bool enabled);

    void undo();
    void redo();
    void showHistory();

    // Called after each row a replay wrote, with the rows so far (window tests hold it here).
    void setRowHook(std::function<void(std::int64_t)> hook) { m_hook = std::move(hook); }

private:
    void replay(ChangeReplayJob::Direction direction, size_t count);
    void showProgress();
    void finish();
    void updateActions();

    Window m_w;
    QAction* m_undo = nullptr;
    QAction* m_redo = nullptr;
    QAction* m_list = nullptr;
    bool m_enabled = false;
    std::unique_ptr<ChangeReplayJob> m_job;
    SliceDriver m_driver;
    std::function<void(std::int64_t)> m_hook;
};
