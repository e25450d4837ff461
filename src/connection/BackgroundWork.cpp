#include "connection/BackgroundWork.h"

#include "connection/AppError.h"
#include "connection/Connection.h"
#include "connection/ProgressHandler.h"
#include "connection/SqliteDatabase.h"
#include "connection/SqliteLibrary.h"

#include <chrono>
#include <memory>

BackgroundWork::BackgroundWork(Connection& db)
    : m_db(db), m_api((db.ensureConnected(), db.api())) {}

BackgroundWork::BackgroundWork(Connection& db, Connection& other) : BackgroundWork(db) {
    other.ensureConnected();
    m_other = &other;
}

BackgroundWork::~BackgroundWork() {
    stop();
    join();
}

BackgroundWork::Source BackgroundWork::sourceOf(Connection& db) {
    return {&db.api(), db.target(), db.busyTimeout()};
}

void BackgroundWork::start(Body body, std::function<void()> ended) {
    start([body = std::move(body)](SqliteDatabase& db, SqliteDatabase&) { body(db); },
          std::move(ended));
}

void BackgroundWork::start(PairBody body, std::function<void()> ended) {
    std::optional<Source> second;
    if (m_other)
        second = sourceOf(*m_other);
    m_thread = std::thread([this, first = sourceOf(m_db), second = std::move(second),
                            body = std::move(body), ended = std::move(ended)]() mutable {
        run(std::move(first), std::move(second), body);
        if (ended)
            ended();
    });
}

void BackgroundWork::join() {
    if (m_thread.joinable())
        m_thread.join();
}

namespace {

// One read-only handle of the work, keyed, waiting for locks and stopped with the work.
class WorkHandle {
public:
    // The key is the one derived at the connect, shared in memory: nothing is derived again.
    WorkHandle(const SqliteApi& api, const DatabaseTarget& target, int busyTimeoutMs,
               const std::atomic<bool>& stopping)
        : m_db(api, target, SQLITE_OPEN_READONLY), m_progress(api, m_db.handle()) {
        m_wait.timeoutMs = busyTimeoutMs;
        // A wait for another program's lock ends with stop(), not only with the timeout.
        m_wait.pauseThread = std::this_thread::get_id();
        m_wait.pause = [&stopping](int milliseconds) {
            std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
            return !stopping;
        };
        m_db.waitWhenBusy(m_wait);
        // Besides stop()'s interrupt, the statements look at the stop request now and then, so
        // that a request made before one began to run, or between two, is not lost.
        m_progress.stopWhen(&stopping);
    }
    SqliteDatabase& db() { return m_db; }

private:
    // The wait is declared before the handle it serves, so that it goes after the handle has
    // closed.
    BusyWait m_wait;
    SqliteDatabase m_db;
    ProgressHandler m_progress;
};

} // namespace

void BackgroundWork::run(Source first, std::optional<Source> second, const PairBody& body) {
    // Lends a handle to stop() until the guard goes: each guard is dropped before its handle
    // (declared after it), also when an exception unwinds, so that stop() never interrupts a
    // closed handle.
    class HandleLent {
    public:
        HandleLent(BackgroundWork& work, int slot, WorkHandle& handle)
            : m_work(work), m_slot(slot) {
            const std::lock_guard lock(m_work.m_mutex);
            m_work.m_handles[slot] = handle.db().handle();
            m_work.m_handleApis[slot] = &handle.db().api();
        }
        ~HandleLent() {
            const std::lock_guard lock(m_work.m_mutex);
            m_work.m_handles[m_slot] = nullptr;
        }
        HandleLent(const HandleLent&) = delete;
        HandleLent& operator=(const HandleLent&) = delete;

    private:
        BackgroundWork& m_work;
        int m_slot;
    };
    try {
        WorkHandle db(*first.api, first.target, first.busyTimeoutMs, m_stopping);
        const HandleLent lent(*this, 0, db);
        if (!second) {
            body(db.db(), db.db());
        } else {
            WorkHandle other(*second->api, second->target, second->busyTimeoutMs,
                             m_stopping);
            const HandleLent otherLent(*this, 1, other);
            body(db.db(), other.db());
        }
    } catch (const AppError& e) {
        const std::lock_guard lock(m_mutex);
        m_error = e.message();
    }
    const std::lock_guard lock(m_mutex);
    m_finished = true;
}

std::optional<QString> BackgroundWork::error() const {
    if (!m_finished)
        return std::nullopt;
    const std::lock_guard lock(m_mutex);
    return m_error;
}

void BackgroundWork::stop() {
    m_stopping = true;
    const std::lock_guard lock(m_mutex);
    for (int i = 0; i < 2; ++i)
        if (m_handles[i])
            m_handleApis[i]->interrupt(m_handles[i]); // safe while a statement runs
}
