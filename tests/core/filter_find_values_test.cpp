// Typed filters that compare as the column's values compare or look for a text in the cells, and
// the search (Ctrl+F, F3) over rows the view itself inserted or re-keyed.
#include "connection/Connection.h"
#include "support/TempDir.h"
#include "rows/RowFilters.h"
#include "rows/TableDataset.h"

#include <gtest/gtest.h>

#include <chrono>

namespace {

using namespace std::chrono_literals;

struct FilterCase {
    const char* typed;
    const char* column;
    const char* ids; // the ids of the rows it keeps, in order
};

TEST(FilterValues, aTypedValueEqualsEqualTextsAndEqualNumbers) {
    TempDir dir;
    const QString file = dir.file(QStringLiteral("v.sqb"));
    runSql(file,
           QStringLiteral("CREATE TABLE v(id INTEGER PRIMARY KEY, t TEXT, n INTEGER, r REAL, u);"
                          "INSERT INTO v VALUES (1, '007', 7, 1.5, 7), (2, '7', 8, 2, '7'),"
                          "(3, '1.50', 0, 1.25, '007'), (4, '1.5', NULL, NULL, 1.5),"
                          "(5, 'a   b', 1, 3, '1.50'), (6, NULL, 2, 4, NULL);"));
    const FilterCase cases[] = {
        {"= 007", "t", "1"},       {"= 7", "t", "2"},     {"= 007", "n", "1"},
        {"= 1.50", "t", "3"},      {"= 1.50", "r", "1"},  {"= 007", "u", "1,3"},
        {"= 1.50", "u", "4,5"},    {"= '007'", "t", "1"}, {"<> 007", "t", "2,3,4,5"},
        {"!= 1.50", "u", "1,2,3"}, {"   ", "t", "5"},     {"> 1.4", "r", "1,2,5,6"},
        // "nan" is a text: as a number SQLite would compare with NULL and keep nothing.
        {"<> nan", "n", "1,2,3,5,6"}, {"< nan", "t", "1,2,3,4,5"},
    };
    Connection db;
    db.setDatabase(file);
    for (const FilterCase& c : cases) {
        SCOPED_TRACE(std::string(c.typed) + " on " + c.column);
        const RowFilter filter =
            parseRowFilter(QString::fromUtf8(c.typed), {QString::fromLatin1(c.column)});
        ASSERT_FALSE(filter.isEmpty());
        const ResultSet rows = db.fetch(QStringLiteral("SELECT id FROM v WHERE ") + filter.sql +
                                            QStringLiteral(" ORDER BY id"),
                                        filter.params);
        QStringList ids;
        for (int r = 0; r < rows.rowCount(); ++r)
            ids << QString::number(rows.integer(r, 0));
        EXPECT_EQ(ids.join(QLatin1Char(',')), QString::fromLatin1(c.ids));
    }
}

class FindAddedRowsTest : public ::testing::Test {
protected:
    void SetUp() override {
        file = dir.file(QStringLiteral("f.sqb"));
        runSql(file,
               QStringLiteral("CREATE TABLE t(id INTEGER PRIMARY KEY, name NVARCHAR(30));"
                              "WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM c "
                              "WHERE i < 2000) INSERT INTO t SELECT i, 'row' || i FROM c;"));
        db.setDatabase(file);
        ds.setTableName(QStringLiteral("t"));
        ds.open();
        ds.loadAll();
    }
    // The first row at or after `from` whose name contains `text`, searched in small steps as
    // the find bar does; -1 when none.
    std::int64_t findFrom(std::int64_t from, const QString& text) {
        const RowFilter match = containsFilter({QStringLiteral("name")}, text);
        std::int64_t next = from;
        while (next < ds.rowCount())
            if (const std::optional<std::int64_t> found = ds.find(match, next, 0ns, &next))
                return *found;
        return -1;
    }

    TempDir dir;
    QString file;
    Connection db;
    TableDataset ds{db};
};

TEST_F(FindAddedRowsTest, insertedAndReKeyedRowsAreFoundWhereTheyStand) {
    // Inserted in the middle and at the end.
    ds.setCurrentRow(500);
    ds.insertRow();
    ds.setCellText(500, 1, QStringLiteral("needle-middle"));
    ds.post();
    ds.insertRow(TableDataset::InsertAt::End);
    const std::int64_t last = ds.rowCount() - 1;
    ds.setCellText(last, 1, QStringLiteral("needle-end"));
    ds.post();
    // A row whose key was edited stays where it stood.
    ds.setCellText(1200, 0, QStringLiteral("90000"));
    ds.post();
    ASSERT_EQ(ds.key(1200), 90000);
    EXPECT_EQ(findFrom(0, QStringLiteral("needle")), 500);
    EXPECT_EQ(findFrom(501, QStringLiteral("needle")), last);
    EXPECT_EQ(findFrom(0, QStringLiteral("needle-end")), last);
    EXPECT_EQ(findFrom(0, ds.displayText(1200, 1)), 1200);
    // A natural row before an added one is still found first.
    EXPECT_EQ(findFrom(0, QStringLiteral("row1")), 0);
    EXPECT_EQ(findFrom(last + 1, QStringLiteral("needle")), -1);
}

TEST_F(FindAddedRowsTest, inAColumnsOrderInsertedRowsAreFoundToo) {
    ds.setView(1, Qt::DescendingOrder, {});
    ds.loadAll();
    ds.setCurrentRow(40);
    ds.insertRow();
    ds.setCellText(40, 1, QStringLiteral("needle"));
    ds.post();
    EXPECT_EQ(findFrom(0, QStringLiteral("needle")), 40);
}

} // namespace
