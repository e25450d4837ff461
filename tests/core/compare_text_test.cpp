// The pure pieces of comparing two databases: how cells are ordered and matched, when two
// definitions read alike, which defaults are constants, and the SQL text of the script.
#include "compare/CellOrder.h"
#include "compare/CompareScript.h"
#include "compare/RowCompare.h"
#include "compare/SchemaCompare.h"
#include "connection/SqliteText.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

namespace {

CellView null() {
    return {};
}
CellView integer(std::int64_t v) {
    return {CellValue::Type::Integer, v, 0, {}};
}
CellView real(double v) {
    return {CellValue::Type::Real, 0, v, {}};
}
// The view borrows the literal's bytes and ends at the first zero byte, so an embedded zero cannot
// be written this way. The bytes need not be UTF-8: the GBK cases pass C4 E3.
CellView text(const char* utf8) {
    return {CellValue::Type::Text, 0, 0, QByteArrayView(utf8)};
}
CellView blob(const char* bytes) {
    return {CellValue::Type::Blob, 0, 0, QByteArrayView(bytes)};
}

// The comparisons are held to their sign and not to a size, so results are cut to -1, 0 or 1
// before they meet the table.
int sign(int v) {
    return v < 0 ? -1 : (v > 0 ? 1 : 0);
}

} // namespace

