// The rows of a table by position, checked against SQLite's own ORDER BY rowid.
#include "connection/AppError.h"
#include "connection/Connection.h"
#include "support/TempDir.h"
#include "rows/TableRows.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

#include <chrono>

namespace {

// Every row shown, each as its cells joined by "|" (the row id last), "<gone>" for a row that
// has gone.
QStringList shown(TableRows& rows) {
    QStringList out;
    for (std::int64_t pos = 0; pos < rows.rowCount(); ++pos) {
        const RowRef ref = rows.row(pos);
        if (!ref) {
            out << QStringLiteral("<gone>");
            continue;
        }
        QStringList cells;
        for (int c = 0; c < ref.rows->columnCount(); ++c)
            cells << ref.rows->text(ref.row, c);
        out << cells.join(QLatin1Char('|'));
    }
    return out;
}

QString keyName(const char* name) {
    return QString::fromLatin1(name);
}

struct Case {
    const char* name;
    const char* setup;
    const char* table;
    const char* rowidName;
    const char* oracle;
    const char* filter = nullptr; // only the rows it holds for, when set
};

class TableRowsCases : public ::testing::TestWithParam<Case> {
protected:
    TempDir dir;
    QString file = dir.file(QStringLiteral("rows.sqb"));
    Connection db;
};

TEST_P(TableRowsCases, everyRowIsFoundByItsPositionInRowidOrder) {
    const Case c = GetParam();
    runSql(file, QString::fromUtf8(c.setup));
    db.setDatabase(file);
    const QStringList expected = selectRows(file, QString::fromUtf8(c.oracle));

    TableRows rows(db, QString::fromUtf8(c.table), keyName(c.rowidName),
                   c.filter ? RowFilter{QString::fromUtf8(c.filter), {}} : RowFilter{});
    // Read in small slices, checking what is shown so far against the oracle's first rows.
    while (!rows.isComplete()) {
        rows.scan(std::chrono::nanoseconds(0));
        const QStringList sofar = shown(rows);
        ASSERT_EQ(sofar, expected.mid(0, sofar.size()));
    }
    EXPECT_EQ(shown(rows), expected);
    // Reading backwards from the end finds the same rows (blocks read again after eviction).
    rows.dropCache();
    for (std::int64_t pos = rows.rowCount() - 1; pos >= 0; pos -= 97) {
        const RowRef ref = rows.row(pos);
        ASSERT_TRUE(ref);
        EXPECT_EQ(ref.rows->text(ref.row, ref.rows->columnCount() - 1),
                  expected[static_cast<int>(pos)].section(QLatin1Char('|'), -1));
    }
}

TEST(TableRowsFiltered, aBlockReadWhileTheCountStillFillsItIsReadAgainWhenItGrows) {
    TempDir dir;
    const QString file = dir.file(QStringLiteral("rows.sqb"));
    runSql(file, QStringLiteral("CREATE TABLE t(a INTEGER);"
                                "WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM c "
                                "WHERE i < 1500) INSERT INTO t(a) SELECT i FROM c;"));
    Connection db;
    db.setDatabase(file);
    const QStringList expected =
        selectRows(file, QStringLiteral("SELECT a, rowid FROM t WHERE a % 3 = 0 ORDER BY rowid"));
    // A third of the rows match: each slice of 256 rows read ends inside a block of the index,
    // which the next slice fills further.
    TableRows rows(db, QStringLiteral("t"), QStringLiteral("rowid"),
                   RowFilter{QStringLiteral("a % 3 = 0"), {}});
    while (!rows.isComplete()) {
        rows.scan(std::chrono::nanoseconds(0));
        const QStringList sofar = shown(rows);
        ASSERT_EQ(sofar, expected.mid(0, sofar.size()));
    }
    EXPECT_EQ(shown(rows), expected);
}

const char kMany[] =
    "CREATE TABLE t(a INTEGER, b TEXT);"
    "WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM c WHERE i < 1500) "
    "INSERT INTO t(rowid, a, b) SELECT i * i - 40000, i, 'row ' || i FROM c;";

INSTANTIATE_TEST_SUITE_P(
    Tables, TableRowsCases,
    ::testing::Values(
        Case{"EmptyTable", "CREATE TABLE t(a);", "t", "rowid", "SELECT *, rowid FROM t"},
        Case{"OneRow", "CREATE TABLE t(a); INSERT INTO t VALUES('x');", "t", "rowid",
             "SELECT *, rowid FROM t"},
        Case{"SparseNegativeRowidsOverSeveralBlocks", kMany, "t", "rowid",
             "SELECT *, rowid FROM t ORDER BY rowid"},
        Case{"ExtremeRowids",
             "CREATE TABLE t(a); INSERT INTO t(rowid, a) VALUES(9223372036854775807, 'max'),"
             "(-9223372036854775808, 'min'), (0, 'zero'), (-1, 'minus one'), (4294967296, 'big');",
             "t", "rowid", "SELECT *, rowid FROM t ORDER BY rowid"},
        Case{"ExtremeRowidsFiltered",
             "CREATE TABLE t(a); INSERT INTO t(rowid, a) VALUES(9223372036854775807, 'max'),"
             "(-9223372036854775808, 'min'), (0, 'zero'), (-1, 'minus one'), (4294967296, 'big');",
             "t", "rowid", "SELECT *, rowid FROM t WHERE a <> 'zero' ORDER BY rowid",
             "a <> 'zero'"},
        Case{"SparseNegativeRowidsFiltered", kMany, "t", "rowid",
             "SELECT *, rowid FROM t WHERE a % 7 = 0 ORDER BY rowid", "a % 7 = 0"},
        Case{"NoRowMatches", kMany, "t", "rowid", "SELECT *, rowid FROM t WHERE a < 0", "a < 0"},
        Case{"IntegerPrimaryKeyAndAnOddName",
             "CREATE TABLE \"we\"\"ird t\"(id INTEGER PRIMARY KEY, v);"
             "INSERT INTO \"we\"\"ird t\" VALUES(7, 'seven'), (3, 'three'), (5, NULL);",
             "we\"ird t", "rowid", "SELECT *, rowid FROM \"we\"\"ird t\" ORDER BY rowid"},
        Case{"AColumnNamedRowid",
             "CREATE TABLE t(rowid TEXT, v); INSERT INTO t VALUES('a', 1), ('b', 2);"
             "INSERT INTO t(_rowid_, rowid, v) VALUES(-3, 'c', 3);",
             "t", "_rowid_", "SELECT *, _rowid_ FROM t ORDER BY _rowid_"},
        Case{"EveryRowidNameTakenIsReadByPosition",
             "CREATE TABLE t(rowid, _rowid_, oid, v);"
             "WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM c WHERE i < 600) "
             "INSERT INTO t SELECT 1, 1, 1, i FROM c;",
             "t", "", "SELECT * FROM t"}),
    [](const auto& p) { return std::string(p.param.name); });

class TableRowsEdits : public ::testing::Test {
protected:
    void SetUp() override {
        runSql(file, QString::fromLatin1(kMany));
        db.setDatabase(file);
    }
    QStringList oracle() {
        return selectRows(file, QStringLiteral("SELECT *, rowid FROM t ORDER BY rowid"));
    }
    TempDir dir;
    QString file = dir.file(QStringLiteral("rows.sqb"));
    Connection db;
};

TEST_F(TableRowsEdits, rowsInsertedAndDeletedWhileTheIndexIsBuiltStayWhereTheUserPutThem) {
    TableRows rows(db, QStringLiteral("t"), QStringLiteral("rowid"));
    rows.scan(std::chrono::nanoseconds(0)); // part of the table indexed
    ASSERT_FALSE(rows.isComplete());
    ASSERT_GT(rows.rowCount(), 10);

    // Delete the row at position 3, as the grid does: the statement, then the index.
    const QString deleted = shown(rows)[3];
    db.execute(QStringLiteral("DELETE FROM t WHERE rowid = ") +
               deleted.section(QLatin1Char('|'), -1));
    rows.rowDeleted(3);
    // Insert a row before position 5: SQLite gives it the next rowid (the last one), but it stays
    // where it was inserted, and the scan, reaching its rowid later, does not show it twice.
    db.execute(QStringLiteral("INSERT INTO t(a, b) VALUES(-1, 'new')"));
    const std::int64_t newRowid = db.lastInsertRowid();
    rows.rowInserted(5, newRowid);
    rows.scanToEnd();

    QStringList expected = oracle();
    const QString newRow = QStringLiteral("-1|new|") + QString::number(newRowid);
    ASSERT_TRUE(expected.removeOne(newRow));
    expected.insert(5, newRow);
    EXPECT_EQ(shown(rows), expected);
    EXPECT_FALSE(expected.contains(deleted));
}

TEST_F(TableRowsEdits, aRekeyedRowStaysInPlaceAndLeavesTheBlockItMovesInto) {
    TableRows rows(db, QStringLiteral("t"), QStringLiteral("rowid"));
    rows.scanToEnd();
    const QStringList before = shown(rows);
    // Give the row at position 2 a rowid that falls inside a later block's range.
    const QString old = before[2].section(QLatin1Char('|'), -1);
    db.execute(QStringLiteral("UPDATE t SET rowid = 1000001, b = 'moved' WHERE rowid = ") + old);
    rows.rowUpdated(2, 1000001);
    QStringList expected = before;
    expected[2] = before[2].section(QLatin1Char('|'), 0, 0) + QStringLiteral("|moved|1000001");
    EXPECT_EQ(shown(rows), expected);
}

TEST_F(TableRowsEdits, rowsDeletedByAnotherProgramShowAsGoneUntilReadAgain) {
    TableRows rows(db, QStringLiteral("t"), QStringLiteral("rowid"));
    rows.scanToEnd();
    const std::int64_t count = rows.rowCount();
    const QString third = shown(rows)[2].section(QLatin1Char('|'), -1);
    runSql(file, QStringLiteral("DELETE FROM t WHERE rowid = ") + third); // another program
    rows.dropCache();
    EXPECT_EQ(rows.rowCount(), count);
    // The block's remaining rows move up; its last position shows as gone.
    const QStringList now = shown(rows);
    EXPECT_EQ(now.mid(0, 255).indexOf(
                  QRegularExpression(QStringLiteral(".*\\|") + third + QLatin1Char('$'))),
              -1);
    EXPECT_EQ(now[TableRows::kBlockRows - 1], QStringLiteral("<gone>"));

    TableRows again(db, QStringLiteral("t"), QStringLiteral("rowid"));
    again.scanToEnd();
    EXPECT_EQ(shown(again), oracle());
}

TEST(TableRowsErrors, aMissingTableOrATableWithoutRowidFailsWithSQLitesMessage) {
    TempDir dir;
    const QString file = dir.file(QStringLiteral("e.sqb"));
    runSql(file, QStringLiteral("CREATE TABLE w(k PRIMARY KEY, v) WITHOUT ROWID;"));
    Connection db;
    db.setDatabase(file);
    try {
        TableRows rows(db, QStringLiteral("nope"), QStringLiteral("rowid"));
        FAIL() << "no error";
    } catch (const AppError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("no such table: nope"));
    }
    try {
        TableRows rows(db, QStringLiteral("w"), QStringLiteral("rowid"));
        FAIL() << "no error";
    } catch (const AppError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("no such column: rowid"));
    }
}

} // namespace
