#include "connection/AppError.h"
#include "connection/Connection.h"
#include "connection/KeyChange.h"
#include "support/TempDir.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

const QString kPlainLib = QStringLiteral("libsqlite3.so.0");
const QString kCipherLib = QStringLiteral("libsqlcipher.so.0");

QByteArray fileHash(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}

mode_t fileMode(const QString& path) {
    struct stat st {};
    ::stat(QFile::encodeName(path).constData(), &st);
    return st.st_mode & 07777;
}

// The message of the AppError that `fn` throws, or "(no error)".
template <typename Fn> QString failure(Fn fn) {
    try {
        fn();
    } catch (const AppError& e) {
        return e.message();
    }
    return QStringLiteral("(no error)");
}

KeyChangeRequest request(const QString& path, const char* oldKey, const char* newKey) {
    return {path, QByteArray(oldKey), QByteArray(newKey), kPlainLib, kCipherLib};
}

class KeyChangeTest : public ::testing::Test {
protected:
    void SetUp() override {
        path = dir.file(QStringLiteral("data.sqb"));
        runSql(path, QStringLiteral("CREATE TABLE t(id INTEGER PRIMARY KEY, name TEXT);"
                                    "INSERT INTO t(name) VALUES('甲'),('b''c');"
                                    "CREATE INDEX t_name ON t(name);"
                                    "CREATE VIEW v AS SELECT name FROM t;"
                                    "PRAGMA user_version = 42;"));
    }
    TempDir dir;
    QString path;
};

const QStringList kRows = {QStringLiteral("1|甲"), QStringLiteral("2|b'c")};

} // namespace

TEST_F(KeyChangeTest, aPasswordRoundTripKeepsTheDataAndOnlyTheCurrentKeyOpensTheFile) {
    // A key with quotes and SQL punctuation: it is bound, never spliced into SQL text.
    const QString first = QStringLiteral("pa'ss\"; --密");
    const QString second = QStringLiteral("N3w");
    Connection db;
    db.setDatabase(path);
    db.open();

    changeConnectionPassword(db, first);
    EXPECT_TRUE(db.isConnected());
    EXPECT_TRUE(db.passwordEquals(first));
    EXPECT_EQ(failure([&] { selectRows(path, QStringLiteral("SELECT * FROM t")); }),
              QStringLiteral("file is not a database"));
    EXPECT_EQ(selectRows(path, QStringLiteral("SELECT * FROM t ORDER BY id"), first), kRows);
    EXPECT_EQ(selectRows(path, QStringLiteral("SELECT * FROM v"), first).size(), 2);
    EXPECT_EQ(selectRows(path, QStringLiteral("PRAGMA user_version"), first),
              QStringList{QStringLiteral("42")});
    // The program's own connection reads it after the close and reopen.
    QStringList names;
    ASSERT_TRUE(db.getTableNames(names));
    EXPECT_EQ(names, QStringList{QStringLiteral("t")});

    changeConnectionPassword(db, second);
    EXPECT_TRUE(db.passwordEquals(second));
    EXPECT_EQ(failure([&] { selectRows(path, QStringLiteral("SELECT * FROM t"), first); }),
              QStringLiteral("file is encrypted or is not a database"));
    EXPECT_EQ(selectRows(path, QStringLiteral("SELECT * FROM t ORDER BY id"), second), kRows);

    changeConnectionPassword(db, QString());
    EXPECT_FALSE(db.hasPassword());
    db.close();
    EXPECT_EQ(selectRows(path, QStringLiteral("SELECT * FROM t ORDER BY id")), kRows);
    EXPECT_EQ(selectRows(path, QStringLiteral("PRAGMA user_version")),
              QStringList{QStringLiteral("42")});
    EXPECT_EQ(selectRows(path, QStringLiteral("PRAGMA integrity_check")),
              QStringList{QStringLiteral("ok")});
    EXPECT_FALSE(QFileInfo::exists(keyChangeTempPath(path)));
}

TEST_F(KeyChangeTest, theFilesPermissionsAreKeptWhenItIsReplaced) {
    ASSERT_TRUE(QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner));
    changeDatabaseKey(request(path, "", "k"));
    EXPECT_EQ(fileMode(path), 0600u);
    ::chmod(QFile::encodeName(path).constData(), 0640);
    changeDatabaseKey(request(path, "k", ""));
    EXPECT_EQ(fileMode(path), 0640u);
    EXPECT_EQ(selectRows(path, QStringLiteral("SELECT count(*) FROM t")),
              QStringList{QStringLiteral("2")});
}

