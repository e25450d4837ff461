#include "connection/Connection.h"

#include "cipher/CipherVfs.h"
#include "cipher/FileFormat.h"
#include "connection/AppError.h"
#include "connection/ResultSet.h"
#include "connection/SqlText.h"
#include "connection/SqliteText.h"
#include "connection/Statement.h"

#include <QCoreApplication>
#include <QtGlobal>

#include <algorithm>
#include <cstring>

void wipeBytes(QByteArray& bytes) {
    // The bytes are wiped where they lie. data() would detach a shared array first and wipe a
    // fresh copy, leaving the bytes themselves in memory. Bytes the array does not own
    // (fromRawData) are not written.
    if (!bytes.isEmpty() && bytes.data_ptr().isMutable())
        explicit_bzero(const_cast<char*>(bytes.constData()), static_cast<size_t>(bytes.size()));
    bytes.clear();
}

Connection::Connection() {
    m_busyWait.beforeWaiting = [this] { releaseOwnReaders(); };
}

void Connection::addOwnReader(const void* key, std::function<void()> release) {
    const std::lock_guard lock(m_ownReadersMutex);
    m_ownReaders.emplace_back(key, std::move(release));
}

void Connection::removeOwnReader(const void* key) {
    const std::lock_guard lock(m_ownReadersMutex);
    std::erase_if(m_ownReaders, [key](const auto& r) { return r.first == key; });
}

void Connection::releaseOwnReaders() {
    const std::lock_guard lock(m_ownReadersMutex);
    for (const auto& reader : m_ownReaders)
        reader.second();
}

Connection::~Connection() {
    close();
}

void Connection::setDatabase(const QString& name) {
    qsizetype begin = 0;
    qsizetype end = name.size();
    while (begin < end && name[begin].unicode() <= 0x20)
        ++begin;
    while (end > begin && name[end - 1].unicode() <= 0x20)
        --end;
    QString trimmed = name.mid(begin, end - begin);
    const qsizetype slash = trimmed.lastIndexOf(QLatin1Char('/'));
    if (!trimmed.mid(slash + 1).contains(QLatin1Char('.')))
        trimmed += defaultExt;
    m_database = trimmed;
}

void Connection::setPassword(const QString& password) {
    m_password = SecretBytes::fromText(password);
}

bool Connection::passwordEquals(const QString& candidate) const {
    const SecretBytes bytes = SecretBytes::fromText(candidate);
    return m_password.equals(bytes.bytes());
}

std::optional<CipherSettings> Connection::cipherSettings() const {
    if (!m_db || !m_target.key)
        return std::nullopt;
    return m_target.key->key()->settings();
}

