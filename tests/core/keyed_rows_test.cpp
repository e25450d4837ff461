// Tables without rowid read by their primary key (KeyedRows, OrderedKeys) and written by it
// (RowWriter), against SQL oracles on a real file.
#include "connection/AppError.h"
#include "connection/Connection.h"
#include "connection/ResultSet.h"
#include "connection/TestSeam.h"
#include "rows/KeyedRows.h"
#include "rows/OrderedKeys.h"
#include "rows/RowWriter.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <chrono>

namespace {

using namespace std::chrono_literals;

QString q(const char* s) {
    return QString::fromUtf8(s);
}

// A table without rowid keyed by a text and an integer, 3000 rows in an order the key does not
// follow.
class KeyedRowsTest : public ::testing::Test {
protected:
    // The key needs both columns: a name depends on i % 26 alone, so about 115 rows share each of
    // the 26 names. The row for i = 1 is H1|1|31. As 31 and 1000 share no factor, each value of v
    // occurs exactly three times in the 3000 rows.
    KeyedRowsTest() {
        file = dir.file(QStringLiteral("keyed.db"));
        runSql(file, q("CREATE TABLE k(name TEXT COLLATE NOCASE, n INTEGER, v, PRIMARY KEY (name, "
                       "n)) WITHOUT ROWID; WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i + 1 "
                       "FROM c WHERE i < 3000) INSERT INTO k SELECT char(65 + (i * 7) % 26) || "
                       "(i % 13), i, (i * 31) % 1000 FROM c;"));
        db.setDatabase(file);
        db.open();
    }

    // The rows of `source` as text, each "name|n|v", scanned in the smallest slices.
    static QStringList shown(RowSource& source) {
        // Even a budget of 0ns has to bring the source forward, or this loop would not end.
        while (!source.isComplete())
            source.scan(0ns);
        QStringList out;
        for (std::int64_t pos = 0; pos < source.rowCount(); ++pos) {
            const RowRef r = source.row(pos);
            // A RowRef that tests false has no row to read; the word put in its place makes the
            // comparison with the oracle fail.
            out << (r ? r.rows->text(r.row, 0) + u'|' + r.rows->text(r.row, 1) + u'|' +
                            r.rows->text(r.row, 2)
                      : QStringLiteral("gone"));
        }
        return out;
    }

    // Plain SQL on the file's path, without the row source under test, in the same form that shown
    // gives.
    QStringList oracle(const QString& sql) { return selectRows(file, sql); }

