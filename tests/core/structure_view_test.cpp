#include "connection/Connection.h"
#include "schema/StructureView.h"
#include "support/TempDir.h"

#include <QAbstractItemModelTester>

#include <gtest/gtest.h>

namespace {

FieldRecord field(const char* name, int notnull, int pk, const char* dflt = "") {
    return FieldRecord{0,       QString::fromUtf8(name), QStringLiteral("integer"),
                       notnull, QString::fromUtf8(dflt), pk};
}

TEST(StructureView, ShowsPrimaryKeyAndNotNullFlags) {
    struct Case {
        int notnull;
        int pk;
        const char* notNullText;
        const char* pkText;
    };
    // SQLite reports 1 for every NOT NULL column: any value other than 0 reads "Yes".
    const Case cases[] = {{0, 0, "No", "No"},
                          {1, 1, "Yes", "Yes"},
                          {2, 2, "Yes", "No"},
                          {99, 3, "Yes", "No"},
                          {-1, -1, "Yes", "No"}};
    FieldGrid grid(10);
    QAbstractItemModelTester tester(&grid, QAbstractItemModelTester::FailureReportingMode::Fatal);
    QList<FieldRecord> fields;
    for (const Case& c : cases)
        fields << field("c", c.notnull, c.pk);
    fillStructureGrid(grid, fields);
    ASSERT_EQ(grid.gridRowCount(), 6);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(grid.cell(FieldGrid::NotNullCol, i + 1), QString::fromUtf8(cases[i].notNullText))
            << i;
        EXPECT_EQ(grid.cell(FieldGrid::PrimaryCol, i + 1), QString::fromUtf8(cases[i].pkText)) << i;
    }
}

TEST(StructureView, WritesHeaderNumbersAndFieldTexts) {
    FieldGrid grid(10);
    fillStructureGrid(grid, {FieldRecord{0, QStringLiteral("name"), QStringLiteral("VARCHAR(20)"),
                                         0, QStringLiteral("'x'"), 0}});
    const QStringList header = {QString(),
                                QStringLiteral("Name"),
                                QStringLiteral("Type"),
                                QStringLiteral("default value"),
                                QStringLiteral("primary key"),
                                QStringLiteral("Not Null")};
    for (int c = 0; c < 6; ++c)
        EXPECT_EQ(grid.cell(c, 0), header[c]);
    EXPECT_EQ(grid.cell(0, 1), QStringLiteral("1"));
    EXPECT_EQ(grid.cell(1, 1), QStringLiteral("name"));
    EXPECT_EQ(grid.cell(2, 1), QStringLiteral("VARCHAR(20)"));
    EXPECT_EQ(grid.cell(3, 1), QStringLiteral("'x'"));
}

TEST(StructureView, ReShowingANarrowerThenAWiderTableLeavesNoOldText) {
    FieldGrid grid(10);
    QAbstractItemModelTester tester(&grid, QAbstractItemModelTester::FailureReportingMode::Fatal);
    QList<FieldRecord> seven, three;
    for (int i = 0; i < 7; ++i)
        seven << field(QStringLiteral("old%1").arg(i).toUtf8().constData(), 1, 0, "5");
    for (int i = 0; i < 3; ++i)
        three << field(QStringLiteral("new%1").arg(i).toUtf8().constData(), 0, 0);
    fillStructureGrid(grid, seven);
    fillStructureGrid(grid, three);
    ASSERT_EQ(grid.gridRowCount(), 4);
    for (int r = 1; r <= 3; ++r) {
        EXPECT_EQ(grid.cell(1, r), QStringLiteral("new%1").arg(r - 1));
        EXPECT_EQ(grid.cell(3, r), QString());
        EXPECT_EQ(grid.cell(5, r), QStringLiteral("No"));
    }
    fillStructureGrid(grid, seven);
    ASSERT_EQ(grid.gridRowCount(), 8);
    for (int r = 1; r <= 7; ++r) {
        EXPECT_EQ(grid.cell(0, r), QString::number(r));
        EXPECT_EQ(grid.cell(1, r), QStringLiteral("old%1").arg(r - 1));
    }
}

TEST(StructureView, DescribesATableWhoseNameHoldsAQuoteABlankAndASemicolon) {
    TempDir dir;
    const QString file = dir.file(QStringLiteral("s.sqb"));
    runSql(file, QStringLiteral("CREATE TABLE \"a\"\"b c;d\"(id INTEGER PRIMARY KEY, "
                                "v VARCHAR(3) NOT NULL DEFAULT 'q', w);"));
    Connection db;
    db.setDatabase(file);
    FieldGrid grid(10);
    fillStructureGrid(grid, db.getTableInfo(QStringLiteral("a\"b c;d")));
    ASSERT_EQ(grid.gridRowCount(), 4);
    const QStringList row2 = {QStringLiteral("2"),          QStringLiteral("v"),
                              QStringLiteral("VARCHAR(3)"), QStringLiteral("'q'"),
                              QStringLiteral("No"),         QStringLiteral("Yes")};
    for (int c = 0; c < 6; ++c)
        EXPECT_EQ(grid.cell(c, 2), row2[c]);
    EXPECT_EQ(grid.cell(4, 1), QStringLiteral("Yes"));
    EXPECT_EQ(grid.cell(2, 3), QString());
}

TEST(StructureView, ShowsOnlyTheHeaderForATableThatDoesNotExist) {
    TempDir dir;
    Connection db;
    db.setDatabase(dir.file(QStringLiteral("e.sqb")));
    FieldGrid grid(10);
    fillStructureGrid(grid, db.getTableInfo(QStringLiteral("missing")));
    EXPECT_EQ(grid.gridRowCount(), 1);
    EXPECT_EQ(grid.cell(1, 0), QStringLiteral("Name"));
}

} // namespace
