#include "connection/Connection.h"
#include "connection/ResultSet.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

TEST(ResultSet, keepsEveryTypeOfValueAndMixedColumns) {
    TempDir dir;
    const QString file = dir.file(QStringLiteral("r.sqb"));
    runSql(file, QStringLiteral("create table t(v);"
                                "insert into t values(9223372036854775807);"
                                "insert into t values(-1.5);"
                                "insert into t values('中文 text');"
                                "insert into t values(x'00ff');"
                                "insert into t values(null);"
                                "insert into t values(zeroblob(100000));"));
    Connection db;
    db.setDatabase(file);
    const ResultSet rows = db.fetch(QStringLiteral("select v from t order by rowid"));
    ASSERT_EQ(rows.rowCount(), 6);
    using T = ResultSet::Type;
    EXPECT_EQ(rows.type(0, 0), T::Integer);
    EXPECT_EQ(rows.integer(0, 0), 9223372036854775807LL);
    EXPECT_EQ(rows.real(1, 0), -1.5);
    EXPECT_EQ(rows.text(2, 0), QStringLiteral("中文 text"));
    EXPECT_EQ(rows.type(3, 0), T::Blob);
    EXPECT_EQ(rows.bytes(3, 0).toByteArray(), QByteArray("\x00\xff", 2));
    EXPECT_TRUE(rows.isNull(4, 0));
    EXPECT_EQ(rows.bytes(5, 0).size(), 100000);
}

TEST(ResultSet, rowsCanBeInsertedChangedAndRemoved) {
    ResultSet rows({{QStringLiteral("a"), {}}, {QStringLiteral("b"), {}}});
    const std::int64_t r0 = rows.appendNullRow();
    rows.setValue(r0, 0, CellValue::fromInteger(1));
    rows.setValue(r0, 1, CellValue::fromText(QStringLiteral("one")));
    const std::int64_t r1 = rows.appendNullRow();
    rows.setValue(r1, 0, CellValue::fromInteger(3));
    rows.insertNullRow(1);
    rows.setValue(1, 0, CellValue::fromReal(2.5));
    ASSERT_EQ(rows.rowCount(), 3);
    EXPECT_EQ(rows.text(0, 1), QStringLiteral("one"));
    EXPECT_EQ(rows.real(1, 0), 2.5);
    EXPECT_TRUE(rows.isNull(1, 1));
    EXPECT_EQ(rows.integer(2, 0), 3);
    rows.removeRow(0);
    EXPECT_EQ(rows.rowCount(), 2);
    EXPECT_EQ(rows.real(0, 0), 2.5);
    rows.setValue(1, 1, CellValue::fromText(QStringLiteral("three")));
    EXPECT_EQ(rows.text(1, 1), QStringLiteral("three"));
    EXPECT_TRUE(rows.isNull(0, 1));
}