TEST_F(KeyChangeTest, aSchemaTheKeyedLibraryCannotReadLeavesTheFileUntouchedWithSqlitesMessage) {
    runSql(path, QStringLiteral("CREATE TABLE s(a INTEGER) STRICT;"));
    const QByteArray before = fileHash(path);
    Connection db;
    db.setDatabase(path);
    db.open();
    const QString message = failure([&] { changeConnectionPassword(db, QStringLiteral("k")); });
    EXPECT_TRUE(message.startsWith(QStringLiteral("malformed database schema (s)")))
        << qPrintable(message);
    EXPECT_EQ(fileHash(path), before);
    EXPECT_FALSE(QFileInfo::exists(keyChangeTempPath(path)));
    // The connection is as it was: no password, connected, reading the file.
    EXPECT_FALSE(db.hasPassword());
    EXPECT_TRUE(db.isConnected());
    QStringList names;
    EXPECT_TRUE(db.getTableNames(names));
    EXPECT_EQ(names.size(), 2);
}

TEST_F(KeyChangeTest, aWrongCurrentKeyChangesNothing) {
    changeDatabaseKey(request(path, "", "right"));
    const QByteArray encrypted = fileHash(path);
    // keyed -> keyed and keyed -> plain, both started from a key that does not open the file
    EXPECT_EQ(failure([&] { changeDatabaseKey(request(path, "Right", "other")); }),
              QStringLiteral("file is encrypted or is not a database"));
    EXPECT_EQ(failure([&] { changeDatabaseKey(request(path, "wrong", "")); }),
              QStringLiteral("file is encrypted or is not a database"));
    EXPECT_EQ(fileHash(path), encrypted);
    EXPECT_EQ(selectRows(path, QStringLiteral("SELECT count(*) FROM t"), QStringLiteral("right")),
              QStringList{QStringLiteral("2")});
}

TEST_F(KeyChangeTest, workingCopiesLeftByAnInterruptedChangeAreRemovedAtTheNextAttempt) {
    const QString temp = keyChangeTempPath(path);
    for (const char* suffix : {"", "-journal"}) {
        QFile junk(temp + QLatin1String(suffix));
        ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
        junk.write("half-written copy");
    }
    changeDatabaseKey(request(path, "", "k"));
    EXPECT_FALSE(QFileInfo::exists(temp));
    EXPECT_FALSE(QFileInfo::exists(temp + QStringLiteral("-journal")));
    EXPECT_EQ(selectRows(path, QStringLiteral("SELECT count(*) FROM t"), QStringLiteral("k")),
              QStringList{QStringLiteral("2")});
}

TEST_F(KeyChangeTest, aDatabaseInWalModeIsEncryptedWithItsCommittedRows) {
    runSql(path, QStringLiteral("PRAGMA journal_mode=WAL; INSERT INTO t(name) VALUES('w');"));
    changeDatabaseKey(request(path, "", "k"));
    EXPECT_FALSE(QFileInfo::exists(path + QStringLiteral("-wal")));
    EXPECT_EQ(selectRows(path, QStringLiteral("SELECT count(*) FROM t"), QStringLiteral("k")),
              QStringList{QStringLiteral("3")});
    EXPECT_EQ(selectRows(path, QStringLiteral("PRAGMA integrity_check"), QStringLiteral("k")),
              QStringList{QStringLiteral("ok")});
}

TEST_F(KeyChangeTest, anEmptyNewPasswordOnAPlainFileChangesNothingButReconnects) {
    const QByteArray before = fileHash(path);
    Connection db;
    db.setDatabase(path);
    db.open();
    changeConnectionPassword(db, QString());
    EXPECT_TRUE(db.isConnected());
    EXPECT_FALSE(db.hasPassword());
    EXPECT_EQ(fileHash(path), before);
}

TEST_F(KeyChangeTest, aLinkedDatabaseIsChangedInItsTargetAndTheLinkStays) {
    const QString link = dir.file(QStringLiteral("link.sqb"));
    ASSERT_TRUE(QFile::link(path, link));
    changeDatabaseKey(request(link, "", "k"));
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(selectRows(path, QStringLiteral("SELECT count(*) FROM t"), QStringLiteral("k")),
              QStringList{QStringLiteral("2")});
}

TEST_F(KeyChangeTest, aClosedConnectionHasItsFileChangedAndIsThenConnected) {
    Connection db;
    db.setDatabase(path);
    changeConnectionPassword(db, QStringLiteral("k"));
    EXPECT_TRUE(db.isConnected());
    EXPECT_EQ(selectRows(path, QStringLiteral("SELECT count(*) FROM t"), QStringLiteral("k")),
              QStringList{QStringLiteral("2")});
}

TEST_F(KeyChangeTest, aKeyedLibraryWithoutKeyEntryPointsOnlyStoresThePassword) {
    const QByteArray before = fileHash(path);
    Connection db;
    db.cipherLibraryFile = kPlainLib; // no sqlite3_key: a password never reaches the file
    db.setDatabase(path);
    db.open();
    changeConnectionPassword(db, QStringLiteral("k"));
    EXPECT_TRUE(db.passwordEquals(QStringLiteral("k")));
    EXPECT_EQ(fileHash(path), before);
    QStringList names;
    EXPECT_TRUE(db.getTableNames(names));
    EXPECT_EQ(names, QStringList{QStringLiteral("t")});
}
