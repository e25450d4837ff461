// Removing a row of a field grid.
#include "columns/FieldGridRows.h"
#include "schema/FieldGrid.h"

#include <gtest/gtest.h>

#include <QStringList>

namespace {

// A grid with data rows named a, b, c ... and row numbers 1, 2, 3 ...
void fill(FieldGrid& g, int rows) {
    g.setGridRowCount(rows + 1);
    for (int r = 1; r <= rows; ++r) {
        g.setCell(FieldGrid::NumberCol, r, QString::number(r));
        g.setCell(FieldGrid::NameCol, r, QString(QChar(u'a' + r - 1)));
        g.setCell(FieldGrid::NotNullCol, r, r % 2 ? yesText() : noText());
    }
}

QStringList rows(const FieldGrid& g) {
    QStringList out;
    for (int r = 1; r < g.gridRowCount(); ++r)
        out << g.cell(FieldGrid::NumberCol, r) + QLatin1Char('|') + g.cell(FieldGrid::NameCol, r) +
                   QLatin1Char('|') + g.cell(FieldGrid::NotNullCol, r);
    return out;
}

TEST(DeleteGridRow, movesLaterRowsUpWithTheirNumbersAndKeepsTheCurrentRow) {
    FieldGrid g;
    fill(g, 3);
    g.setCurrentRow(2);
    deleteGridRow(g, 2);
    EXPECT_EQ(rows(g), (QStringList{QStringLiteral("1|a|Yes"), QStringLiteral("3|c|Yes")}));
    EXPECT_EQ(g.gridRowCount(), 3);
    EXPECT_EQ(g.currentRow(), 2);
}

TEST(DeleteGridRow, removingTheLastRowMakesTheNewLastRowCurrent) {
    FieldGrid g;
    fill(g, 3);
    g.setCurrentRow(3);
    deleteGridRow(g, 3);
    EXPECT_EQ(rows(g), (QStringList{QStringLiteral("1|a|Yes"), QStringLiteral("2|b|No")}));
    EXPECT_EQ(g.currentRow(), 2);
}

TEST(DeleteGridRow, ignoresTheHeaderAndRowsOutsideTheGrid) {
    FieldGrid g;
    fill(g, 2);
    g.setCell(FieldGrid::NameCol, 0, QStringLiteral("Name"));
    for (int row : {0, 3, -1})
        deleteGridRow(g, row);
    EXPECT_EQ(rows(g), (QStringList{QStringLiteral("1|a|Yes"), QStringLiteral("2|b|No")}));
    EXPECT_EQ(g.cell(FieldGrid::NameCol, 0), QStringLiteral("Name"));
}

} // namespace
