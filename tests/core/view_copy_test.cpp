// Copying a view's rows into a temporary table in slices, as the data tab shows a view: the store
// holds exactly the view's rows, in its order, with their types, on both engines; a view that
// fails, and a stopped copy, end it with the reason.
#include "connection/AppError.h"
#include "connection/BackgroundRows.h"
#include "connection/Connection.h"
#include "connection/TestSeam.h"
#include "connection/Transaction.h"
#include "rows/ViewCopy.h"
#include "support/Engines.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace {

using namespace std::chrono_literals;

// Every cell of `rows` with its type, a row a line.
QStringList typedCells(const ResultSet& rows) {
    QStringList out;
    for (int r = 0; r < rows.rowCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < rows.columnCount(); ++c) {
            const CellValue v = rows.value(r, c);
            // Text and blobs are written in hex, so the text '1' reads 31 just like the integer
            // 31; the type number in front keeps the two apart. Seventeen significant digits tell
            // any double from its neighbours.
            cells << QString::number(static_cast<int>(v.type)) + QLatin1Char(':') +
                         (v.type == CellValue::Type::Integer ? QString::number(v.integer)
                          : v.type == CellValue::Type::Real  ? QString::number(v.real, 'g', 17)
                                                            : QString::fromLatin1(v.bytes.toHex()));
        }
        out << cells.join(QLatin1Char('|'));
    }
    return out;
}

class ViewCopyTest : public ::testing::TestWithParam<Engine> {
protected:
    void SetUp() override {
        // The columns mix storage classes and NULLs: i = 35 has NULL in s and a blob of 35 % 3 = 2
        // zero bytes, i = 15 an empty blob, and i = 1 the real 0.25, the text 'r1' and, as the
        // second CASE has no ELSE, NULL in b.
        file = dir.file(QStringLiteral("views.db"));
        // More rows than the reader hands over at once, and not a multiple of anything.
        runSql(file,
               QStringLiteral("CREATE TABLE t(i INTEGER PRIMARY KEY, r REAL, s TEXT, b BLOB);"
                              "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n "
                              "WHERE i < 20037) INSERT INTO t SELECT i, i * 0.25, "
                              "CASE WHEN i % 7 = 0 THEN NULL ELSE 'r' || i END, "
                              "CASE WHEN i % 5 = 0 THEN zeroblob(i % 3) END FROM n;"),
               QString::fromLatin1(GetParam().key));
        db.setDatabase(file);
        db.setPassword(QString::fromLatin1(GetParam().key));
        db.open();
    }
    // Runs the copy to its end as the window's slices do.
    static void copyAll(ViewCopy& copy) {
        // isDone() turns true after a failure or a stop as well, so the loop ends for those too
        // and the caller has to look at failure(). A slice that copies nothing is no sign of the
        // end.
        while (!copy.isDone())
            if (copy.copy(5ms) == 0)
                std::this_thread::yield(); // rows still being read
    }
    // Members are destroyed in reverse order, so db goes before dir removes the folder with its
    // file.
    TempDir dir;
    QString file;
    Connection db;
};

} // namespace

