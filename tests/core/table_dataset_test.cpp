#include "connection/AppError.h"
#include "connection/Connection.h"
#include "grid/CellRoles.h"
#include "grid/TableGridModel.h"
#include "rows/TableDataset.h"
#include "support/TempDir.h"

#include <QAbstractItemModelTester>

#include <gtest/gtest.h>

namespace {

using State = TableDataset::State;

class TableDatasetTest : public ::testing::Test {
protected:
    void SetUp() override {
        file = dir.file(QStringLiteral("d.sqb"));
        runSql(file,
               QStringLiteral("CREATE TABLE t(id INTEGER PRIMARY KEY, code VARCHAR(5), n INT, "
                              "note TEXT, price MONEY, born DATE, made DATETIME, "
                              "tag VARCHAR(10) DEFAULT 'fresh' CHECK (tag <> 'bad'));"
                              "INSERT INTO t VALUES(1, 'abcdefgh', 10, 'memo', 1.5, '2020-01-02', "
                              "NULL, 'x');"
                              "INSERT INTO t VALUES(2, 'b', 20, NULL, NULL, NULL, NULL, 'y');"
                              "CREATE TABLE empty(a INTEGER, b VARCHAR(4));"));
        db.setDatabase(file);
    }
    void openTable(const QString& name) {
        ds.setTableName(name);
        ds.open();
    }
    QStringList rows(const QString& sql) { return selectRows(file, sql); }
    int col(const char* name) const {
        for (int c = 0; c < ds.columnCount(); ++c)
            if (ds.column(c).name == QLatin1String(name))
                return c;
        return -1;
    }

    TempDir dir;
    QString file;
    Connection db;
    TableDataset ds{db};
    TableGridModel model{ds};
    QAbstractItemModelTester tester{&model, QAbstractItemModelTester::FailureReportingMode::Fatal};
    std::function<bool()> yes = [] { return true; };
};

TEST_F(TableDatasetTest, OpensEveryRowWithTheRowidAsHiddenKeyAndCellsByType) {
    openTable(QStringLiteral("t"));
    EXPECT_EQ(ds.state(), State::Browsing);
    ASSERT_EQ(ds.columnCount(), 8);
    ASSERT_EQ(ds.rowCount(), 2);
    EXPECT_EQ(model.headerData(0, Qt::Horizontal).toString(), QStringLiteral("id"));
    EXPECT_EQ(ds.key(1), 2);
    EXPECT_EQ(ds.column(col("code")).type, (CellType{CellKind::Text, 5}));
    EXPECT_EQ(ds.displayText(0, col("code")), QStringLiteral("abcde"));
    EXPECT_EQ(ds.displayText(0, col("note")), QStringLiteral("(MEMO)"));
    EXPECT_EQ(ds.displayText(1, col("note")), QStringLiteral("(MEMO)"));
    EXPECT_EQ(ds.displayText(0, col("price")), QStringLiteral("1.50"));
    EXPECT_FALSE(model.flags(model.index(0, col("note"))) & Qt::ItemIsEditable);
    EXPECT_TRUE(model.flags(model.index(0, col("code"))) & Qt::ItemIsEditable);
    EXPECT_EQ(model.data(model.index(0, col("code")), Qt::UserRole).toInt(), 5);
    EXPECT_EQ(ds.currentRow(), 0);
}

TEST_F(TableDatasetTest, OpenFailuresLeaveTheDatasetClosed) {
    EXPECT_THROW(ds.open(), AppError);
    try {
        ds.open();
    } catch (const AppError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("no table specified"));
    }
    ds.setTableName(QStringLiteral("missing"));
    try {
        ds.open();
        FAIL() << "missing";
    } catch (const AppError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("no such table: missing"));
    }
    EXPECT_FALSE(ds.isOpen());
    EXPECT_EQ(model.rowCount(), 0);
    // A table without rowid opens, its rows named by its primary key.
    runSql(file, QStringLiteral("CREATE TABLE nr(a PRIMARY KEY, b) WITHOUT ROWID; INSERT INTO nr "
                                "VALUES(1, 'x');"));
    ds.setTableName(QStringLiteral("nr"));
    ds.open();
    EXPECT_TRUE(ds.isOpen());
    EXPECT_FALSE(ds.isReadOnly());
    EXPECT_EQ(ds.rowKey(0), RowKey({CellValue::fromInteger(1)}));
}

