// The cursor and the edit buffer of the data tab: where the row being inserted stands among the
// source's rows, and which cells hold a change.
#include "rows/EditBuffer.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(EditBuffer, theRowBeingInsertedStandsAtItsPlaceAndTheSourcesRowsMoveDownPastIt) {
    struct Case {
        std::int64_t sourceRows;
        std::int64_t insertAt;
        std::vector<std::int64_t> sourceOfShown; // the source position of each shown row
    };
    const Case cases[] = {
        {3, 0, {-1, 0, 1, 2}},
        {3, 1, {0, -1, 1, 2}},
        {3, 3, {0, 1, 2, -1}},
        {0, 0, {-1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.sourceRows << " rows, insert at " << c.insertAt);
        EditBuffer b;
        b.open(2, c.sourceRows > 0 ? 0 : -1);
        EXPECT_EQ(b.shownCount(c.sourceRows), c.sourceRows);
        b.beginInsert(c.insertAt);
        EXPECT_EQ(b.current(), c.insertAt);
        ASSERT_EQ(b.shownCount(c.sourceRows), static_cast<std::int64_t>(c.sourceOfShown.size()));
        for (std::int64_t row = 0; row < b.shownCount(c.sourceRows); ++row) {
            const std::int64_t pos = b.sourcePosition(row);
            EXPECT_EQ(pos, c.sourceOfShown[static_cast<size_t>(row)]) << "shown row " << row;
            if (pos >= 0) {
                EXPECT_EQ(b.shownRow(pos), row);
            }
        }
        b.endEdit();
        EXPECT_EQ(b.shownCount(c.sourceRows), c.sourceRows);
        EXPECT_EQ(b.sourcePosition(c.insertAt), c.insertAt);
    }
}

TEST(EditBuffer, onlyTheChangedCellsOfTheRowBeingEditedHoldAChange) {
    EditBuffer b;
    b.open(3, 0);
    EXPECT_EQ(b.state(), EditBuffer::State::Browsing);
    b.setCurrent(4);
    b.beginEdit(4);
    EXPECT_TRUE(b.isPending());
    EXPECT_FALSE(b.isInserting());
    EXPECT_FALSE(b.hasChanges());
    b.setChange(1, CellValue::fromText(QStringLiteral("new")));
    b.setChange(2, CellValue::null()); // a change to NULL is a change
    EXPECT_TRUE(b.hasChanges());
    ASSERT_NE(b.change(4, 1), nullptr);
    EXPECT_EQ(b.change(4, 1)->bytes, QByteArray("new"));
    EXPECT_EQ(b.change(4, 2)->type, CellValue::Type::Null);
    EXPECT_EQ(b.change(4, 0), nullptr);
    EXPECT_EQ(b.change(3, 1), nullptr); // another row holds none
    b.setChange(1, std::nullopt);
    b.setChange(2, std::nullopt);
    EXPECT_FALSE(b.hasChanges());

    b.setChange(0, CellValue::fromInteger(7));
    b.endEdit();
    EXPECT_EQ(b.state(), EditBuffer::State::Browsing);
    EXPECT_EQ(b.current(), 4);
    EXPECT_EQ(b.editRow(), -1);
    EXPECT_FALSE(b.hasChanges());
    EXPECT_EQ(b.change(4, 0), nullptr);

    // A new row starts blank, and closing forgets everything.
    b.beginInsert(2);
    EXPECT_FALSE(b.hasChanges());
    b.setChange(0, CellValue::fromInteger(1));
    b.close();
    EXPECT_EQ(b.state(), EditBuffer::State::Closed);
    EXPECT_EQ(b.current(), -1);
    EXPECT_FALSE(b.hasChanges());
}

} // namespace
