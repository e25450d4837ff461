#include "connection/Connection.h"

#include "connection/AppError.h"
#include "connection/ResultSet.h"
#include "connection/SqlText.h"
#include "connection/Statement.h"

#include <QFile>

#include <algorithm>
#include <cstring>

void wipeBytes(QByteArray& bytes) {
    if (!bytes.isEmpty()) {
        // detach first so the wipe reaches this copy's own buffer only
        char* p = bytes.data();
        explicit_bzero(p, static_cast<size_t>(bytes.size()));
    }
    bytes.clear();
}

Connection::Connection() = default;

Connection::~Connection() {
    close();
    wipeBytes(m_password);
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
    wipeBytes(m_password);
    m_password = password.toUtf8();
}

bool Connection::passwordEquals(const QString& candidate) const {
    QByteArray bytes = candidate.toUtf8();
    const bool same = bytes == m_password;
    wipeBytes(bytes);
    return same;
}

void Connection::open() {
    if (m_db)
        return;
    if (!m_library ||
        m_library->fileName() != (m_password.isEmpty() ? plainLibraryFile : cipherLibraryFile))
        m_library = std::make_unique<SqliteLibrary>(m_password.isEmpty() ? plainLibraryFile
                                                                         : cipherLibraryFile);
    const SqliteApi& a = m_library->api();
    const QByteArray path = m_database.toUtf8();
    sqlite3* db = nullptr;
    // The program uses its connection from one thread only, so SQLite needs no mutexes.
    a.open_v2(path.constData(), &db,
              SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (!db) {
        m_library.reset();
        return;
    }
    m_db = db;
    if (a.key)
        a.key(m_db, m_password.constData(), static_cast<int>(m_password.size()));
}

void Connection::close() {
    if (!m_db)
        return;
    // Closing a dataset may unregister it; work on a copy.
    const std::vector<DatasetLink*> datasets = m_datasets;
    for (DatasetLink* d : datasets)
        d->closeDataset();
    m_library->api().close_v2(m_db);
    m_db = nullptr;
    m_library.reset();
}

void Connection::ensureConnected() {
    if (!m_db)
        open();
}

QString Connection::errorMessage() const {
    return m_db ? QString::fromUtf8(api().errmsg(m_db)) : QString();
}

ResultSet Connection::fetch(const QString& sql, std::span<const CellValue> params) {
    ensureConnected();
    if (!m_db)
        throw AppError(QStringLiteral("unable to open database file"));
    return runFirstStatement(api(), m_db, sql, params).rows;
}

void Connection::execute(const QString& sql, std::span<const CellValue> params) {
    fetch(sql, params);
}

Statement Connection::prepare(const QString& sql) {
    ensureConnected();
    if (!m_db)
        throw AppError(QStringLiteral("unable to open database file"));
    return Statement(api(), m_db, sql);
}

std::int64_t Connection::lastInsertRowid() const {
    return m_db ? api().last_insert_rowid(m_db) : 0;
}

int Connection::changes() const {
    return m_db ? api().changes(m_db) : 0;
}

std::int64_t Connection::totalChanges() const {
    if (!m_db)
        return 0;
    // total_changes is an optional entry point; without it, count nothing.
    return api().total_changes ? api().total_changes(m_db) : 0;
}

std::optional<QString> Connection::compileError(const QString& sql) {
    ensureConnected();
    if (!m_db)
        throw AppError(QStringLiteral("unable to open database file"));
    try {
        Statement stmt(api(), m_db, sql);
    } catch (const AppError& e) {
        return e.message();
    }
    return std::nullopt;
}

void Connection::interrupt() {
    if (m_db)
        api().interrupt(m_db);
}

bool Connection::getTableNames(QStringList& names, QString* error) {
    ensureConnected();
    names.clear();
    if (!m_db)
        return false;
    try {
        const ResultSet rows =
            runFirstStatement(api(), m_db,
                              QStringLiteral("SELECT name FROM sqlite_master WHERE type='table' "
                                             "ORDER BY name"))
                .rows;
        names.reserve(rows.rowCount());
        for (int r = 0; r < rows.rowCount(); ++r)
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
    if (!m_db)
        return out;
    try {
        const ResultSet rows = runFirstStatement(api(), m_db,
                                                 QStringLiteral("PRAGMA table_info(") +
                                                     quoteIdentifier(table) + QLatin1Char(')'))
                                   .rows;
        out.reserve(rows.rowCount());
        for (int r = 0; r < rows.rowCount(); ++r)
            out.append(FieldRecord{wholeNumber(rows.text(r, 0)), rows.text(r, 1), rows.text(r, 2),
                                   wholeNumber(rows.text(r, 3)), rows.text(r, 4),
                                   wholeNumber(rows.text(r, 5))});
    } catch (const AppError&) {
        out.clear();
    }
    return out;
}

void Connection::registerDataset(DatasetLink* dataset) {
    m_datasets.push_back(dataset);
}

void Connection::unregisterDataset(DatasetLink* dataset) {
    m_datasets.erase(std::remove(m_datasets.begin(), m_datasets.end(), dataset), m_datasets.end());
}
