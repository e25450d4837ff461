#include "connection/KeyChange.h"

#include "connection/AppError.h"
#include "connection/Connection.h"
#include "connection/ResultSet.h"
#include "connection/SqliteDatabase.h"
#include "connection/SqliteLibrary.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const char kAttachName[] = "keychange";

// The side files SQLite may keep beside a database file.
constexpr const char* kSideFiles[] = {"-journal", "-wal", "-shm"};

// An error of the operating system, in its own words.
[[noreturn]] void throwSystemError(const char* what) {
    throw AppError(QCoreApplication::translate("KeyChange", "%1 失败：%2")
                       .arg(QString::fromLatin1(what), QString::fromLocal8Bit(std::strerror(errno))));
}

// Removes `path` and its side files; returns whether any of them was there.
bool removeWithSideFiles(const QString& path) {
    bool removed = QFile::remove(path);
    for (const char* suffix : kSideFiles)
        removed = QFile::remove(path + QLatin1String(suffix)) || removed;
    return removed;
}

// Refuses a change that the user could not make by editing the file: the file must be writable,
// and so must its folder, which receives the working copy and the journals. Throws AppError
// saying which is not.
void refuseUnwritable(const QString& path) {
    const auto writable = [](const QString& name, int mode) {
        return ::faccessat(AT_FDCWD, QFile::encodeName(name).constData(), mode, AT_EACCESS) == 0;
    };
    const QString readOnlyFileSystem =
        QCoreApplication::translate("KeyChange", "该数据库文件位于只读的文件系统上，密码未修改!");
    if (!writable(path, W_OK))
        throw AppError(errno == EROFS ? readOnlyFileSystem
                                      : QCoreApplication::translate("KeyChange", "没有写入该数据库文件的权限，密码未修改!"));
    if (!writable(QFileInfo(path).absolutePath(), W_OK | X_OK))
        throw AppError(errno == EROFS
                           ? readOnlyFileSystem
                           : QCoreApplication::translate("KeyChange", "没有在该数据库文件所在的文件夹中创建文件的权限，"
                                            "密码未修改!"));
}

// Creates the empty working copy, owned as the original is where the process may and with the
// original's permissions, before any byte of the database reaches it. It is created readable by
// its creator alone; a group that cannot be kept gets no permissions.
void createWorkingCopy(const QString& temp, const struct stat& original) {
    const int fd = ::open(QFile::encodeName(temp).constData(),
                          O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, S_IRUSR | S_IWUSR);
    if (fd < 0)
        throwSystemError("open");
    mode_t mode = original.st_mode & 07777;
    // Only root may give a file away; a user may still give it a group they belong to.
    if (::fchown(fd, original.st_uid, original.st_gid) != 0 &&
        ::fchown(fd, static_cast<uid_t>(-1), original.st_gid) != 0)
        mode &= ~static_cast<mode_t>(S_IRWXG);
    if (::fchmod(fd, mode) != 0) {
        const int saved = errno;
        ::close(fd);
        errno = saved;
        throwSystemError("fchmod");
    }
    ::close(fd);
}

// The persistent settings of a database that sqlcipher_export does not copy. The text encoding
// needs no care: an attached database takes the main database's.
struct FileSettings {
    qint64 userVersion = 0;
    qint64 applicationId = 0;
    qint64 autoVacuum = 0;
    qint64 pageSize = 0;
    bool wal = false;
};

FileSettings readSettings(SqliteDatabase& db) {
    const auto number = [&](const char* pragma) {
        return db.scalar(QStringLiteral("PRAGMA main.") + QLatin1String(pragma)).toLongLong();
    };
    FileSettings s;
    s.userVersion = number("user_version");
    s.applicationId = number("application_id");
    s.autoVacuum = number("auto_vacuum");
    s.pageSize = number("page_size");
    s.wal = db.scalar(QStringLiteral("PRAGMA main.journal_mode")) == QLatin1String("wal");
    return s;
}

// What exportInto() read of the database.
struct Exported {
    int schemaEntries = 0;
    bool wal = false; // the copy is to be put in write-ahead-log mode once checked
};

