#include "connection/BackgroundIntegers.h"

#include "connection/AppError.h"
#include "connection/Connection.h"
#include "connection/SqliteDatabase.h"
#include "connection/SqliteLibrary.h"
#include "connection/Statement.h"

void BackgroundIntegers::Sink::flush() {
    const std::lock_guard lock(m_reader.m_mutex);
    m_reader.m_buffer.insert(m_reader.m_buffer.end(), m_batch.begin(), m_batch.end());
    m_batch.clear();
}

BackgroundIntegers::Work BackgroundIntegers::firstColumnOf(QString sql,
                                                           std::vector<CellValue> params) {
    return [sql = std::move(sql), params = std::move(params)](SqliteDatabase& db, Sink& out) {
        Statement stmt(db.api(), db.handle(), sql);
        stmt.bindAll(params);
        while (stmt.step())
            out.push(stmt.integer(0));
    };
}

BackgroundIntegers::BackgroundIntegers(Connection& db, const QString& sql,
                                       std::vector<CellValue> params)
    : BackgroundIntegers(db, firstColumnOf(sql, std::move(params))) {}

BackgroundIntegers::BackgroundIntegers(Connection& db, Work work)
    : m_api((db.ensureConnected(), db.api())) {
    m_thread = std::thread([this, path = db.database(), key = db.passwordBytes(),
                            work = std::move(work), timeout = db.busyTimeout()]() mutable {
        run(std::move(path), std::move(key), std::move(work), timeout);
    });
}

BackgroundIntegers::~BackgroundIntegers() {
    stop();
    if (m_thread.joinable())
        m_thread.join();
}

void BackgroundIntegers::run(QString path, QByteArray key, Work work, int busyTimeoutMs) {
    try {
        // The key is derived here, on this thread, not on the window's.
        SqliteDatabase db(m_api, path, SQLITE_OPEN_READONLY);
        db.key(key);
        key.fill('\0');
        BusyWait wait;
        wait.timeoutMs = busyTimeoutMs;
        db.waitWhenBusy(wait);
        // Lends the handle to stop() until the guard goes: the guard is dropped before `db`
        // (declared after it), also when an exception unwinds, so that stop() never interrupts
        // a closed handle.
        class HandleLent {
        public:
            HandleLent(BackgroundIntegers& reader, sqlite3* handle) : m_reader(reader) {
                const std::lock_guard lock(m_reader.m_mutex);
                m_reader.m_handle = handle;
            }
            ~HandleLent() {
                const std::lock_guard lock(m_reader.m_mutex);
                m_reader.m_handle = nullptr;
            }
            HandleLent(const HandleLent&) = delete;
            HandleLent& operator=(const HandleLent&) = delete;

        private:
            BackgroundIntegers& m_reader;
        };
        const HandleLent lent(*this, db.handle());
        // Besides stop()'s interrupt, the statements look at the stop request now and then, so
        // that a request made between two statements is not lost.
        m_api.progress_handler(
            db.handle(), 10000,
            [](void* self) -> int {
                return static_cast<BackgroundIntegers*>(self)->m_stopping ? 1 : 0;
            },
            this);
        Sink sink(*this);
        try {
            work(db, sink);
        } catch (const AppError&) {
            sink.flush(); // what was read before the failure is kept
            throw;
        }
        sink.flush();
    } catch (const AppError& e) {
        const std::lock_guard lock(m_mutex);
        m_error = e.message();
    }
    m_finished = true;
}

size_t BackgroundIntegers::take(std::vector<std::int64_t>& out) {
    const std::lock_guard lock(m_mutex);
    const size_t n = m_buffer.size();
    if (out.empty())
        out.swap(m_buffer);
    else
        out.insert(out.end(), m_buffer.begin(), m_buffer.end());
    m_buffer.clear();
    return n;
}

bool BackgroundIntegers::isDone() const {
    if (!m_finished)
        return false;
    const std::lock_guard lock(m_mutex);
    return m_buffer.empty();
}

std::optional<QString> BackgroundIntegers::error() const {
    if (!m_finished)
        return std::nullopt;
    const std::lock_guard lock(m_mutex);
    return m_error;
}

void BackgroundIntegers::stop() {
    m_stopping = true;
    const std::lock_guard lock(m_mutex);
    if (m_handle)
        m_api.interrupt(m_handle); // safe from another thread while a statement runs
}