void Connection::open() {
    if (m_db)
        return;
    m_refused = false;
    if (!m_library || m_library->fileName() != libraryFile)
        m_library = std::make_unique<SqliteLibrary>(libraryFile);
    try {
        std::vector<CipherSettings> preferred;
        if (m_preferredSettings)
            preferred.push_back(*m_preferredSettings);
        const FileFormat format = findFileFormat(m_database, m_password.bytes(), preferred);
        std::shared_ptr<const CipherKey> key;
        switch (format.kind) {
        case FileKind::NewFile:
            if (!m_password.isEmpty())
                key = keyForNewFile(
                    m_password.bytes(),
                    m_preferredSettings.value_or(CipherSettings::preset(CipherPreset::SqlCipher4)));
            break;
        case FileKind::Plain:
            if (!m_password.isEmpty()) {
                m_openNotice = fileFormatMessage(FileKind::Plain);
                m_password.wipe();
            }
            break;
        case FileKind::Encrypted:
            key = format.key;
            break;
        case FileKind::Unreadable:
            break; // SQLite says why it cannot open the file
        case FileKind::NeedsPassword:
        case FileKind::WrongPassword:
        case FileKind::NotADatabase:
            m_refused = true;
            throw AppError(fileFormatMessage(format.kind));
        }
        m_target = {m_database, key ? std::make_shared<const KeyRegistration>(key) : nullptr};
        auto db = std::make_unique<SqliteDatabase>(m_library->api(), m_target,
                                                   SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
        db->waitWhenBusy(m_busyWait);
        m_progress = std::make_unique<ProgressHandler>(m_library->api(), db->handle());
        m_db = std::move(db);
    } catch (const std::runtime_error& e) {
        // OpenSSL failed to derive a key.
        m_target = {};
        m_library.reset();
        throw AppError(QString::fromLocal8Bit(e.what()));
    } catch (...) {
        m_target = {};
        m_library.reset();
        throw;
    }
}

void Connection::close() {
    if (!m_db)
        return;
    // Closing a dataset may unregister it; work on a copy.
    const std::vector<DatasetLink*> datasets = m_datasets;
    for (DatasetLink* d : datasets)
        d->closeDataset();
    Q_ASSERT_X(!m_leased, "Connection", "the connection is closed while a lease is held");
    finalizeLeftStatements();
    m_progress.reset();
    m_db.reset();
    m_target = {};
    m_library.reset();
    // Another file, or the same one as another program may have left it.
    noteSchemaChange();
}

namespace {
AppError busyError() {
    return AppError(QCoreApplication::translate(
        "Connection", "数据库正忙：一条语句仍在执行，请等它结束或停止它"));
}
} // namespace

ConnectionLease::ConnectionLease(Connection& db)
    : m_db(&db), m_token(std::make_shared<LeaseToken>()), m_session(db, m_token) {
    db.checkFree();
    db.finalizeLeftStatements();
    db.m_leased = true;
    db.m_busyWait.givenUp = false; // an earlier stop does not reach the holder's statements
}

void ConnectionLease::release() {
    if (!m_db)
        return;
    m_token->end();
    if (m_db->m_progress)
        m_db->m_progress->stopWhen(nullptr);
    m_db->m_endedLeases.push_back(m_token);
    m_db->m_leased = false;
    // The holder's statements have ended: a stop of theirs is not left for others.
    m_db->m_busyWait.givenUp = false;
    m_db = nullptr;
}

Session& ConnectionLease::session() {
    if (!m_db)
        throw staleStatementError();
    Q_ASSERT(m_db->m_leased && m_token->isAlive()); // held until released
    return m_session;
}

void Connection::finalizeLeftStatements() {
    if (m_endedLeases.empty())
        return;
    for (const std::shared_ptr<LeaseToken>& token : m_endedLeases)
        for (sqlite3_stmt* statement : token->takeLeft())
            if (m_db)
                api().finalize(statement);
    // A token no statement holds any more has nothing more to leave.
    std::erase_if(m_endedLeases,
                  [](const std::shared_ptr<LeaseToken>& t) { return t.use_count() == 1; });
}

Session& Connection::ownSession() {
    ensureConnected(); // throws while a lease is held
    Q_ASSERT(!m_leased);
    finalizeLeftStatements();
    return m_own;
}

void Connection::assertOwnerThread() const {
    Q_ASSERT_X(std::this_thread::get_id() == m_ownerThread, "Connection",
               "the connection is used from a thread that does not own it");
}

void Connection::checkFree() const {
    assertOwnerThread();
    if (isLeased())
        throw busyError();
}

void Connection::setBusyPause(std::function<bool(int)> pause) {
    m_pause = std::move(pause);
    if (!m_pause) {
        m_busyWait.pause = nullptr;
        return;
    }
    m_busyWait.pauseThread = m_ownerThread;
    m_busyWait.pause = [this](int milliseconds) {
        return whilePausing([&] { return m_pause(milliseconds); });
    };
}

bool Connection::paceSlice(std::int64_t done, std::int64_t total) {
    if (!m_slicePace)
        return true;
    return whilePausing([&] { return m_slicePace(done, total); });
}

bool Connection::whilePausing(const std::function<bool()>& pause) {
    // Meanwhile the handle counts as leased: nothing the window runs may use it.
    struct Pausing {
        int& depth;
        explicit Pausing(int& d) : depth(d) { ++depth; }
        ~Pausing() { --depth; }
    } pausing{m_pausing};
    try {
        return pause();
    } catch (...) {
        return false;
    }
}

void Connection::ensureConnected() {
    checkFree();
    if (!m_db)
        open();
    Q_ASSERT(m_db && m_library);
}

StatementOutcome Connection::run(const QString& sql, std::span<const CellValue> params) {
    return ownSession().run(sql, params);
}

ResultSet Connection::fetch(const QString& sql, std::span<const CellValue> params) {
    return run(sql, params).rows;
}

void Connection::execute(const QString& sql, std::span<const CellValue> params) {
    run(sql, params);
}

Statement Connection::prepare(const QString& sql) {
    return ownSession().prepare(sql);
}

std::int64_t Connection::lastInsertRowid() const {
    checkFree();
    return m_own.lastInsertRowid();
}

bool Connection::inTransaction() const {
    checkFree();
    return m_own.inTransaction();
}

int Connection::changes() const {
    checkFree();
    return m_own.changes();
}

std::int64_t Connection::totalChanges() const {
    checkFree();
    return m_own.totalChanges();
}

std::optional<QString> Connection::compileError(const QString& sql) {
    ensureConnected();
    return m_db->compileError(sql);
}

void Connection::interrupt() {
    // A statement of the lease's holder that waits for another program's lock stops waiting.
    m_busyWait.givenUp.store(true, std::memory_order_release);
    if (m_db)
        api().interrupt(m_db->handle());
}

std::optional<bool> Connection::setTriggersEnabled(bool on) {
    if (!m_db || !api().db_config)
        return std::nullopt;
    int was = 0;
    if (api().db_config(m_db->handle(), SQLITE_DBCONFIG_ENABLE_TRIGGER, -1, &was) != SQLITE_OK)
        return std::nullopt;
    int now = 0;
    if (was != (on ? 1 : 0) &&
        api().db_config(m_db->handle(), SQLITE_DBCONFIG_ENABLE_TRIGGER, on ? 1 : 0, &now) !=
            SQLITE_OK)
        return std::nullopt;
    return was != 0;
}

bool Connection::isCompleteStatement(const QString& sql) {
    ensureConnected();
    return api().complete(encodeSqliteText(sql).constData()) != 0;
}

bool Connection::getTableNames(QStringList& names, QString* error) {
    ensureConnected();
    names.clear();
    try {
        const ResultSet rows = fetch(
            QStringLiteral("SELECT name FROM sqlite_master WHERE type='table' ORDER BY name"));
        names.reserve(rows.rowCount());
        for (std::int64_t r = 0; r < rows.rowCount(); ++r)
            names.append(rows.text(r, 0));
        return true;
    } catch (const AppError& e) {
        if (error)
            *error = e.message();
        return false;
    }
}

namespace {
// Integer members of a table_info row: a text that is not wholly an integer counts as 0.
int wholeNumber(const QString& text) {
    bool ok = false;
    const int v = text.toInt(&ok);
    return ok ? v : 0;
}
} // namespace

QList<FieldRecord> Connection::getTableInfo(const QString& table) {
    ensureConnected();
    QList<FieldRecord> out;
    try {
        const ResultSet rows =
            fetch(QStringLiteral("PRAGMA table_info(") + quoteIdentifier(table) + QLatin1Char(')'));
        out.reserve(rows.rowCount());
        for (std::int64_t r = 0; r < rows.rowCount(); ++r)
            out.append(FieldRecord{wholeNumber(rows.text(r, 0)), rows.text(r, 1), rows.text(r, 2),
                                   wholeNumber(rows.text(r, 3)), rows.text(r, 4),
                                   wholeNumber(rows.text(r, 5))});
    } catch (const AppError&) {
        out.clear();
    }
    return out;
}

std::uint64_t Connection::checkSchemaVersion() {
    if (!m_db || isLeased())
        return m_schemaGeneration;
    const std::optional<std::int64_t> version = m_own.schemaVersion();
    if (!version) {
        noteSchemaChange();
    } else if (m_seenSchemaVersion != version) {
        if (m_seenSchemaVersion)
            ++m_schemaGeneration;
        m_seenSchemaVersion = version;
    }
    return m_schemaGeneration;
}

void Connection::registerDataset(DatasetLink* dataset) {
    m_datasets.push_back(dataset);
}

void Connection::unregisterDataset(DatasetLink* dataset) {
    m_datasets.erase(std::remove(m_datasets.begin(), m_datasets.end(), dataset), m_datasets.end());
}
