#include "connection/Connection.h"
#include "connection/SqliteText.h"
#include "support/TempDir.h"

#include <QRandomGenerator>

#include <gtest/gtest.h>

namespace {

QByteArray bytesOf(const char* hex) {
    return QByteArray::fromHex(hex);
}

struct RoundTrip {
    const char* what;
    const char* hex;
};

// Bytes of every shape SQLite may hand back: each is decoded and encoded to the same bytes.
const RoundTrip kRoundTrips[] = {
    {"ASCII", "616263"},
    {"UTF-8 Chinese", "e4b8ade69687"},
    {"UTF-8 outside the BMP", "f09f9880"},
    {"GBK Chinese", "d6d0cec4"},
    {"GBK mixed with ASCII", "41d6d042cec443"},
    {"a lone continuation byte", "80"},
    {"0xFF", "ff"},
    {"a cut UTF-8 character", "e4b8"},
    {"an overlong slash", "c0af"},
    {"a UTF-8-encoded surrogate", "eda080"},
    {"beyond U+10FFFF", "f4908080"},
    {"a UTF-8 noncharacter", "efbfbe"},
    {"a character followed by a bad byte", "e4b8ad80e4b8ad"},
    {"a NUL byte", "6100d6d0"},
};

} // namespace

TEST(SqliteTextTest, DecodingAndEncodingGiveEveryByteBack) {
    for (const RoundTrip& c : kRoundTrips) {
        const QByteArray bytes = bytesOf(c.hex);
        EXPECT_EQ(encodeSqliteText(decodeSqliteText(bytes)), bytes) << c.what;
    }
    QRandomGenerator random(12345);
    for (int i = 0; i < 2000; ++i) {
        QByteArray bytes(static_cast<qsizetype>(random.bounded(1, 24)), '\0');
        for (char& b : bytes)
            b = static_cast<char>(random.bounded(256));
        ASSERT_EQ(encodeSqliteText(decodeSqliteText(bytes)), bytes) << bytes.toHex().constData();
    }
}

TEST(SqliteTextTest, ValidUtf8DecodesAsUtf8AndOtherBytesAsEscapes) {
    EXPECT_EQ(decodeSqliteText(bytesOf("e4b8ad")), QStringLiteral("中"));
    EXPECT_EQ(decodeSqliteText(bytesOf("41d6d0")),
              QStringLiteral("A") + QChar(0xDCD6) + QChar(0xDCD0));
    // A real surrogate pair is text, never an escape.
    EXPECT_EQ(encodeSqliteText(QStringLiteral("😀")), bytesOf("f09f9880"));
}

TEST(SqliteTextTest, ReadableTextPrefersUtf8ThenCleanGb18030) {
    struct Case {
        const char* hex;
        const char* text;
        TextEncoding encoding;
    };
    const Case cases[] = {
        {"e4b8ade69687", "中文", TextEncoding::Utf8},
        {"d6d0cec4", "中文", TextEncoding::Gb18030},
        {"", "", TextEncoding::Utf8},
        {"d6d0ce", nullptr, TextEncoding::Invalid}, // a cut GBK character
        {"80ff", nullptr, TextEncoding::Invalid},
    };
    for (const Case& c : cases) {
        const ReadableText r = readableText(bytesOf(c.hex));
        EXPECT_EQ(r.encoding, c.encoding) << c.hex;
        if (c.text) {
            EXPECT_EQ(r.text, QString::fromUtf8(c.text)) << c.hex;
        }
    }
}

TEST(SqliteTextTest, APrefixLeavesOutTheCharacterItCuts) {
    const QByteArray utf8 = QStringLiteral("中文字").toUtf8(); // 9 bytes
    bool cut = false;
    ReadableText r = readablePrefix(utf8, 5, &cut);
    EXPECT_TRUE(cut);
    EXPECT_EQ(r.text, QStringLiteral("中"));
    EXPECT_EQ(r.encoding, TextEncoding::Utf8);

    const QByteArray gbk = gbkBytes(QStringLiteral("中文字")); // 6 bytes
    r = readablePrefix(gbk, 3, &cut);
    EXPECT_TRUE(cut);
    EXPECT_EQ(r.text, QStringLiteral("中"));
    EXPECT_EQ(r.encoding, TextEncoding::Gb18030);

    r = readablePrefix(gbk, 6, &cut);
    EXPECT_FALSE(cut);
    EXPECT_EQ(r.text, QStringLiteral("中文字"));
}

TEST(SqliteTextTest, NamesInGbkReadAsChineseAndOthersStayAsTheyAre) {
    EXPECT_EQ(readableName(gbkSqlText(QStringLiteral("客户表"))), QStringLiteral("客户表"));
    EXPECT_EQ(readableName(QStringLiteral("客户表")), QStringLiteral("客户表"));
    EXPECT_EQ(readableName(QStringLiteral("plain")), QStringLiteral("plain"));
}

TEST(SqliteTextTest, ATableNamedInGbkBytesIsListedReadAndWrittenByItsBytes) {
    TempDir dir;
    const QString file = dir.file(QStringLiteral("gbk.sqb"));
    const QString table = gbkSqlText(QStringLiteral("客户"));
    const QString column = gbkSqlText(QStringLiteral("名称"));
    runSql(file,
           QStringLiteral("CREATE TABLE \"%1\"(\"%2\" TEXT);"
                          "INSERT INTO \"%1\" VALUES(x'%3');")
               .arg(table, column, QString::fromLatin1(gbkBytes(QStringLiteral("张三")).toHex())));
    Connection db;
    db.setDatabase(file);
    QStringList names;
    ASSERT_TRUE(db.getTableNames(names));
    ASSERT_EQ(names, QStringList{table});
    const QList<FieldRecord> fields = db.getTableInfo(table);
    ASSERT_EQ(fields.size(), 1);
    EXPECT_EQ(fields.first().name, column);
    // The names compose statements that reach the same bytes.
    db.execute(QStringLiteral("UPDATE \"%1\" SET \"%2\" = ?").arg(table, column),
               std::vector<CellValue>{CellValue::fromText(gbkSqlText(QStringLiteral("李四")))});
    db.close();
    EXPECT_EQ(selectRows(file, QStringLiteral("SELECT hex(\"%2\") FROM \"%1\"").arg(table, column)),
              QStringList{QString::fromLatin1(gbkBytes(QStringLiteral("李四")).toHex().toUpper())});
    EXPECT_EQ(selectRows(file, QStringLiteral("SELECT hex(name) FROM sqlite_master")),
              QStringList{QString::fromLatin1(gbkBytes(QStringLiteral("客户")).toHex().toUpper())});
}
