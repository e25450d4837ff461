// The data view in another order, filtered, and searched, checked against SQLite's own ORDER BY
// and WHERE over the same rows.
#include "connection/AppError.h"
#include "connection/Connection.h"
#include "support/TempDir.h"
#include "rows/RowFilters.h"
#include "rows/TableDataset.h"

#include <gtest/gtest.h>

#include <chrono>

namespace {

using namespace std::chrono_literals;

// 3000 rows: names with duplicates, NULLs and Chinese text; numbers with NULLs, duplicates and
// a few texts; an index on name.
const char kFixture[] =
    "CREATE TABLE t(id INTEGER PRIMARY KEY, name NVARCHAR(20), n INT, x REAL);"
    "CREATE INDEX t_name ON t(name);"
    "WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM c WHERE i < 3000) "
    "INSERT INTO t SELECT i * 3, CASE WHEN i % 11 = 0 THEN NULL WHEN i % 13 = 0 THEN '张' || (i % "
    "5) "
    "ELSE 'Name' || (i % 37) END, CASE WHEN i % 7 = 0 THEN NULL WHEN i % 29 = 0 THEN 'x' || i "
    "ELSE (i * 17) % 50 END, i * 0.5 FROM c;";

class OrderedViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        file = dir.file(QStringLiteral("o.sqb"));
        runSql(file, QString::fromUtf8(kFixture));
        db.setDatabase(file);
        ds.setTableName(QStringLiteral("t"));
        ds.open();
        ds.loadAll();
    }
    int col(const char* name) const {
        for (int c = 0; c < ds.columnCount(); ++c)
            if (ds.column(c).name == QLatin1String(name))
                return c;
        return -1;
    }
    QStringList columns() const {
        return {QStringLiteral("id"), QStringLiteral("name"), QStringLiteral("n"),
                QStringLiteral("x")};
    }
    // The rowids shown, in order.
    QStringList keys() {
        QStringList out;
        for (int r = 0; r < ds.rowCount(); ++r)
            out << QString::number(ds.key(r));
        return out;
    }
    QStringList oracle(const QString& where, const QString& orderBy) {
        return selectRows(file,
                          QStringLiteral("SELECT rowid FROM t") +
                              (where.isEmpty() ? QString() : QStringLiteral(" WHERE ") + where) +
                              QStringLiteral(" ORDER BY ") + orderBy);
    }
    void view(int column, Qt::SortOrder order, const RowFilter& filter) {
        ds.setView(column, order, filter);
        ds.loadAll();
    }

    TempDir dir;
    QString file;
    Connection db;
    TableDataset ds{db};
};

struct ViewCase {
    const char* column; // nullptr: rowid order
    bool descending;
    const char* typed; // what is typed into the filter box for every column
    const char* where; // the same filter, written by hand
};

TEST_F(OrderedViewTest, everyOrderAndFilterShowsTheRowsSQLiteSelects) {
    const ViewCase cases[] = {
        {"name", false, "", ""},
        {"name", true, "", ""},
        {"n", false, "", ""},
        {"n", true, "", ""},
        {"x", true, "", ""},
        {nullptr, false, "name5",
         "name LIKE '%name5%' OR id LIKE '%name5%' OR n LIKE '%name5%' "
         "OR x LIKE '%name5%'"},
        {nullptr, false, "= NULL", "id IS NULL OR name IS NULL OR n IS NULL OR x IS NULL"},
        {"n", false, "> 45", "id > 45 OR name > 45 OR n > 45 OR x > 45"},
        {"name", true, "张",
         "name LIKE '%张%' OR id LIKE '%张%' OR n LIKE '%张%' OR x LIKE '%张%'"},
        {"x", false, "<= 2.5", "id <= 2.5 OR name <= 2.5 OR n <= 2.5 OR x <= 2.5"},
    };
    for (const ViewCase& c : cases) {
        SCOPED_TRACE(std::string(c.column ? c.column : "rowid") + (c.descending ? " desc " : " ") +
                     c.typed);
        const QString way = c.descending ? QStringLiteral(" DESC") : QString();
        const QString orderBy =
            c.column ? QString::fromLatin1(c.column) + way + QStringLiteral(", rowid") + way
                     : QStringLiteral("rowid");
        view(c.column ? col(c.column) : -1, c.descending ? Qt::DescendingOrder : Qt::AscendingOrder,
             parseRowFilter(QString::fromUtf8(c.typed), columns()));
        const QStringList expected = oracle(QString::fromUtf8(c.where), orderBy);
        EXPECT_GT(expected.size(), 10); // no case passes by selecting nothing
        EXPECT_EQ(keys(), expected);
    }
}

