#include "connection/Query.h"

#include "connection/AppError.h"
#include "connection/SqlText.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <algorithm>
#include <chrono>
#include <thread>

Query::Query(Connection& db, QObject* parent) : QObject(parent), m_db(db) {
    m_db.registerDataset(this);
}

Query::~Query() {
    // A statement still running is stopped, waited for, and only then is the handle given back;
    // nothing is announced any more.
    if (m_running) {
        stop();
        if (m_worker.joinable())
            m_worker.join();
        m_lease.reset();
    }
    m_db.unregisterDataset(this);
}

void Query::close() {
    if (m_running) {
        stop();
        wait();
    }
    // A bracket its caller did not take is rolled back now, while the connection is there.
    m_bracket.reset();
    if (!m_open)
        return;
    Q_EMIT aboutToChange();
    m_open = false;
    Q_EMIT changed();
}

void Query::dropRows() {
    if (m_running) {
        stop();
        wait();
    }
    m_bracket.reset();
    Q_EMIT aboutToChange();
    m_returnedColumns = false;
    m_result.clearRows();
    m_changes = 0;
    m_published = 0;
    m_open = true;
    Q_EMIT changed();
}

void Query::execSql() {
    close();
    open();
}

void Query::open() {
    if (m_open)
        return;
    const QString text = m_raw ? m_sql : rewriteParameterMarkers(m_sql);
    if (text.trimmed().isEmpty())
        throw AppError(QCoreApplication::translate("Query", "no query specified"));
    StatementOutcome outcome = m_db.run(text);
    Q_EMIT aboutToChange();
    m_returnedColumns = outcome.hasColumns;
    if (outcome.hasColumns) {
        m_result = std::move(outcome.rows);
        m_changes = 0;
    } else {
        m_result.clearRows();
        m_changes = m_db.changes();
        m_db.checkSchemaVersion(); // notes a change of the schema when the statement made one
    }
    m_published = m_result.rowCount();
    m_open = true;
    Q_EMIT changed();
}

void Query::start(std::optional<TransactionMode> bracket) {
    close();
    m_bracketMode = bracket;
    m_bracket.reset();
    const QString text = m_raw ? m_sql : rewriteParameterMarkers(m_sql);
    if (text.trimmed().isEmpty())
        throw AppError(QCoreApplication::translate("Query", "no query specified"));
    m_lease.emplace(m_db);
    std::optional<Statement> prepared;
    try {
        prepared.emplace(m_lease->prepare(text));
        if (m_parameters)
            prepared->bindNamed(*m_parameters);
    } catch (...) {
        m_lease.reset();
        throw;
    }
    Statement statement = std::move(*prepared);
    Q_EMIT aboutToChange();
    m_returnedColumns = statement.columnCount() > 0;
    if (m_returnedColumns) {
        std::vector<ResultColumn> cols;
        for (int i = 0; i < statement.columnCount(); ++i)
            cols.push_back({statement.columnName(i), statement.columnDeclType(i)});
        m_result = ResultSet(std::move(cols));
        // The rows of an encrypted file never reach the disk in the clear.
        if (m_db.target().encrypted())
            m_result.keepSpillInMemory();
    } else {
        m_result.clearRows();
    }
    m_changes = 0;
    m_published = 0;
    m_readRows = 0;
    m_runError.reset();
    m_workerError.reset();
    m_runErrorCode = m_workerErrorCode = 0;
    m_stopped = false;
    m_stopRequested = false;
    m_running = true;
    m_open = true;
    Q_EMIT changed();
    m_worker =
        std::thread([this, s = std::move(statement)]() mutable { runOnWorker(std::move(s)); });
}

