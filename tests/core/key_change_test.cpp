#include "cipher/FileFormat.h"
#include "connection/AppError.h"
#include "connection/Connection.h"
#include "connection/KeyChange.h"
#include "support/TempDir.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <csignal>
#include <cstddef>
#include <cstdint>
#include <grp.h>
#include <iterator>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>

namespace {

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
    return keyChangeRequest(path, QString::fromUtf8(oldKey), QString::fromUtf8(newKey));
}

// How a change run in a child process ended, and the message it reported.
struct ChildOutcome {
    int status = 0;
    QString message;
};

// The exit code of a child whose preparation failed (a limit it could not set).
constexpr int kChildCannotPrepare = 77;

// Runs `prepare` (limits, identity) and then `fn` in a child process; the child reports the text
// of what `fn` throws, or "(no error)".
template <typename Prepare, typename Fn> ChildOutcome runInChild(Prepare prepare, Fn fn) {
    int fds[2];
    if (::pipe(fds) != 0)
        return {-1, QStringLiteral("pipe failed")};
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        if (!prepare())
            ::_exit(kChildCannotPrepare);
        QString message = QStringLiteral("(no error)");
        try {
            fn();
        } catch (...) {
            message = exceptionText();
        }
        const QByteArray bytes = message.toUtf8();
        const ssize_t written =
            ::write(fds[1], bytes.constData(), static_cast<size_t>(bytes.size()));
        ::_exit(written == bytes.size() ? 0 : 1);
    }
    ::close(fds[1]);
    QByteArray reported;
    char buffer[256];
    ssize_t n = 0;
    while ((n = ::read(fds[0], buffer, sizeof buffer)) > 0)
        reported.append(buffer, n);
    ::close(fds[0]);
    ChildOutcome out;
    ::waitpid(pid, &out.status, 0);
    out.message = QString::fromUtf8(reported);
    return out;
}

// An ordinary user for the tests that need one: the user "nobody" when the tests run as root.
constexpr uid_t kOtherUser = 65534;
constexpr gid_t kOtherGroup = 65534;

// In a child: becomes an ordinary user when running as root.
bool becomeOrdinaryUser() {
    if (::geteuid() != 0)
        return true;
    return ::setgroups(0, nullptr) == 0 && ::setgid(kOtherGroup) == 0 && ::setuid(kOtherUser) == 0;
}

// In a child: every write at or beyond `limit` bytes into a file fails as on a full disk (ENOSPC),
// through a seccomp filter on pwrite64 (SQLite writes its files with it).
bool failWritesBeyond(std::uint32_t limit) {
#if defined(__x86_64__)
    const sock_filter filter[] = {
        {BPF_LD | BPF_W | BPF_ABS, 0, 0, offsetof(seccomp_data, arch)},
        {BPF_JMP | BPF_JEQ | BPF_K, 1, 0, AUDIT_ARCH_X86_64},
        {BPF_RET | BPF_K, 0, 0, SECCOMP_RET_ALLOW},
        {BPF_LD | BPF_W | BPF_ABS, 0, 0, offsetof(seccomp_data, nr)},
        {BPF_JMP | BPF_JEQ | BPF_K, 0, 5, __NR_pwrite64},
        // The offset is the fourth argument: its high half, then its low half.
        {BPF_LD | BPF_W | BPF_ABS, 0, 0, offsetof(seccomp_data, args[3]) + 4},
        {BPF_JMP | BPF_JEQ | BPF_K, 0, 2, 0},
        {BPF_LD | BPF_W | BPF_ABS, 0, 0, offsetof(seccomp_data, args[3])},
        {BPF_JMP | BPF_JGE | BPF_K, 0, 1, limit},
        {BPF_RET | BPF_K, 0, 0, SECCOMP_RET_ERRNO | ENOSPC},
        {BPF_RET | BPF_K, 0, 0, SECCOMP_RET_ALLOW},
    };
    const sock_fprog program{static_cast<unsigned short>(std::size(filter)),
                             const_cast<sock_filter*>(filter)};
    return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
           ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
#else
    Q_UNUSED(limit);
    return false;
#endif
}

// In a child: a write that would make a file larger than `limit` bytes kills the process, as a
// kill in the middle of a change would.
bool dieOnWritesBeyond(rlim_t limit) {
    const rlimit size{limit, limit};
    const rlimit noCore{0, 0};
    return ::signal(SIGXFSZ, SIG_DFL) != SIG_ERR && ::setrlimit(RLIMIT_CORE, &noCore) == 0 &&
           ::setrlimit(RLIMIT_FSIZE, &size) == 0;
}

struct Owner {
    uid_t uid;
    gid_t gid;
    bool operator==(const Owner&) const = default;
};

Owner fileOwner(const QString& path) {
    struct stat st {};
    ::stat(QFile::encodeName(path).constData(), &st);
    return {st.st_uid, st.st_gid};
}

void PrintTo(const Owner& o, std::ostream* os) {
    *os << o.uid << ':' << o.gid;
}

