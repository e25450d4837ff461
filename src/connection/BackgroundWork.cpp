#include "connection/BackgroundWork.h"

#include "connection/AppError.h"
#include "connection/Connection.h"
#include "connection/ProgressHandler.h"
#include "connection/SqliteDatabase.h"
#include "connection/SqliteLibrary.h"

#include <chrono>

BackgroundWork::BackgroundWork(Connection& db)
    : m_db(db), m_api((db.ensureConnected(), db.api())) {}

BackgroundWork::~BackgroundWork() {
    stop();
    join();
}

void BackgroundWork::start(Body body, std::function<void()> ended) {
    m_thread = std::thread([this, target = m_db.target(), timeout = m_db.busyTimeout(),
                            body = std::move(body), ended = std::move(ended)]() mutable {
        run(target, timeout, body);
        if (ended)
            ended();
    });
}

void BackgroundWork::join() {
    if (m_thread.joinable())
        m_thread.join();
}

void BackgroundWork::run(const DatabaseTarget& target, int busyTimeoutMs, const Body& body) {
    try {
        // The wait is declared before the handle it serves, so that it goes after the handle has
        // closed.
        BusyWait wait;
        // The key derived at the connect, shared in memory: nothing is derived again.
        SqliteDatabase db(m_api, target, SQLITE_OPEN_READONLY);
        wait.timeoutMs = busyTimeoutMs;
        // A wait for another program's lock ends with stop(), not only with the timeout.
        wait.pauseThread = std::this_thread::get_id();
        wait.pause = [this](int milliseconds) {
            std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
            return !m_stopping;
        };
        db.waitWhenBusy(wait);
        // Lends the handle to stop() until the guard goes: the guard is dropped before `db`
        // (declared after it), also when an exception unwinds, so that stop() never interrupts
        // a closed handle.
        class HandleLent {
        public:
            HandleLent(BackgroundWork& work, sqlite3* handle) : m_work(work) {
                const std::lock_guard lock(m_work.m_mutex);
                m_work.m_handle = handle;
            }
            ~HandleLent() {
                const std::lock_guard lock(m_work.m_mutex);
                m_work.m_handle = nullptr;
            }
            HandleLent(const HandleLent&) = delete;
            HandleLent& operator=(const HandleLent&) = delete;

        private:
            BackgroundWork& m_work;
        };
        // Besides stop()'s interrupt, the statements look at the stop request now and then, so
        // that a request made before one began to run, or between two, is not lost.
        ProgressHandler progress(m_api, db.handle());
        progress.stopWhen(&m_stopping);
        const HandleLent lent(*this, db.handle());
        body(db);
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
    if (m_handle)
        m_api.interrupt(m_handle); // safe from another thread while a statement runs
}
