// A column's order read in parts: the first page from a top-N read while the whole order is
// still being read (a rowid table's and a table without rowid's), the passes of top-N reads and the merged sorted runs an encrypted file is read
// in, each checked against SQLite's own ORDER BY (the rowid breaking ties) over the same rows.
#include "connection/AppError.h"
#include "connection/Connection.h"
#include "connection/SqlText.h"
#include "connection/TestSeam.h"
#include "rows/OrderPasses.h"
#include "rows/OrderedKeys.h"
#include "rows/OrderedRows.h"
#include "rows/RowFilters.h"
#include "rows/TableDataset.h"
#include "rows/TiedOrder.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace {

using namespace std::chrono_literals;

// 703 rows: a number column with NULLs, duplicates, reals equal to integers, negative numbers,
// texts and a blob; a NOCASE text column with values differing only in case; an untyped column
// with an integer just above a real that equals it as a real and the least integer; a negative
// rowid; no index.
const char kFixture[] =
    "CREATE TABLE t(id INTEGER PRIMARY KEY, n INT, s TEXT COLLATE NOCASE, u);"
    "WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM c WHERE i < 700) "
    "INSERT INTO t SELECT i * 2, CASE WHEN i % 9 = 0 THEN NULL WHEN i % 23 = 0 THEN 'x' || (i % 4) "
    "WHEN i % 31 = 0 THEN X'00ff' WHEN i % 5 = 0 THEN (i % 13) + 0.0 ELSE i % 13 END, "
    "CASE WHEN i % 4 = 0 THEN 'abc' WHEN i % 4 = 1 THEN 'ABC' WHEN i % 6 = 0 THEN NULL "
    "ELSE 'k' || (i % 17) END, CASE WHEN i % 3 = 0 THEN i % 7 ELSE 'v' || (i % 7) END FROM c;"
    "INSERT INTO t VALUES(1, 1, 'big', 9007199254740993), (1401, 2, 'BIG', 9007199254740992.0), "
    "(-5, -3, 'neg', -9223372036854775808);";

QStringList oracle(const QString& file, const QString& column, bool descending,
                   const QString& where, const QString& key = {}) {
    const QString way = descending ? QStringLiteral(" DESC") : QString();
    return selectRows(file,
                      QStringLiteral("SELECT rowid FROM t") +
                          (where.isEmpty() ? QString() : QStringLiteral(" WHERE ") + where) +
                          QStringLiteral(" ORDER BY ") + column + way + QStringLiteral(", rowid") +
                          way,
                      key);
}

class OrderedFirstPageTest : public ::testing::Test {
protected:
    void SetUp() override {
        file = dir.file(QStringLiteral("f.sqb"));
        runSql(file, QString::fromUtf8(kFixture));
        db.setDatabase(file);
    }
    void TearDown() override { TestSeam::holdWholeOrder = false; }

    TempDir dir;
    QString file;
    Connection db;
};

struct PassCase {
    const char* column;
    bool descending;
    const char* where;
};

const PassCase kPassCases[] = {
    {"n", false, ""}, {"n", true, ""}, {"s", false, ""},         {"s", true, ""},
    {"u", false, ""}, {"u", true, ""}, {"n", false, "id > 300"}, {"s", true, "n IS NOT NULL"},
};

// Everything `reader` reads, as text.
QStringList readAll(BackgroundIntegers& reader) {
    std::vector<std::int64_t> rowids;
    while (!reader.isDone()) {
        if (reader.take(rowids) == 0)
            std::this_thread::sleep_for(1ms); // waiting for the reading thread
    }
    QStringList got;
    for (const std::int64_t r : rowids)
        got << QString::number(r);
    return got;
}

