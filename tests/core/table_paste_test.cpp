#include "connection/AppError.h"
#include "connection/Connection.h"
#include "support/TempDir.h"
#include "rows/CellKind.h"
#include "rows/TableDataset.h"
#include "rows/TablePaste.h"

#include <gtest/gtest.h>

namespace {

struct ParseCase {
    const char* name;
    QString text;
    std::vector<QStringList> rows;
};

class ParsePastedText : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ParsePastedText, ReadsRowsAndFieldsAsSpreadsheetsWriteThem) {
    EXPECT_EQ(parsePastedText(GetParam().text), GetParam().rows);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ParsePastedText,
    ::testing::Values(ParseCase{"Empty", QString(), {}},
                      ParseCase{"OneCell", QStringLiteral("a"), {{QStringLiteral("a")}}},
                      ParseCase{"TabsAndLines",
                                QStringLiteral("a\tb\nc\td\n"),
                                {{QStringLiteral("a"), QStringLiteral("b")},
                                 {QStringLiteral("c"), QStringLiteral("d")}}},
                      ParseCase{"CrLfAndEmptyFields",
                                QStringLiteral("\tx\t\r\n\r\n"),
                                {{QString(), QStringLiteral("x"), QString()}, {QString()}}},
                      ParseCase{"QuotedTabLineAndQuote",
                                QStringLiteral("\"a\tb\"\t\"say \"\"hi\"\"\nbye\"\nz"),
                                {{QStringLiteral("a\tb"), QStringLiteral("say \"hi\"\nbye")},
                                 {QStringLiteral("z")}}},
                      ParseCase{"QuoteInsideAFieldIsText",
                                QStringLiteral("5\" disk\t中文"),
                                {{QStringLiteral("5\" disk"), QStringLiteral("中文")}}}),
    [](const ::testing::TestParamInfo<ParseCase>& parseCase) { return parseCase.param.name; });

class TablePasteTest : public ::testing::Test {
protected:
    void SetUp() override {
        file = dir.file(QStringLiteral("p.sqb"));
        runSql(file, QStringLiteral("CREATE TABLE t(id INTEGER PRIMARY KEY, name VARCHAR(10) "
                                    "NOT NULL, n INT CHECK (n < 100), note TEXT, pic BLOB);"
                                    "INSERT INTO t VALUES(1, 'a', 1, 'x', NULL);"
                                    "INSERT INTO t VALUES(2, 'b', 2, 'y', NULL);"));
        db.setDatabase(file);
        ds.setTableName(QStringLiteral("t"));
        ds.open();
    }
    QStringList rows() {
        return selectRows(file, QStringLiteral("SELECT id, name, n, note, hex(pic) FROM t "
                                               "ORDER BY id"));
    }
    TempDir dir;
    QString file;
    Connection db;
    TableDataset ds{db};
};

TEST_F(TablePasteTest, ABlockOverwritesFromTheCellAndAppendsRowsPastTheEnd) {
    const PasteResult r =
        pasteIntoTable(ds, db, 1, 1,
                       {{QStringLiteral("B"), QStringLiteral("20"), QStringLiteral("two\nlines"),
                         QStringLiteral("X'00FF'"), QStringLiteral("dropped")},
                        {QStringLiteral("新"), QString(), QStringLiteral("三")}});
    EXPECT_EQ(r.rows, 2);
    EXPECT_EQ(r.columns, 4);
    EXPECT_EQ(r.appended, 1);
    EXPECT_EQ(r.dropped, 1);
    EXPECT_EQ(rows(),
              (QStringList{QStringLiteral("1|a|1|x|"), QStringLiteral("2|B|20|two\nlines|00FF"),
                           QStringLiteral("3|新||三|")}));
    EXPECT_EQ(ds.rowCount(), 3);
    EXPECT_EQ(ds.state(), TableDataset::State::Browsing);
}

TEST_F(TablePasteTest, ARefusedValueRollsTheWholePasteBackAndNamesRowAndColumn) {
    struct Case {
        std::vector<QStringList> cells;
        QString where;
    };
    const Case cases[] = {
        // a type the column cannot read
        {{{QStringLiteral("c"), QStringLiteral("5")}, {QStringLiteral("d"), QStringLiteral("x")}},
         QStringLiteral("第 2 行“n”列")},
        // a CHECK constraint on an existing row
        {{{QStringLiteral("c"), QStringLiteral("5")}, {QStringLiteral("d"), QStringLiteral("500")}},
         QStringLiteral("第 2 行“n”列")},
        // NOT NULL on an appended row
        {{{QStringLiteral("c"), QStringLiteral("5")},
          {QStringLiteral("d"), QStringLiteral("6")},
          {QStringLiteral("e"), QStringLiteral("7")}},
         QString()},
    };
    runSql(file, QStringLiteral("CREATE TRIGGER no_e BEFORE INSERT ON t WHEN NEW.name = 'e' "
                                "BEGIN SELECT RAISE(ABORT, 'no e'); END;"));
    ds.setTableName(QStringLiteral("t")); // read again with the schema of now
    ds.open();
    const QStringList before = rows();
    for (const Case& c : cases) {
        try {
            pasteIntoTable(ds, db, 0, 1, c.cells);
            ADD_FAILURE() << "the paste was not refused";
        } catch (const AppError& e) {
            EXPECT_TRUE(
                e.message().contains(c.where.isEmpty() ? QStringLiteral("第 3 行") : c.where))
                << e.message().toStdString();
            EXPECT_TRUE(e.message().contains(QStringLiteral("整个粘贴已撤销")));
        }
        EXPECT_EQ(rows(), before);
        EXPECT_EQ(ds.rowCount(), 2);
        EXPECT_EQ(ds.displayText(0, 1), QStringLiteral("a"));
        EXPECT_FALSE(db.inTransaction());
    }
}

TEST_F(TablePasteTest, MoreThanTheCapIsRefusedBeforeAnythingIsWritten) {
    const std::vector<QStringList> cells(kMaxPasteCells / 2 + 1,
                                         QStringList{QStringLiteral("a"), QStringLiteral("1")});
    try {
        pasteIntoTable(ds, db, 0, 1, cells);
        ADD_FAILURE() << "the paste was not refused";
    } catch (const AppError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("粘贴的内容有 200,002 个单元格，一次最多粘贴 "
                                              "200,000 个；未粘贴"));
    }
    EXPECT_EQ(rows().size(), 2);
}

TEST(MemoCellText, ShowsTheFirstLineOfAtMostAKilobyte) {
    EXPECT_EQ(memoCellText(CellValue::fromText(QStringLiteral("one\ntwo"))),
              QStringLiteral("one…"));
    EXPECT_EQ(memoCellText(CellValue::fromText(QStringLiteral("中文"))), QStringLiteral("中文"));
    EXPECT_EQ(memoCellText(CellValue::fromText(QString(3000, QLatin1Char('a')))).size(), 1025);
    EXPECT_EQ(memoCellText(CellValue::fromBlob(QByteArray("\x01", 1))), QStringLiteral("(BLOB)"));
    EXPECT_EQ(memoCellText(CellValue::fromInteger(7)), QStringLiteral("7"));
    // GB18030 bytes read as the grid reads them
    EXPECT_EQ(memoCellText(CellValue{CellValue::Type::Text, 0, 0, QByteArray("\xD6\xD0\xCE\xC4")}),
              QStringLiteral("中文"));
}

} // namespace