// Exports the database at `path`, opened with the old key, into the empty working copy `temp`
// under the new key, and gives the copy the settings that the export does not carry, but the
// journal mode. The copy is written without a journal, so that nothing but the copy itself can
// be left beside the file by a crash: a copy that fails is removed whole anyway. Throws AppError
// with SQLite's message.
Exported exportInto(const KeyChangeRequest& request, const QString& path, const QString& temp) {
    SqliteLibrary cipher(request.cipherLibrary);
    SqliteDatabase source(cipher.api(), path, SQLITE_OPEN_READWRITE);
    source.key(request.oldKey);
    // Reading the schema first gives SQLite's own message for a wrong key or a schema this
    // library cannot read, before anything is written.
    const int schemaEntries =
        source.scalar(QStringLiteral("SELECT count(*) FROM sqlite_master")).toInt();
    const FileSettings settings = readSettings(source);

    const QString copy = QLatin1String(kAttachName);
    // Both values are bound: the key never becomes part of the SQL text. A key of length 0 (never
    // NULL, which would mean "the main database's key") stores the copy unencrypted.
    const std::vector<CellValue> params{{CellValue::Type::Text, 0, 0, QFile::encodeName(temp)},
                                        CellValue::fromBlob(request.newKey)};
    source.run(QStringLiteral("ATTACH DATABASE ? AS ") + copy + QStringLiteral(" KEY ?"), params);
    const auto set = [&](const char* pragma, const QString& value) {
        return source.scalar(QStringLiteral("PRAGMA ") + copy + QLatin1Char('.') +
                             QLatin1String(pragma) + QStringLiteral(" = ") + value);
    };
    // Page size and auto-vacuum take effect only before the first table. An encrypted copy
    // keeps the cipher's page size, the only one it can be opened with.
    if (request.newKey.isEmpty())
        set("page_size", QString::number(settings.pageSize));
    set("auto_vacuum", QString::number(settings.autoVacuum));
    set("journal_mode", QStringLiteral("OFF"));
    source.run(QStringLiteral("SELECT sqlcipher_export('") + copy + QStringLiteral("')"));
    set("user_version", QString::number(settings.userVersion));
    set("application_id", QString::number(settings.applicationId));
    source.run(QStringLiteral("DETACH DATABASE ") + copy);
    source.close();
    return {schemaEntries, settings.wal};
}

// Puts the checked copy in write-ahead-log mode, as the database was. Closing the copy folds the
// log back and removes it and its index: only in this moment does the copy have side files.
// Throws AppError with SQLite's message, or when the mode does not take.
void keepWriteAheadLog(const SqliteApi& api, const QString& temp, const QByteArray& key) {
    SqliteDatabase db(api, temp, SQLITE_OPEN_READWRITE);
    db.key(key);
    if (db.scalar(QStringLiteral("PRAGMA journal_mode = WAL")) != QLatin1String("wal"))
        throw AppError(QCoreApplication::translate("KeyChange", "无法让副本保持预写日志（WAL）模式，密码未修改!"));
    db.close();
}

// Opens `path` with `key` through `api` and checks it: every page readable, the schema intact.
// Returns the number of schema entries. Throws AppError with SQLite's message or the first
// complaint of integrity_check.
int checkDatabase(const SqliteApi& api, const QString& path, const QByteArray& key) {
    // Read-only: a copy in rollback mode that is only read gets no journal.
    SqliteDatabase db(api, path, SQLITE_OPEN_READONLY);
    db.key(key);
    const QString verdict = db.scalar(QStringLiteral("PRAGMA integrity_check"));
    if (verdict != QLatin1String("ok"))
        throw AppError(verdict);
    const int entries = db.scalar(QStringLiteral("SELECT count(*) FROM sqlite_master")).toInt();
    db.close();
    return entries;
}

// Flushes a file to disk.
void syncFile(const QString& path) {
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CLOEXEC);
    if (fd < 0)
        throwSystemError("open");
    if (::fsync(fd) != 0) {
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

// Exports the database into a working copy under the new key, checks the copy and renames it
// over the file.
void exportWithNewKey(const KeyChangeRequest& request, const QString& path) {
    struct stat original {};
    if (::stat(QFile::encodeName(path).constData(), &original) != 0)
        throwSystemError("stat");
    const QString temp = keyChangeTempPath(path);
    removeWithSideFiles(temp);
    try {
        createWorkingCopy(temp, original);
        const Exported exported = exportInto(request, path, temp);
        {
            // The copy must open as its new owner will open it: with the plain library when it
            // has no key.
            SqliteLibrary target(request.newKey.isEmpty() ? request.plainLibrary
                                                          : request.cipherLibrary);
            const int copied = checkDatabase(target.api(), temp, request.newKey);
            if (copied != exported.schemaEntries)
                throw AppError(QCoreApplication::translate("KeyChange", "副本中有 %1 个表、索引、视图和触发器，原数据库中有 "
                                              "%2 个，两者不一致，密码未修改!")
                                   .arg(copied)
                                   .arg(exported.schemaEntries));
            if (exported.wal)
                keepWriteAheadLog(target.api(), temp, request.newKey);
        }
        // A side file of the old database would be applied to the new one after the rename.
        for (const char* suffix : {"-wal", "-journal"}) {
            const QString side = path + QLatin1String(suffix);
            if (QFileInfo::exists(side))
                throw AppError(
                    QCoreApplication::translate("KeyChange", "数据库文件旁有日志文件 %1，该数据库可能正被其他程序使用，"
                                   "密码未修改!")
                        .arg(QFileInfo(side).fileName()));
        }
        syncFile(temp);
        if (::rename(QFile::encodeName(temp).constData(), QFile::encodeName(path).constData()) != 0)
            throwSystemError("rename");
    } catch (...) {
        removeWithSideFiles(temp);
        throw;
    }
    syncFolder(QFileInfo(path).absolutePath());
}

} // namespace

QString keyChangeTempPath(const QString& path) {
    return path + QStringLiteral(".keychange");
}

bool removeInterruptedKeyChange(const QString& path) {
    const QFileInfo info(path);
    // Beside the file itself, as the change writes it, also when the name is a link to it.
    const QString canonical = info.canonicalFilePath();
    return removeWithSideFiles(
        keyChangeTempPath(canonical.isEmpty() ? info.absoluteFilePath() : canonical));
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
    refuseUnwritable(path);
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