TEST_F(TableDatasetTest, PostingAnEditWritesOnlyTheChangedCells) {
    openTable(QStringLiteral("t"));
    ASSERT_TRUE(model.setData(model.index(0, col("n")), QStringLiteral("11")));
    // Committing the editor's unchanged text of the cut cell is no change.
    ASSERT_TRUE(model.setData(model.index(0, col("code")), QStringLiteral("abcde")));
    EXPECT_EQ(ds.state(), State::Editing);
    EXPECT_TRUE(ds.isCellChanged(0, col("n")));
    EXPECT_FALSE(ds.isCellChanged(0, col("code")));
    ds.post();
    EXPECT_EQ(ds.state(), State::Browsing);
    EXPECT_EQ(rows(QStringLiteral("SELECT code, n, typeof(n) FROM t WHERE id=1")),
              QStringList{QStringLiteral("abcdefgh|11|integer")});
    EXPECT_EQ(ds.displayText(0, col("n")), QStringLiteral("11"));
}

TEST_F(TableDatasetTest, WritesValuesAsLiteralsWithQuotesDecimalsAndDateTimes) {
    openTable(QStringLiteral("t"));
    ds.setCellText(1, col("code"), QStringLiteral("it's"));
    ds.setCellText(1, col("price"), QStringLiteral("2,75"));
    ds.setCellText(1, col("made"), QStringLiteral("2024-05-06 07:08:09"));
    ds.post();
    EXPECT_EQ(rows(QStringLiteral("SELECT code, price, made FROM t WHERE id=2")),
              QStringList{QStringLiteral("it's|2.75|2024-05-06 07:08:09.000")});
}

TEST_F(TableDatasetTest, InsertsOnlyTheTouchedCellsSoDefaultsAndNewRowidsApply) {
    openTable(QStringLiteral("t"));
    ds.insertRow(TableDataset::InsertAt::End);
    EXPECT_EQ(ds.state(), State::Inserting);
    EXPECT_EQ(ds.rowCount(), 3);
    ds.setCellText(2, col("n"), QStringLiteral("30"));
    ds.post();
    EXPECT_EQ(ds.state(), State::Browsing);
    EXPECT_EQ(rows(QStringLiteral("SELECT id, code, n, tag FROM t WHERE id=3")),
              QStringList{QStringLiteral("3||30|fresh")});
    // The row shows what was stored: the new id and the default.
    EXPECT_EQ(ds.key(2), 3);
    EXPECT_EQ(ds.displayText(2, col("id")), QStringLiteral("3"));
    EXPECT_EQ(ds.displayText(2, col("tag")), QStringLiteral("fresh"));
}

TEST_F(TableDatasetTest, InsertsDefaultValuesWhenNoCellWasTouched) {
    openTable(QStringLiteral("t"));
    ds.setCurrentRow(1);
    ds.insertRow();
    EXPECT_EQ(ds.currentRow(), 1);
    ds.post();
    EXPECT_EQ(rows(QStringLiteral("SELECT id, tag FROM t ORDER BY id")).last(),
              QStringLiteral("3|fresh"));
    EXPECT_EQ(ds.key(1), 3); // stays where it was inserted
    EXPECT_EQ(ds.key(2), 2);
}

TEST_F(TableDatasetTest, AFailingPostKeepsTheStateAndTheUsersValues) {
    openTable(QStringLiteral("t"));
    ds.setCellText(0, col("tag"), QStringLiteral("bad"));
    EXPECT_THROW(ds.post(), AppError);
    EXPECT_EQ(ds.state(), State::Editing);
    EXPECT_EQ(ds.displayText(0, col("tag")), QStringLiteral("bad"));
    // Leaving the row tries to post again and stays.
    EXPECT_THROW(ds.setCurrentRow(1), AppError);
    EXPECT_EQ(ds.currentRow(), 0);
    ds.cancel();
    EXPECT_EQ(ds.displayText(0, col("tag")), QStringLiteral("x"));

    ds.insertRow(TableDataset::InsertAt::End);
    ds.setCellText(2, col("id"), QStringLiteral("1")); // duplicate key
    try {
        ds.post();
        FAIL();
    } catch (const AppError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("UNIQUE constraint failed: t.id"));
    }
    EXPECT_EQ(ds.state(), State::Inserting);
    EXPECT_EQ(ds.rowCount(), 3);
    EXPECT_EQ(rows(QStringLiteral("SELECT count(*) FROM t")), QStringList{QStringLiteral("2")});
    EXPECT_EQ(ds.displayText(2, col("id")), QStringLiteral("1"));
    ds.cancel();
    EXPECT_EQ(ds.rowCount(), 2);
    EXPECT_EQ(rows(QStringLiteral("SELECT count(*) FROM t")), QStringList{QStringLiteral("2")});
}

