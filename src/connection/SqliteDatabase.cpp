/*
 * Owns a SQLite handle from open to close, turns failing result codes into AppError and lets
 * statements wait for locks. Both constructors meet in openWith(); for an encrypted target the
 * reserved bytes and page size are then set on the new handle. After waitWhenBusy(), SQLite calls
 * BusyWait::handler() from inside a waiting statement, and the start of the wait is told there.
 * Its end is told by noticingBusy(), which wraps run() and compileError().
 */
#include "connection/SqliteDatabase.h"

#include "cipher/CipherVfs.h"
#include "connection/SqliteError.h"
#include "connection/SqliteLibrary.h"

#include <QFile>
#include <QtGlobal>

#include <algorithm>
#include <array>
#include <cstdint>
#include <thread>
#include <utility>

int BusyWait::handler(void* self, int attempt) {
    using namespace std::chrono;
    auto& wait = *static_cast<BusyWait*>(self);
    const auto now = steady_clock::now();
    // The count starts at 0 again for each lock, so a statement that waits for two locks in turn
    // gets the full timeout for each.
    if (attempt == 0) {
        wait.m_since = now;
        if (wait.beforeWaiting)
            wait.beforeWaiting();
        wait.tell(true);
    }
    const auto limit = wait.m_since + milliseconds(wait.timeoutMs);
    // Returning 0 makes SQLite stop trying. With a timeoutMs of 0 that happens on the first call,
    // after the notices above.
    if (now >= limit)
        return 0;
    // Short sleeps first, as SQLite's own busy timeout does: most locks are held briefly.
    static constexpr std::array<int, 12> kDelays{1, 2, 5, 10, 15, 20, 25, 25, 25, 50, 50, 100};
    // Attempt 3 waits 10 ms, attempt 11 and later ones 100 ms. The next step cuts this to the time
    // left: with 5000 ms allowed and 4970 gone, 30 ms.
    const auto delay =
        milliseconds(kDelays[std::min(static_cast<size_t>(attempt), kDelays.size() - 1)]);
    const auto pauseFor = std::min<steady_clock::duration>(delay, limit - now);
    const bool pausing = wait.pause && std::this_thread::get_id() == wait.pauseThread;
    if (!pausing && wait.givenUp.load(std::memory_order_acquire))
        return 0;
    if (pausing) {
        // The waiting thread runs its events meanwhile; it may give up the wait.
        const auto ms = std::max<std::int64_t>(1, duration_cast<milliseconds>(pauseFor).count());
        // The length is at least 1, since a rest below one millisecond is cut down to 0 by the
        // cast.
        return wait.pause(static_cast<int>(ms)) ? 1 : 0;
    }
    std::this_thread::sleep_for(pauseFor);
    return 1;
}

void BusyWait::finish() {
    if (m_waiting)
        tell(false);
}

void BusyWait::tell(bool waiting) {
    if (m_waiting == waiting)
        return;
    // Set before the call, so a notice that throws still counts as given and the opposite one can
    // follow.
    m_waiting = waiting;
    if (!notify)
        return;
    try {
        notify(waiting);
    } catch (...) {
        // A notice that fails must not unwind through SQLite.
    }
}

SqliteDatabase::SqliteDatabase(const SqliteApi& api, const QString& path, int flags) : m_api(&api) {
    openWith(QFile::encodeName(path), flags, kVfsPlain);
}

SqliteDatabase::SqliteDatabase(const SqliteApi& api, const DatabaseTarget& target, int flags)
    : m_api(&api) {
    openWith(cipherUri(target.path, target.key.get()), flags | SQLITE_OPEN_URI,
             target.encrypted() || target.encryptTemporaryFiles ? kVfsEncrypted : kVfsPlain);
    if (!target.encrypted())
        return;
    // Both are taken from page 1 when the file has one; a new file is written with them.
    const CipherSettings& settings = target.key->key()->settings();
    // A local copy, because SQLite writes the former value back through the pointer.
    int reserve = settings.reserveBytes();
    try {
        checkSqlite(api, m_db,
                    api.file_control(m_db, "main", SQLITE_FCNTL_RESERVE_BYTES, &reserve));
        run(QStringLiteral("PRAGMA main.page_size = %1").arg(settings.pageSize));
    } catch (...) {
        // The destructor does not run for a constructor that throws, so the handle has to be
        // closed here.
        api.close_v2(std::exchange(m_db, nullptr));
        throw;
    }
}

