// Composition of CREATE TABLE text from a field grid, and the length of a VARCHAR column.
#include "schema/FieldGrid.h"
#include "tabledef/CreateTableSql.h"
#include "tabledef/FieldLength.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

QString q(const char* s) {
    return QString::fromUtf8(s);
}

// One data row: Name, Type, default value, primary key, Not Null.
using Row = std::vector<const char*>;

// A grid with the header row, the given rows, then `blankRows` blank rows.
std::unique_ptr<FieldGrid> gridOf(const std::vector<Row>& rows, int blankRows = 0) {
    auto grid = std::make_unique<FieldGrid>(static_cast<int>(rows.size()) + 1 + blankRows);
    for (size_t r = 0; r < rows.size(); ++r)
        for (size_t c = 0; c < rows[r].size(); ++c)
            grid->setCell(static_cast<int>(c) + 1, static_cast<int>(r) + 1, q(rows[r][c]));
    return grid;
}

struct BuildCase {
    const char* what;
    const char* table;
    std::vector<Row> rows;
    const char* expected;
};

const BuildCase kBuildCases[] = {
    {"worked example",
     "books",
     {{"id", "integer", "", "Yes", "Yes"},
      {"title", "VARCHAR(20)", "none", "No", "Yes"},
      {"memo", "TEXT", "it's", "No", "No"}},
     "create table books([id] integer Not Null Primary key ,[title] VARCHAR(20) default 'none' "
     "Not Null ,[memo] TEXT default 'it''s')"},
    {"default and not null",
     "t",
     {{"qty", "integer", "0", "No", "Yes"}},
     "create table t([qty] integer default '0' Not Null )"},
    {"first-row key ignores default and not null",
     "t",
     {{"n", "integer", "5", "Yes", "No"}},
     "create table t([n] integer Not Null Primary key )"},
    {"no clauses", "t", {{"note", "TEXT", "", "No", "No"}}, "create table t([note] TEXT)"},
    {"blank default is a default",
     "t",
     {{"a", "TEXT", "  ", "No", "No"}},
     "create table t([a] TEXT default '  ')"},
    {"empty type",
     "t",
     {{"a", "", "", "No", "No"}, {"b", "", "x", "No", "No"}},
     "create table t([a] ,[b]  default 'x')"},
    {"flags compare exactly", "t", {{"a", "int", "", "YES", "yes"}}, "create table t([a] int)"},
    {"blank table name kept", " ", {{"a", "int", "", "No", "No"}}, "create table  ([a] int)"},
    {"single key on a later row",
     "t",
     {{"a", "TEXT", "x", "No", "Yes"},
      {"id", "integer", "7", "Yes", "Yes"},
      {"b", "int", "", "No", "No"}},
     "create table t([a] TEXT default 'x' Not Null ,[id] integer Not Null Primary key ,[b] int)"},
    {"two keys make a table constraint in row order",
     "t",
     {{"a", "int", "1", "Yes", "Yes"},
      {"b", "TEXT", "", "No", "No"},
      {"c", "int", "", "Yes", "No"}},
     "create table t([a] int default '1' Not Null ,[b] TEXT,[c] int,primary key([a],[c]))"},
    {"a name holding ] is a quoted identifier",
     "t",
     {{"x]y", "int", "", "No", "No"},
      {"p\"q]", "int", "", "Yes", "No"},
      {"r]", "int", "", "Yes", "No"}},
     "create table t(\"x]y\" int,\"p\"\"q]\" int,\"r]\" int,primary key(\"p\"\"q]\",\"r]\"))"},
    {"other names keep brackets",
     "t",
     {{"a:b [c", "int", "", "No", "No"}},
     "create table t([a:b [c] int)"},
};

TEST(BuildCreateTableSql, composesEachRowWithItsClauses) {
    for (const BuildCase& c : kBuildCases) {
        auto grid = gridOf(c.rows);
        EXPECT_EQ(BuildCreateTableSql(q(c.table), *grid), q(c.expected)) << c.what;
    }
}