TEST_F(TableDatasetTest, RefusesTextThatTheCellTypeCannotRead) {
    openTable(QStringLiteral("t"));
    EXPECT_THROW(ds.setCellText(0, col("n"), QStringLiteral("ten")), AppError);
    EXPECT_FALSE(ds.isCellChanged(0, col("n")));
    EXPECT_THROW(ds.setCellText(0, col("note"), QStringLiteral("x")), AppError);
    EXPECT_FALSE(model.setData(model.index(0, col("born")), QStringLiteral("soon")));
}

TEST_F(TableDatasetTest, DeletesTheCurrentRowOnlyAfterConfirmation) {
    openTable(QStringLiteral("t"));
    ds.setCurrentRow(1);
    int asked = 0;
    EXPECT_FALSE(ds.deleteCurrentRow([&] {
        ++asked;
        return false;
    }));
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(rows(QStringLiteral("SELECT count(*) FROM t")), QStringList{QStringLiteral("2")});
    EXPECT_TRUE(ds.deleteCurrentRow(yes));
    EXPECT_EQ(rows(QStringLiteral("SELECT id FROM t")), QStringList{QStringLiteral("1")});
    EXPECT_EQ(ds.rowCount(), 1);
    EXPECT_EQ(ds.currentRow(), 0);
}

TEST_F(TableDatasetTest, NavigatorRefreshShowsLoadedRowsWhileReopeningRereads) {
    openTable(QStringLiteral("t"));
    runSql(file, QStringLiteral("INSERT INTO t(id) VALUES(9)"));
    ds.setCellText(0, col("n"), QStringLiteral("12"));
    ds.refresh(); // posts the pending edit, reads nothing
    EXPECT_EQ(ds.state(), State::Browsing);
    EXPECT_EQ(rows(QStringLiteral("SELECT n FROM t WHERE id=1")),
              QStringList{QStringLiteral("12")});
    EXPECT_EQ(ds.rowCount(), 2);
    ds.close();
    ds.open();
    EXPECT_EQ(ds.rowCount(), 3);
}

TEST_F(TableDatasetTest, NavigatorButtonsFollowStateAndPosition) {
    using A = NavigatorButton;
    auto on = [&](A a) { return navigatorEnabling(ds.navigatorState())[a]; };
    EXPECT_FALSE(on(A::Insert)); // closed: nothing
    openTable(QStringLiteral("empty"));
    EXPECT_FALSE(on(A::Delete));
    EXPECT_FALSE(on(A::First));
    EXPECT_FALSE(on(A::Last));
    EXPECT_TRUE(on(A::Insert));
    EXPECT_TRUE(on(A::Refresh));
    EXPECT_TRUE(on(A::Edit));
    EXPECT_FALSE(on(A::Post));
    openTable(QStringLiteral("t"));
    EXPECT_FALSE(on(A::Prior));
    EXPECT_TRUE(on(A::Next));
    EXPECT_TRUE(on(A::Delete));
    ds.setCurrentRow(1);
    EXPECT_TRUE(on(A::First));
    EXPECT_FALSE(on(A::Last));
    ds.edit();
    EXPECT_TRUE(on(A::Post));
    EXPECT_TRUE(on(A::Cancel));
    EXPECT_FALSE(on(A::Edit));
}

TEST_F(TableDatasetTest, LeavingAnUntouchedNewRowDropsIt) {
    openTable(QStringLiteral("t"));
    ds.insertRow();
    EXPECT_EQ(ds.rowCount(), 3);
    ds.setCurrentRow(2); // the row below, which moves up when the new row goes
    EXPECT_EQ(ds.state(), State::Browsing);
    EXPECT_EQ(ds.rowCount(), 2);
    EXPECT_EQ(ds.currentRow(), 1);
    EXPECT_EQ(rows(QStringLiteral("SELECT count(*) FROM t")), QStringList{QStringLiteral("2")});
}

