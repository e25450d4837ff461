// A process killed while it undoes a change leaves the file wholly as it was before the undo
// (the change in it) or, once the undo committed, wholly as it was before the change: the undo
// writes in one transaction, so SQLite's journal takes back an undo cut short. The child pastes,
// then undoes the paste and kills itself at fixed points of the undo (a share of its rows written
// back), so the test does not depend on the machine's speed.
#include "connection/Connection.h"
#include "rows/ChangeHistory.h"
#include "rows/ChangeReplay.h"
#include "rows/TableDataset.h"
#include "rows/TablePaste.h"
#include "support/TempDir.h"

#include <QFile>
#include <gtest/gtest.h>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr int kRows = 3000;   // rows the paste overwrites
constexpr int kAppended = 50; // rows it appends

QString value(const char* prefix, int i) {
    return QLatin1String(prefix) + QString::number(i) + QString(120, QLatin1Char('.'));
}

// What the file holds: every row's id and value, one text.
QString contents(const QString& path) {
    const QStringList rows =
        selectRows(path, QStringLiteral("SELECT count(*), group_concat(id || '=' || v, ',') FROM "
                                        "(SELECT id, v FROM t ORDER BY id)"));
    const QStringList check = selectRows(path, QStringLiteral("PRAGMA integrity_check"));
    return check == QStringList{QStringLiteral("ok")} ? rows.join(QLatin1Char('\n'))
                                                      : check.join(QLatin1Char('\n'));
}

// The file as a statement writes it from scratch, for the states the test expects.
QString expected(bool pasted) {
    const TempDir dir;
    const QString path = dir.file(QStringLiteral("expected.sqb"));
    runSql(path, QStringLiteral("CREATE TABLE t(id INTEGER PRIMARY KEY, v VARCHAR(200))"));
    QString sql = QStringLiteral("BEGIN;");
    for (int i = 0; i < kRows + (pasted ? kAppended : 0); ++i)
        sql += QStringLiteral("INSERT INTO t VALUES(%1, '%2');")
                   .arg(i + 1)
                   .arg(pasted ? value("p", i) : value("o", i));
    runSql(path, sql + QStringLiteral("COMMIT;"));
    return contents(path);
}

struct KillPoint {
    const char* label;
    double share; // of the undo's rows written back; 0: not killed
    const char* journal;
};

void PrintTo(const KillPoint& p, std::ostream* os) {
    *os << p.label;
}

// Pastes over every row and appends some, then undoes the paste, in a child process that kills
// itself once `share` of the undo's rows are written back; returns the child's status.
int runChild(const QString& path, const KillPoint& point) {
    const pid_t pid = fork();
    if (pid == 0) {
        int code = 0;
        try {
            Connection db;
            db.setDatabase(path);
            db.open();
            // A small cache: the undo's pages reach the file (or its log) before it commits.
            db.execute(QStringLiteral("PRAGMA cache_size = 20"));
            ChangeHistory history(db);
            TableDataset dataset(db);
            dataset.setHistory(&history);
            dataset.setTableName(QStringLiteral("t"));
            dataset.open();
            std::vector<QStringList> cells;
            for (int i = 0; i < kRows + kAppended; ++i)
                cells.push_back({value("p", i)});
            pasteIntoTable(dataset, db, 0, 1, cells);
            ChangeReplayJob undo(history, ChangeReplayJob::Direction::Undo, 1);
            const std::int64_t total = undo.progress().total;
            undo.setRowHook([&](std::int64_t rows) {
                if (point.share > 0 && rows >= static_cast<std::int64_t>(point.share * total))
                    raise(SIGKILL);
            });
            undo.runToEnd(std::chrono::milliseconds(2));
            code = undo.state() == ChangeReplayJob::State::Done ? 0 : 2;
        } catch (...) {
            code = 3;
        }
        _exit(code);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return status;
}

class UndoKill : public ::testing::TestWithParam<KillPoint> {
protected:
    static void SetUpTestSuite() {
        s_before = new QString(expected(false));
        s_pasted = new QString(expected(true));
    }
    static void TearDownTestSuite() {
        delete s_before;
        delete s_pasted;
    }
    static QString* s_before; // the file before the paste, and after its undo
    static QString* s_pasted; // after the paste, before its undo
};
QString* UndoKill::s_before = nullptr;
QString* UndoKill::s_pasted = nullptr;

TEST_P(UndoKill, leavesTheFileWhollyBeforeTheUndoOrWhollyAfterIt) {
    const KillPoint point = GetParam();
    const TempDir dir;
    const QString path = dir.file(QStringLiteral("data.sqb"));
    QString sql = QStringLiteral("PRAGMA journal_mode = %1;"
                                 "CREATE TABLE t(id INTEGER PRIMARY KEY, v VARCHAR(200));BEGIN;")
                      .arg(QLatin1String(point.journal));
    for (int i = 0; i < kRows; ++i)
        sql += QStringLiteral("INSERT INTO t VALUES(%1, '%2');").arg(i + 1).arg(value("o", i));
    runSql(path, sql + QStringLiteral("COMMIT;"));
    ASSERT_EQ(contents(path), *s_before);

    const int status = runChild(path, point);

    if (point.share > 0) {
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << point.label;
        EXPECT_EQ(contents(path), *s_pasted) << point.label; // the paste, not undone
    } else {
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << point.label;
        EXPECT_EQ(contents(path), *s_before) << point.label;
    }
}

INSTANTIATE_TEST_SUITE_P(Points, UndoKill,
                         ::testing::Values(KillPoint{"aQuarterWrittenBack", 0.25, "delete"},
                                           KillPoint{"everyRowWrittenBackNotCommitted", 1.0,
                                                     "delete"},
                                           KillPoint{"committed", 0, "delete"},
                                           KillPoint{"halfWrittenBackInWalMode", 0.5, "wal"},
                                           KillPoint{"committedInWalMode", 0, "wal"}),
                         [](const auto& p) { return std::string(p.param.label); });

} // namespace
