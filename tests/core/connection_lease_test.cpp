// The lease on the connection's handle, and a wait for another program's lock that lets the
// caller's events run instead of sleeping.
#include "connection/AppError.h"
#include "connection/Connection.h"
#include "connection/Transaction.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

const QString kBusy = QStringLiteral("数据库正忙：一条语句仍在执行，请等它结束或停止它");

// The message `use` throws, or "(none)" when it does not throw.
QString thrown(const std::function<void()>& use) {
    try {
        use();
    } catch (const AppError& e) {
        return e.message();
    }
    return QStringLiteral("(none)");
}

class ConnectionLeaseTest : public ::testing::Test {
protected:
    void SetUp() override {
        file = dir.file(QStringLiteral("l.sqb"));
        runSql(file, QStringLiteral("CREATE TABLE t(n INTEGER); INSERT INTO t VALUES (1), (2);"));
        db.setDatabase(file);
        other.setDatabase(file);
    }
    TempDir dir;
    QString file;
    Connection db;
    Connection other; // another program on the same file
};

TEST_F(ConnectionLeaseTest, aHeldLeaseRefusesEveryOtherUseUntilItEnds) {
    const std::vector<std::pair<const char*, std::function<void()>>> uses{
        {"a second lease", [this] { ConnectionLease second(db); }},
        {"run", [this] { db.execute(QStringLiteral("INSERT INTO t VALUES (3)")); }},
        {"fetch", [this] { db.fetch(QStringLiteral("SELECT n FROM t")); }},
        {"prepare", [this] { db.prepare(QStringLiteral("SELECT n FROM t")); }},
        {"changes", [this] { (void)db.changes(); }},
        {"lastInsertRowid", [this] { (void)db.lastInsertRowid(); }},
        {"inTransaction", [this] { (void)db.inTransaction(); }},
        {"a transaction", [this] { Transaction t(db); }},
    };
    {
        ConnectionLease lease(db);
        EXPECT_TRUE(db.isLeased());
        for (const auto& [name, use] : uses)
            EXPECT_EQ(thrown(use), kBusy) << name;
        // The holder itself works through the lease.
        Statement s = lease.prepare(QStringLiteral("SELECT count(*) FROM t"));
        ASSERT_TRUE(s.step());
        EXPECT_EQ(s.integer(0), 2);
    }
    EXPECT_FALSE(db.isLeased());
    for (const auto& [name, use] : uses)
        EXPECT_EQ(thrown(use), QStringLiteral("(none)")) << name;
    EXPECT_EQ(selectRows(file, QStringLiteral("SELECT count(*) FROM t")),
              QStringList{QStringLiteral("3")});
}

TEST_F(ConnectionLeaseTest, aStatementUsedAfterItsLeaseEndedIsRefusedAndTouchesNothing) {
    ConnectionLease lease(db);
    Statement s = lease.prepare(QStringLiteral("INSERT INTO t VALUES (?)"));
    lease.release();
    EXPECT_FALSE(db.isLeased());
    const QString stale = thrown([&] { s.step(); });
    EXPECT_NE(stale, QStringLiteral("(none)"));
    EXPECT_NE(stale, kBusy);
    EXPECT_EQ(thrown([&] { s.bind(1, CellValue::fromInteger(9)); }), stale);
    EXPECT_EQ(thrown([&] { s.reset(); }), stale);
    EXPECT_EQ(thrown([&] { lease.prepare(QStringLiteral("SELECT 1")); }), stale);
    EXPECT_EQ(selectRows(file, QStringLiteral("SELECT count(*) FROM t")),
              QStringList{QStringLiteral("2")});
    // The handle itself is free for the next user.
    db.execute(QStringLiteral("INSERT INTO t VALUES (4)"));
    EXPECT_EQ(db.changes(), 1);
}

TEST_F(ConnectionLeaseTest, aStatementDroppedAfterItsLeaseEndedIsFinalizedOnceTheHandleIsFree) {
    other.setBusyTimeout(0);
    const QString write = QStringLiteral("INSERT INTO t VALUES (5)");
    std::optional<Statement> reading;
    {
        ConnectionLease lease(db);
        reading.emplace(lease.prepare(QStringLiteral("SELECT n FROM t")));
        ASSERT_TRUE(reading->step()); // holds the file's read lock until finalized
    }
    {
        // Another holder has the handle now: the statement is not finalized under it.
        ConnectionLease next(db);
        reading.reset();
        EXPECT_THROW(other.execute(write), AppError);
    }
    // The next use of the handle finalizes it, and the read lock goes.
    EXPECT_EQ(db.fetch(QStringLiteral("SELECT count(*) FROM t")).integer(0, 0), 2);
    other.execute(write);
    EXPECT_EQ(db.fetch(QStringLiteral("SELECT count(*) FROM t")).integer(0, 0), 3);
}

// A write lock held by another connection: the waiting statement calls the pause hook instead of
// sleeping, counts as leased meanwhile, and ends as the hook decides.
TEST_F(ConnectionLeaseTest, aWaitForALockRunsThePauseHookAndEndsAsItDecides) {
    struct Case {
        const char* name;
        bool releaseInPause; // the other program commits during the first pause
        bool keepWaiting;    // the hook's answer
        QString outcome;
    };
    const std::vector<Case> cases{
        {"given up", false, false, QStringLiteral("database is locked")},
        {"lock released", true, true, QStringLiteral("(none)")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<Transaction> held(std::in_place, other);
        other.execute(QStringLiteral("INSERT INTO t VALUES (10)"));
        int pauses = 0;
        QString nested;
        db.setBusyTimeout(600000); // only the hook ends the wait
        db.setBusyPause([&](int milliseconds) {
            EXPECT_GT(milliseconds, 0);
            if (++pauses == 1) {
                EXPECT_TRUE(db.isLeased());
                nested = thrown([&] { db.fetch(QStringLiteral("SELECT 1")); });
                if (c.releaseInPause)
                    held->commit();
            }
            return c.keepWaiting;
        });
        EXPECT_EQ(thrown([&] { db.execute(QStringLiteral("INSERT INTO t VALUES (20)")); }),
                  c.outcome);
        EXPECT_EQ(pauses, 1);
        EXPECT_EQ(nested, kBusy); // nothing runs inside the waiting statement
        EXPECT_FALSE(db.isLeased());
        held.reset();
    }
    EXPECT_EQ(selectRows(file, QStringLiteral("SELECT n FROM t WHERE n >= 10")),
              (QStringList{QStringLiteral("10"), QStringLiteral("20")}));
}

} // namespace