TEST_F(OrderedFirstPageTest, theFirstPageShowsBeforeTheWholeOrderAndTheRestFollows) {
    for (const bool descending : {false, true}) {
        TestSeam::holdWholeOrder = true;
        OrderedRows rows(db, QStringLiteral("t"), QStringLiteral("rowid"), QStringLiteral("n"),
                         descending);
        // The first page comes whole, at once.
        while (rows.rowCount() == 0) {
            if (rows.scan(1ms) == 0)
                std::this_thread::sleep_for(1ms); // waiting for the top-N read
        }
        const QStringList expected = oracle(file, QStringLiteral("n"), descending, {});
        QStringList shown;
        for (std::int64_t p = 0; p < rows.rowCount(); ++p) {
            const RowRef r = rows.row(p);
            ASSERT_TRUE(r);
            shown << QString::number(r.rows->integer(r.row, rows.keyColumn()));
        }
        EXPECT_FALSE(rows.isComplete());
        EXPECT_LE(shown.size(), OrderedRows::kPageRows);
        EXPECT_EQ(shown, expected.mid(0, shown.size()));
        TestSeam::holdWholeOrder = false;
        while (!rows.isComplete()) {
            if (rows.scan(1ms) == 0)
                std::this_thread::sleep_for(1ms); // waiting for the sort
        }
        shown.clear();
        for (std::int64_t p = 0; p < rows.rowCount(); ++p) {
            const RowRef r = rows.row(p);
            ASSERT_TRUE(r);
            shown << QString::number(r.rows->integer(r.row, rows.keyColumn()));
        }
        EXPECT_EQ(shown, expected);
    }
}

TEST_F(OrderedFirstPageTest, aTableWithoutRowidShowsItsFirstPageBeforeTheWholeOrder) {
    runSql(file, QStringLiteral(
                     "CREATE TABLE w(region TEXT, n INT, v, PRIMARY KEY (region, n)) WITHOUT ROWID;"
                     "WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM c WHERE i < 700) "
                     "INSERT INTO w SELECT 'r' || (i % 7), i, CASE WHEN i % 11 = 0 THEN NULL "
                     "ELSE i % 13 END FROM c"));
    auto keysOf = [](OrderedKeys& rows) {
        QStringList out;
        for (std::int64_t p = 0; p < rows.rowCount(); ++p) {
            const RowRef r = rows.row(p);
            out << (r ? r.rows->text(r.row, 0) + u'|' + r.rows->text(r.row, 1) : QString());
        }
        return out;
    };
    for (const bool descending : {false, true}) {
        const QString way = descending ? QStringLiteral(" DESC") : QString();
        const QStringList expected = selectRows(
            file, QStringLiteral("SELECT region || '|' || n FROM w ORDER BY v%1, region%1, n%1")
                      .arg(way));
        TestSeam::holdWholeOrder = true;
        OrderedKeys rows(db, QStringLiteral("w"), {QStringLiteral("region"), QStringLiteral("n")},
                         QStringLiteral("v"), descending);
        // Without a first page of its own nothing would ever come while the order is held: the
        // wait gives up after a minute rather than hang.
        for (int waited = 0; rows.rowCount() == 0 && waited < 60000; ++waited) {
            if (rows.scan(1ms) == 0)
                std::this_thread::sleep_for(1ms); // waiting for the top-N read
        }
        EXPECT_FALSE(rows.isComplete());
        EXPECT_EQ(rows.rowCount(), OrderedKeys::kPageRows);
        EXPECT_EQ(keysOf(rows), expected.mid(0, OrderedKeys::kPageRows));
        TestSeam::holdWholeOrder = false;
        while (!rows.isComplete()) {
            if (rows.scan(1ms) == 0)
                std::this_thread::sleep_for(1ms); // waiting for the sort
        }
        EXPECT_EQ(keysOf(rows), expected);
    }
}

TEST_F(OrderedFirstPageTest, anOrderedViewIsWritableOnlyOnceTheWholeOrderIsRead) {
    TableDataset ds(db);
    ds.setTableName(QStringLiteral("t"));
    ds.open();
    ds.loadAll();
    TestSeam::holdWholeOrder = true;
    ds.setView(1, Qt::AscendingOrder, {});
    EXPECT_FALSE(ds.isComplete());
    EXPECT_THROW(ds.setCellText(0, 1, QStringLiteral("5")), AppError);
    TestSeam::holdWholeOrder = false;
    ds.loadAll();
    ASSERT_EQ(ds.rowCount(), 703);
    const std::int64_t first = ds.key(0);
    ds.setCellText(0, 3, QStringLiteral("written"));
    ds.post();
    EXPECT_EQ(selectRows(file, QStringLiteral("SELECT u FROM t WHERE rowid = %1").arg(first)),
              QStringList{QStringLiteral("written")});
}

