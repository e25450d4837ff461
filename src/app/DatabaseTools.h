#pragma once

#include "connection/Query.h"
#include "schema/DatabaseFacts.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <cstdint>
#include <functional>

class Connection;
class LongOperation;
class Prompts;
class QAction;
class QMenu;
class QWidget;

// The database tools of the 管理 menu: 完整性检查 (integrity and foreign-key check as the window's
// long operation, stoppable, each problem listed with its table and row), 压缩数据库 (VACUUM as the
// window's long operation, the file's size before and after) and 数据库信息 (the facts about the
// open file). Results are shown in dialogs that go through the prompts.
class DatabaseTools : public QObject {
    Q_OBJECT
public:
    // Runs a command handler under the window's error guard.
    using Runner = std::function<void(const std::function<void()>&)>;
    // What the tools use of the main window; every reference outlives the tools.
    struct Window {
        QWidget* parent; // of the prompts and dialogs
        Prompts& prompts;
        Connection& db;
        LongOperation& operation;
        Runner run;
        // Settles a pending edit of the data view; false when the user stays on the row.
        std::function<bool()> settleUnpostedEdit;
        // Closes the data view's rows (their readers would hold the file VACUUM rewrites) and
        // returns whether rows were shown; reopenData() shows them again.
        std::function<bool()> closeData;
        std::function<void()> reopenData;
        // The status bar line for outcomes.
        std::function<void(const QString&)> showStatus;
    };

    DatabaseTools(Window window, QObject* parent);
    ~DatabaseTools() override;

    // Appends the three commands to `menu` (after a separator).
    void addTo(QMenu* menu);
    // Enabled while a database is open and no long operation runs.
    void setEnabled(bool open);

    void IntegrityCheck();
    void VacuumDatabase();
    void DatabaseInfo();

private:
    // 压缩数据库 runs VACUUM; on a file in write-ahead-log mode a checkpoint before it and one
    // after it, each followed by reading the size.
    enum class VacuumStep { CheckpointBefore, Vacuum, CheckpointAfter };
    void startVacuumStep();
    void vacuumFinished();
    // The integrity check runs its statements in turn on the connection's thread of work.
    void startCheckStep();
    void checkStepFinished();
    // Adds the problems of the current statement's rows and its failure.
    void addCheckProblems(const ResultSet& rows, const std::optional<QString>& failure);
    void stopCheck();
    // Ends the check's long operation; shows the problems unless it was stopped.
    void finishCheck();

    Window m_w;
    Query m_vacuum;
    // Shows the progress line while VACUUM runs (it reports no progress of its own).
    QTimer m_ticks;
    QString m_tickText;
    QAction* m_integrity = nullptr;
    QAction* m_compact = nullptr;
    QAction* m_info = nullptr;
    std::int64_t m_sizeBefore = 0;
    bool m_vacuumWal = false;
    VacuumStep m_vacuumStep = VacuumStep::Vacuum;
    bool m_reopenData = false;

    Query m_check;
    int m_checkStep = 0; // 0: integrity_check, 1: foreign_key_check
    bool m_checking = false;
    bool m_checkStopped = false;
    QHash<QString, QString> m_indexTables;
    QList<IntegrityProblem> m_problems;
    QTimer m_checkHeld; // looks at the tests' slice gate again (TestSeam)
};
