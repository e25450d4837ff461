#include "connection/KeyChange.h"

#include "connection/AppError.h"
#include "connection/Connection.h"
#include "connection/ResultSet.h"
#include "connection/SqliteLibrary.h"
#include "connection/Statement.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const char kAttachName[] = "keychange";

// An error of the operating system, in its own words.
[[noreturn]] void throwSystemError(const char* what) {
    throw AppError(QString::fromLatin1(what) + QStringLiteral(": ") +
                   QString::fromLocal8Bit(std::strerror(errno)));
}

// One SQLite connection of this module, closed when dropped.
class RawDatabase {
public:
    RawDatabase(const SqliteApi& api, const QString& path, int flags) : m_api(api) {
        const QByteArray name = QFile::encodeName(path);
        const int rc = m_api.open_v2(name.constData(), &m_db, flags | SQLITE_OPEN_NOMUTEX, nullptr);
        if (rc != SQLITE_OK) {
            const QString message =
                m_db ? QString::fromUtf8(m_api.errmsg(m_db)) : QStringLiteral("out of memory");
            close();
            throw AppError(message);
        }
    }
    ~RawDatabase() { close(); }
    RawDatabase(const RawDatabase&) = delete;
    RawDatabase& operator=(const RawDatabase&) = delete;

    // Keys the connection; an empty key keys nothing (the file is read as a plain one).
    void key(const QByteArray& bytes) {
        if (!bytes.isEmpty() && m_api.key)
            m_api.key(m_db, bytes.constData(), static_cast<int>(bytes.size()));
    }
    ResultSet fetch(const QString& sql, std::span<const CellValue> params = {}) {
        return runFirstStatement(m_api, m_db, sql, params).rows;
    }
    QString scalar(const QString& sql) {
        const ResultSet rows = fetch(sql);
        return rows.rowCount() > 0 && rows.columnCount() > 0 ? rows.text(0, 0) : QString();
    }
    sqlite3* handle() const { return m_db; }
    QString errorMessage() const { return QString::fromUtf8(m_api.errmsg(m_db)); }
    void close() {
        if (m_db)
            m_api.close_v2(m_db);
        m_db = nullptr;
    }

private:
    const SqliteApi& m_api;
    sqlite3* m_db = nullptr;
};

void removeWithSideFiles(const QString& path) {
    for (const char* suffix : {"", "-journal", "-wal", "-shm"})
        QFile::remove(path + QLatin1String(suffix));
}

// Opens `path` with `key` through `api` and checks it: every page readable, the schema intact.
// Returns the number of schema entries. Throws AppError with SQLite's message or the first
// complaint of integrity_check.
int checkDatabase(const SqliteApi& api, const QString& path, const QByteArray& key) {
    RawDatabase db(api, path, SQLITE_OPEN_READONLY);
    db.key(key);
    const QString verdict = db.scalar(QStringLiteral("PRAGMA integrity_check"));
    if (verdict != QLatin1String("ok"))
        throw AppError(verdict);
    return db.scalar(QStringLiteral("SELECT count(*) FROM sqlite_master")).toInt();
}

// Flushes a file to disk after giving it `mode`.
void syncFile(const QString& path, mode_t mode) {
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CLOEXEC);
    if (fd < 0)
        throwSystemError("open");
    if (::fchmod(fd, mode) != 0 || ::fsync(fd) != 0) {
        const int saved = errno;
        ::close(fd);
        errno = saved;
        throwSystemError("fsync");
    }
    ::close(fd);
}

void syncFolder(const QString& folder) {
    const int fd =
        ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return; // the rename has happened; a folder that cannot be opened cannot be flushed
    ::fsync(fd);
    ::close(fd);
}