// The fixture in a file encrypted with a key.
class OrderedFirstPageKeyed : public ::testing::Test {
protected:
    void SetUp() override {
        file = dir.file(QStringLiteral("k.sqb"));
        runSql(file, QString::fromUtf8(kFixture), key);
        db.setDatabase(file);
        db.setPassword(key);
    }
    TempDir dir;
    QString file;
    const QString key = QStringLiteral("sesame");
    Connection db;
};

TEST_F(OrderedFirstPageKeyed, anEncryptedOrderWithAFilterIsReadWhole) {
    TableDataset ds(db);
    ds.setTableName(QStringLiteral("t"));
    ds.open();
    ds.setView(2, Qt::DescendingOrder, parseRowFilter(QStringLiteral("<> NULL"), {"n"}));
    ds.loadAll();
    QStringList keys;
    for (int r = 0; r < ds.rowCount(); ++r)
        keys << QString::number(ds.key(r));
    EXPECT_EQ(keys, oracle(file, QStringLiteral("s"), true, QStringLiteral("n IS NOT NULL"), key));
}

TEST_F(OrderedFirstPageTest, aSortByValueAloneWithTiesPutInRowidOrderGivesSQLitesWholeOrder) {
    for (const PassCase& c : kPassCases) {
        const QString column = QString::fromLatin1(c.column);
        const QString where = QString::fromLatin1(c.where);
        SCOPED_TRACE(std::string(c.column) + (c.descending ? " desc " : " ") + c.where);
        const OrderPassSql sql = orderPassSql(QStringLiteral("t"), QStringLiteral("rowid"),
                                              quoteIdentifier(column), c.descending, where, {});
        bool fellBack = false;
        BackgroundIntegers reader(
            db, rowidOrderedTies(
                    {{sql.params, QStringLiteral("t"), column, c.descending}, sql.byValue, {}},
                    [&fellBack](SqliteDatabase&, BackgroundIntegers::Sink&) { fellBack = true; }));
        EXPECT_EQ(readAll(reader), oracle(file, column, c.descending, where));
        EXPECT_FALSE(reader.error());
        EXPECT_FALSE(fellBack);
    }
}

TEST_F(OrderedFirstPageTest, aTopNReadByValueAloneGivesTheStartOfSQLitesOrder) {
    // 5 and 60 rows: all of the first value (NULL, or the largest number), read again by rowid;
    // 200: the last value cut by the limit is left out; 2000: the whole order.
    for (const PassCase& c : kPassCases) {
        const QString column = QString::fromLatin1(c.column);
        const QString where = QString::fromLatin1(c.where);
        const QStringList expected = oracle(file, column, c.descending, where);
        const OrderPassSql sql = orderPassSql(QStringLiteral("t"), QStringLiteral("rowid"),
                                              quoteIdentifier(column), c.descending, where, {});
        for (const int limit : {5, 60, 200, 2000}) {
            SCOPED_TRACE(std::to_string(limit) + " " + c.column + (c.descending ? " desc " : " ") +
                         c.where);
            BackgroundIntegers reader(
                db, firstRowsByValue({{sql.params, QStringLiteral("t"), column, c.descending},
                                      sql.firstByValue,
                                      sql.ofValue},
                                     limit, [](SqliteDatabase&, BackgroundIntegers::Sink& out) {
                                         out.push(-1);
                                     }));
            const QStringList got = readAll(reader);
            EXPECT_FALSE(reader.error());
            ASSERT_FALSE(got.isEmpty());
            EXPECT_LE(got.size(), limit);
            EXPECT_EQ(got, expected.mid(0, got.size()));
            if (limit > expected.size()) {
                EXPECT_EQ(got, expected);
            }
        }
    }
}

} // namespace
