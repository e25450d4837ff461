#include "connection/KeyChange.h"

#include "cipher/CipherVfs.h"
#include "cipher/FileFormat.h"
#include "connection/AppError.h"
#include "connection/Connection.h"
#include "connection/ResultSet.h"
#include "connection/SqlText.h"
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

// The persistent settings of a database that a copy of its schema and rows does not carry.
struct FileSettings {
    qint64 userVersion = 0;
    qint64 applicationId = 0;
    qint64 autoVacuum = 0;
    qint64 pageSize = 0;
    QString encoding;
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
    s.encoding = db.scalar(QStringLiteral("PRAGMA main.encoding"));
    s.wal = db.scalar(QStringLiteral("PRAGMA main.journal_mode")) == QLatin1String("wal");
    return s;
}

// What exportInto() read of the database.
struct Exported {
    int schemaEntries = 0;
    bool wal = false; // the copy is to be put in write-ahead-log mode once checked
};

// A name for the rowid of a table that has columns named `columns`.
QString rowidName(const QStringList& columns) {
    for (const char* name : {"rowid", "_rowid_", "oid"}) {
        const QString n = QLatin1String(name);
        if (!columns.contains(n, Qt::CaseInsensitive))
            return n;
    }
    return {};
}

// Copies the schema and the rows of the attached database `src` into the empty main database of
// `db`: tables (a virtual table with the tables it keeps its data in), each table's rows with
// their rowids, the AUTOINCREMENT counters, then the indexes, views and triggers. Throws AppError
// with SQLite's message.
void copySchemaAndRows(SqliteDatabase& db) {
    const ResultSet entries = db.fetch(QStringLiteral(
        "SELECT type, name, sql FROM src.sqlite_schema WHERE sql IS NOT NULL ORDER BY rowid"));
    QStringList later; // indexes, views and triggers, once the rows are there
    for (std::int64_t r = 0; r < entries.rowCount(); ++r) {
        const QString type = entries.text(r, 0);
        const QString name = entries.text(r, 1);
        if (type != QLatin1String("table")) {
            later << entries.text(r, 2);
            continue;
        }
        // sqlite_sequence comes with the first AUTOINCREMENT table; a virtual table makes the
        // tables that hold its data itself.
        if (name.compare(QLatin1String("sqlite_sequence"), Qt::CaseInsensitive) == 0)
            continue;
        const std::vector<CellValue> param{{CellValue::Type::Text, 0, 0, name.toUtf8()}};
        if (db.fetch(QStringLiteral("SELECT 1 FROM main.sqlite_schema WHERE name = ?"), param)
                .rowCount() > 0)
            continue;
        db.run(entries.text(r, 2));
    }
    const ResultSet tables = db.fetch(QStringLiteral(
        "SELECT name, type, wr FROM pragma_table_list WHERE schema = 'src' AND type IN ('table', "
        "'shadow') AND name NOT IN ('sqlite_schema', 'sqlite_temp_schema')"));
    bool sequence = false;
    for (std::int64_t r = 0; r < tables.rowCount(); ++r) {
        const QString name = tables.text(r, 0);
        if (name.compare(QLatin1String("sqlite_sequence"), Qt::CaseInsensitive) == 0) {
            sequence = true;
            continue;
        }
        const std::vector<CellValue> param{{CellValue::Type::Text, 0, 0, name.toUtf8()}};
        const ResultSet columns = db.fetch(
            QStringLiteral("SELECT name, hidden FROM pragma_table_xinfo(?, 'src')"), param);
        QStringList all;
        QStringList names;
        for (std::int64_t c = 0; c < columns.rowCount(); ++c) {
            all << columns.text(c, 0);
            if (columns.integer(c, 1) == 0) // generated columns compute themselves
                names << quoteIdentifier(columns.text(c, 0));
        }
        if (tables.integer(r, 2) == 0) {
            const QString rowid = rowidName(all);
            if (!rowid.isEmpty())
                names.prepend(rowid);
        }
        const QString table = quoteIdentifier(name);
        if (tables.text(r, 1) == QLatin1String("shadow"))
            db.run(QStringLiteral("DELETE FROM main.") + table); // what the virtual table began
        const QString list = names.join(QLatin1Char(','));
        db.run(QStringLiteral("INSERT INTO main.%1(%2) SELECT %2 FROM src.%1").arg(table, list));
    }
    if (sequence) {
        db.run(QStringLiteral("DELETE FROM main.sqlite_sequence"));
        db.run(
            QStringLiteral("INSERT INTO main.sqlite_sequence SELECT * FROM src.sqlite_sequence"));
    }
    for (const QString& sql : later)
        db.run(sql);
}