TEST(BuildCreateTableSql, takesEveryRowAndWritesEmptyLaterNamesAsEmptyBrackets) {
    auto grid =
        gridOf({{"a", "int", "", "No", "No"}, {"", "", "", "", ""}, {"c", "int", "", "No", "No"}});
    EXPECT_EQ(BuildCreateTableSql(q("t"), *grid), q("create table t([a] int,[] ,[c] int)"));
}

TEST(BuildCreateTableSql, failsOnEmptyTableNameOrEmptyFirstName) {
    auto filled = gridOf({{"a", "int", "", "No", "No"}});
    EXPECT_EQ(BuildCreateTableSql(QString(), *filled), q("fail"));
    auto firstEmpty = gridOf({{"", "int", "", "No", "No"}, {"b", "int", "", "No", "No"}});
    EXPECT_EQ(BuildCreateTableSql(q("t"), *firstEmpty), q("fail"));
}

TEST(BuildCreateTableSql, gridWithoutDataRowsGivesEmptyColumnList) {
    FieldGrid grid(1);
    EXPECT_EQ(BuildCreateTableSql(q("t1"), grid), q("create table t1()"));
}

TEST(DesignedTable, composesRowsUpToTheFirstLaterEmptyName) {
    auto grid = gridOf({{"id", "integer", "", "Yes", "Yes"},
                        {"title", "VARCHAR(20)", "none", "No", "Yes"},
                        {"memo", "TEXT", "it's", "No", "No"}},
                       1);
    DesignedTable t = composeDesignedTable(q("books"), *grid);
    EXPECT_TRUE(t.ok());
    EXPECT_EQ(t.sql, q("create table books([id] integer Not Null Primary key ,[title] VARCHAR(20) "
                       "default 'none' Not Null ,[memo] TEXT default 'it''s')"));

    // Rows after the first later empty name are ignored, their key marks included.
    auto gap = gridOf(
        {{"a", "int", "", "Yes", "No"}, {"", "", "", "", ""}, {"c", "int", "", "Yes", "No"}});
    t = composeDesignedTable(q("t"), *gap);
    EXPECT_EQ(t.sql, q("create table t([a] int Not Null Primary key )"));

    // Every row filled down to the last one.
    auto full = gridOf({{"a", "int", "", "No", "No"}, {"b", "int", "", "No", "No"}});
    EXPECT_EQ(composeDesignedTable(q("t"), *full).sql, q("create table t([a] int,[b] int)"));
}

TEST(DesignedTable, refusesEmptyTableNameThenEmptyFirstRow) {
    auto blank = gridOf({}, 1);
    DesignedTable t = composeDesignedTable(QString(), *blank);
    EXPECT_FALSE(t.ok());
    EXPECT_EQ(t.message, q("表名不能为空"));
    t = composeDesignedTable(q("t"), *blank);
    EXPECT_EQ(t.message, q("Error:no field!"));
    EXPECT_TRUE(t.sql.isEmpty());
    auto laterOnly = gridOf({{"", "", "", "", ""}, {"b", "int", "", "No", "No"}});
    EXPECT_EQ(composeDesignedTable(q("t"), *laterOnly).message, q("Error:no field!"));
}

TEST(FieldLength, acceptsDecimalWholeNumbersFromOneWithin32Bits) {
    const struct {
        const char* text;
        std::optional<int> value;
    } cases[] = {
        {"20", 20},
        {" 20 ", 20},
        {"1", 1},
        {"007", 7},
        {"2147483647", 2147483647},
        {"2147483648", {}},
        {"99999999999999999999", {}},
        {"0", {}},
        {"", {}},
        {"   ", {}},
        {"-5", {}},
        {"+5", {}},
        {"$14", {}},
        {"0x14", {}},
        {"x14", {}},
        {"2 0", {}},
        {"20a", {}},
        {"２０", {}},
        {"1.5", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(parseFieldLength(q(c.text)), c.value) << c.text;
}

TEST(FieldLength, refusalNamesTheText) {
    EXPECT_EQ(invalidIntegerMessage(q("abc")), q("'abc' is not a valid integer value"));
    EXPECT_EQ(invalidIntegerMessage(QString()), q("'' is not a valid integer value"));
}

} // namespace