// Three questions about one pair of cells: where they sort, how they sort when ties between
// classes are broken, and whether they are the same value. The integer 1 and the real 1.0 answer
// 0, -1 and false: ORDER BY ties them, the exact order puts the integer first, and they do not
// match.
TEST(CompareCellOrder, cellsSortAsOrderByAndMatchOnlyWhenTheyAreTheSameValueOfTheSameClass) {
    struct Case {
        const char* what;
        CellView a;
        CellView b;
        Collation collation;
        TextEncoding16 encoding;
        int order;   // compareCells()
        int exactly; // compareCellsExactly()
        bool same;   // sameCell()
    };
    using E = TextEncoding16;
    // 9007199254740993 is 2^53 + 1, which no double holds; turned into a double it would become
    // 2^53 and tie falsely, so 1 is expected. The encoding matters for U+0101 against 'a': in
    // UTF-8 61 sorts before C4, in UTF-16le the bytes 61 00 sort after 01 01, and in UTF-16be 00
    // 61 sorts before 01 01.
    const Case cases[] = {
        {"NULL first", null(), integer(0), Collation::Binary, E::None, -1, -1, false},
        {"NULL against empty text", null(), text(""), Collation::Binary, E::None, -1, -1, false},
        {"numbers by value", integer(2), real(1.5), Collation::Binary, E::None, 1, 1, false},
        {"1 against 1.0", integer(1), real(1.0), Collation::Binary, E::None, 0, -1, false},
        {"a large integer against the nearest double", integer(9007199254740993),
         real(9007199254740992.0), Collation::Binary, E::None, 1, 1, false},
        {"-0.0 against 0.0", real(-0.0), real(0.0), Collation::Binary, E::None, 0, 0, true},
        {"numbers before text", integer(99), text("1"), Collation::Binary, E::None, -1, -1,
         false},
        {"text before a blob of its bytes", text("ab"), blob("ab"), Collation::Binary, E::None,
         -1, -1, false},
        {"BINARY tells case apart", text("A"), text("a"), Collation::Binary, E::None, -1, -1,
         false},
        {"NOCASE does not", text("A"), text("a"), Collation::NoCase, E::None, 0, -1, false},
        {"NOCASE folds ASCII only", text("\xC3\x84"), text("\xC3\xA4"), Collation::NoCase,
         E::None, -1, -1, false},
        {"RTRIM ignores trailing blanks", text("a  "), text("a"), Collation::RTrim, E::None, 0, 1,
         false},
        {"GBK bytes compare as bytes", text("\xC4\xE3"), text("\xC4\xE3"), Collation::Binary,
         E::None, 0, 0, true},
        {"UTF-8 in code point order", text("a"), text("\xC4\x81"), Collation::Binary, E::None,
         -1, -1, false},
        {"UTF-16le in byte order", text("a"), text("\xC4\x81"), Collation::Binary,
         E::LittleEndian, 1, 1, false},
        {"UTF-16be in code unit order", text("a"), text("\xC4\x81"), Collation::Binary,
         E::BigEndian, -1, -1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(sign(compareCells(c.a, c.b, c.collation, c.encoding)), c.order);
        // Swapping the cells must flip the sign, or a merge of two sorted streams would depend on
        // which side a row came from.
        EXPECT_EQ(sign(compareCells(c.b, c.a, c.collation, c.encoding)), -c.order);
        if (c.collation == Collation::Binary) {
            EXPECT_EQ(sign(compareCellsExactly(c.a, c.b, c.encoding)), c.exactly);
        }
        EXPECT_EQ(sameCell(c.a, c.b), c.same);
    }
}

TEST(CompareSchemaText, definitionsThatSqliteReadsAlikeCompareEqual) {
    struct Case {
        const char* a;
        const char* b;
        bool equal;
    };
    // Blanks, keyword case and a final semicolon drop out between tokens, but text inside quotes
    // is kept as written: 'A  B' and 'a b' differ, and so do "A" and "a". The doubled quote in
    // 'it''s' does not end the literal, so the blank after it still lies outside.
    const Case cases[] = {
        {"CREATE TABLE t(a, b)", "create  table t ( a ,\n\tb )", true},
        {"CREATE INDEX i ON t(a);", "CREATE INDEX i ON t(a)", true},
        {"CREATE VIEW v AS SELECT 'A  B'", "CREATE VIEW v AS SELECT 'a b'", false},
        {"CREATE TABLE t(\"A\")", "CREATE TABLE t(\"a\")", false},
        {"CREATE TABLE t(a DEFAULT 'it''s')", "CREATE TABLE t(a DEFAULT 'it''s' )", true},
        {"CREATE INDEX i ON t(a)", "CREATE INDEX i ON t(a, b)", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(normalizedSql(QString::fromUtf8(c.a)) == normalizedSql(QString::fromUtf8(c.b)),
                  c.equal)
            << c.a << " / " << c.b;
}

TEST(CompareSchemaText, onlyDefaultsThatGiveTheSameValueEveryTimeAreConstants) {
    // The word now inside 'it''s now' is plain text and must not be mistaken for a call. abs(-1)
    // is refused although its value never changes: a function call counts as not constant here,
    // whatever it returns. Arithmetic and parentheses over literals pass.
    const std::pair<const char*, bool> cases[] = {
        {"0", true},         {"-1.5", true},          {"'x'", true},
        {"'it''s now'", true}, {"X'00FF'", true},       {"NULL", true},
        {"TRUE", true},      {"(1 + 2) * 3", true},   {"1e5", true},
        {"0x1F", true},      {"CURRENT_TIMESTAMP", false}, {"random()", false},
        {"abs(-1)", false},  {"(datetime('now'))", false},
    };
    for (const auto& [sql, constant] : cases)
        EXPECT_EQ(isConstantDefault(QString::fromUtf8(sql)), constant) << sql;
}

TEST(CompareScriptText, rowStatementsQuoteNamesAndKeepEveryByteOfValues) {
    const QString gbkTable = gbkSqlText(QStringLiteral("客户"));
    struct Case {
        const char* what;
        std::function<void(std::string&)> write;
        QByteArray expected;
    };
    // C4 E3 is not valid UTF-8, because C4 must be followed by a byte from 80 to BF. The expected
    // script therefore carries it as CAST(X'C4E3' AS TEXT), which keeps both the bytes and the
    // text class.
    const CellView gbk = text("\xC4\xE3");
    const Case cases[] = {
        {"a delete by a key of two columns, one NULL",
         [](std::string& out) {
             // A NULL key needs IS NULL: in SQL "b"=NULL is never true, and the delete would find
             // no row.
             appendDeleteRow(out, QStringLiteral("t"), {QStringLiteral("a"), QStringLiteral("b")},
                             std::vector<CellView>{integer(1), null()});
         },
         "DELETE FROM \"t\" WHERE \"a\"=1 AND \"b\" IS NULL;\n"},
        {"names that need quoting",
         [](std::string& out) {
             // The real 1.0 must keep its decimal point, since a plain 1 would be an integer
             // literal.
             appendUpdateRow(out, QStringLiteral("odd \"name\""), {QStringLiteral("select")},
                             std::vector<CellView>{text("it's")}, {QStringLiteral("a b")},
                             std::vector<CellView>{real(1.0)});
         },
         "UPDATE \"odd \"\"name\"\"\" SET \"select\"='it''s' WHERE \"a b\"=1.0;\n"},
        {"GBK text and names, blobs, NULL",
         [&](std::string& out) {
             appendInsertRow(out, gbkTable, {QStringLiteral("v"), QStringLiteral("b"),
                                             QStringLiteral("n")},
                             std::vector<CellView>{gbk, blob("\x01\xFF"), null()});
         },
         "INSERT INTO \"\xBF\xCD\xBB\xA7\"(\"v\",\"b\",\"n\") VALUES(CAST(X'C4E3' AS TEXT),"
         "X'01FF',NULL);\n"},
    };
    for (const Case& c : cases) {
        std::string out;
        c.write(out);
        EXPECT_EQ(QByteArray::fromStdString(out), c.expected) << c.what;
    }
}

TEST(CompareScriptText, aRebuildCreatesCopiesDropsAndRenamesAsTheColumnCommandsDo) {
    // The two column lists pair up by position, so a's values land in b, and copying rowid lets
    // each row keep its number. The old table must be dropped before the rename, since the name t
    // is taken until then.
    EXPECT_EQ(rebuildStatements(QStringLiteral("t"),
                                QStringLiteral("CREATE TABLE \"new_t\"(id INTEGER PRIMARY KEY, b)"),
                                QStringLiteral("new_t"),
                                {QStringLiteral("rowid"), QStringLiteral("id"), QStringLiteral("a")},
                                {QStringLiteral("rowid"), QStringLiteral("id"), QStringLiteral("b")},
                                QStringLiteral("rowid")),
              (QStringList{
                  QStringLiteral("CREATE TABLE \"new_t\"(id INTEGER PRIMARY KEY, b)"),
                  QStringLiteral("INSERT INTO \"new_t\"(\"rowid\", \"id\", \"b\") SELECT "
                                 "\"rowid\", \"id\", \"a\" FROM \"t\" ORDER BY \"rowid\""),
                  QStringLiteral("DROP TABLE \"t\""),
                  QStringLiteral("ALTER TABLE \"new_t\" RENAME TO \"t\"")}));
}

TEST(CompareScriptText, rowsAreReadInTheOrderTheirMatchMergesThem) {
    TableShape a;
    a.name = QStringLiteral("t");
    a.rowidName = QStringLiteral("rowid");
    TableShape b = a;
    TableComparison t;
    t.name = QStringLiteral("t");
    t.first = &a;
    t.second = &b;
    // Each entry pairs a column's name in the first file with its name in the second. The empty
    // first name marks a column that the first file lacks: its default 7 is selected in its place,
    // so both streams have the same number of cells in the same order.
    t.columns = {{QStringLiteral("k"), QStringLiteral("k"), std::nullopt, {}, {}, false},
                 {QStringLiteral("old"), QStringLiteral("new"), std::nullopt, {}, {}, false},
                 {QString(), QStringLiteral("added"), QStringLiteral("7"), QStringLiteral("INT"),
                  CellValue::fromInteger(7), false}};
    t.keyColumns = {0};
    t.keyCollations = {Collation::NoCase};
    const RowStreamSql key = rowStreamSql(t, RowMatch::Key, false);
    EXPECT_EQ(key.first, QStringLiteral("SELECT \"k\", \"old\", 7 FROM main.\"t\" ORDER BY \"k\" "
                                        "COLLATE NOCASE"));
    EXPECT_EQ(key.second, QStringLiteral("SELECT \"k\", \"new\", \"added\" FROM main.\"t\" ORDER "
                                         "BY \"k\" COLLATE NOCASE"));
    const RowStreamSql rowid = rowStreamSql(t, RowMatch::Rowid, true);
    EXPECT_EQ(rowid.first, QStringLiteral("SELECT \"rowid\", \"k\", \"old\", 7 FROM main.\"t\" "
                                          "ORDER BY \"rowid\""));
    // Without a key the rows are ordered by their whole content. ORDER BY alone ties 1 and 1.0, so
    // typeof() follows each column to keep equal values of one class together. BINARY is spelled
    // out so that a column's own collation cannot take over.
    const RowStreamSql multiset = rowStreamSql(t, RowMatch::Multiset, false);
    // The first file's rows all give the added column its default: it does not order them.
    EXPECT_EQ(multiset.first,
              QStringLiteral("SELECT \"k\", \"old\", 7 FROM main.\"t\" ORDER BY \"k\" COLLATE "
                             "BINARY, typeof(\"k\"), \"old\" COLLATE BINARY, typeof(\"old\")"));
    EXPECT_EQ(multiset.second,
              QStringLiteral("SELECT \"k\", \"new\", \"added\" FROM main.\"t\" ORDER BY \"k\" "
                             "COLLATE BINARY, typeof(\"k\"), \"new\" COLLATE BINARY, "
                             "typeof(\"new\"), \"added\" COLLATE BINARY, typeof(\"added\")"));
}
