/*
 * Lets SQLite poll a stop flag through a callback that is handed this object.
 */
#include "connection/ProgressHandler.h"

#include "connection/SqliteLibrary.h"

ProgressHandler::ProgressHandler(const SqliteApi& api, sqlite3* handle)
    : m_api(api), m_handle(handle) {
    m_api.progress_handler(m_handle, kSteps, &ProgressHandler::ask, this);
}

ProgressHandler::~ProgressHandler() {
    // The handle must still be open here.
    m_api.progress_handler(m_handle, 0, nullptr, nullptr);
}

int ProgressHandler::ask(void* self) {
    const std::atomic<bool>* stop =
        static_cast<ProgressHandler*>(self)->m_stop.load(std::memory_order_acquire);
    // Nonzero interrupts the statement; with no flag set, 0 lets it continue.
    return stop && stop->load(std::memory_order_relaxed) ? 1 : 0;
}
