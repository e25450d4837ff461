// A result larger than its memory budget: the blocks past the budget go to a temporary file, the
// set keeps little more than the budget in memory, and every cell still reads, changes and goes.
#include "connection/Connection.h"
#include "connection/ResultSet.h"
#include "support/TempDir.h"

#include <QDir>
#include <QFileInfo>
#include <gtest/gtest.h>

namespace {

constexpr int kRows = 200'000;
constexpr size_t kBudget = size_t{1} << 20;

// Every column kind: small and large integers, reals, text, a large blob now and then, NULLs.
const char kSelect[] =
    "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 200000) "
    "SELECT x, x * 4294967296, x * 0.5, printf('text-%034d', x), "
    "CASE WHEN x % 1000 = 0 THEN zeroblob(20000 + x / 1000) END FROM c";

void expectRow(const ResultSet& set, int row, int x) {
    ASSERT_EQ(set.integer(row, 0), x) << "row " << row;
    EXPECT_EQ(set.integer(row, 1), std::int64_t{x} * 4294967296) << "row " << row;
    EXPECT_EQ(set.real(row, 2), x * 0.5) << "row " << row;
    EXPECT_EQ(set.text(row, 3), QStringLiteral("text-%1").arg(x, 34, 10, QLatin1Char('0')))
        << "row " << row;
    if (x % 1000 == 0) {
        ASSERT_EQ(set.type(row, 4), CellValue::Type::Blob) << "row " << row;
        EXPECT_EQ(set.bytes(row, 4).size(), 20000 + x / 1000) << "row " << row;
    } else {
        EXPECT_TRUE(set.isNull(row, 4)) << "row " << row;
    }
}

class ResultSetSpill : public ::testing::Test {
protected:
    TempDir dir;
    Connection db;

    void SetUp() override { db.setDatabase(dir.file(QStringLiteral("any.sqb"))); }
    // Reads the statement's rows into `set`.
    void fill(ResultSet& set) {
        Statement statement = db.prepare(QString::fromLatin1(kSelect));
        while (statement.step())
            statement.appendRowTo(set);
    }
    ResultSet emptySet() {
        std::vector<ResultColumn> columns;
        for (int c = 0; c < 5; ++c)
            columns.push_back({QStringLiteral("c%1").arg(c), {}});
        ResultSet set(std::move(columns));
        set.setMemoryBudget(kBudget);
        return set;
    }
};

TEST_F(ResultSetSpill, aResultPastItsBudgetKeepsLittleInMemoryAndReadsWhole) {
    ResultSet set = emptySet();
    fill(set);
    ASSERT_EQ(set.rowCount(), kRows);
    // About 18 MB of cells: nearly all of them went to the file, and the memory held stays
    // near the budget (the blocks being filled come on top).
    EXPECT_GT(set.spilledBytes(), size_t{15} << 20);
    EXPECT_LT(set.memoryUsage(), kBudget + (size_t{2} << 20));
    for (int r = 0; r < kRows; r += 7)
        expectRow(set, r, r + 1);
    expectRow(set, kRows - 1, kRows);
}

// What the open files of the process are.
QStringList openFiles() {
    QStringList targets;
    for (const QFileInfo& fd :
         QDir(QStringLiteral("/proc/self/fd")).entryInfoList(QDir::System | QDir::Files))
        targets << fd.symLinkTarget();
    return targets;
}

TEST_F(ResultSetSpill, theRowsOfAnEncryptedDatabaseSpillToMemoryNeverToADiskFile) {
    // Files the process had open before (those its caller handed it among them) are not the
    // spill's.
    const QStringList before = openFiles();
    ResultSet set = emptySet();
    set.keepSpillInMemory();
    fill(set);
    ASSERT_GT(set.spilledBytes(), size_t{15} << 20);
    expectRow(set, kRows - 1, kRows);
    // The file the rows went to is one in memory; no file opened since is a spill on disk.
    bool inMemory = false;
    for (const QString& target : openFiles()) {
        inMemory = inMemory || target.startsWith(QLatin1String("/memfd:result"));
        EXPECT_FALSE(!before.contains(target) && target.startsWith(QDir::tempPath()) &&
                     !target.startsWith(dir.path()))
            << target.toStdString();
    }
    EXPECT_TRUE(inMemory);
}

TEST_F(ResultSetSpill, spilledRowsCanBeChangedInsertedRemovedAndCleared) {
    ResultSet set = emptySet();
    fill(set);
    ASSERT_GT(set.spilledBytes(), 0u);
    set.setValue(1000, 3, CellValue::fromText(QStringLiteral("changed")));
    set.setValue(2000, 0, CellValue::fromReal(1.5)); // the column's type changes
    set.insertNullRow(5000);
    set.removeRow(0);
    EXPECT_EQ(set.text(999, 3), QStringLiteral("changed"));
    EXPECT_EQ(set.real(1999, 0), 1.5);
    EXPECT_TRUE(set.isNull(4999, 0));
    expectRow(set, 5000, 5001);
    expectRow(set, kRows - 1, kRows);
    expectRow(set, 4998, 5000);

    // The file is used again by the next rows.
    set.clearRows();
    EXPECT_EQ(set.spilledBytes(), 0u);
    fill(set);
    ASSERT_EQ(set.rowCount(), kRows);
    for (int r : {0, 16383, 16384, 100'000, kRows - 1})
        expectRow(set, r, r + 1);
}

} // namespace
