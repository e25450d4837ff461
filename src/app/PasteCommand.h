#pragma once

#include "app/SliceDriver.h"

#include <QObject>

#include <cstdint>
#include <functional>
#include <memory>

class Connection;
class LongOperation;
class PasteJob;
class QAction;
class QString;
class TableGridView;

// The data grid's paste command: "粘贴" (Ctrl+V), the action named <grid>Paste, in the grid's
// context menu and as a key while it has the focus. It pastes the clipboard's text from the
// current cell on (PasteJob) as the window's long operation, a slice at a time between the
// window's events: its progress in the status bar after 200 ms, and 停止, which rolls the whole
// paste back. At its end the table is read again and the status bar tells what was pasted; a
// refusal shows in the error box.
class PasteCommand : public QObject {
    Q_OBJECT
public:
    // What the command uses of the main window; every reference outlives the command.
    struct Window {
        TableGridView* grid;      // the data grid, over the table dataset
        Connection& db;           // its connection
        LongOperation& operation; // the window's long-operation indicator
        // Settles a row whose changes are not posted; false: nothing is pasted.
        std::function<bool()> settle;
        // Runs a handler under the window's error guard.
        std::function<void(const std::function<void()>&)> run;
        // The status bar line.
        std::function<void(const QString&)> report;
    };

    explicit PasteCommand(Window window, QObject* parent = nullptr);
    // Rolls back a paste under way.
    ~PasteCommand() override;

    void paste();
    bool isPasting() const { return m_job != nullptr; }
    // Called after each row written with the rows so far, on the window's thread: window tests
    // hold a paste here.
    void setRowHook(std::function<void(std::int64_t)> hook) { m_hook = std::move(hook); }

private:
    void showProgress();
    void finish();

    Window m_w;
    QAction* m_action = nullptr;
    std::unique_ptr<PasteJob> m_job;
    SliceDriver m_driver;
    std::int64_t m_row = 0;
    int m_column = 0;
    std::function<void(std::int64_t)> m_hook;
};
