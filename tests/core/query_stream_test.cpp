// A statement started on its own thread: rows readable as they come, a stop that interrupts it.
#include "connection/AppError.h"
#include "connection/Connection.h"
#include "connection/Query.h"
#include "support/TempDir.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Runs the event loop until `done` holds (or a minute has passed).
template <typename Pred> bool runUntil(Pred done) {
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < 60000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

const char kEndless[] = "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c) ";

class QueryStreamTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        static int argc = 1;
        static char name[] = "query_stream_test";
        static char* argv[] = {name, nullptr};
        if (!QCoreApplication::instance())
            new QCoreApplication(argc, argv);
    }
    void SetUp() override {
        file = dir.file(QStringLiteral("q.sqb"));
        runSql(file, QStringLiteral("CREATE TABLE t(n INTEGER, s TEXT);"
                                    "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 "
                                    "FROM c WHERE x < 100000) INSERT INTO t SELECT x, 'r' || x "
                                    "FROM c;"));
        db.setDatabase(file);
    }
    TempDir dir;
    QString file;
    Connection db;
    Query query{db};
};

TEST_F(QueryStreamTest, rowsBecomeReadableWhileTheStatementRunsAndAllArriveInOrder) {
    int announcements = 0;
    bool finished = false;
    QObject::connect(&query, &Query::rowsRead, [&] { ++announcements; });
    QObject::connect(&query, &Query::finished, [&] { finished = true; });
    query.setSql(QStringLiteral("SELECT n, s FROM t ORDER BY n"));
    query.start();
    EXPECT_TRUE(db.isLeased());
    EXPECT_THROW(db.fetch(QStringLiteral("SELECT 1")), AppError); // lent to the statement
    ASSERT_TRUE(runUntil([&] { return finished; }));
    EXPECT_FALSE(db.isLeased());
    EXPECT_FALSE(query.runError());
    ASSERT_EQ(query.recordCount(), 100000);
    EXPECT_GE(announcements, 1);
    for (int r : {0, 1, 50000, 99999}) {
        EXPECT_EQ(query.result().integer(r, 0), r + 1);
        EXPECT_EQ(query.result().text(r, 1), QStringLiteral("r") + QString::number(r + 1));
    }
}

TEST_F(QueryStreamTest, aStoppedStatementEndsInterruptedAndLeavesTheConnectionUsable) {
    bool finished = false;
    QObject::connect(&query, &Query::finished, [&] { finished = true; });
    query.setSql(QString::fromLatin1(kEndless) + QStringLiteral("SELECT x FROM c"));
    query.start();
    ASSERT_TRUE(runUntil([&] { return query.recordCount() > 1000; }));
    query.stop();
    ASSERT_TRUE(runUntil([&] { return finished; }));
    EXPECT_TRUE(query.wasStopped());
    ASSERT_TRUE(query.runError());
    EXPECT_EQ(*query.runError(), QStringLiteral("interrupted"));
    // The rows read until the stop stay readable, in order.
    EXPECT_TRUE(query.isOpen());
    ASSERT_GT(query.recordCount(), 1000);
    EXPECT_EQ(query.result().integer(query.recordCount() - 1, 0), query.recordCount());
    EXPECT_FALSE(db.isLeased());
    EXPECT_EQ(db.fetch(QStringLiteral("SELECT count(*) FROM t")).integer(0, 0), 100000);
}

TEST_F(QueryStreamTest, aStoppedWriteInsideATransactionIsRolledBackWhole) {
    bool finished = false;
    QObject::connect(&query, &Query::finished, [&] { finished = true; });
    db.execute(QStringLiteral("begin transaction"));
    query.setSql(QString::fromLatin1(kEndless) +
                 QStringLiteral("INSERT INTO t(n) SELECT x FROM c"));
    query.start();
    // Stopped once it writes (its rollback journal is there).
    ASSERT_TRUE(runUntil([&] { return QFileInfo::exists(file + QStringLiteral("-journal")); }));
    query.stop();
    ASSERT_TRUE(runUntil([&] { return finished; }));
    ASSERT_TRUE(query.runError());
    // An interrupted write ends its transaction by itself; what is left of it is rolled back.
    if (db.inTransaction())
        db.execute(QStringLiteral("rollback transaction"));
    EXPECT_EQ(selectRows(file, QStringLiteral("SELECT count(*) FROM t")),
              QStringList{QStringLiteral("100000")});
}

TEST_F(QueryStreamTest, closingTheConnectionStopsARunningStatementFirst) {
    query.setSql(QString::fromLatin1(kEndless) + QStringLiteral("SELECT x FROM c"));
    query.start();
    ASSERT_TRUE(runUntil([&] { return query.recordCount() > 0; }));
    db.close();
    EXPECT_FALSE(query.isRunning());
    EXPECT_FALSE(query.isOpen());
    EXPECT_FALSE(db.isConnected());
}

TEST_F(QueryStreamTest, destroyingAQueryInterruptsItsRunningStatement) {
    auto running = std::make_unique<Query>(db);
    running->setSql(QString::fromLatin1(kEndless) + QStringLiteral("SELECT x FROM c"));
    running->start();
    ASSERT_TRUE(runUntil([&] { return running->recordCount() > 0; }));
    running.reset();
    EXPECT_FALSE(db.isLeased());
    EXPECT_EQ(db.fetch(QStringLiteral("SELECT count(*) FROM t")).integer(0, 0), 100000);
}

TEST_F(QueryStreamTest, destroyingAQueryAsItStartsStopsItsStatementBeforeWaitingForIt) {
    // Destroyed at once, the endless statement has not begun to run yet: an interrupt alone
    // finds nothing to stop then, and the statement would be waited for forever.
    for (int i = 0; i < 20; ++i) {
        auto running = std::make_unique<Query>(db);
        running->setSql(QString::fromLatin1(kEndless) + QStringLiteral("SELECT count(*) FROM c"));
        running->start();
        running.reset();
        EXPECT_FALSE(db.isLeased());
    }
    EXPECT_EQ(db.fetch(QStringLiteral("SELECT count(*) FROM t")).integer(0, 0), 100000);
}

} // namespace
