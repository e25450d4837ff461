// A process killed while it changes a database's key must leave a complete database under the
// file's name: the old one (with the old key) or the new one (with the new key).
#include "connection/AppError.h"
#include "connection/KeyChange.h"
#include "support/TempDir.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr int kRows = 40000; // about 8 MB of rows

// The database opens with `key` and is whole: integrity_check passes and every row is there.
bool completeWith(const QString& path, const QString& key) {
    try {
        return selectRows(path, QStringLiteral("PRAGMA integrity_check"), key) ==
                   QStringList{QStringLiteral("ok")} &&
               selectRows(path, QStringLiteral("SELECT count(*), sum(n) FROM t"), key) ==
                   QStringList{QString::number(kRows) + QLatin1Char('|') +
                               QString::number(qint64(kRows) * (kRows + 1) / 2)};
    } catch (const AppError&) {
        return false;
    }
}

void copyFile(const QString& from, const QString& to) {
    QFile::remove(to);
    for (const char* suffix : {"-journal", "-wal", "-shm"})
        QFile::remove(to + QLatin1String(suffix));
    ASSERT_TRUE(QFile::copy(from, to));
}

// Runs the change in a child process and returns the child's status; with `killAfterUs` >= 0
// the child is killed with SIGKILL after that many microseconds.
int runChild(const KeyChangeRequest& request, long killAfterUs) {
    const pid_t pid = fork();
    if (pid == 0) {
        int code = 0;
        try {
            changeDatabaseKey(request);
        } catch (...) {
            code = 3;
        }
        _exit(code);
    }
    if (killAfterUs >= 0) {
        usleep(static_cast<useconds_t>(killAfterUs));
        kill(pid, SIGKILL);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return status;
}

struct Change {
    const char* name;
    const char* oldKey;
    const char* newKey;
};

} // namespace

class KeyChangeKill : public ::testing::TestWithParam<Change> {};

TEST_P(KeyChangeKill, aKillAtAnyMomentLeavesTheOldOrTheNewDatabaseComplete) {
    const Change change = GetParam();
    const QString oldKey = QString::fromUtf8(change.oldKey);
    const QString newKey = QString::fromUtf8(change.newKey);
    TempDir dir;
    const QString pristine = dir.file(QStringLiteral("pristine.sqb"));
    runSql(pristine,
           QStringLiteral("CREATE TABLE t(n INTEGER, pad BLOB);"
                          "WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM c "
                          "WHERE i < %1) INSERT INTO t SELECT i, randomblob(200) FROM c;")
               .arg(kRows),
           oldKey);
    ASSERT_GT(QFileInfo(pristine).size(), 4 * 1024 * 1024);
    const QString path = dir.file(QStringLiteral("data.sqb"));
    const KeyChangeRequest request{path, QByteArray(change.oldKey), QByteArray(change.newKey),
                                   QStringLiteral("libsqlite3.so.0"),
                                   QStringLiteral("libsqlcipher.so.0")};

    // How long an undisturbed change takes, so the kills spread over all of it.
    copyFile(pristine, path);
    QElapsedTimer timer;
    timer.start();
    const int status = runChild(request, -1);
    const long fullUs = static_cast<long>(timer.nsecsElapsed() / 1000);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    ASSERT_TRUE(completeWith(path, newKey));

    int sawOld = 0;
    int sawNew = 0;
    const int kills = 20;
    for (int i = 0; i < kills; ++i) {
        copyFile(pristine, path);
        // Spread over the whole change; the last few land after its end, the very last well
        // after it (the machine's speed varies from run to run).
        const long delay = i == kills - 1 ? 4 * fullUs : fullUs * i / (kills - 5);
        runChild(request, delay);
        // Either key may be tried first after a crash; try the new one first, the harder order.
        if (completeWith(path, newKey))
            ++sawNew;
        else if (completeWith(path, oldKey))
            ++sawOld;
        else
            ADD_FAILURE() << "neither key opens a complete database after a kill at " << delay
                          << " us of " << fullUs;
    }
    EXPECT_EQ(sawOld + sawNew, kills);
    EXPECT_GT(sawOld, 0);
    EXPECT_GT(sawNew, 0);
    // The next change cleans up after the interrupted ones and succeeds.
    copyFile(pristine, path);
    runChild(request, fullUs / 2);
    if (completeWith(path, oldKey)) {
        changeDatabaseKey(request);
        EXPECT_TRUE(completeWith(path, newKey));
    }
    EXPECT_FALSE(QFileInfo::exists(keyChangeTempPath(path)));
}

INSTANTIATE_TEST_SUITE_P(EncryptDecryptRekey, KeyChangeKill,
                         ::testing::Values(Change{"encrypt", "", "new key"},
                                           Change{"decrypt", "old key", ""},
                                           Change{"rekey", "old key", "new key"}),
                         [](const auto& p) { return std::string(p.param.name); });
