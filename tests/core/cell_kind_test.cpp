#include "connection/AppError.h"
#include "rows/CellKind.h"

#include <gtest/gtest.h>

namespace {

struct TypeCase {
    const char* declared;
    CellKind kind;
    int maxBytes;
};

TEST(CellKind, DeclaredTypesMapToCellKindsAndLengths) {
    const TypeCase cases[] = {
        {"VARCHAR(20)", CellKind::Text, 20},
        {"varchar (5)", CellKind::Text, 5},
        {"CHAR(3)", CellKind::Text, 3},
        {"Varchar2(8)", CellKind::Text, 8},
        {"VARCHAR", CellKind::Text, 255},
        {"NVARCHAR", CellKind::Text, 255},
        {"NUMERIC", CellKind::Text, 255},
        {"NVARCHAR(10)", CellKind::WideText, 0},
        {"NCHAR(2)", CellKind::WideText, 0},
        {"WIDESTRING", CellKind::WideText, 0},
        {"NUMERIC(10,2)", CellKind::Number, 0},
        {"numeric(6)", CellKind::Number, 0},
        {"INTEGER", CellKind::Integer, 0},
        {"int", CellKind::Integer, 0},
        {"FLOAT", CellKind::Number, 0},
        {"REAL", CellKind::Number, 0},
        {"MONEY", CellKind::Money, 0},
        {"CURRENCY", CellKind::Money, 0},
        {"FINANCIAL", CellKind::Money, 0},
        {"BOOLEAN", CellKind::Boolean, 0},
        {"logical", CellKind::Boolean, 0},
        {"DATE", CellKind::Date, 0},
        {"TIME", CellKind::Time, 0},
        {"DATETIME", CellKind::DateTime, 0},
        {"timestamp", CellKind::DateTime, 0},
        {"TEXT", CellKind::Memo, 0},
        {"CLOB", CellKind::Memo, 0},
        {"LONGTEXT", CellKind::Memo, 0},
        {"MEMO", CellKind::Memo, 0},
        {"BLOB", CellKind::Blob, 0},
        {"GRAPHIC", CellKind::Graphic, 0},
        {"", CellKind::Text, 255},
        {"BIGINT", CellKind::Text, 255},
        {"UNSIGNED BIG INT", CellKind::Text, 255},
        {"VARCHAR(abc)", CellKind::Text, 255},
    };
    for (const TypeCase& c : cases) {
        const CellType t = cellTypeOf(QString::fromUtf8(c.declared));
        EXPECT_EQ(t.kind, c.kind) << c.declared;
        EXPECT_EQ(t.maxBytes, c.maxBytes) << c.declared;
    }
}

TEST(CellKind, CountsOneByteForAsciiAndTwoForOtherCharacters) {
    EXPECT_EQ(codePageLength(u"abc"), 3);
    EXPECT_EQ(codePageLength(u"中文a"), 5);
    EXPECT_EQ(codePageLength(u"é"), 2);
    EXPECT_EQ(codePageLength(QString::fromUtf8("😀")), 2); // one character, two UTF-16 units
    EXPECT_EQ(cutToCodePageLength(u"中文字", 5), QStringLiteral("中文"));
    EXPECT_EQ(cutToCodePageLength(u"a中b", 2), QStringLiteral("a"));
    EXPECT_EQ(cutToCodePageLength(u"abc", 9), QStringLiteral("abc"));
}

TEST(CellKind, ShowsPlaceholdersAndCutsTextToItsLength) {
    const CellValue text = CellValue::fromText(QStringLiteral("abcdefgh"));
    EXPECT_EQ(displayText(CellType{CellKind::Text, 5}, text), QStringLiteral("abcde"));
    EXPECT_EQ(displayText(CellType{CellKind::Memo, 0}, CellValue::null()),
              QStringLiteral("(MEMO)"));
    EXPECT_EQ(displayText(CellType{CellKind::Blob, 0}, text), QStringLiteral("(BLOB)"));
    EXPECT_EQ(displayText(CellType{CellKind::Graphic, 0}, text), QStringLiteral("(GRAPHIC)"));
    EXPECT_EQ(displayText(CellType{CellKind::Boolean, 0}, CellValue::fromInteger(0)),
              QStringLiteral("False"));
    EXPECT_EQ(displayText(CellType{CellKind::Money, 0}, CellValue::fromReal(2.5)),
              QStringLiteral("2.50"));
    EXPECT_EQ(editText(CellType{CellKind::Money, 0}, CellValue::fromReal(2.125)),
              QStringLiteral("2.125"));
    EXPECT_FALSE(isEditableKind(CellKind::Memo));
    EXPECT_TRUE(isEditableKind(CellKind::Date));
}

TEST(CellKind, AGridShowsTheFirstKilobyteOfALongValueWhileItsEditorGetsItWhole) {
    // 100 KB of three-byte characters: the cut never splits one.
    const QString whole = QString(100 * 1024 / 3, QChar(0x4E2D));
    ResultSet rows({{QStringLiteral("n"), QStringLiteral("NVARCHAR(10)")}});
    rows.appendNullRow();
    rows.setValue(0, 0, CellValue::fromText(whole));
    for (const CellType type : {CellType{CellKind::WideText, 0}, CellType{CellKind::Integer, 0},
                                CellType{CellKind::Date, 0}, CellType{CellKind::Text, 0}}) {
        const QString shown = displayText(type, rows, 0, 0);
        EXPECT_EQ(shown, QString(1023 / 3, QChar(0x4E2D)) + QChar(0x2026));
        EXPECT_EQ(displayText(type, rows.value(0, 0)), shown);
    }
    EXPECT_EQ(editText(CellType{CellKind::WideText, 0}, rows, 0, 0), whole);
    EXPECT_EQ(editText(CellType{CellKind::Integer, 0}, rows.value(0, 0)), whole);
    // A short value shows whole, without the mark.
    EXPECT_EQ(
        displayText(CellType{CellKind::WideText, 0}, CellValue::fromText(QStringLiteral("ab"))),
        QStringLiteral("ab"));
}

struct ParseCase {
    CellKind kind;
    int maxBytes;
    const char* typed;
    const char* stored; // nullptr: refused
};

TEST(CellKind, ReadsWhatTheUserTypesPerKind) {
    const ParseCase cases[] = {
        {CellKind::Integer, 0, " 42 ", "42"},
        {CellKind::Integer, 0, "9007199254740993", "9007199254740993"},
        {CellKind::Integer, 0, "4.5", nullptr},
        {CellKind::Number, 0, "3,25", "3.25"},
        {CellKind::Money, 0, "-1.5", "-1.5"},
        {CellKind::Number, 0, "abc", nullptr},
        {CellKind::Boolean, 0, "True", "1"},
        {CellKind::Boolean, 0, "no", "0"},
        {CellKind::Boolean, 0, "maybe", nullptr},
        {CellKind::Date, 0, "2024-2-9", "2024-02-09"},
        {CellKind::Date, 0, "2024-13-01", nullptr},
        {CellKind::Time, 0, "7:05", "07:05:00"},
        {CellKind::DateTime, 0, "2024-02-09 07:05:03", "2024-02-09 07:05:03.000"},
        {CellKind::DateTime, 0, "2024-02-09", "2024-02-09 00:00:00.000"},
        {CellKind::DateTime, 0, "yesterday", nullptr},
        {CellKind::Text, 4, "中文字", "中文"},
        {CellKind::Text, 255, "it's", "it's"},
    };
    for (const ParseCase& c : cases) {
        const QString typed = QString::fromUtf8(c.typed);
        const CellType type{c.kind, c.maxBytes};
        if (!c.stored) {
            EXPECT_THROW(parseCellText(type, typed), AppError) << c.typed;
            continue;
        }
        const CellValue v = parseCellText(type, typed);
        const QString text = v.type == CellValue::Type::Integer ? QString::number(v.integer)
                                                                : QString::fromUtf8(v.bytes);
        EXPECT_EQ(text, QString::fromUtf8(c.stored)) << c.typed;
    }
}

TEST(CellKind, AnEmptiedCellIsNullExceptInTextCellsWhichKeepTheEmptyText) {
    for (CellKind kind : {CellKind::Integer, CellKind::Number, CellKind::Money, CellKind::Boolean,
                          CellKind::Date, CellKind::Time, CellKind::DateTime})
        for (const QString& typed : {QString(), QStringLiteral("  ")})
            EXPECT_EQ(parseCellText(CellType{kind, 0}, typed).type, CellValue::Type::Null)
                << static_cast<int>(kind);
    for (CellType type : {CellType{CellKind::Text, 255}, CellType{CellKind::WideText, 0}}) {
        const CellValue v = parseCellText(type, QString());
        EXPECT_EQ(v.type, CellValue::Type::Text);
        EXPECT_TRUE(v.bytes.isEmpty());
    }
}

TEST(CellKind, RefusesInputWithTheValueInTheMessage) {
    try {
        parseCellText(CellType{CellKind::Integer, 0}, QStringLiteral("x1"));
        FAIL();
    } catch (const AppError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("'x1' is not a valid integer value"));
    }
}

} // namespace