TEST_F(OrderedViewTest, findGoesToTheNextMatchingRowInTheOrderShown) {
    view(col("n"), Qt::DescendingOrder, {});
    const RowFilter match = containsFilter(columns(), QStringLiteral("ame3"));
    const QStringList order = oracle({}, QStringLiteral("n DESC, rowid DESC"));
    const QStringList matching =
        oracle(QStringLiteral("name LIKE '%ame3%'"), QStringLiteral("rowid"));
    for (int from : {0, 17, 1500, 2990}) {
        int expected = -1;
        for (int r = from; r < order.size() && expected < 0; ++r)
            if (matching.contains(order[r]))
                expected = r;
        // Searched in small steps, as the window does.
        std::int64_t next = from;
        std::optional<std::int64_t> found;
        while (!found && next < ds.rowCount())
            found = ds.find(match, next, 0ns, &next);
        EXPECT_EQ(found.value_or(-1), expected) << "from " << from;
    }
    view(-1, Qt::AscendingOrder, parseRowFilter(QStringLiteral("<> NULL"), {QStringLiteral("n")}));
    std::int64_t next = 0;
    std::optional<std::int64_t> found;
    while (!found && next < ds.rowCount())
        found = ds.find(containsFilter({QStringLiteral("name")}, QStringLiteral("张")), next, 0ns,
                        &next);
    ASSERT_TRUE(found);
    EXPECT_EQ(keys().indexOf(oracle(QStringLiteral("n IS NOT NULL AND name LIKE '%张%'"),
                                    QStringLiteral("rowid LIMIT 1"))
                                 .value(0)),
              *found);
}

TEST_F(OrderedViewTest, anEditedRowStaysWhereItIsUntilTheOrderIsReadAgain) {
    view(col("n"), Qt::AscendingOrder, {});
    const QStringList before = keys();
    ds.setCellText(10, col("n"), QStringLiteral("999"));
    ds.post();
    EXPECT_EQ(keys(), before);
    EXPECT_EQ(ds.displayText(10, col("n")), QStringLiteral("999"));
    EXPECT_EQ(selectRows(file, QStringLiteral("SELECT n FROM t WHERE rowid = ") + before[10]),
              QStringList{QStringLiteral("999")});
    // Inserted and deleted rows keep the positions the user sees.
    ds.setCurrentRow(5);
    ds.insertRow();
    ds.setCellText(5, col("name"), QStringLiteral("new"));
    ds.post();
    EXPECT_EQ(ds.displayText(5, col("name")), QStringLiteral("new"));
    ds.setCurrentRow(20);
    ASSERT_TRUE(ds.deleteCurrentRow([] { return true; }));
    EXPECT_EQ(ds.rowCount(), 3000);
    view(col("n"), Qt::AscendingOrder, {});
    EXPECT_EQ(keys(), oracle({}, QStringLiteral("n, rowid")));
}

TEST(OrderedViewKeyed, anEncryptedTableIsOrderedThroughItsOwnKeyedReader) {
    TempDir dir;
    const QString file = dir.file(QStringLiteral("k.sqb"));
    const QString key = QStringLiteral("sesame");
    runSql(file, QString::fromUtf8(kFixture), key);
    Connection db;
    db.setDatabase(file);
    db.setPassword(key);
    TableDataset ds(db);
    ds.setTableName(QStringLiteral("t"));
    ds.open();
    ds.setView(2, Qt::DescendingOrder,
               parseRowFilter(QStringLiteral("< 20"), {QStringLiteral("n")}));
    ds.loadAll();
    QStringList keys;
    for (int r = 0; r < ds.rowCount(); ++r)
        keys << QString::number(ds.key(r));
    const QStringList expected = selectRows(
        file, QStringLiteral("SELECT rowid FROM t WHERE n < 20 ORDER BY n DESC, rowid DESC"), key);
    EXPECT_GT(expected.size(), 10);
    EXPECT_EQ(keys, expected);
}

TEST_F(OrderedViewTest, aComparisonWithoutAValueOrNullWithAnotherOperatorIsRefused) {
    for (const char* typed : {"=", "> ", "> NULL", "<= null"})
        EXPECT_THROW(parseRowFilter(QString::fromLatin1(typed), columns()), AppError) << typed;
    // Quotes make a number text; a failed filter leaves the view as it was.
    const RowFilter quoted = parseRowFilter(QStringLiteral("= '5'"), {QStringLiteral("n")});
    ASSERT_EQ(quoted.params.size(), 1u);
    EXPECT_EQ(quoted.params[0].type, CellValue::Type::Text);
    EXPECT_THROW(
        ds.setView(col("n"), Qt::AscendingOrder, RowFilter{QStringLiteral("no_such = 1"), {}}),
        AppError);
    EXPECT_EQ(ds.orderColumn(), -1);
    ASSERT_TRUE(ds.isOpen());
    // The table is read again in the background: wait for the count before looking at it.
    ds.loadAll();
    EXPECT_EQ(keys(), oracle({}, QStringLiteral("rowid")));
}

} // namespace