    TempDir dir;
    QString file;
    Connection db;
};

const QStringList kKey{QStringLiteral("name"), QStringLiteral("n")};

TEST_F(KeyedRowsTest, showsEveryRowInKeyOrderPageByPage) {
    KeyedRows rows(db, q("k"), kKey);
    EXPECT_EQ(rows.primaryKeyColumns(), (std::vector<int>{0, 1}));
    EXPECT_EQ(shown(rows), oracle(q("SELECT name, n, v FROM k ORDER BY name, n")));
    EXPECT_EQ(rows.rowCount(), 3000);
}

TEST_F(KeyedRowsTest, aFilterShowsOnlyTheRowsItKeeps) {
    // The value is bound to the placeholder. Of the values 0 to 999, 333 leave 1 when divided by
    // 3, and each occurs three times, which makes 999 rows.
    KeyedRows rows(db, q("k"), kKey, RowFilter{q("v % 3 = ?"), {CellValue::fromInteger(1)}});
    EXPECT_EQ(shown(rows), oracle(q("SELECT name, n, v FROM k WHERE v % 3 = 1 ORDER BY name, n")));
}

TEST_F(KeyedRowsTest, findGivesThePositionOfTheFirstMatchFromWhereItStarts) {
    KeyedRows rows(db, q("k"), kKey);
    const QStringList all = shown(rows);
    const RowFilter match{q("v = ?"), {CellValue::fromInteger(200)}};
    // The search goes on from where each short step stopped.
    auto findFrom = [&](std::int64_t start) -> std::optional<std::int64_t> {
        // find reports through next where it stopped, and the loop resumes there. The position it
        // returns counts from the first row of the source, not from the given start.
        std::int64_t next = 0;
        for (std::int64_t from = start; from < rows.rowCount(); from = next) {
            if (const std::optional<std::int64_t> found = rows.find(match, from, 0ns, &next))
                return found;
            // A step without progress ends the search, so that a fault shows as a failed check and
            // not as an endless loop.
            if (next <= from)
                break;
        }
        return std::nullopt;
    };
    const QStringList matching =
        oracle(q("SELECT name, n, v FROM k WHERE v = 200 ORDER BY name, n"));
    // The matches are n = 200, 1200 and 2200: 200 * 31 = 6200, which leaves 200.
    ASSERT_GE(matching.size(), 2);
    const std::optional<std::int64_t> first = findFrom(0);
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(all[*first], matching[0]);
    const std::optional<std::int64_t> second = findFrom(*first + 1);
    ASSERT_TRUE(second.has_value());
    EXPECT_EQ(all[*second], matching[1]);
    EXPECT_FALSE(findFrom(all.lastIndexOf(matching.last()) + 1).has_value());
}

TEST_F(KeyedRowsTest, rowsTheViewAddsOrRekeysStandWhereTheUserPutThem) {
    KeyedRows rows(db, q("k"), kKey);
    shown(rows);
    db.execute(q("INSERT INTO k VALUES('AAA', 1, 'new')"));
    // By its key this row would stand at position 115, after the 115 rows named A0. It is placed
    // at 10 instead, and the rows from there on move down by one.
    rows.rowInserted(10, RowKey({CellValue::fromText(q("AAA")), CellValue::fromInteger(1)}));
    EXPECT_EQ(rows.rowCount(), 3001);
    const RowRef inserted = rows.row(10);
    ASSERT_TRUE(inserted);
    EXPECT_EQ(inserted.rows->text(inserted.row, 2), q("new"));
    // A row whose key the view changed stays where it stood, read by its new key.
    const RowRef before = rows.row(500);
    // The old key is read before the UPDATE, which finds the row by it.
    const QString name = before.rows->text(before.row, 0);
    const std::int64_t n = before.rows->integer(before.row, 1);
    db.execute(q("UPDATE k SET n = 99 WHERE name = ? AND n = ?"),
               std::vector<CellValue>{CellValue::fromText(name), CellValue::fromInteger(n)});
    rows.rowUpdated(500, RowKey({CellValue::fromText(name), CellValue::fromInteger(99)}));
    const RowRef after = rows.row(500);
    ASSERT_TRUE(after);
    EXPECT_EQ(after.rows->integer(after.row, 1), 99);
    EXPECT_EQ(rows.rowCount(), 3001);
    // Only the view is told; the table keeps the AAA row. Position 500 becomes 499 because 10 lies
    // before it.
    rows.rowDeleted(10);
    EXPECT_EQ(rows.rowCount(), 3000);
    const RowRef moved = rows.row(499); // the row before it went
    ASSERT_TRUE(moved);
    EXPECT_EQ(moved.rows->integer(moved.row, 1), 99);
}

TEST_F(KeyedRowsTest, orderedByAColumnTheKeyBreaksTies) {
    // Each v occurs three times, so the key decides among equals, and descending order turns the
    // key columns round too.
    OrderedKeys rows(db, q("k"), kKey, q("v"), true);
    EXPECT_EQ(shown(rows),
              oracle(q("SELECT name, n, v FROM k ORDER BY v DESC, name DESC, n DESC")));
    OrderedKeys filtered(db, q("k"), kKey, q("n"), false,
                         RowFilter{q("v < ?"), {CellValue::fromInteger(100)}});
    EXPECT_EQ(shown(filtered),
              oracle(q("SELECT name, n, v FROM k WHERE v < 100 ORDER BY n, name, n")));
}

TEST_F(KeyedRowsTest, aPageReadWhileTheOrderStillGrowsIsReadAgainWithItsNewRows) {
    // The reader hands its first batch (fewer rows than a page) and then waits.
    TestSeam::holdRowsAfterFirstBatch = true;
    OrderedKeys rows(db, q("k"), kKey, q("v"), false);
    while (rows.rowCount() == 0)
        rows.scan(1ms);
    // A full page would prove nothing here: the case is a page read short, which must not stand
    // once more rows arrive.
    ASSERT_LT(rows.rowCount(), OrderedKeys::kPageRows);
    ASSERT_TRUE(rows.row(rows.rowCount() - 1)); // the short page is read
    // Released before shown is called, because shown loops until the source is complete.
    TestSeam::holdRowsAfterFirstBatch = false;
    const QStringList all = shown(rows);
    EXPECT_EQ(all, oracle(q("SELECT name, n, v FROM k ORDER BY v, name, n")));
}

TEST_F(KeyedRowsTest, theWriterNamesARowByItsKeyAndRefusesOneChangedOrGone) {
    RowWriter w(db, q("k"), q("rowid"), kKey);
    // This is A0|2626|406: the A0 rows have n = 26, 52, 78 and so on, and the 101st has 26 * 101.
    const QStringList row =
        oracle(q("SELECT name, n, v FROM k ORDER BY name, n LIMIT 1 OFFSET 100"));
    ASSERT_EQ(row.size(), 1);
    const QString name = row.front().section(u'|', 0, 0);
    const RowKey key({CellValue::fromText(name),
                      CellValue::fromInteger(row.front().section(u'|', 1, 1).toLongLong())});
    // The row's values as they were read before the edit; the writer holds them against the stored
    // row to detect a change.
    const std::vector<RowWriter::Loaded> loaded{
        {q("name"), key.values[0]},
        {q("n"), key.values[1]},
        {q("v"), CellValue::fromInteger(row.front().section(u'|', 2, 2).toLongLong())}};
    // A key typed as text is stored as the column's type makes it.
    EXPECT_EQ(w.update(key, {{q("n"), CellValue::fromText(q("424242"))}}, loaded),
              RowWriter::Outcome::Written);
    const RowKey written = w.writtenKey();
    EXPECT_EQ(written, RowKey({CellValue::fromText(name), CellValue::fromInteger(424242)}));
    EXPECT_EQ(oracle(q("SELECT count(*) FROM k WHERE n = 424242")), QStringList{q("1")});
    // The old key names no row now; the loaded values no longer match the new one.
    EXPECT_EQ(w.update(key, {{q("v"), CellValue::fromInteger(0)}}, loaded),
              RowWriter::Outcome::Gone);
    // The loaded n is 2626 while the row now has 424242, so the row is refused and stays.
    EXPECT_EQ(w.remove(written, loaded), RowWriter::Outcome::Changed);
    // v is left out and becomes null, which the loaded values given to the remove below have to
    // say.
    const RowKey inserted = w.insert(
        {{q("name"), CellValue::fromText(q("zz"))}, {q("n"), CellValue::fromText(q("7"))}});
    EXPECT_EQ(inserted, RowKey({CellValue::fromText(q("zz")), CellValue::fromInteger(7)}));
    EXPECT_EQ(
        w.remove(inserted, std::vector<RowWriter::Loaded>{{q("name"), CellValue::fromText(q("zz"))},
                                                          {q("n"), CellValue::fromInteger(7)},
                                                          {q("v"), CellValue::null()}}),
        RowWriter::Outcome::Written);
    // One insert and one remove cancel out, so 3000 also shows that the refused remove deleted
    // nothing.
    EXPECT_EQ(oracle(q("SELECT count(*) FROM k")), QStringList{q("3000")});
}

} // namespace