// Copies the database at `path` (with its key) into the empty working copy `temp` under the new
// key: its schema and rows, and the settings the copy does not carry by itself, but the journal
// mode. The copy is written without a journal, so that nothing but the copy itself can be left
// beside the file by a crash: a copy that fails is removed whole anyway. Throws AppError with
// SQLite's message.
Exported exportInto(const SqliteApi& api, const KeyChangeRequest& request, const QString& path,
                    const QString& temp) {
    const auto oldKey =
        request.oldKey ? std::make_shared<const KeyRegistration>(request.oldKey) : nullptr;
    const auto newKey =
        request.newKey ? std::make_shared<const KeyRegistration>(request.newKey) : nullptr;
    int schemaEntries = 0;
    FileSettings settings;
    {
        // Reading the schema first gives SQLite's own message for a wrong key or a schema this
        // library cannot read, before anything is written.
        SqliteDatabase source(api, DatabaseTarget{path, oldKey}, SQLITE_OPEN_READWRITE);
        schemaEntries = source.scalar(QStringLiteral("SELECT count(*) FROM sqlite_master")).toInt();
        settings = readSettings(source);
        source.close();
    }
    // Temporary files of the copy hold rows of both: encrypted when either file is.
    DatabaseTarget target{temp, newKey};
    target.encryptTemporaryFiles = oldKey != nullptr;
    SqliteDatabase copy(api, target, SQLITE_OPEN_READWRITE);
    const auto set = [&](const char* pragma, const QString& value) {
        return copy.scalar(QStringLiteral("PRAGMA main.") + QLatin1String(pragma) +
                           QStringLiteral(" = ") + value);
    };
    // Page size, encoding and auto-vacuum take effect only before the first table. An encrypted
    // copy has the page size of its settings.
    if (!newKey)
        set("page_size", QString::number(settings.pageSize));
    set("encoding", QLatin1Char('\'') + settings.encoding + QLatin1Char('\''));
    set("auto_vacuum", QString::number(settings.autoVacuum));
    set("journal_mode", QStringLiteral("OFF"));
    const std::vector<CellValue> source{
        {CellValue::Type::Text, 0, 0, cipherUri(path, oldKey.get())}};
    copy.run(QStringLiteral("ATTACH DATABASE ? AS src"), source);
    copy.run(QStringLiteral("BEGIN"));
    copySchemaAndRows(copy);
    copy.run(QStringLiteral("COMMIT"));
    set("user_version", QString::number(settings.userVersion));
    set("application_id", QString::number(settings.applicationId));
    copy.run(QStringLiteral("DETACH DATABASE src"));
    copy.close();
    return {schemaEntries, settings.wal};
}

// Puts the checked copy in write-ahead-log mode, as the database was. Closing the copy folds the
// log back and removes it and its index: only in this moment does the copy have side files.
// Throws AppError with SQLite's message, or when the mode does not take.
void keepWriteAheadLog(const SqliteApi& api, const DatabaseTarget& copy) {
    SqliteDatabase db(api, copy, SQLITE_OPEN_READWRITE);
    if (db.scalar(QStringLiteral("PRAGMA journal_mode = WAL")) != QLatin1String("wal"))
        throw AppError(QCoreApplication::translate("KeyChange", "无法让副本保持预写日志（WAL）模式，密码未修改!"));
    db.close();
}

