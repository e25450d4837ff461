// Stopping a background reader at any moment: while its handle opens, while its statement runs,
// fails or ends, and after. Under AddressSanitizer an interrupt of a closed handle fails the run.
#include "connection/BackgroundIntegers.h"
#include "connection/BackgroundRows.h"
#include "connection/Connection.h"
#include "connection/TestSeam.h"
#include "rows/OrderPasses.h"
#include "rows/TiedOrder.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

namespace {

class BackgroundReaderStopTest : public ::testing::Test {
protected:
    void SetUp() override {
        file = dir.file(QStringLiteral("r.db"));
        runSql(file, QStringLiteral("CREATE TABLE t(a INTEGER); WITH RECURSIVE n(i) AS (SELECT 1 "
                                    "UNION ALL SELECT i + 1 FROM n WHERE i < 2000) INSERT INTO t "
                                    "SELECT i FROM n;"));
        db.setDatabase(file);
        db.open();
    }
    TempDir dir;
    QString file;
    Connection db;
};

// Takes every batch of `reader` until it has ended; returns how many rows they held.
std::int64_t takeAll(BackgroundRows& reader) {
    std::int64_t rows = 0;
    ResultSet batch;
    while (!reader.isDone()) {
        reader.waitForBatch(std::chrono::seconds(1));
        if (reader.take(batch))
            rows += batch.rowCount();
    }
    return rows;
}

} // namespace

TEST_F(BackgroundReaderStopTest, stoppingAtAnyMomentEndsEveryReaderWithItsRowsOrAnError) {
    struct Case {
        const char* sql; // the first column of this statement, or (when empty) `work`
        bool fails;      // fails by itself, stopped or not
        std::function<BackgroundIntegers::Work()> work = {};
    };
    const OrderPassSql order = orderPassSql(QStringLiteral("t"), QStringLiteral("rowid"),
                                            QStringLiteral("a"), true, {}, {});
    const Case cases[] = {
        {"SELECT a FROM t ORDER BY a", false},
        {"SELECT a FROM nowhere", true}, // fails as it is prepared
        {"SELECT CASE WHEN a < 1500 THEN a ELSE abs(-9223372036854775807 - 1) END FROM t", true},
        // Works of several statements, or of one with work of their own between the rows.
        {"", false,
         [&] {
             return rowidOrderedTies(
                 {{{}, QStringLiteral("t"), QStringLiteral("a"), true}, order.byValue, {}},
                 BackgroundIntegers::firstColumnOf(order.whole, {}));
         }},
    };
    for (const Case& c : cases) {
        for (int round = 0; round < 40; ++round) {
            BackgroundIntegers reader = *c.sql
                                            ? BackgroundIntegers(db, QString::fromLatin1(c.sql), {})
                                            : BackgroundIntegers(db, c.work());
            std::vector<std::int64_t> rows;
            // Stops from another thread, over and over, until the reader has ended; later in
            // each round, so that the stops meet the reader at different points of its work.
            std::thread stopper([&reader, round] {
                for (int i = 0; i < round * 200 && !reader.isDone(); ++i)
                    std::this_thread::yield();
                while (!reader.isDone())
                    reader.stop();
            });
            while (!reader.isDone())
                reader.take(rows);
            stopper.join();
            reader.stop(); // and once more after the end
            const std::optional<QString> error = reader.error();
            if (c.fails) {
                EXPECT_TRUE(error.has_value()) << c.sql;
            } else if (!error) {
                EXPECT_EQ(rows.size(), 2000u) << "a reader that was not stopped reads every row";
            } else {
                EXPECT_EQ(*error, QStringLiteral("interrupted")) << c.sql;
            }
        }
    }
}

TEST_F(BackgroundReaderStopTest, stoppingAtAnyMomentEndsEveryRowsReaderWithItsRowsOrAnError) {
    struct Case {
        const char* sql;
        bool fails; // fails by itself, stopped or not
    };
    const Case cases[] = {
        {"SELECT a FROM t ORDER BY a", false},
        // Rows of a kilobyte: several batches, each waiting for room in the buffer.
        {"SELECT a, randomblob(1000) FROM t", false},
        {"SELECT a FROM nowhere", true}, // fails as it is prepared
        {"SELECT CASE WHEN a < 1500 THEN a ELSE abs(-9223372036854775807 - 1) END FROM t", true},
    };
    for (const Case& c : cases) {
        for (int round = 0; round < 40; ++round) {
            // A buffer of one byte holds one batch: the reading waits for each to be taken.
            BackgroundRows reader(db, QString::fromLatin1(c.sql), 1);
            std::thread stopper([&reader, round] {
                for (int i = 0; i < round * 200 && !reader.isDone(); ++i)
                    std::this_thread::yield();
                while (!reader.isDone())
                    reader.stop();
            });
            const std::int64_t rows = takeAll(reader);
            stopper.join();
            reader.stop();
            const std::optional<QString> error = reader.error();
            if (c.fails) {
                EXPECT_TRUE(error.has_value()) << c.sql;
            } else if (!error) {
                EXPECT_EQ(rows, 2000) << "a reader that was not stopped reads every row";
            } else {
                EXPECT_EQ(*error, QStringLiteral("interrupted")) << c.sql;
            }
        }
    }
}

TEST_F(BackgroundReaderStopTest, stoppingARowsReaderHeldAfterItsFirstBatchEndsItInterrupted) {
    // Held after its first batch, the reader is in neither a statement step nor a lock wait when
    // the stop comes: only the hand-over sees it.
    TestSeam::holdRowsAfterFirstBatch = true;
    struct Release {
        ~Release() { TestSeam::holdRowsAfterFirstBatch = false; }
    } release;
    BackgroundRows reader(db, QStringLiteral("SELECT a FROM t"), 1);
    while (!reader.waitForBatch(std::chrono::seconds(1))) {
    }
    reader.stop();
    const std::int64_t rows = takeAll(reader);
    EXPECT_EQ(reader.error(), std::optional<QString>(QStringLiteral("interrupted")));
    EXPECT_GT(rows, 0) << "the batch handed over before the stop is kept";
    EXPECT_LT(rows, 2000);
}

TEST_F(BackgroundReaderStopTest, stoppingAReaderThatWaitsForALockEndsItWithoutWaitingItOut) {
    // The connection holds the file's lock, as another program would; the readers would wait
    // for it for an hour.
    db.setBusyTimeout(3600 * 1000);
    db.execute(QStringLiteral("BEGIN EXCLUSIVE"));
    for (int round = 0; round < 5; ++round) {
        {
            BackgroundIntegers reader(db, QStringLiteral("SELECT a FROM t"), {});
            for (int i = 0; i < round * 200; ++i)
                std::this_thread::yield();
            reader.stop();
            std::vector<std::int64_t> rows;
            while (!reader.isDone())
                reader.take(rows);
            EXPECT_TRUE(reader.error().has_value());
            EXPECT_TRUE(rows.empty());
        }
        {
            BackgroundRows reader(db, QStringLiteral("SELECT a FROM t"), 1);
            for (int i = 0; i < round * 200; ++i)
                std::this_thread::yield();
            reader.stop();
            EXPECT_EQ(takeAll(reader), 0);
            EXPECT_TRUE(reader.error().has_value());
        }
    }
    db.execute(QStringLiteral("ROLLBACK"));
}