// About 400 KB of rows, so that a copy grows beyond the limits the tests set.
const QString kManyRows =
    QStringLiteral("WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM c WHERE i < 400) "
                   "INSERT INTO t(name) SELECT hex(randomblob(500)) FROM c;");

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

// A key that does not open the file fails at its first page, which is named.
#define EXPECT_THAT_PAGE_ONE(message)                                                              \
    EXPECT_TRUE((message).contains(QStringLiteral("第 1 页未通过 HMAC 校验")))                     \
        << qPrintable(message)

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
              fileFormatMessage(FileKind::NeedsPassword));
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
              fileFormatMessage(FileKind::WrongPassword));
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

TEST_F(KeyChangeTest, aModernSchemaIsEncryptedAndReadOnTheSameEngine) {
    runSql(path, QStringLiteral("CREATE TABLE s(a INTEGER, b INTEGER GENERATED ALWAYS AS (a * 2)) "
                                "STRICT; INSERT INTO s(a) VALUES (21);"));
    Connection db;
    db.setDatabase(path);
    db.open();
    changeConnectionPassword(db, QStringLiteral("k"));
    EXPECT_TRUE(db.passwordEquals(QStringLiteral("k")));
    EXPECT_EQ(selectRows(path, QStringLiteral("SELECT a, b FROM s"), QStringLiteral("k")),
              QStringList{QStringLiteral("21|42")});
    EXPECT_EQ(selectRows(path,
                         QStringLiteral("INSERT INTO s(a) VALUES (1) ON CONFLICT DO NOTHING "
                                        "RETURNING b"),
                         QStringLiteral("k")),
              QStringList{QStringLiteral("2")});
}

TEST_F(KeyChangeTest, aWrongCurrentKeyChangesNothing) {
    changeDatabaseKey(request(path, "", "right"));
    const QByteArray encrypted = fileHash(path);
    // keyed -> keyed and keyed -> plain, both started from a key that does not open the file
    EXPECT_THAT_PAGE_ONE(failure([&] { changeDatabaseKey(request(path, "Right", "other")); }));
    EXPECT_THAT_PAGE_ONE(failure([&] { changeDatabaseKey(request(path, "wrong", "")); }));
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

TEST_F(KeyChangeTest, theWorkingCopyHasTheFilesPermissionsFromItsFirstByte) {
    runSql(path, kManyRows);
    changeDatabaseKey(request(path, "", "k"));
    ::chmod(QFile::encodeName(path).constData(), 0600);
    const mode_t mask = ::umask(022);
    // Decrypting writes the plaintext into the copy; the child dies while it does.
    const ChildOutcome out = runInChild([] { return dieOnWritesBeyond(64 * 1024); },
                                        [&] { changeDatabaseKey(request(path, "k", "")); });
    ::umask(mask);
    ASSERT_TRUE(WIFSIGNALED(out.status) && WTERMSIG(out.status) == SIGXFSZ) << out.status;
    const QString copy = keyChangeTempPath(path);
    ASSERT_TRUE(QFileInfo::exists(copy));
    EXPECT_GT(QFileInfo(copy).size(), 0);
    EXPECT_EQ(fileMode(copy), 0600u);
    EXPECT_EQ(selectRows(path, QStringLiteral("SELECT count(*) FROM t"), QStringLiteral("k")),
              QStringList{QStringLiteral("402")});
}

TEST_F(KeyChangeTest, theFilesOwnerAndGroupAreKeptFromTheWorkingCopyOn) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root may give a file to another user";
    runSql(path, kManyRows);
    const QByteArray name = QFile::encodeName(path);
    ASSERT_EQ(::chown(name.constData(), kOtherUser, kOtherGroup), 0);
    ::chmod(name.constData(), 0640);
    for (const auto& [oldKey, newKey] : {std::pair{"", "k"}, {"k", "k2"}, {"k2", ""}}) {
        changeDatabaseKey(request(path, oldKey, newKey));
        EXPECT_EQ(fileOwner(path), (Owner{kOtherUser, kOtherGroup})) << newKey;
        EXPECT_EQ(fileMode(path), 0640u) << newKey;
    }
    const ChildOutcome out = runInChild([] { return dieOnWritesBeyond(64 * 1024); },
                                        [&] { changeDatabaseKey(request(path, "", "k")); });
    ASSERT_TRUE(WIFSIGNALED(out.status) && WTERMSIG(out.status) == SIGXFSZ) << out.status;
    EXPECT_EQ(fileOwner(keyChangeTempPath(path)), (Owner{kOtherUser, kOtherGroup}));
    EXPECT_EQ(fileMode(keyChangeTempPath(path)), 0640u);
}

