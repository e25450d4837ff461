// Reading a JSON text into a tree and writing it back, as the value panel's JSON view does.
#include "rows/JsonText.h"

#include <gtest/gtest.h>

namespace {

std::string utf8(const QString& s) {
    return s.toStdString();
}

TEST(JsonText, valuesWriteBackCompactAsWrittenWithMembersInTheirOrder) {
    struct Case {
        const char* text;
        const char* compact;
    };
    const Case cases[] = {
        {R"({"b": 1, "a": [true, false, null]})", R"({"b":1,"a":[true,false,null]})"},
        // A name used twice stays twice; numbers keep their digits (no rounding to a double).
        {R"({"k":1,"k":2})", R"({"k":1,"k":2})"},
        {R"([12345678901234567890, -0.0, 1E+2, 2.50])", R"([12345678901234567890,-0.0,1E+2,2.50])"},
        {"  \n\t[ ]  ", "[]"},
        {"{}", "{}"},
        {"\"x\"", "\"x\""},
        {"7", "7"},
        // Escapes are read and written back as needed; '/' and \u escapes of plain characters
        // come back as the characters.
        {R"(["a\"b\\c\/d\n\u0041\u4e2d\ud83d\ude00\u0001"])",
         "[\"a\\\"b\\\\c/d\\nA中\xF0\x9F\x98\x80\\u0001\"]"},
        {"[\"中文\"]", "[\"中文\"]"},
        // A surrogate without its other half has no character: it stays an escape.
        {R"(["\ud800x", "\uDC00", "\ude00\ud83d"])", R"(["\ud800x","\udc00","\ude00\ud83d"])"},
    };
    for (const Case& c : cases) {
        const std::optional<JsonNode> tree = parseJson(QString::fromUtf8(c.text));
        ASSERT_TRUE(tree) << c.text;
        EXPECT_EQ(utf8(writeJson(*tree, false)), c.compact) << c.text;
        // Indented text reads back as the same tree.
        const std::optional<JsonNode> again = parseJson(writeJson(*tree, true));
        ASSERT_TRUE(again) << c.text;
        EXPECT_EQ(utf8(writeJson(*again, false)), c.compact) << c.text;
    }
}

TEST(JsonText, textsThatAreNotOneJsonValueAreRefused) {
    const char* const bad[] = {
        "",        "   ",  "{",     "[1,]",  "{\"a\"}",    "{\"a\":1,}", "{a:1}",   "[01]",
        "[1.]",    "[.5]", "[1e]",  "[+1]",  "'x'",        "\"a\nb\"",   "\"\\x\"", "\"\\u12\"",
        "[1] [2]", "nul",  "truex", "[NaN]", "[Infinity]", "\"open",
        // \u takes four hex digits and nothing else.
        "\"\\u+123\"", "\"\\u 12a\"", "\"\\u0x1f\"", "\"\\u12a \"", "\"\\u١٢٣٤\"",
    };
    for (const char* text : bad)
        EXPECT_FALSE(parseJson(QString::fromUtf8(text))) << text;
    // Nesting is followed to a depth, not past it (a deep text does not exhaust the stack).
    const QString deep = QString(kMaxJsonDepth, u'[') + QString(kMaxJsonDepth, u']');
    EXPECT_TRUE(parseJson(deep));
    EXPECT_FALSE(parseJson(QString(100000, u'[') + QString(100000, u']')));
}

TEST(JsonText, indentedTextHasOneMemberALineTwoSpacesALevel) {
    const std::optional<JsonNode> tree =
        parseJson(QStringLiteral(R"({"a":[1,{"b":null}],"c":{},"d":[]})"));
    ASSERT_TRUE(tree);
    EXPECT_EQ(utf8(writeJson(*tree, true)), "{\n"
                                            "  \"a\": [\n"
                                            "    1,\n"
                                            "    {\n"
                                            "      \"b\": null\n"
                                            "    }\n"
                                            "  ],\n"
                                            "  \"c\": {},\n"
                                            "  \"d\": []\n"
                                            "}");
}

TEST(JsonText, aTypedScalarKeepsItsKindWhenItReadsAsOne) {
    using K = JsonNode::Kind;
    struct Case {
        K kind;
        const char* typed;
        K result;
        const char* written;
    };
    const Case cases[] = {
        {K::String, "12", K::String, "\"12\""},
        {K::String, "a\"b", K::String, "\"a\\\"b\""},
        {K::Number, "12.5", K::Number, "12.5"},
        {K::Number, "true", K::True, "true"},
        {K::Number, "twelve", K::String, "\"twelve\""},
        {K::Null, "null", K::Null, "null"},
        {K::True, "[1]", K::String, "\"[1]\""},
        {K::False, "\"q\"", K::String, "\"\\\"q\\\"\""},
    };
    for (const Case& c : cases) {
        const JsonNode node = jsonScalar(c.kind, QString::fromUtf8(c.typed));
        EXPECT_EQ(node.kind, c.result) << c.typed;
        EXPECT_EQ(utf8(writeJson(node, false)), c.written) << c.typed;
    }
}

} // namespace
