// A process killed while it rebuilds a table that holds rows must leave a database that opens
// with the old table complete, or, once the rebuild committed, the new one complete: the rebuild
// keeps everything inside one transaction, so SQLite's journal undoes a rebuild cut short. The
// child kills itself at fixed points of the work (before or after a schema statement, after a
// share of the rows was copied), so the test does not depend on the machine's speed.
#include "columns/TableRebuildJob.h"
#include "columns/TableSnapshot.h"
#include "connection/AppError.h"
#include "connection/Connection.h"
#include "support/TempDir.h"

#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr int kRows = 40000; // about 9 MB of rows

const QString kSums = QStringLiteral("SELECT count(*), sum(id), sum(n), sum(length(pad)) FROM t");

QString expectedSums() {
    return QString::number(kRows) + QLatin1Char('|') +
           QString::number(qint64(kRows) * (kRows + 1) / 2) + QLatin1Char('|') +
           QString::number(qint64(kRows) * (kRows + 1)) + QLatin1Char('|') +
           QString::number(qint64(kRows) * 200);
}

enum class Found { OldTable, NewTable, Neither };

// Which table the file holds, complete: every row with every kept value, and the old table's
// note column or not; integrity_check passes.
Found whatTheFileHolds(const QString& path) {
    try {
        if (selectRows(path, QStringLiteral("PRAGMA integrity_check")) !=
                QStringList{QStringLiteral("ok")} ||
            selectRows(path, kSums) != QStringList{expectedSums()})
            return Found::Neither;
        const QStringList columns =
            selectRows(path, QStringLiteral("SELECT name FROM pragma_table_info('t')"));
        if (columns == QStringList{"id", "n", "pad", "note"})
            return Found::OldTable;
        if (columns == QStringList{"id", "n", "pad"})
            return Found::NewTable;
    } catch (const AppError&) {
    }
    return Found::Neither;
}

// Where the child kills itself: before or after the schema statement that begins with a text,
// or once a share of the rows has been copied. Nothing: it runs to the end.
struct KillPoint {
    const char* label;
    const char* before = nullptr;
    const char* after = nullptr;
    double copied = 0;
    bool wholeTable = false; // the change is the table editor's: note removed, a CHECK on n
};

void PrintTo(const KillPoint& p, std::ostream* os) {
    *os << p.label;
}

void killSelf() {
    raise(SIGKILL);
}