TEST_F(TableDatasetTest, KeysAre64BitAndFollowAnEditedIntegerPrimaryKey) {
    runSql(file, QStringLiteral("INSERT INTO t(id, n) VALUES(5000000000, 1)"));
    openTable(QStringLiteral("t"));
    ASSERT_EQ(ds.key(2), 5000000000LL);
    ds.setCellText(2, col("n"), QStringLiteral("2"));
    ds.post();
    EXPECT_EQ(rows(QStringLiteral("SELECT n FROM t WHERE id=5000000000")),
              QStringList{QStringLiteral("2")});
    ds.setCellText(2, col("id"), QStringLiteral("6000000000"));
    ds.post();
    EXPECT_EQ(ds.key(2), 6000000000LL);
    ds.setCellText(2, col("n"), QStringLiteral("3"));
    ds.post();
    EXPECT_EQ(rows(QStringLiteral("SELECT id, n FROM t WHERE id > 2")),
              QStringList{QStringLiteral("6000000000|3")});
    EXPECT_TRUE(ds.deleteCurrentRow(yes));
    EXPECT_EQ(rows(QStringLiteral("SELECT count(*) FROM t")), QStringList{QStringLiteral("2")});
}

TEST_F(TableDatasetTest, NamesTableAndColumnsAsQuotedIdentifiers) {
    runSql(file, QStringLiteral("CREATE TABLE \"odd \"\" t;\"(\"a \"\"b\" INTEGER, c);"
                                "INSERT INTO \"odd \"\" t;\" VALUES(1, 'q');"));
    openTable(QStringLiteral("odd \" t;"));
    ASSERT_EQ(ds.rowCount(), 1);
    EXPECT_EQ(ds.column(0).name, QStringLiteral("a \"b"));
    ds.setCellText(0, 0, QStringLiteral("7"));
    ds.post();
    ds.insertRow(TableDataset::InsertAt::End);
    ds.setCellText(1, 1, QStringLiteral("z"));
    ds.post();
    EXPECT_TRUE(ds.deleteCurrentRow(yes));
    EXPECT_EQ(rows(QStringLiteral("SELECT * FROM \"odd \"\" t;\"")),
              QStringList{QStringLiteral("7|q")});
}

TEST_F(TableDatasetTest, KeysRowsByTheRealRowidWhenAColumnIsNamedRowid) {
    runSql(file, QStringLiteral("CREATE TABLE r(RowId VARCHAR(8), v INT);"
                                "INSERT INTO r VALUES('2', 10);"
                                "INSERT INTO r VALUES('1', 20);"));
    openTable(QStringLiteral("r"));
    // The table's own column named rowid is shown and edited as any other.
    ASSERT_EQ(ds.columnCount(), 2);
    EXPECT_EQ(ds.column(0).name, QStringLiteral("RowId"));
    EXPECT_EQ(ds.displayText(0, 0), QStringLiteral("2"));
    EXPECT_EQ(ds.key(0), 1);
    ds.setCellText(0, 1, QStringLiteral("11"));
    ds.setCellText(0, 0, QStringLiteral("3"));
    ds.post();
    EXPECT_EQ(rows(QStringLiteral("SELECT RowId, v FROM r ORDER BY _rowid_")),
              (QStringList{QStringLiteral("3|11"), QStringLiteral("1|20")}));
    EXPECT_EQ(ds.key(0), 1);
    EXPECT_TRUE(ds.deleteCurrentRow(yes));
    EXPECT_EQ(rows(QStringLiteral("SELECT v FROM r")), QStringList{QStringLiteral("20")});
}