TEST_P(ViewCopyTest, theStoreHoldsTheViewsRowsInItsOrderWithTheirTypes) {
    struct Case {
        const char* name;
        const char* select;
    };
    // The first order begins 20030, 20020 and so on down to 10, then 20031, so rows stored by i
    // would not match. The last case must still leave an empty table to select from.
    const Case cases[] = {
        {"every type, in an order of its own", "SELECT i, r, s, b FROM t ORDER BY i % 10, i DESC"},
        {"more columns than fit many rows into one insert",
         "SELECT i, i + 1, i + 2, i + 3, i + 4, i + 5, i + 6, i + 7, i + 8, i + 9, s, s, s, s, s, "
         "r, r, r, r, r, b, b, b, b, b, i, i, i, i, i, i, i, i, i, i, i, i, i, i, i, i, i, i, i, "
         "i, i, i, i, i, i, i, i, i, i, i, i, i, i, i, i, i, i, i, i, i, i, i, i, i, i FROM t "
         "WHERE i <= 3001"},
        {"no rows", "SELECT * FROM t WHERE i < 0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        db.execute(QStringLiteral("DROP VIEW IF EXISTS v"));
        db.execute(QStringLiteral("CREATE VIEW v AS ") + QString::fromLatin1(c.select));
        ViewCopy copy(db, QStringLiteral("v"), QStringLiteral("store"));
        copyAll(copy);
        EXPECT_FALSE(copy.failure().has_value()) << qPrintable(copy.failure().value_or(QString()));
        const QStringList expected = typedCells(db.fetch(QStringLiteral("SELECT * FROM v")));
        EXPECT_EQ(copy.rowsCopied(), expected.size());
        // Reading by rowid makes the order part of the check: the lists are equal only if rowids
        // rise in the order in which the view gives its rows.
        const QStringList stored =
            typedCells(db.fetch(QStringLiteral("SELECT * FROM temp.store ORDER BY rowid")));
        EXPECT_EQ(stored, expected);
    }
}

// The smallest 64-bit integer has no positive counterpart, so abs() makes SQLite fail at row 1501,
// when earlier rows may already be in the store.
TEST_P(ViewCopyTest, aFailingViewOrAStopEndsTheCopyWithTheReasonAndKeepsTheStore) {
    // Fails after its first 1,500 rows.
    db.execute(QStringLiteral("CREATE VIEW bad AS SELECT CASE WHEN i <= 1500 THEN i ELSE "
                              "abs(-9223372036854775807 - 1) END FROM t"));
    {
        ViewCopy copy(db, QStringLiteral("bad"), QStringLiteral("store"));
        copyAll(copy);
        ASSERT_TRUE(copy.failure().has_value());
        EXPECT_EQ(*copy.failure(), QStringLiteral("integer overflow"));
        // An upper bound only: rows read before the error need not all have reached the store.
        EXPECT_LE(copy.rowsCopied(), 1500);
    }

    // Stopped while its reading is held after the first rows.
    db.execute(QStringLiteral("CREATE VIEW v AS SELECT * FROM t"));
    // Without the hold the reader could deliver all 20,037 rows before stop() is called, and the
    // upper bound below would depend on timing.
    TestSeam::holdRowsAfterFirstBatch = true;
    ViewCopy copy(db, QStringLiteral("v"), QStringLiteral("store"));
    while (copy.rowsCopied() == 0)
        copy.copy(5ms);
    // Stopping comes before the hold is lifted, or reading could run on to the end in between. The
    // flag is not part of the fixture, so it has to be cleared here for later tests.
    copy.stop();
    TestSeam::holdRowsAfterFirstBatch = false;
    EXPECT_TRUE(copy.isDone());
    EXPECT_EQ(copy.failure(), QStringLiteral("interrupted"));
    EXPECT_EQ(copy.copy(5ms), 0);
    const std::int64_t copied = copy.rowsCopied();
    EXPECT_GT(copied, 0);
    EXPECT_LT(copied, 20037);
    // The count matches only if the stop neither drops the store nor leaves rows in it that
    // rowsCopied() missed.
    EXPECT_EQ(db.fetch(QStringLiteral("SELECT count(*) FROM temp.store")).integer(0, 0), copied);
}

TEST_P(ViewCopyTest, theStoreDeclaresEachColumnAsTheViewDoes) {
    db.execute(QStringLiteral("CREATE TABLE typed(code VARCHAR(10), born DATETIME, price "
                              "NUMERIC(5,2), n INTEGER, loose)"));
    // Affinity decides what is stored: '12' becomes the integer 12 in n, while the date stays text
    // although DATETIME has numeric affinity, and x'00' stays a blob.
    db.execute(QStringLiteral("INSERT INTO typed VALUES('A7', '2020-01-02', 1.5, '12', x'00')"));
    struct Case {
        const char* name;
        const char* view;
        const char* types; // the store's columns, as PRAGMA table_info names and types them
    };
    const Case cases[] = {
        {"the base table's declared types, an expression untyped",
         "SELECT code, born, price, n, loose, code || '!' AS shout FROM typed",
         "code VARCHAR(10)|born DATETIME|price NUMERIC(5,2)|n INTEGER|loose |shout "},
        {"the view's own column list", "(c, d) AS SELECT code, n FROM typed",
         "c VARCHAR(10)|d INTEGER"},
        {"names made unique", "SELECT code, code FROM typed",
         "code VARCHAR(10)|code:1 VARCHAR(10)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        db.execute(QStringLiteral("DROP VIEW IF EXISTS v"));
        const QString view = QString::fromLatin1(c.view);
        // A case with a column list brings its own AS, so it needs just a space in front.
        db.execute(
            QStringLiteral("CREATE VIEW v") +
            (view.startsWith(QLatin1Char('(')) ? QStringLiteral(" ") : QStringLiteral(" AS ")) +
            view);
        ViewCopy copy(db, QStringLiteral("v"), QStringLiteral("store"));
        copyAll(copy);
        EXPECT_FALSE(copy.failure().has_value()) << qPrintable(copy.failure().value_or(QString()));
        QStringList types;
        const ResultSet info = db.fetch(QStringLiteral("PRAGMA temp.table_info(store)"));
        for (int r = 0; r < info.rowCount(); ++r)
            types << info.text(r, 1) + QLatin1Char(' ') + info.text(r, 2);
        EXPECT_EQ(types.join(QLatin1Char('|')), QString::fromLatin1(c.types));
        // The values keep their types as the view gives them.
        EXPECT_EQ(typedCells(db.fetch(QStringLiteral("SELECT * FROM temp.store"))),
                  typedCells(db.fetch(QStringLiteral("SELECT * FROM v"))));
    }
}

TEST_P(ViewCopyTest, aWriteTheStoreRefusesEndsTheCopyWithSqlitesReason) {
    db.execute(QStringLiteral("CREATE VIEW v AS SELECT * FROM t"));
    ViewCopy copy(db, QStringLiteral("v"), QStringLiteral("store"));
    // The temporary store may grow by a few pages only: it is full long before the view's end.
    const std::int64_t pages = db.fetch(QStringLiteral("PRAGMA temp.page_count")).integer(0, 0);
    // The count is read after the ViewCopy is made, so what temp holds by then is inside the
    // limit: from 3 pages, say, it may grow to 7.
    db.execute(QStringLiteral("PRAGMA temp.max_page_count = ") + QString::number(pages + 4));
    copyAll(copy);
    ASSERT_TRUE(copy.failure().has_value());
    EXPECT_EQ(*copy.failure(), QStringLiteral("database or disk is full"));
    EXPECT_FALSE(copy.yielded());
    EXPECT_EQ(copy.copy(5ms), 0);
    const std::int64_t copied = copy.rowsCopied();
    EXPECT_LT(copied, 20037);
    // Rows of a refused insert must not be counted, nor may the failure leave a transaction open.
    EXPECT_EQ(db.fetch(QStringLiteral("SELECT count(*) FROM temp.store")).integer(0, 0), copied);
    EXPECT_FALSE(db.inTransaction());
}

TEST_P(ViewCopyTest, aViewCopiedInsideATransactionHoldsWhatTheTransactionChanged) {
    db.execute(QStringLiteral("CREATE VIEW v AS SELECT i, s FROM t"));
    Transaction open(db);
    // The DELETE is not committed, so only this connection sees it: a copy that read through
    // another one would get 20,037 rows instead of 10.
    db.execute(QStringLiteral("DELETE FROM t WHERE i > 10"));
    ViewCopy copy(db, QStringLiteral("v"), QStringLiteral("store"));
    // No copy() call comes before this: inside a transaction the constructor has already copied
    // everything.
    EXPECT_TRUE(copy.isDone());
    EXPECT_FALSE(copy.failure().has_value());
    EXPECT_EQ(copy.rowsCopied(), 10);
    EXPECT_EQ(typedCells(db.fetch(QStringLiteral("SELECT * FROM temp.store ORDER BY rowid"))),
              typedCells(db.fetch(QStringLiteral("SELECT * FROM v"))));
    // The comparison has to come first, as the rollback brings the deleted rows back into the
    // view.
    open.rollback();
}

INSTANTIATE_TEST_SUITE_P(Engines, ViewCopyTest, ::testing::ValuesIn(kEngines),
                         [](const ::testing::TestParamInfo<Engine>& engine) {
                             // Test names end in plain or encrypted instead of an index;
                             // GoogleTest accepts only letters, digits and underscores here.
                             return std::string(engine.param.name);
                         });
