#pragma once

#include <atomic>

struct SqliteApi;
struct sqlite3;

// The one progress handler of a handle (SQLite keeps one slot for it): every kSteps steps of its
// machine, SQLite asks whether the running statement is to stop, and it stops ("interrupted")
// once the stop flag set last is raised. Asking besides sqlite3_interrupt matters: an interrupt
// reaches only a statement that runs, so a stop that comes before one has begun, or between two,
// would be lost. Installed for the life of the object; the flag is set and cleared from the
// thread that runs the handle's statements and read on it.
class ProgressHandler {
public:
    static constexpr int kSteps = 1000;

    ProgressHandler(const SqliteApi& api, sqlite3* handle);
    ~ProgressHandler();
    ProgressHandler(const ProgressHandler&) = delete;
    ProgressHandler& operator=(const ProgressHandler&) = delete;

    // Statements stop once `*stop` is true; nullptr: they run on.
    void stopWhen(const std::atomic<bool>* stop) { m_stop.store(stop, std::memory_order_release); }

private:
    static int ask(void* self);

    const SqliteApi& m_api;
    sqlite3* m_handle;
    std::atomic<const std::atomic<bool>*> m_stop{nullptr};
};
