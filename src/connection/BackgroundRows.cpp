#include "connection/BackgroundRows.h"

#include "connection/AppError.h"
#include "connection/Connection.h"
#include "connection/SqliteDatabase.h"
#include "connection/SqliteLibrary.h"
#include "connection/Statement.h"

#include <chrono>
#include <thread>

namespace {
// The first batch holds a screenful many times over; later ones are handed over at about this
// size (or this many rows), so that the owner takes few, and none is large against the buffer.
constexpr int kFirstBatchRows = 200;
constexpr int kBatchRows = 8192;
constexpr size_t kBatchBytes = size_t{512} << 10;
// How often a batch's size is looked at.
constexpr int kRowsPerSizeCheck = 256;

std::atomic<bool> g_holdAfterFirstBatch{false};
} // namespace

BackgroundRows::BackgroundRows(Connection& db, const QString& sql, size_t bufferBytes)
    : m_db(db), m_api((db.ensureConnected(), db.api())), m_bufferBytes(bufferBytes) {
    m_db.addOwnReader(this, [this] {
        if (m_finished)
            return; // the read lock has gone with the statement
        m_yielded = true;
        stop();
    });
    m_thread = std::thread([this, path = db.database(), key = db.passwordBytes(), sql,
                            timeout = db.busyTimeout()]() mutable {
        run(std::move(path), std::move(key), std::move(sql), timeout);
    });
}

BackgroundRows::~BackgroundRows() {
    m_db.removeOwnReader(this);
    stop();
    if (m_thread.joinable())
        m_thread.join();
}

void BackgroundRows::holdAfterFirstBatch(bool hold) {
    g_holdAfterFirstBatch = hold;
}

bool BackgroundRows::hand(ResultSet& batch, bool first) {
    const size_t bytes = batch.memoryUsage();
    std::unique_lock lock(m_mutex);
    // A batch is always taken into an empty buffer, so that a batch larger than the buffer
    // still goes through.
    m_taken.wait(lock,
                 [&] { return m_stopping || m_batches.empty() || m_buffered < m_bufferBytes; });
    if (m_stopping)
        return false;
    m_buffered += bytes;
    m_batchBytes.push_back(bytes);
    m_batches.push_back(std::move(batch));
    m_handed.notify_all();
    if (first)
        // The hold is looked at now and then: releasing it needs no word to each reader.
        while (g_holdAfterFirstBatch && !m_stopping)
            m_taken.wait_for(lock, std::chrono::milliseconds(5));
    return !m_stopping;
}

void BackgroundRows::run(QString path, QByteArray key, QString sql, int busyTimeoutMs) {
    try {
        // The key is derived here, on this thread, not on the window's.
        SqliteDatabase db(m_api, path, SQLITE_OPEN_READONLY);
        db.key(key);
        key.fill('\0');
        BusyWait wait;
        wait.timeoutMs = busyTimeoutMs;
        // A wait for another program's lock ends with stop(), not only with the timeout.
        wait.pauseThread = std::this_thread::get_id();
        wait.pause = [this](int milliseconds) {
            std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
            return !m_stopping;
        };
        db.waitWhenBusy(wait);
        // Lends the handle to stop() until the guard goes (before `db`, declared after it).
        class HandleLent {
        public:
            HandleLent(BackgroundRows& reader, sqlite3* handle) : m_reader(reader) {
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
            BackgroundRows& m_reader;
        };
        const HandleLent lent(*this, db.handle());
        // Besides stop()'s interrupt, the statement looks at the stop request now and then, so
        // that a request made before it began to run is not lost.
        m_api.progress_handler(
            db.handle(), 10000,
            [](void* self) -> int {
                return static_cast<BackgroundRows*>(self)->m_stopping ? 1 : 0;
            },
            this);
        Statement stmt(m_api, db.handle(), sql);
        std::vector<ResultColumn> columns;
        for (int c = 0; c < stmt.columnCount(); ++c)
            columns.push_back({stmt.columnName(c), stmt.columnDeclType(c)});
        ResultSet batch(columns);
        bool first = true;
        int limit = kFirstBatchRows;
        while (stmt.step()) {
            stmt.appendRowTo(batch);
            const std::int64_t rows = batch.rowCount();
            if (rows < limit &&
                (rows % kRowsPerSizeCheck != 0 || batch.memoryUsage() < kBatchBytes))
                continue;
            if (!hand(batch, first))
                break;
            batch = ResultSet(columns);
            first = false;
            limit = kBatchRows;
        }
        if (batch.rowCount() > 0)
            hand(batch, first);
        if (m_stopping)
            throw AppError(QStringLiteral("interrupted"));
    } catch (const AppError& e) {
        const std::lock_guard lock(m_mutex);
        m_error = e.message();
    }
    {
        const std::lock_guard lock(m_mutex);
        m_finished = true;
    }
    m_handed.notify_all();
}

bool BackgroundRows::waitForBatch(std::chrono::milliseconds timeout) {
    std::unique_lock lock(m_mutex);
    m_handed.wait_for(lock, timeout, [this] { return !m_batches.empty() || m_finished; });
    return !m_batches.empty();
}

bool BackgroundRows::take(ResultSet& out) {
    {
        const std::lock_guard lock(m_mutex);
        if (m_batches.empty())
            return false;
        m_buffered -= m_batchBytes.front();
        m_batchBytes.pop_front();
        out = std::move(m_batches.front());
        m_batches.pop_front();
    }
    m_taken.notify_all();
    return true;
}

bool BackgroundRows::isDone() const {
    if (!m_finished)
        return false;
    const std::lock_guard lock(m_mutex);
    return m_batches.empty();
}

std::optional<QString> BackgroundRows::error() const {
    if (!m_finished)
        return std::nullopt;
    const std::lock_guard lock(m_mutex);
    return m_error;
}

void BackgroundRows::stop() {
    m_stopping = true;
    {
        const std::lock_guard lock(m_mutex);
        if (m_handle)
            m_api.interrupt(m_handle); // safe from another thread while the statement runs
    }
    m_taken.notify_all();
}
