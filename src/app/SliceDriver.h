#pragma once

#include "connection/Connection.h"

#include <QObject>
#include <QTimer>

#include <chrono>
#include <functional>
#include <optional>

class SlicedJob;

// Runs a sliced job (SlicedJob) from the window's event loop: a step of about the budget at each
// turn of the loop, `progress` after each, `ended` once the job has ended (the job itself stays
// its owner's). With a connection given, its handle is lent to the job's owner between the steps
// (a ConnectionLease), so that nothing else runs a statement inside the job's open transaction;
// the job works through the connection during its step. stop() cancels the job: the next turn
// ends it.
class SliceDriver : public QObject {
    Q_OBJECT
public:
    explicit SliceDriver(QObject* parent = nullptr);
    // Stops the turns and gives the handle back; the job is left as it is (abandon()).
    ~SliceDriver() override;

    // Starts running `job`, which outlives the run. Throws AppError("数据库正忙：…") when the
    // connection's handle is lent already.
    void start(SlicedJob& job, std::chrono::nanoseconds budget, std::function<void()> progress,
               std::function<void()> ended, Connection* lend = nullptr);
    // Cancels the job (the handle given back first, for its rollback); the next turn ends it.
    // Throws what the job's cancel() throws.
    void stop();
    bool isRunning() const { return m_job != nullptr; }
    // Stops the turns and gives the handle back, leaving the job as it is and `ended` uncalled:
    // for an owner that goes with its job.
    void abandon();

private:
    void turn();
    void end();

    QTimer m_timer;
    SlicedJob* m_job = nullptr;
    std::chrono::nanoseconds m_budget{0};
    std::function<void()> m_progress;
    std::function<void()> m_ended;
    Connection* m_lend = nullptr;
    std::optional<ConnectionLease> m_lease;
};
