#include "app/SliceDriver.h"

#include "connection/SlicedJob.h"
#include "connection/TestSeam.h"

SliceDriver::SliceDriver(QObject* parent) : QObject(parent) {
    m_timer.setInterval(0);
    connect(&m_timer, &QTimer::timeout, this, &SliceDriver::turn);
}

SliceDriver::~SliceDriver() {
    abandon();
}

void SliceDriver::abandon() {
    m_timer.stop();
    m_lease.reset();
    m_job = nullptr;
    m_lend = nullptr;
    m_progress = {};
    m_ended = {};
}

void SliceDriver::start(SlicedJob& job, std::chrono::nanoseconds budget,
                        std::function<void()> progress, std::function<void()> ended,
                        Connection* lend) {
    Q_ASSERT(!m_job);
    if (lend)
        m_lease.emplace(*lend);
    m_job = &job;
    m_budget = budget;
    m_progress = std::move(progress);
    m_ended = std::move(ended);
    m_lend = lend;
    m_timer.start();
}

void SliceDriver::stop() {
    if (!m_job)
        return;
    m_lease.reset();
    m_job->cancel();
}

void SliceDriver::turn() {
    if (!m_job)
        return;
    // The job works through the connection during its step.
    m_lease.reset();
    // A job held by a test takes no step; a stopped one ends at once all the same.
    const std::function<bool()>& gate = TestSeam::sliceGate;
    const bool held = gate && !m_job->isFinished() && !gate();
    const std::chrono::nanoseconds budget = gate ? std::chrono::nanoseconds(0) : m_budget;
    const bool ended = !held && m_job->step(budget);
    if (m_progress)
        m_progress();
    if (ended) {
        end();
        return;
    }
    if (m_lend && m_job)
        m_lease.emplace(*m_lend);
}

void SliceDriver::end() {
    m_timer.stop();
    m_lease.reset();
    m_job = nullptr;
    m_lend = nullptr;
    const std::function<void()> ended = std::exchange(m_ended, {});
    m_progress = {};
    if (ended)
        ended();
}
