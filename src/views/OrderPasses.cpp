#include "views/OrderPasses.h"

#include "connection/AppError.h"
#include "connection/Connection.h"
#include "connection/SqlText.h"
#include "connection/SqliteDatabase.h"
#include "connection/SqliteLibrary.h"
#include "connection/Statement.h"

namespace {
// Rowids are handed to the owner in batches of about this many.
constexpr size_t kBatch = 4096;
} // namespace

OrderPassSql orderPassSql(const QString& table, const QString& rowidName, const QString& column,
                          bool descending, const QString& where, std::vector<CellValue> params) {
    const QString way = descending ? QStringLiteral(" DESC") : QString();
    const QString select = QStringLiteral("SELECT ") + rowidName + QStringLiteral(", ") + column +
                           QStringLiteral(" FROM ") + quoteIdentifier(table) +
                           QStringLiteral(" WHERE ");
    const QString filter =
        where.isEmpty() ? QString() : QLatin1Char('(') + where + QStringLiteral(") AND ");
    const QString tail = QStringLiteral(" ORDER BY ") + column + way + QStringLiteral(", ") +
                         rowidName + way + QStringLiteral(" LIMIT ?");
    // NULL sorts first in ascending order, last in descending order.
    const QString after = descending ? QStringLiteral("<") : QStringLiteral(">");
    const QString afterNull = descending
                                  ? QStringLiteral("(%1 IS NULL AND %2 < ?)")
                                  : QStringLiteral("((%1 IS NULL AND %2 > ?) OR %1 IS NOT NULL)");
    const QString afterValue =
        QStringLiteral("(%1 %3 ? OR (%1 = ? AND %2 %3 ?)") +
        (descending ? QStringLiteral(" OR %1 IS NULL)") : QStringLiteral(")"));
    OrderPassSql sql;
    sql.first = select + (where.isEmpty() ? QStringLiteral("1") : where) + tail;
    sql.afterNull = select + filter + afterNull.arg(column, rowidName) + tail;
    sql.afterValue = select + filter + afterValue.arg(column, rowidName, after) + tail;
    sql.params = std::move(params);
    return sql;
}

OrderPasses::OrderPasses(Connection& db, OrderPassSql sql, int firstRows, int passRows)
    : m_api((db.ensureConnected(), db.api())) {
    m_thread =
        std::thread([this, path = db.database(), key = db.passwordBytes(), sql = std::move(sql),
                     firstRows, passRows, timeout = db.busyTimeout()]() mutable {
            run(std::move(path), std::move(key), std::move(sql), firstRows, passRows, timeout);
        });
}

OrderPasses::~OrderPasses() {
    stop();
    if (m_thread.joinable())
        m_thread.join();
}

void OrderPasses::run(QString path, QByteArray key, OrderPassSql sql, int firstRows, int passRows,
                      int busyTimeoutMs) {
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
            HandleLent(OrderPasses& reader, sqlite3* handle) : m_reader(reader) {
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
            OrderPasses& m_reader;
        };
        const HandleLent lent(*this, db.handle());
        m_api.progress_handler(
            db.handle(), 10000,
            [](void* self) -> int { return static_cast<OrderPasses*>(self)->m_stopping ? 1 : 0; },
            this);
        Statement first(m_api, db.handle(), sql.first);
        Statement afterNull(m_api, db.handle(), sql.afterNull);
        Statement afterValue(m_api, db.handle(), sql.afterValue);
        std::vector<std::int64_t> batch;
        batch.reserve(kBatch);
        auto hand = [&] {
            const std::lock_guard lock(m_mutex);
            m_buffer.insert(m_buffer.end(), batch.begin(), batch.end());
            batch.clear();
        };
        Statement* stmt = &first;
        std::vector<CellValue> params = sql.params;
        params.push_back(CellValue::fromInteger(firstRows));
        for (;;) {
            stmt->reset();
            stmt->bindAll(params);
            const std::int64_t limit = params.back().integer;
            std::int64_t rows = 0;
            std::int64_t lastRowid = 0;
            CellValue lastValue;
            while (!m_stopping && stmt->step()) {
                lastRowid = stmt->integer(0);
                batch.push_back(lastRowid);
                if (++rows == limit)
                    lastValue = stmt->value(1);
                if (batch.size() == kBatch)
                    hand();
            }
            hand();
            if (m_stopping)
                throw AppError(QStringLiteral("interrupted"));
            if (rows < limit)
                break; // the order has ended
            // The next pass reads the rows after the last one.
            params = sql.params;
            if (lastValue.type == CellValue::Type::Null) {
                stmt = &afterNull;
            } else {
                stmt = &afterValue;
                params.push_back(lastValue);
                params.push_back(lastValue);
            }
            params.push_back(CellValue::fromInteger(lastRowid));
            params.push_back(CellValue::fromInteger(passRows));
        }
    } catch (const AppError& e) {
        const std::lock_guard lock(m_mutex);
        m_error = e.message();
    }
    m_finished = true;
}

size_t OrderPasses::take(std::vector<std::int64_t>& out) {
    const std::lock_guard lock(m_mutex);
    const size_t n = m_buffer.size();
    if (out.empty())
        out.swap(m_buffer);
    else
        out.insert(out.end(), m_buffer.begin(), m_buffer.end());
    m_buffer.clear();
    return n;
}

bool OrderPasses::isDone() const {
    if (!m_finished)
        return false;
    const std::lock_guard lock(m_mutex);
    return m_buffer.empty();
}

std::optional<QString> OrderPasses::error() const {
    if (!m_finished)
        return std::nullopt;
    const std::lock_guard lock(m_mutex);
    return m_error;
}

void OrderPasses::stop() {
    m_stopping = true;
    const std::lock_guard lock(m_mutex);
    if (m_handle)
        m_api.interrupt(m_handle); // safe from another thread while a statement runs
}
