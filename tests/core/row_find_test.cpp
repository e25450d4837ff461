// Finding among the rows the data tab shows: the source's positions turned into shown rows around
// a row being inserted, a search that goes on in steps, and one that cannot go on.
#include "rows/RowFind.h"

#include <gtest/gtest.h>

#include <set>

namespace {

using namespace std::chrono_literals;

// A source of `count` rows of which those at `matches` match any filter; a search looks at no
// more than `step` rows a call (none at all when `stuck`, as rows still being read elsewhere).
class FakeRows : public RowSource {
public:
    FakeRows(std::int64_t count, std::set<std::int64_t> matches, std::int64_t step = 1000)
        : m_count(count), m_matches(std::move(matches)), m_step(step) {}
    bool stuck = false;
    std::vector<std::int64_t> searchedFrom;

    const std::vector<ResultColumn>& columns() const override { return m_columns; }
    int keyColumn() const override { return -1; }
    std::int64_t scan(std::chrono::nanoseconds) override { return 0; }
    bool isComplete() const override { return true; }
    std::int64_t rowCount() const override { return m_count; }
    RowRef row(std::int64_t) override { return {}; }
    bool isCached(std::int64_t) const override { return true; }
    void rowInserted(std::int64_t, const RowKey&) override {}
    void rowUpdated(std::int64_t, const RowKey&) override {}
    void rowDeleted(std::int64_t) override {}
    void dropCache() override {}
    size_t memoryUsage() const override { return 0; }
    std::optional<std::int64_t> find(const RowFilter&, std::int64_t from, std::chrono::nanoseconds,
                                     std::int64_t* next) override {
        searchedFrom.push_back(from);
        if (stuck) {
            *next = from;
            return std::nullopt;
        }
        const std::int64_t end = std::min(from + m_step, m_count);
        const auto it = m_matches.lower_bound(from);
        if (it != m_matches.end() && *it < end)
            return *it;
        *next = end;
        return std::nullopt;
    }

private:
    std::vector<ResultColumn> m_columns;
    std::int64_t m_count;
    std::set<std::int64_t> m_matches;
    std::int64_t m_step;
};

// Source rows 0..9, rows 2 and 7 matching; a row being inserted at shown row 5.
struct Fixture {
    FakeRows rows{10, {2, 7}};
    EditBuffer cursor;
    Fixture() {
        cursor.open(1, 0);
        cursor.beginInsert(5);
    }
};

TEST(RowFind, matchesAreShownRowsAndTheRowBeingInsertedIsSkipped) {
    struct Case {
        std::int64_t from;
        std::optional<std::int64_t> found; // a shown row
        std::int64_t searchedFrom;         // the source position the search began at
    };
    const Case cases[] = {
        {-3, 2, 0}, // before the first row: from the first
        {2, 2, 2},
        {3, 8, 3}, // source row 7 shows one further down
        {5, 8, 5}, // the row being inserted is not searched: from the next
        {6, 8, 5},
        {9, std::nullopt, 8},
        {11, std::nullopt, 10}, // past the end
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "from " << c.from);
        Fixture f;
        std::int64_t next = -1;
        const std::optional<std::int64_t> found =
            findShownRow(f.rows, 10, f.cursor, {}, c.from, 0ns, &next);
        EXPECT_EQ(found, c.found);
        ASSERT_EQ(f.rows.searchedFrom.size(), 1u);
        EXPECT_EQ(f.rows.searchedFrom[0], c.searchedFrom);
        if (!found) {
            EXPECT_EQ(next, 11); // every shown row, the inserted one too
        }
    }
}

TEST(RowFind, aSearchInStepsGoesOnFromTheShownRowWhereTheLastEnded) {
    FakeRows rows{10, {9}, 3};
    EditBuffer cursor;
    cursor.open(1, 0);
    cursor.beginInsert(2);
    std::int64_t next = -1;
    EXPECT_EQ(findShownRow(rows, 10, cursor, {}, 0, 0ns, &next), std::nullopt);
    EXPECT_EQ(next, 4); // source rows 0-2 searched: the next is source row 3, shown as 4
    EXPECT_EQ(findShownRow(rows, 10, cursor, {}, next, 0ns, &next), std::nullopt);
    EXPECT_EQ(next, 7);
    EXPECT_EQ(findShownRow(rows, 10, cursor, {}, next, 0ns, &next), std::nullopt);
    EXPECT_EQ(next, 10);
    EXPECT_EQ(findShownRow(rows, 10, cursor, {}, next, 0ns, &next), 10);
}

TEST(RowFind, aKeyIsFoundAcrossStepsAndASearchThatCannotGoOnEnds) {
    FakeRows rows{10, {8}, 3};
    EditBuffer cursor;
    cursor.open(1, 0);
    EXPECT_EQ(findKeyedRow(rows, 10, cursor, keyMatch(42, QStringLiteral("rowid"), {}), 0ns), 8);
    EXPECT_EQ(rows.searchedFrom, (std::vector<std::int64_t>{0, 3, 6}));

    FakeRows stuck{10, {8}};
    stuck.stuck = true;
    EXPECT_EQ(findKeyedRow(stuck, 10, cursor, keyMatch(42, QStringLiteral("rowid"), {}), 0ns),
              std::nullopt);
    EXPECT_EQ(stuck.searchedFrom.size(), 1u);
}

} // namespace
