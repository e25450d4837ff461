// The schema's generation and the checks at the storage boundary that keep a reader from using a
// column list the table no longer has.
#include "connection/AppError.h"
#include "connection/Connection.h"
#include "connection/Statement.h"
#include "support/TempDir.h"
#include "rows/TableDataset.h"
#include "rows/TableRows.h"

#include <gtest/gtest.h>

namespace {

class SchemaGenerationTest : public ::testing::Test {
protected:
    void SetUp() override {
        file = dir.file(QStringLiteral("g.db"));
        runSql(file,
               QStringLiteral("CREATE TABLE t(a INTEGER, b VARCHAR(9)); WITH RECURSIVE n(i) AS "
                              "(SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1000) "
                              "INSERT INTO t SELECT i, 'r' || i FROM n;"));
        db.setDatabase(file);
        db.open();
    }
    TempDir dir;
    QString file;
    Connection db;
};

} // namespace

TEST_F(SchemaGenerationTest, movesOnSchemaChangesOfAnyProgramButNotOnChangedRows) {
    const std::uint64_t start = db.checkSchemaVersion();
    EXPECT_EQ(db.checkSchemaVersion(), start);

    runSql(file, QStringLiteral("UPDATE t SET b = 'other' WHERE a = 1"));
    EXPECT_EQ(db.checkSchemaVersion(), start) << "rows changed, not the schema";

    runSql(file, QStringLiteral("ALTER TABLE t ADD COLUMN c INTEGER DEFAULT 7"));
    const std::uint64_t afterOther = db.checkSchemaVersion();
    EXPECT_GT(afterOther, start) << "another program's change is noticed";
    EXPECT_EQ(db.checkSchemaVersion(), afterOther) << "and noticed once";

    db.noteSchemaChange();
    EXPECT_GT(db.schemaGeneration(), afterOther);
    const std::uint64_t noted = db.schemaGeneration();
    EXPECT_EQ(db.checkSchemaVersion(), noted) << "the version read next is only recorded";

    db.close();
    EXPECT_GT(db.schemaGeneration(), noted) << "another file may be opened next";
}

TEST_F(SchemaGenerationTest, aRowWithAnotherColumnCountIsRefusedAndNothingIsStored) {
    Statement two = db.prepare(QStringLiteral("SELECT a, b FROM t"));
    ResultSet rows(std::vector<ResultColumn>{{QStringLiteral("a"), {}}, {QStringLiteral("b"), {}}});
    ASSERT_TRUE(two.step());
    two.appendRowTo(rows);
    Statement three = db.prepare(QStringLiteral("SELECT a, b, a FROM t"));
    ASSERT_TRUE(three.step());
    EXPECT_THROW(three.appendRowTo(rows), AppError);
    EXPECT_EQ(rows.rowCount(), 1);
    EXPECT_EQ(rows.columnCount(), 2);
}

TEST_F(SchemaGenerationTest, aRowPositionOutOfRangeIsAnErrorNotAnotherRow) {
    TableRows rows(db, QStringLiteral("t"), QStringLiteral("rowid"));
    rows.scanToEnd();
    ASSERT_EQ(rows.rowCount(), 1000);
    for (const std::int64_t pos : {std::int64_t{-1}, std::int64_t{1000}, std::int64_t{1} << 40})
        EXPECT_THROW(rows.row(pos), AppError) << pos;
    EXPECT_EQ(rows.row(999).rows->integer(rows.row(999).row, 0), 1000);
}

TEST_F(SchemaGenerationTest, aStaleDatasetReadsNoRowWithOldColumnsAndIsReadAgainOnItsRow) {
    TableDataset data(db);
    data.setTableName(QStringLiteral("t"));
    data.open();
    data.loadAll();
    ASSERT_EQ(data.columnCount(), 2);
    ASSERT_EQ(data.displayText(0, 1), QStringLiteral("r1"));
    data.setCurrentRow(700);

    runSql(file, QStringLiteral("ALTER TABLE t ADD COLUMN c INTEGER DEFAULT 7"));
    // Row 701 was not read: it is not read with the old column list.
    EXPECT_EQ(data.displayText(700, 0), QString());
    EXPECT_TRUE(data.isStale());

    data.reread();
    EXPECT_FALSE(data.isStale());
    EXPECT_EQ(data.columnCount(), 3);
    EXPECT_EQ(data.currentRow(), 700);
    EXPECT_EQ(data.key(700), 701);
    EXPECT_EQ(data.displayText(700, 2), QStringLiteral("7"));

    // A delete that meets a changed schema deletes the row chosen, by its rowid.
    runSql(file, QStringLiteral("ALTER TABLE t ADD COLUMN d TEXT"));
    EXPECT_TRUE(data.deleteCurrentRow([] { return true; }));
    EXPECT_EQ(selectRows(file, QStringLiteral("SELECT count(*), sum(rowid = 701) FROM t")),
              QStringList{QStringLiteral("999|0")});
    EXPECT_EQ(data.columnCount(), 4);
}
