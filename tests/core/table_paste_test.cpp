#include "connection/AppError.h"
#include "connection/Connection.h"
#include "rows/CellKind.h"
#include "rows/RowFilters.h"
#include "rows/TableDataset.h"
#include "rows/TablePaste.h"
#include "support/TempDir.h"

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

TEST_F(TablePasteTest, RowsThePasteTakesOutOfTheFilterAreWrittenAndLeaveTheView) {
    runSql(file, QStringLiteral("INSERT INTO t VALUES(3, 'c', 3, 'z', NULL);"
                                "INSERT INTO t VALUES(4, 'd', 99, 'w', NULL);"));
    ds.setView(-1, Qt::AscendingOrder, parseRowFilter(QStringLiteral("< 50"), {"n"}));
    ds.loadAll();
    ASSERT_EQ(ds.rowCount(), 3);
    // The first two rows' n goes past the filter; the third stays in it.
    const PasteResult r = pasteIntoTable(
        ds, db, 0, 2, {{QStringLiteral("60")}, {QStringLiteral("70")}, {QStringLiteral("5")}});
    EXPECT_EQ(r.rows, 3);
    EXPECT_EQ(r.appended, 0);
    EXPECT_EQ(rows(), (QStringList{"1|a|60|x|", "2|b|70|y|", "3|c|5|z|", "4|d|99|w|"}));
    ds.loadAll();
    ASSERT_EQ(ds.rowCount(), 1);
    EXPECT_EQ(ds.key(0), 3);
}

TEST_F(TablePasteTest, ARowChangedElsewhereSinceItWasReadRefusesThePaste) {
    EXPECT_EQ(valueText(ds.cellValue(1, 3)), QStringLiteral("y")); // the row as read
    runSql(file, QStringLiteral("UPDATE t SET note = 'changed' WHERE id = 2"));
    const QStringList before = rows();
    try {
        pasteIntoTable(ds, db, 0, 1, {{QStringLiteral("p")}, {QStringLiteral("q")}});
        ADD_FAILURE() << "the paste was not refused";
    } catch (const AppError& e) {
        EXPECT_EQ(e.message(),
                  QStringLiteral("粘贴在第 2 行被拒绝：%1；整个粘贴已撤销，未写入任何内容")
                      .arg(rowChangedElsewhereText()));
    }
    EXPECT_EQ(rows(), before);
    // Read again, the row shows what the other program wrote.
    EXPECT_EQ(valueText(ds.cellValue(1, 3)), QStringLiteral("changed"));
}

TEST_F(TablePasteTest, APasteGoesInSlicesAndACancelRollsItAllBack) {
    std::vector<QStringList> cells;
    for (int i = 0; i < 3000; ++i)
        cells.push_back({QStringLiteral("r%1").arg(i), QString::number(i % 50)});
    const QStringList before = rows();
    {
        PasteJob job(ds, db, 0, 1, cells);
        job.setRowHook([&](std::int64_t written) {
            if (written == 2000)
                job.cancel();
        });
        // With no time to spend, each step writes a few hundred rows at most.
        int steps = 0;
        while (!job.step(std::chrono::nanoseconds(0)))
            ++steps;
        EXPECT_EQ(job.state(), PasteJob::State::Cancelled);
        EXPECT_EQ(job.rowsWritten(), 2000);
        EXPECT_GT(steps, 5);
    }
    EXPECT_FALSE(db.inTransaction());
    ds.reread();
    EXPECT_EQ(rows(), before);
    // Run to its end, the rows past the last are appended.
    EXPECT_EQ(pasteIntoTable(ds, db, 0, 1, cells).appended, 2998);
    ds.loadAll();
    EXPECT_EQ(ds.rowCount(), 3000);
    EXPECT_EQ(rows().last(), QStringLiteral("3000|r2999|49||"));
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