TEST_F(TableDatasetTest, AGeneratedColumnIsShownAndNeverWritten) {
    runSql(file, QStringLiteral("CREATE TABLE g(id INTEGER PRIMARY KEY, a INT, "
                                "s INT GENERATED ALWAYS AS (a * 2) STORED, v INT AS (a + 1));"
                                "INSERT INTO g(id, a) VALUES(1, 1);"));
    openTable(QStringLiteral("g"));
    ASSERT_EQ(ds.columnCount(), 4);
    EXPECT_EQ(ds.displayText(0, col("v")), QStringLiteral("2"));
    EXPECT_TRUE(ds.isEditable(col("a")));
    for (const char* generated : {"s", "v"}) {
        EXPECT_FALSE(ds.isEditable(col(generated))) << generated;
        EXPECT_FALSE(model.flags(model.index(0, col(generated))) & Qt::ItemIsEditable);
        EXPECT_FALSE(model.index(0, col(generated)).data(CellRole::Writable).toBool());
        try {
            ds.setCellText(0, col(generated), QStringLiteral("9"));
            ADD_FAILURE() << generated << " was taken";
        } catch (const AppError& e) {
            EXPECT_TRUE(e.message().contains(QStringLiteral("生成列")))
                << e.message().toStdString();
        }
        EXPECT_THROW(ds.setCellValue(0, col(generated), CellValue::fromInteger(9)), AppError);
    }
    ds.setCellText(0, col("a"), QStringLiteral("5"));
    ds.post();
    EXPECT_EQ(rows(QStringLiteral("SELECT a, s, v FROM g")), QStringList{QStringLiteral("5|10|6")});
}

TEST_F(TableDatasetTest, ClosingTheConnectionClosesTheDataset) {
    openTable(QStringLiteral("t"));
    db.close();
    EXPECT_FALSE(ds.isOpen());
    EXPECT_EQ(model.rowCount(), 0);
    EXPECT_EQ(model.columnCount(), 0);
}

} // namespace

