#include "connection/ResultSet.h"

#include <gtest/gtest.h>

namespace {

// Enough rows to span several storage blocks.
constexpr int kRows = 40000;

ResultSet numbered() {
    ResultSet set({{QStringLiteral("n"), {}}, {QStringLiteral("t"), {}}});
    for (int r = 0; r < kRows; ++r) {
        set.appendNullRow();
        set.setValue(r, 0, CellValue::fromInteger(r));
        set.setValue(r, 1, CellValue::fromText(QString::number(r)));
    }
    return set;
}

TEST(ResultSetStorage, KeepsEveryCellAcrossStorageBlocks) {
    const ResultSet set = numbered();
    ASSERT_EQ(set.rowCount(), kRows);
    for (int r : {0, 16383, 16384, 32768, kRows - 1}) {
        EXPECT_EQ(set.integer(r, 0), r);
        EXPECT_EQ(set.text(r, 1), QString::number(r));
    }
}

TEST(ResultSetStorage, InsertsAndRemovesRowsAcrossBlockBoundaries) {
    ResultSet set = numbered();
    set.insertNullRow(16384);
    EXPECT_TRUE(set.isNull(16384, 0));
    EXPECT_EQ(set.integer(16383, 0), 16383);
    EXPECT_EQ(set.integer(16385, 0), 16384);
    EXPECT_EQ(set.integer(kRows, 0), kRows - 1);
    set.setValue(16384, 1, CellValue::fromText(QStringLiteral("new")));
    EXPECT_EQ(set.text(16384, 1), QStringLiteral("new"));
    set.removeRow(0);
    set.removeRow(16383); // the inserted row
    ASSERT_EQ(set.rowCount(), kRows - 1);
    for (int r = 0; r < kRows - 1; ++r)
        ASSERT_EQ(set.integer(r, 0), r + 1) << r;
    EXPECT_EQ(set.type(kRows - 2, 0), ResultSet::Type::Integer);
}

TEST(ResultSetStorage, MixedTypesInOneColumnStayReadable) {
    ResultSet set({{QStringLiteral("v"), {}}});
    for (int r = 0; r < kRows; ++r) {
        set.appendNullRow();
        if (r % 3 == 1)
            set.setValue(r, 0, CellValue::fromReal(r + 0.5));
        else if (r % 3 == 2)
            set.setValue(r, 0, CellValue::fromText(QStringLiteral("t%1").arg(r)));
    }
    EXPECT_TRUE(set.isNull(30000, 0));
    EXPECT_DOUBLE_EQ(set.real(30001, 0), 30001.5);
    EXPECT_EQ(set.text(30002, 0), QStringLiteral("t30002"));
}

TEST(ResultSetStorage, SmallIntegersWidenWhenALargerValueArrives) {
    ResultSet set({{QStringLiteral("v"), {}}});
    for (int r = 0; r < kRows; ++r) {
        set.appendNullRow();
        set.setValue(r, 0, CellValue::fromInteger(r % 2 ? -r : r));
    }
    const size_t narrow = set.memoryUsage();
    set.setValue(20000, 0, CellValue::fromInteger(5000000000LL));
    EXPECT_GT(set.memoryUsage(), narrow);
    EXPECT_EQ(set.integer(20000, 0), 5000000000LL);
    EXPECT_EQ(set.integer(19999, 0), -19999);
    EXPECT_EQ(set.integer(kRows - 1, 0), -(kRows - 1));
    set.setValue(3, 0, CellValue::fromInteger(INT32_MIN));
    EXPECT_EQ(set.integer(3, 0), INT32_MIN);
}

TEST(ResultSetStorage, RowsAppendedAfterRemovalsAndAMoveLandWhereTheyAreRead) {
    // Removing rows back across a block's edge, clearing, and moving the set must leave the next
    // append writing at the row after the last one.
    for (const int removed : {1, 2, 16385}) {
        ResultSet set({{QStringLiteral("n"), {}}});
        for (int r = 0; r < 16385; ++r)
            set.setValue(set.appendNullRow(), 0, CellValue::fromInteger(r));
        for (int i = 0; i < removed; ++i)
            set.removeRow(set.rowCount() - 1);
        ResultSet moved = std::move(set);
        const int first = moved.rowCount();
        for (int r = first; r < first + 20000; ++r)
            moved.setValue(moved.appendNullRow(), 0, CellValue::fromInteger(r));
        ASSERT_EQ(moved.rowCount(), first + 20000) << removed;
        for (int r = 0; r < moved.rowCount(); ++r)
            ASSERT_EQ(moved.integer(r, 0), r) << removed << " " << r;
        moved.clearRows();
        moved.setValue(moved.appendNullRow(), 0, CellValue::fromInteger(7));
        EXPECT_EQ(moved.integer(0, 0), 7);
    }
}

} // namespace