// Runs the rebuild (deleting t.note) in a child process that kills itself at `point`; returns
// the child's status.
int runChild(const QString& path, const KillPoint& point) {
    const pid_t pid = fork();
    if (pid == 0) {
        int code = 0;
        try {
            Connection db;
            db.setDatabase(path);
            db.open();
            const auto startsWith = [](const QString& sql, const char* text) {
                return text && sql.startsWith(QLatin1String(text));
            };
            auto run = [&](const QString& sql) {
                if (startsWith(sql, point.before))
                    killSelf();
                db.execute(sql);
                if (startsWith(sql, point.after))
                    killSelf();
            };
            std::optional<TableEdit> edit;
            if (point.wholeTable) {
                const CreateTableText now = storedDefinition(db, QStringLiteral("t"));
                edit = TableEdit{QStringLiteral("t"), now.text(), readTableDesign(now), {}};
                edit->wanted.removeColumn(3);
                edit->wanted.columns[1].check = QStringLiteral("n > 0");
            }
            TableRebuildJob job = edit ? TableRebuildJob(db, *edit, run)
                                       : TableRebuildJob(db, QStringLiteral("t"),
                                                         QStringLiteral("note"), std::nullopt, run);
            while (!job.step(std::chrono::milliseconds(2))) {
                const TableRebuildJob::Progress p = job.progress();
                if (point.copied > 0 && p.copied >= point.copied * static_cast<double>(p.total))
                    killSelf();
            }
            code = job.state() == TableRebuildJob::State::Committed ? 0 : 2;
        } catch (...) {
            code = 3;
        }
        _exit(code);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return status;
}

void copyFile(const QString& from, const QString& to) {
    for (const char* suffix : {"", "-journal", "-wal"})
        QFile::remove(to + QLatin1String(suffix));
    ASSERT_TRUE(QFile::copy(from, to));
}

class RebuildKill : public ::testing::TestWithParam<KillPoint> {
protected:
    static void SetUpTestSuite() {
        s_dir = new TempDir;
        s_pristine = new QString(s_dir->file(QStringLiteral("pristine.sqb")));
        runSql(*s_pristine,
               QStringLiteral("CREATE TABLE t(id INTEGER PRIMARY KEY, n INTEGER, pad BLOB, note);"
                              "WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM c "
                              "WHERE i < %1) INSERT INTO t SELECT i, 2 * i, randomblob(200), "
                              "'note ' || i FROM c;"
                              "CREATE INDEX t_n ON t(n);"
                              "CREATE TRIGGER t_d AFTER DELETE ON t BEGIN SELECT 1; END;")
                   .arg(kRows));
    }
    static void TearDownTestSuite() {
        delete s_pristine;
        delete s_dir;
    }
    static TempDir* s_dir;
    static QString* s_pristine;
};
TempDir* RebuildKill::s_dir = nullptr;
QString* RebuildKill::s_pristine = nullptr;

TEST_P(RebuildKill, leavesTheOldTableCompleteOrTheNewOneOnceCommitted) {
    const KillPoint point = GetParam();
    ASSERT_GT(QFileInfo(*s_pristine).size(), 4 * 1024 * 1024);
    const QString path = s_dir->file(QStringLiteral("data.sqb"));
    copyFile(*s_pristine, path);

    const int status = runChild(path, point);

    const bool killed = point.before || point.after || point.copied > 0;
    if (killed) {
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << point.label;
        EXPECT_EQ(whatTheFileHolds(path), Found::OldTable) << point.label;
    } else {
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << point.label;
        EXPECT_EQ(whatTheFileHolds(path), Found::NewTable) << point.label;
    }
    // The index and the trigger are there, whichever table it is.
    EXPECT_EQ(selectRows(path, QStringLiteral("SELECT name FROM sqlite_master WHERE tbl_name='t' "
                                              "AND type IN ('index', 'trigger') ORDER BY name")),
              (QStringList{QStringLiteral("t_d"), QStringLiteral("t_n")}))
        << point.label;
    // A rebuild after the crash runs to its end.
    if (killed) {
        EXPECT_EQ(runChild(path, KillPoint{"again"}), 0) << point.label;
        EXPECT_EQ(whatTheFileHolds(path), Found::NewTable) << point.label;
    }
}

INSTANTIATE_TEST_SUITE_P(Points, RebuildKill,
                         ::testing::Values(KillPoint{"beforeTheScratchTable", "CREATE TABLE"},
                                           KillPoint{"afterTheScratchTable", nullptr,
                                                     "CREATE TABLE"},
                                           KillPoint{"aQuarterCopied", nullptr, nullptr, 0.25},
                                           KillPoint{"halfCopied", nullptr, nullptr, 0.5},
                                           KillPoint{"threeQuartersCopied", nullptr, nullptr, 0.75},
                                           KillPoint{"afterTheDrop", nullptr, "DROP TABLE"},
                                           KillPoint{"afterTheRename", nullptr, "ALTER TABLE"},
                                           KillPoint{"afterTheIndex", nullptr, "CREATE INDEX"},
                                           KillPoint{"afterTheTrigger", nullptr, "CREATE TRIGGER"},
                                           KillPoint{"complete"}),
                         [](const auto& p) { return std::string(p.param.label); });

INSTANTIATE_TEST_SUITE_P(
    WholeTable, RebuildKill,
    ::testing::Values(KillPoint{"afterTheScratchTable", nullptr, "CREATE TABLE", 0, true},
                      KillPoint{"halfCopied", nullptr, nullptr, 0.5, true},
                      KillPoint{"afterTheDrop", nullptr, "DROP TABLE", 0, true},
                      KillPoint{"afterTheIndex", nullptr, "CREATE INDEX", 0, true},
                      KillPoint{"complete", nullptr, nullptr, 0, true}),
    [](const auto& p) { return std::string(p.param.label); });

} // namespace