namespace {

class RowSafetyTest : public TableDatasetTest {};

TEST_F(RowSafetyTest, ATableWhoseColumnsTakeEveryRowidNameIsReadOnly) {
    runSql(file,
           QStringLiteral("CREATE TABLE r(rowid INT, _rowid_ INT, oid INT, v INT);"
                          "INSERT INTO r VALUES(1, 1, 1, 10), (1, 1, 1, 20), (1, 1, 1, 30);"));
    openTable(QStringLiteral("r"));
    ASSERT_EQ(ds.rowCount(), 3);
    EXPECT_TRUE(ds.isReadOnly());
    EXPECT_TRUE(ds.readOnlyReason().contains(QStringLiteral("只读")));
    const int v = col("v");
    EXPECT_FALSE(ds.isEditable(v));
    EXPECT_FALSE(model.flags(model.index(0, v)) & Qt::ItemIsEditable);
    EXPECT_THROW(ds.setCellText(0, v, QStringLiteral("11")), AppError);
    EXPECT_THROW(ds.edit(), AppError);
    EXPECT_THROW(ds.insertRow(), AppError);
    EXPECT_THROW(ds.deleteCurrentRow(yes), AppError);
    EXPECT_EQ(ds.state(), State::Browsing);
    const NavigatorEnabling on = navigatorEnabling(ds.navigatorState());
    EXPECT_FALSE(on[NavigatorButton::Insert]);
    EXPECT_FALSE(on[NavigatorButton::Edit]);
    EXPECT_FALSE(on[NavigatorButton::Delete]);
    EXPECT_TRUE(on[NavigatorButton::Next]);
    EXPECT_TRUE(on[NavigatorButton::Refresh]);
    EXPECT_EQ(rows(QStringLiteral("SELECT v FROM r ORDER BY v")),
              (QStringList{QStringLiteral("10"), QStringLiteral("20"), QStringLiteral("30")}));
    // Another table opens writable again.
    openTable(QStringLiteral("t"));
    EXPECT_FALSE(ds.isReadOnly());
    EXPECT_TRUE(ds.readOnlyReason().isEmpty());
}

TEST_F(RowSafetyTest, AnEmptiedCellIsNullInNumberColumnsAndEmptyTextInTextColumns) {
    openTable(QStringLiteral("t"));
    for (const char* name : {"n", "price", "born", "made", "code"})
        ds.setCellText(0, col(name), QString());
    ds.post();
    EXPECT_EQ(rows(QStringLiteral("SELECT typeof(n), typeof(price), typeof(born), typeof(made), "
                                  "typeof(code), length(code) FROM t WHERE id=1")),
              QStringList{QStringLiteral("null|null|null|null|text|0")});
    EXPECT_EQ(ds.displayText(0, col("n")), QString());
}

TEST_F(RowSafetyTest, AnEditOfARowChangedElsewhereWritesNothingAndShowsTheStoredRow) {
    openTable(QStringLiteral("t"));
    ds.setCellText(0, col("n"), QStringLiteral("11"));
    // Another program changes the row between the grid's read and its write.
    runSql(file, QStringLiteral("UPDATE t SET tag = 'other' WHERE id = 1"));
    try {
        ds.post();
        FAIL() << "posted over another program's change";
    } catch (const AppError& e) {
        EXPECT_EQ(e.message(), rowChangedElsewhereText());
    }
    EXPECT_EQ(rows(QStringLiteral("SELECT n, tag FROM t WHERE id=1")),
              QStringList{QStringLiteral("10|other")});
    // The row shows what is stored, the user's change is still pending beside it.
    EXPECT_EQ(ds.displayText(0, col("tag")), QStringLiteral("other"));
    EXPECT_EQ(ds.state(), State::Editing);
    EXPECT_TRUE(ds.isCellChanged(0, col("n")));
    // The savepoint was undone: another program can write, and a second post now writes.
    runSql(file, QStringLiteral("UPDATE t SET note = 'free' WHERE id = 2"));
    ds.post();
    EXPECT_EQ(rows(QStringLiteral("SELECT n, tag FROM t WHERE id=1")),
              QStringList{QStringLiteral("11|other")});
}

TEST_F(RowSafetyTest, ValuesCompareExactlyIncludingNullsBlobsAndLongTexts) {
    runSql(file, QStringLiteral("CREATE TABLE m(a TEXT COLLATE NOCASE, b BLOB, c MEMO, d REAL, "
                                "e NUMERIC);"
                                "INSERT INTO m VALUES('Abc', x'00ff', 'long text', 0.1, NULL);"
                                "INSERT INTO m VALUES('Abc', x'00ff', 'long text', 0.1, NULL);"));
    openTable(QStringLiteral("m"));
    ds.setCellText(0, col("d"), QStringLiteral("2.5"));
    ds.post(); // every loaded value matches: written
    EXPECT_EQ(rows(QStringLiteral("SELECT d FROM m WHERE rowid=1")),
              QStringList{QStringLiteral("2.5")});
    const char* changes[] = {
        "UPDATE m SET a = 'ABC' WHERE rowid=2", "UPDATE m SET b = x'00fe' WHERE rowid=2",
        "UPDATE m SET c = 'long text ' WHERE rowid=2", "UPDATE m SET e = 0 WHERE rowid=2"};
    for (const char* change : changes) {
        openTable(QStringLiteral("m"));
        runSql(file, QString::fromUtf8(change));
        ds.setCellText(1, col("d"), QStringLiteral("9"));
        EXPECT_THROW(ds.post(), AppError) << change;
        ds.cancel();
        EXPECT_EQ(rows(QStringLiteral("SELECT d FROM m WHERE rowid=2")),
                  QStringList{QStringLiteral("0.1")})
            << change;
    }
}

TEST_F(RowSafetyTest, AValueSetExactlyIsWrittenWithItsTypeAndBytes) {
    runSql(file, QStringLiteral("CREATE TABLE v(id INTEGER PRIMARY KEY, memo TEXT, b BLOB, "
                                "g GRAPHIC, n INT);"
                                "INSERT INTO v VALUES(1, 'old', x'01', x'02', 5);"));
    openTable(QStringLiteral("v"));
    const QByteArray gbk = gbkBytes(QStringLiteral("中文"));
    ds.setCellValue(0, col("memo"), CellValue{CellValue::Type::Text, 0, 0, gbk});
    ds.setCellValue(0, col("b"), CellValue::fromBlob(QByteArray("a\0b", 3)));
    ds.setCellValue(0, col("g"), CellValue::null());
    ds.setCellValue(0, col("n"), CellValue::fromBlob(QByteArray::fromHex("ff")));
    EXPECT_TRUE(ds.isNull(0, col("g")));
    EXPECT_EQ(ds.cellValue(0, col("memo")).bytes, gbk);
    ds.post();
    // A long-text cell keeps text as text (not a blob), a blob in any column stays a blob.
    EXPECT_EQ(rows(QStringLiteral("SELECT typeof(memo), hex(memo), typeof(b), hex(b), typeof(g), "
                                  "typeof(n), hex(n) FROM v")),
              QStringList{QStringLiteral("text|") + QString::fromLatin1(gbk.toHex().toUpper()) +
                          QStringLiteral("|blob|610062|null|blob|FF")});
    EXPECT_FALSE(ds.isNull(0, col("memo")));
}

TEST_F(RowSafetyTest, AValueSetExactlyKeepsTheRulesOfTypingAndUndoesWhenItIsTheStoredOne) {
    openTable(QStringLiteral("t"));
    // The stored value set again is no change.
    ds.setCellValue(1, col("n"), CellValue::fromInteger(20));
    EXPECT_FALSE(ds.hasChanges());
    // A text cell with a byte limit cuts text as typing does and refuses a longer blob.
    ds.setCellValue(1, col("code"), CellValue::fromText(QStringLiteral("中文字")));
    EXPECT_EQ(ds.cellValue(1, col("code")).bytes, QStringLiteral("中文").toUtf8());
    EXPECT_THROW(ds.setCellValue(1, col("tag"), CellValue::fromBlob(QByteArray(11, 'x'))),
                 AppError);
    EXPECT_FALSE(ds.isCellChanged(1, col("tag")));
    ds.cancel();
    // Frozen (a long operation of the window) or read-only: refused.
    ds.setFrozen(true);
    EXPECT_FALSE(ds.isWritable());
    EXPECT_THROW(ds.setCellValue(0, col("note"), CellValue::null()), AppError);
    ds.setFrozen(false);
    runSql(file, QStringLiteral("CREATE TABLE r(rowid INT, _rowid_ INT, oid INT, v BLOB);"
                                "INSERT INTO r VALUES(1, 1, 1, x'00');"));
    openTable(QStringLiteral("r"));
    EXPECT_THROW(ds.setCellValue(0, col("v"), CellValue::null()), AppError);
    EXPECT_EQ(ds.state(), State::Browsing);
}

TEST_F(RowSafetyTest, AWriteOfARowDeletedElsewhereDropsTheRow) {
    openTable(QStringLiteral("t"));
    ds.setCellText(1, col("n"), QStringLiteral("21"));
    runSql(file, QStringLiteral("DELETE FROM t WHERE id = 2"));
    try {
        ds.post();
        FAIL();
    } catch (const AppError& e) {
        EXPECT_EQ(e.message(), rowDeletedElsewhereText());
    }
    EXPECT_EQ(ds.state(), State::Browsing);
    EXPECT_EQ(ds.rowCount(), 1);
    EXPECT_EQ(ds.currentRow(), 0);
    EXPECT_EQ(rows(QStringLiteral("SELECT count(*) FROM t")), QStringList{QStringLiteral("1")});
}

TEST_F(RowSafetyTest, DeletingARowWhoseRowidAnotherProgramReusedDeletesNothing) {
    openTable(QStringLiteral("t"));
    ds.setCurrentRow(1);
    runSql(file, QStringLiteral("DELETE FROM t WHERE id = 2; INSERT INTO t(id, code, tag) "
                                "VALUES(2, 'new', 'theirs');"));
    EXPECT_THROW(ds.deleteCurrentRow(yes), AppError);
    EXPECT_EQ(rows(QStringLiteral("SELECT code, tag FROM t WHERE id=2")),
              QStringList{QStringLiteral("new|theirs")});
    // The grid re-read the row: it shows the other program's row, which a second delete removes.
    EXPECT_EQ(ds.displayText(1, col("code")), QStringLiteral("new"));
    EXPECT_TRUE(ds.deleteCurrentRow(yes));
    EXPECT_EQ(rows(QStringLiteral("SELECT count(*) FROM t")), QStringList{QStringLiteral("1")});
}

TEST_F(RowSafetyTest, CancelDropsANewRowWithoutWritingAlsoAfterAFailedPost) {
    openTable(QStringLiteral("t"));
    ds.insertRow(TableDataset::InsertAt::End);
    ds.setCellText(2, col("id"), QStringLiteral("1"));
    EXPECT_THROW(ds.post(), AppError); // UNIQUE constraint failed
    ds.cancel();
    EXPECT_EQ(ds.rowCount(), 2);
    EXPECT_EQ(ds.state(), State::Browsing);
    EXPECT_EQ(rows(QStringLiteral("SELECT count(*) FROM t")), QStringList{QStringLiteral("2")});
}

} // namespace