// Opens `copy` as its new owner will (with its new key, or as a plain file) and checks it: every
// page readable, the schema intact. Returns the number of schema entries. Throws AppError with
// SQLite's message or the first complaint of integrity_check.
int checkDatabase(const SqliteApi& api, const DatabaseTarget& copy) {
    // Read-only: a copy in rollback mode that is only read gets no journal.
    SqliteDatabase db(api, copy, SQLITE_OPEN_READONLY);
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
        const SqliteLibrary library(request.library);
        const Exported exported = exportInto(library.api(), request, path, temp);
        {
            const DatabaseTarget copy{
                temp,
                request.newKey ? std::make_shared<const KeyRegistration>(request.newKey) : nullptr};
            const int copied = checkDatabase(library.api(), copy);
            if (copied != exported.schemaEntries)
                throw AppError(QCoreApplication::translate("KeyChange", "副本中有 %1 个表、索引、视图和触发器，原数据库中有 "
                                              "%2 个，两者不一致，密码未修改!")
                                   .arg(copied)
                                   .arg(exported.schemaEntries));
            if (exported.wal)
                keepWriteAheadLog(library.api(), copy);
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

namespace {

// The key the file of `db` has now with the connection's password: the open file's, or found
// from the file. Null for a plain file or one not written yet. Throws AppError when the password
// does not open the file.
std::shared_ptr<const CipherKey> currentKey(const Connection& db) {
    if (db.isConnected())
        return db.target().key ? db.target().key->key() : nullptr;
    std::vector<CipherSettings> preferred;
    if (db.preferredCipherSettings())
        preferred.push_back(*db.preferredCipherSettings());
    const FileFormat format = findFileFormat(db.database(), db.passwordBytes(), preferred);
    switch (format.kind) {
    case FileKind::Encrypted:
        return format.key;
    case FileKind::NewFile:
    case FileKind::Plain:
    case FileKind::Unreadable:
        return nullptr;
    default:
        throw AppError(fileFormatMessage(format.kind));
    }
}

// Rewrites the file of `db` with `newPassword` (null: the password stays; empty: unencrypted) and
// `settings`, then stores the password and connects again; on failure reconnects as it was and
// rethrows.
void rewriteConnectionFile(Connection& db, SecretBytes* newPassword,
                           const CipherSettings& settings) {
    const bool wasConnected = db.isConnected();
    const std::shared_ptr<const CipherKey> oldKey = currentKey(db);
    const std::span<const unsigned char> password =
        newPassword ? newPassword->bytes() : db.passwordBytes();
    // Plain staying plain, or the same key and settings: the file is left as it is, but the
    // connection is closed and opened again all the same, as after any key change.
    const bool unchanged = oldKey ? oldKey->settings() == settings && db.passwordEquals(password)
                                  : password.empty();
    try {
        if (unchanged) {
            db.close();
        } else {
            const KeyChangeRequest request{
                db.database(), oldKey,
                password.empty() ? nullptr : keyForNewFile(password, settings), db.libraryFile};
            db.close();
            changeDatabaseKey(request);
        }
    } catch (const std::runtime_error& e) {
        if (wasConnected)
            db.open();
        throw AppError(QString::fromLocal8Bit(e.what()));
    } catch (...) {
        if (wasConnected)
            db.open();
        throw;
    }
    if (!password.empty())
        db.setPreferredCipherSettings(settings);
    if (newPassword)
        db.setPassword(std::move(*newPassword));
    db.open();
}

} // namespace

void changeConnectionPassword(Connection& db, const QString& newPassword) {
    const std::shared_ptr<const CipherKey> key = currentKey(db);
    SecretBytes password = SecretBytes::fromText(newPassword);
    rewriteConnectionFile(db, &password,
                          key ? key->settings()
                              : db.preferredCipherSettings().value_or(
                                    CipherSettings::preset(CipherPreset::SqlCipher4)));
}

void changeConnectionCipherSettings(Connection& db, const CipherSettings& settings) {
    if (!db.hasPassword())
        throw AppError(
            QCoreApplication::translate("KeyChange", "该数据库没有密码，无法修改加密设置!"));
    if (const std::optional<QString> problem = settings.problem())
        throw AppError(*problem);
    rewriteConnectionFile(db, nullptr, settings);
}