// plain -> keyed or keyed -> plain: export into a working copy, check it, rename it over the file.
void exportWithNewKey(const KeyChangeRequest& request, const QString& path) {
    struct stat original {};
    if (::stat(QFile::encodeName(path).constData(), &original) != 0)
        throwSystemError("stat");
    const QString temp = keyChangeTempPath(path);
    removeWithSideFiles(temp);
    try {
        int schemaEntries = 0;
        {
            SqliteLibrary cipher(request.cipherLibrary);
            const SqliteApi& api = cipher.api();
            // Attached files take the main file's open flags: CREATE lets ATTACH make the copy.
            RawDatabase source(api, path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
            source.key(request.oldKey);
            // Reading the schema first gives SQLite's own message for a wrong key or a schema
            // this library cannot read, before anything is written.
            schemaEntries =
                source.scalar(QStringLiteral("SELECT count(*) FROM sqlite_master")).toInt();
            const qlonglong userVersion =
                source.scalar(QStringLiteral("PRAGMA main.user_version")).toLongLong();
            const QByteArray tempName = QFile::encodeName(temp);
            // Both values are bound: the key never becomes part of the SQL text. A key of length 0
            // (never NULL, which would mean "the main database's key") stores the copy unencrypted.
            const std::vector<CellValue> params{{CellValue::Type::Text, 0, 0, tempName},
                                                CellValue::fromBlob(request.newKey)};
            source.fetch(QStringLiteral("ATTACH DATABASE ? AS ") + QLatin1String(kAttachName) +
                             QStringLiteral(" KEY ?"),
                         params);
            source.fetch(QStringLiteral("SELECT sqlcipher_export('") + QLatin1String(kAttachName) +
                         QStringLiteral("')"));
            source.fetch(QStringLiteral("PRAGMA ") + QLatin1String(kAttachName) +
                         QStringLiteral(".user_version = ") + QString::number(userVersion));
            source.fetch(QStringLiteral("DETACH DATABASE ") + QLatin1String(kAttachName));
            source.close();
        }
        {
            // The copy must open as its new owner will open it: with the plain library when it
            // has no key.
            SqliteLibrary target(request.newKey.isEmpty() ? request.plainLibrary
                                                          : request.cipherLibrary);
            const int copied = checkDatabase(target.api(), temp, request.newKey);
            if (copied != schemaEntries)
                throw AppError(QStringLiteral("database disk image is malformed"));
        }
        // A side file of the old database would be applied to the new one after the rename.
        if (QFileInfo::exists(path + QStringLiteral("-wal")) ||
            QFileInfo::exists(path + QStringLiteral("-journal")))
            throw AppError(QStringLiteral("database is locked"));
        QFile::remove(temp + QStringLiteral("-journal"));
        syncFile(temp, original.st_mode & 07777);
        if (::rename(QFile::encodeName(temp).constData(), QFile::encodeName(path).constData()) != 0)
            throwSystemError("rename");
    } catch (...) {
        removeWithSideFiles(temp);
        throw;
    }
    syncFolder(QFileInfo(path).absolutePath());
}

// keyed -> keyed: sqlite3_rekey rewrites every page in one transaction of the file itself.
void rekeyInPlace(const KeyChangeRequest& request, const QString& path) {
    removeWithSideFiles(keyChangeTempPath(path));
    SqliteLibrary cipher(request.cipherLibrary);
    const SqliteApi& api = cipher.api();
    if (!api.rekey)
        throw AppError(QStringLiteral("sqlite3_rekey is not available"));
    {
        RawDatabase db(api, path, SQLITE_OPEN_READWRITE);
        db.key(request.oldKey);
        db.scalar(QStringLiteral("SELECT count(*) FROM sqlite_master"));
        const int rc = api.rekey(db.handle(), request.newKey.constData(),
                                 static_cast<int>(request.newKey.size()));
        if (rc != SQLITE_OK)
            throw AppError(db.errorMessage());
    }
    // sqlite3_rekey also reports success when it could not begin its transaction: only a file
    // that opens with the new key has been re-keyed.
    checkDatabase(api, path, request.newKey);
}

} // namespace

QString keyChangeTempPath(const QString& path) {
    return path + QStringLiteral(".keychange");
}

void changeDatabaseKey(const KeyChangeRequest& request) {
    if (request.oldKey == request.newKey)
        return;
    const QFileInfo info(request.path);
    // The change acts on the file itself, also when the name is a link to it.
    const QString path = info.canonicalFilePath();
    if (path.isEmpty()) {
        // Nothing stored yet: the next connect creates the file with the new key.
        removeWithSideFiles(keyChangeTempPath(info.absoluteFilePath()));
        return;
    }
    if (!request.oldKey.isEmpty() && !request.newKey.isEmpty())
        rekeyInPlace(request, path);
    else
        exportWithNewKey(request, path);
}

void changeConnectionPassword(Connection& db, const QString& newPassword) {
    const bool wasConnected = db.isConnected();
    db.close();
    bool canKey = true;
    try {
        SqliteLibrary cipher(db.cipherLibraryFile);
        canKey = cipher.api().key != nullptr;
    } catch (const AppError&) {
        // Reported by the change itself below.
    }
    QByteArray newKey = newPassword.toUtf8();
    try {
        if (canKey) {
            // The request shares the connection's bytes and newKey's; it is gone before the wipe.
            const KeyChangeRequest request{db.database(), db.passwordBytes(), newKey,
                                           db.plainLibraryFile, db.cipherLibraryFile};
            changeDatabaseKey(request);
        }
    } catch (...) {
        wipeBytes(newKey);
        if (wasConnected)
            db.open();
        throw;
    }
    wipeBytes(newKey);
    db.setPassword(newPassword);
    db.open();
}