void SqliteDatabase::openWith(const QByteArray& name, int flags, const char* vfs) {
    const SqliteApi& api = *m_api;
    sqlite3* db = nullptr;
    const int rc = api.open_v2(name.constData(), &db, flags | SQLITE_OPEN_NOMUTEX, vfs);
    if (rc != SQLITE_OK) {
        // SQLite gives a handle also when the open fails, to carry its message; it must be
        // closed all the same. Without one (no memory), the code's text is the message.
        const AppError error = sqliteError(api, db, rc);
        // The error is built before the close, while the handle can still be asked for its
        // message.
        if (db)
            api.close_v2(db);
        throw error;
    }
    Q_ASSERT(db);
    m_db = db;
}

SqliteDatabase::~SqliteDatabase() {
    if (m_db)
        m_api->close_v2(m_db);
}

void SqliteDatabase::waitWhenBusy(BusyWait& wait) {
    Q_ASSERT(m_db);
    checkSqlite(*m_api, m_db, m_api->busy_handler(m_db, &BusyWait::handler, &wait));
    // Remembered only once SQLite has accepted the handler; until then noticingBusy() has no wait
    // to end.
    m_busyWait = &wait;
}

template <typename Fn> decltype(auto) SqliteDatabase::noticingBusy(Fn&& fn) {
    // The guard's destructor runs after the result of `fn` is made, and also while an exception
    // unwinds, so a failed statement ends its notice too.
    struct EndNotice {
        BusyWait* wait;
        ~EndNotice() {
            if (wait)
                wait->finish();
        }
    } end{m_busyWait};
    return fn();
}

StatementOutcome SqliteDatabase::run(const QString& sql, std::span<const CellValue> params) {
    Q_ASSERT(m_db);
    return noticingBusy([&] { return runFirstStatement(*m_api, m_db, sql, params); });
}

QString SqliteDatabase::scalar(const QString& sql) {
    const ResultSet rows = fetch(sql);
    return rows.rowCount() > 0 && rows.columnCount() > 0 ? rows.text(0, 0) : QString();
}

std::optional<QString> SqliteDatabase::compileError(const QString& sql) {
    Q_ASSERT(m_db);
    // Compiling may have to read the schema and so wait for a lock, which is why it runs under the
    // guard as well. The statement is dropped without being stepped.
    return noticingBusy([&]() -> std::optional<QString> {
        try {
            Statement stmt(*m_api, m_db, sql);
        } catch (const AppError& e) {
            return e.message();
        }
        return std::nullopt;
    });
}

std::int64_t SqliteDatabase::lastInsertRowid() const {
    Q_ASSERT(m_db);
    return m_api->last_insert_rowid(m_db);
}

std::optional<QString> SqliteDatabase::declaredCollation(const QString& table,
                                                         const QString& column) const {
    Q_ASSERT(m_db);
    if (!m_api->table_column_metadata)
        return std::nullopt;
    const char* type = nullptr;
    const char* collation = nullptr;
    int notNull = 0;
    int primaryKey = 0;
    int autoIncrement = 0;
    const QByteArray t = table.toUtf8();
    const QByteArray c = column.toUtf8();
    if (m_api->table_column_metadata(m_db, "main", t.constData(), c.constData(), &type, &collation,
                                     &notNull, &primaryKey, &autoIncrement) != SQLITE_OK ||
        !collation)
        return std::nullopt;
    // The name belongs to SQLite, so it is copied into a QString before it is returned.
    return QString::fromUtf8(collation);
}

void SqliteDatabase::beginScratchWrites() {
    run(QStringLiteral("BEGIN"));
}

// The member is cleared before the result is checked, so after a failure the destructor does not
// close the handle again. The check gets no handle, since the old one must not be used any more.
void SqliteDatabase::close() {
    if (!m_db)
        return;
    // close_v2 defers the close of a connection that still has statements; it fails only when
    // misused.
    checkSqlite(*m_api, nullptr, m_api->close_v2(std::exchange(m_db, nullptr)));
}