void Query::runOnWorker(Statement statement) {
    using Clock = std::chrono::steady_clock;
    // Rows are announced to the window at most every few milliseconds (and at once for the
    // first ones), so that neither side waits on the other.
    constexpr auto kAnnounceEvery = std::chrono::milliseconds(30);
    // Rows are stepped and stored a batch at a time under the lock, one lock per batch instead of
    // per row. A batch grows while it takes well under a millisecond and shrinks when it takes
    // longer, so that the window never waits long to read a cell, however slow the rows come.
    // Microseconds, so that half of it does not round down to nothing (a batch that never grows).
    constexpr auto kBatchTime = std::chrono::microseconds(1000);
    constexpr int kMaxBatch = 1024;
    auto lastAnnounce = Clock::now() - kAnnounceEvery;
    const auto readerWaits = [this] {
        return m_readersWaiting.load(std::memory_order_acquire) > 0;
    };
    // An interrupt that comes before the statement has begun to run finds nothing to stop: the
    // session's progress handler also looks at the request.
    Session& session = m_lease->session();
    session.stopWhen(&m_stopRequested);
    try {
        if (m_bracketMode)
            m_bracket.emplace(session, *m_bracketMode);
        if (!statement.isEmpty()) {
            const bool keepRows = m_returnedColumns;
            std::int64_t rows = 0;
            int batch = 1;
            for (bool more = true; more;) {
                if (!keepRows) {
                    more = statement.step();
                    continue;
                }
                const auto start = Clock::now();
                const std::int64_t before = rows;
                {
                    QMutexLocker lock(&m_rowsLock);
                    for (int n = 0;
                         n < batch && (n == 0 || !readerWaits()) && (more = statement.step());
                         ++n) {
                        statement.appendRowTo(m_result);
                        ++rows;
                    }
                }
                // A reader that waited gets the rows before the next batch.
                while (readerWaits())
                    std::this_thread::yield();
                const auto now = Clock::now();
                if (now - start < kBatchTime / 2)
                    batch = std::min(batch * 2, kMaxBatch);
                else if (now - start > kBatchTime)
                    batch = std::max(batch / 2, 1);
                if (rows == before)
                    continue;
                m_readRows.store(rows, std::memory_order_release);
                if (now - lastAnnounce >= kAnnounceEvery) {
                    lastAnnounce = now;
                    if (!m_publishPending.exchange(true))
                        QMetaObject::invokeMethod(
                            this, [this] { publish(); }, Qt::QueuedConnection);
                }
            }
            statement.finalize();
        }
    } catch (const AppError& e) {
        m_workerError = e.message();
        m_workerErrorCode = e.sqliteCode();
    }
    session.stopWhen(nullptr);
    QMetaObject::invokeMethod(
        this, [this] { finishRun(); }, Qt::QueuedConnection);
}

Query::ReadLock::ReadLock(const Query& query) {
    if (!query.m_running)
        return;
    query.m_readersWaiting.fetch_add(1, std::memory_order_acq_rel);
    query.m_rowsLock.lock();
    query.m_readersWaiting.fetch_sub(1, std::memory_order_acq_rel);
    m_locked = &query.m_rowsLock;
}

Query::ReadLock::~ReadLock() {
    if (m_locked)
        m_locked->unlock();
}

void Query::publish() {
    m_publishPending = false;
    const std::int64_t rows = m_readRows.load(std::memory_order_acquire);
    if (!m_running || rows == m_published)
        return;
    m_published = rows;
    Q_EMIT rowsRead();
}

void Query::finishRun() {
    if (!m_running)
        return;
    if (m_worker.joinable())
        m_worker.join();
    m_lease.reset();
    m_running = false;
    m_runError = m_workerError;
    m_runErrorCode = m_workerErrorCode;
    if (!m_returnedColumns)
        m_db.checkSchemaVersion(); // notes a change of the schema when the statement made one
    if (m_runError && !m_stopped && !m_keepRowsOnFailure) {
        // A failed run leaves the query closed, as open() does; a stopped one keeps the rows it
        // read.
        Q_EMIT aboutToChange();
        m_open = false;
        m_published = 0;
        m_result.clearRows();
        Q_EMIT changed();
    } else {
        m_result.squeeze();
        if (!m_returnedColumns && !m_runError)
            m_changes = m_db.changes();
        if (m_published != m_result.rowCount()) {
            m_published = m_result.rowCount();
            Q_EMIT rowsRead();
        }
    }
    Q_EMIT finished();
}

void Query::stop() {
    if (!m_running)
        return;
    m_stopped = true;
    m_stopRequested = true;
    m_db.interrupt();
}

void Query::wait() {
    if (!m_running)
        return;
    if (m_worker.joinable())
        m_worker.join();
    finishRun();
}
