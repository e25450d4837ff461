// The table editor's grids: the columns of a design, edited cell by cell, and its constraints.
#include "columns/CreateTableText.h"
#include "tabledef/TableDesignModel.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <gtest/gtest.h>

namespace {

QString q(const char* s) {
    return QString::fromUtf8(s);
}

TableDesign designOf(const char* sql) {
    return readTableDesign(*splitCreateTable(q(sql)));
}

class DesignModelTest : public ::testing::Test {
protected:
    TableColumnsModel columns;
    ConstraintListModel constraints{columns};
    QAbstractItemModelTester columnsTester{&columns,
                                           QAbstractItemModelTester::FailureReportingMode::Fatal};
    QAbstractItemModelTester constraintsTester{
        &constraints, QAbstractItemModelTester::FailureReportingMode::Fatal};

    QString cell(int row, int col, int role = Qt::DisplayRole) const {
        return columns.data(columns.index(row, col), role).toString();
    }
    bool checked(int row, int col) const {
        return columns.data(columns.index(row, col), Qt::CheckStateRole).toInt() == Qt::Checked;
    }
    QStringList names() const {
        QStringList out;
        for (const ColumnDesign& c : columns.design().columns)
            out << c.name;
        return out;
    }
};

TEST_F(DesignModelTest, showsEachColumnAsARowWithItsClauses) {
    columns.setDesign(designOf("CREATE TABLE t(id INTEGER PRIMARY KEY AUTOINCREMENT, n TEXT NOT "
                               "NULL DEFAULT 'x' CHECK (n <> '') COLLATE NOCASE, g AS (id * 2))"));
    ASSERT_EQ(columns.rowCount(), 3);
    EXPECT_EQ(cell(0, TableColumnsModel::TypeCol), q("INTEGER"));
    EXPECT_TRUE(checked(0, TableColumnsModel::PrimaryKeyCol));
    EXPECT_TRUE(checked(0, TableColumnsModel::AutoincrementCol));
    EXPECT_FALSE(checked(0, TableColumnsModel::NotNullCol));
    EXPECT_TRUE(checked(1, TableColumnsModel::NotNullCol));
    EXPECT_EQ(cell(1, TableColumnsModel::DefaultCol), q("'x'"));
    EXPECT_EQ(cell(1, TableColumnsModel::CheckCol), q("n <> ''"));
    EXPECT_EQ(cell(1, TableColumnsModel::CollateCol), q("NOCASE"));
    EXPECT_EQ(cell(2, TableColumnsModel::GeneratedCol), q("id * 2"));
    // A generated column's expression is read-only; the flags are check boxes.
    EXPECT_FALSE(columns.flags(columns.index(2, TableColumnsModel::GeneratedCol)) &
                 Qt::ItemIsEditable);
    EXPECT_TRUE(columns.flags(columns.index(0, TableColumnsModel::UniqueCol)) &
                Qt::ItemIsUserCheckable);
}

TEST_F(DesignModelTest, renamingAColumnRenamesItInTheConstraintsThatUseIt) {
    columns.setDesign(designOf("CREATE TABLE t(a INT, b INT CHECK (b > a), UNIQUE (a, b))"));
    QSignalSpy changed(&columns, &TableColumnsModel::designChanged);
    ASSERT_TRUE(
        columns.setData(columns.index(0, TableColumnsModel::NameCol), q("x"), Qt::EditRole));
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(names(), (QStringList{q("x"), q("b")}));
    EXPECT_EQ(cell(1, TableColumnsModel::CheckCol), q("b > \"x\""));
    EXPECT_EQ(
        constraints.data(constraints.index(0, ConstraintListModel::DefinitionCol), Qt::DisplayRole)
            .toString(),
        q("(x, b)"));
}

TEST_F(DesignModelTest, checkingAutoincrementMakesTheColumnTheKeyAndUncheckingTheKeyDropsIt) {
    columns.setDesign(designOf("CREATE TABLE t(id INTEGER, v)"));
    const QModelIndex autoinc = columns.index(0, TableColumnsModel::AutoincrementCol);
    ASSERT_TRUE(columns.setData(autoinc, Qt::Checked, Qt::CheckStateRole));
    EXPECT_TRUE(checked(0, TableColumnsModel::PrimaryKeyCol));
    ASSERT_TRUE(columns.setData(columns.index(0, TableColumnsModel::PrimaryKeyCol), Qt::Unchecked,
                                Qt::CheckStateRole));
    EXPECT_FALSE(checked(0, TableColumnsModel::AutoincrementCol));
}

TEST_F(DesignModelTest, columnsAreAddedMovedAndRemovedWithTheirKeys) {
    columns.setDesign(designOf("CREATE TABLE t(a, b, c, PRIMARY KEY (a, c), FOREIGN KEY (c) "
                               "REFERENCES p)"));
    EXPECT_EQ(columns.addColumn(0), 1);
    EXPECT_EQ(names(), (QStringList{q("a"), q("字段1"), q("b"), q("c")}));
    EXPECT_EQ(columns.design().columns[1].origin, -1);
    EXPECT_EQ(columns.moveColumn(3, -1), 2);
    EXPECT_EQ(columns.moveColumn(0, -1), 0); // the first cannot go up
    EXPECT_EQ(names(), (QStringList{q("a"), q("字段1"), q("c"), q("b")}));
    columns.removeColumn(2);
    EXPECT_EQ(names(), (QStringList{q("a"), q("字段1"), q("b")}));
    ASSERT_EQ(constraints.rowCount(), 1);
    EXPECT_EQ(constraints.data(constraints.index(0, 1), Qt::DisplayRole).toString(), q("(a)"));
}

TEST_F(DesignModelTest, aSelfReferenceFollowsTheTablesNewName) {
    columns.setDesign(designOf("CREATE TABLE t(id INTEGER PRIMARY KEY, up REFERENCES t(id))"));
    columns.setTableName(q("tree"));
    EXPECT_EQ(columns.design().constraints[0].foreignTable, q("tree"));
    EXPECT_EQ(constraints.data(constraints.index(0, 1), Qt::DisplayRole).toString(),
              q("(up) → tree (id)"));
}

} // namespace