TEST(KeyChangeRefusal, aFileOrFolderTheUserMayNotWriteIsRefusedBeforeAnythingChanges) {
    const struct {
        const char* what;
        mode_t fileMode;
        mode_t folderMode;
        const char* message;
    } cases[] = {
        {"read-only file", 0444, 0755, "没有写入该数据库文件的权限，密码未修改!"},
        {"read-only folder", 0644, 0555,
         "没有在该数据库文件所在的文件夹中创建文件的权限，密码未修改!"},
    };
    const bool root = ::geteuid() == 0;
    for (const auto& c : cases) {
        TempDir dir;
        const QString folder = dir.file(QStringLiteral("db"));
        ASSERT_TRUE(QDir().mkdir(folder));
        const QString path = folder + QStringLiteral("/data.sqb");
        runSql(path, QStringLiteral("CREATE TABLE t(x); INSERT INTO t VALUES(1);"));
        if (root) {
            // The ordinary user owns both and may enter the test's folder.
            ::chmod(QFile::encodeName(dir.path()).constData(), 0755);
            ASSERT_EQ(::chown(QFile::encodeName(folder).constData(), kOtherUser, kOtherGroup), 0);
            ASSERT_EQ(::chown(QFile::encodeName(path).constData(), kOtherUser, kOtherGroup), 0);
        }
        ::chmod(QFile::encodeName(path).constData(), c.fileMode);
        ::chmod(QFile::encodeName(folder).constData(), c.folderMode);
        const QByteArray before = fileHash(path);
        const ChildOutcome out =
            runInChild(becomeOrdinaryUser, [&] { changeDatabaseKey(request(path, "", "k")); });
        EXPECT_EQ(out.message, QString::fromUtf8(c.message)) << c.what;
        EXPECT_EQ(fileHash(path), before) << c.what;
        EXPECT_FALSE(QFileInfo::exists(keyChangeTempPath(path))) << c.what;
        ::chmod(QFile::encodeName(folder).constData(), 0755);
    }
}

TEST_F(KeyChangeTest, theJournalModeAndTheFileSettingsTravelWithEveryChange) {
    runSql(path, QStringLiteral("PRAGMA page_size = 8192; PRAGMA auto_vacuum = FULL; VACUUM;"
                                "PRAGMA application_id = 305419896; PRAGMA journal_mode = WAL;"));
    const auto settings = [&](const char* key) {
        QStringList values;
        for (const char* pragma :
             {"journal_mode", "application_id", "auto_vacuum", "user_version", "page_size"})
            values << selectRows(path, QStringLiteral("PRAGMA ") + QLatin1String(pragma),
                                 QString::fromUtf8(key));
        return values.join(QLatin1Char(' '));
    };
    ASSERT_EQ(settings(""), QStringLiteral("wal 305419896 1 42 8192"));
    // An encrypted file has the page size of its format (SQLCipher 4: 4096), the only one it
    // opens with; a decrypted one keeps the page size it had.
    const struct {
        const char* oldKey;
        const char* newKey;
        const char* settings;
    } steps[] = {
        {"", "k", "wal 305419896 1 42 4096"},
        {"k", "k2", "wal 305419896 1 42 4096"},
        {"k2", "", "wal 305419896 1 42 4096"},
    };
    for (const auto& step : steps) {
        changeDatabaseKey(request(path, step.oldKey, step.newKey));
        EXPECT_EQ(settings(step.newKey), QString::fromUtf8(step.settings)) << step.newKey;
        EXPECT_EQ(selectRows(path, QStringLiteral("SELECT * FROM t ORDER BY id"),
                             QString::fromUtf8(step.newKey)),
                  kRows);
    }
}

TEST_F(KeyChangeTest, aFullDiskReportsSqlitesCauseAndLeavesTheFileAsItWas) {
    runSql(path, kManyRows);
    const QString pristine = dir.file(QStringLiteral("pristine.sqb"));
    ASSERT_TRUE(QFile::copy(path, pristine));
    for (const auto& [oldKey, newKey] : {std::pair{"", "k"}, {"k", "k2"}, {"k", ""}}) {
        QFile::remove(path);
        ASSERT_TRUE(QFile::copy(pristine, path));
        changeDatabaseKey(request(path, "", oldKey));
        const QByteArray before = fileHash(path);
        const ChildOutcome out = runInChild([] { return failWritesBeyond(64 * 1024); },
                                            [&, oldKey = oldKey, newKey = newKey] {
                                                changeDatabaseKey(request(path, oldKey, newKey));
                                            });
        if (WIFEXITED(out.status) && WEXITSTATUS(out.status) == kChildCannotPrepare)
            GTEST_SKIP() << "seccomp filters are not available to make the disk look full";
        EXPECT_EQ(out.message, QStringLiteral("database or disk is full")) << newKey;
        EXPECT_EQ(fileHash(path), before) << newKey;
        EXPECT_FALSE(QFileInfo::exists(keyChangeTempPath(path))) << newKey;
        EXPECT_EQ(
            selectRows(path, QStringLiteral("SELECT count(*) FROM t"), QString::fromUtf8(oldKey)),
            QStringList{QStringLiteral("402")});
    }
}
