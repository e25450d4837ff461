#include "support/TempDir.h"
#include "rows/ClipboardText.h"
#include "rows/ValueText.h"

#include <gtest/gtest.h>

TEST(ClipboardTextTest, FieldsWithTabsLineBreaksOrQuotesAreQuotedAsSpreadsheetsRead) {
    struct Case {
        const char* text;
        const char* field;
    };
    const Case cases[] = {
        {"plain", "plain"},
        {"", ""},
        {"a\tb", "\"a\tb\""},
        {"line\nbreak", "\"line\nbreak\""},
        {"cr\r\nlf", "\"cr\r\nlf\""},
        {"say \"hi\"", "\"say \"\"hi\"\"\""},
        {"中文", "中文"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(tsvField(QString::fromUtf8(c.text)), QString::fromUtf8(c.field)) << c.text;
}

TEST(ClipboardTextTest, RowsJoinByTabsAndLineFeedsAlsoWhenTheFirstFieldIsEmpty) {
    TsvText tsv;
    tsv.addRow({QString()});
    tsv.addRow({QStringLiteral("a"), QStringLiteral("b\tc")});
    EXPECT_EQ(tsv.text(), QStringLiteral("\na\t\"b\tc\""));
}

TEST(ClipboardTextTest, ValuesAreCopiedWholeWithBlobsInHexAndNullAsNothing) {
    EXPECT_EQ(copiedValueText(CellValue::null()), QString());
    EXPECT_EQ(copiedValueText(CellValue::fromInteger(-42)), QStringLiteral("-42"));
    EXPECT_EQ(copiedValueText(CellValue::fromBlob(QByteArray::fromHex("00ff10"))),
              QStringLiteral("X'00FF10'"));
    const QString longText(5000, QLatin1Char('x'));
    EXPECT_EQ(copiedValueText(CellValue::fromText(longText)), longText);
    const CellValue gbk{CellValue::Type::Text, 0, 0, gbkBytes(QStringLiteral("中文"))};
    EXPECT_EQ(copiedValueText(gbk), QStringLiteral("中文"));
}

TEST(ValueTextTest, HexDumpShowsOffsetsBytesAndAsciiUpToItsBound) {
    const QByteArray bytes = QByteArray("\x89PNG\r\n\x1A\n", 8) + QByteArray("IHDR-and-more-text");
    const QString dump = hexDump(bytes, 1024);
    const QStringList lines = dump.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[0],
              QStringLiteral(
                  "00000000  89 50 4E 47 0D 0A 1A 0A  49 48 44 52 2D 61 6E 64  .PNG....IHDR-and"));
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("00000010  2D 6D 6F 72")));
    EXPECT_TRUE(lines[1].endsWith(QStringLiteral("-more-text")));
    EXPECT_EQ(hexDump(QByteArray(100000, 'a'), 64).count(QLatin1Char('\n')), 4);
}

TEST(ValueTextTest, PicturesAreKnownByTheirSignature) {
    EXPECT_EQ(pictureFormat(QByteArray("\x89PNG\r\n\x1A\n....", 12)), QStringLiteral("PNG"));
    EXPECT_EQ(pictureFormat(QByteArray("\xFF\xD8\xFF\xE0", 4)), QStringLiteral("JPEG"));
    EXPECT_EQ(pictureFormat(QByteArray("GIF89a....")), QStringLiteral("GIF"));
    EXPECT_EQ(pictureFormat(QByteArray("BM") + QByteArray(60, '\0')), QStringLiteral("BMP"));
    EXPECT_EQ(pictureFormat(QByteArray("BM")), QString());
    EXPECT_EQ(pictureFormat(QByteArray("plain text")), QString());
}

TEST(ValueTextTest, SizesReadInBytesAndInKilobytesOrMegabytes) {
    EXPECT_EQ(byteSizeText(12), QStringLiteral("12 字节"));
    EXPECT_EQ(byteSizeText(1536), QStringLiteral("1,536 字节（1.5 KB）"));
    EXPECT_EQ(byteSizeText(50 * 1024 * 1024), QStringLiteral("52,428,800 字节（50.0 MB）"));
    EXPECT_EQ(shortByteSize(64 * 1024), QStringLiteral("64 KB"));
}
