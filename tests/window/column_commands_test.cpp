// Adding, deleting and modifying a column through the real main window, checked against SQLite.
#include "app/ColumnCommands.h"
#include "app/LongOperation.h"
#include "connection/AppError.h"
#include "connection/TestSeam.h"
#include "support/DialogScripts.h"
#include "support/WindowFixture.h"
#include "tabledef/AddField.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QTreeWidget>

namespace {

using Entry = FieldEntry;

void queueFieldDialog(WindowFixture& f, const Entry& e) {
    f.prompts.answerDialog(confirmField(e));
}

// The structure grid's data rows as "number|name|type|default|pk|notnull".
QStringList gridRows(TMainF& w) {
    QStringList out;
    const FieldGrid& g = w.structureGrid();
    for (int r = 1; r < g.gridRowCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < FieldGrid::ColCount; ++c)
            cells << g.cell(c, r);
        out << cells.join(QLatin1Char('|'));
    }
    return out;
}

// SQLite's view of a table: "name|type|dflt_value|notnull|pk" per column.
QStringList tableInfo(const QString& file, const QString& table, const QString& key = {}) {
    QStringList rows = selectRows(
        file, QStringLiteral("PRAGMA table_info(\"") + table + QStringLiteral("\")"), key);
    for (QString& r : rows)
        r = r.section(QLatin1Char('|'), 1);
    return rows;
}

QStringList schema(const QString& file, const QString& key = {}) {
    return selectRows(
        file, QStringLiteral("SELECT type, name, sql FROM sqlite_master ORDER BY 1, 2"), key);
}

// Opens `file` (set up by `sql`) and selects table `table` in the tree.
void openAndSelect(WindowFixture& f, const QString& file, const QString& sql, const QString& table,
                   const QString& key = {}) {
    runSql(file, sql, key);
    f.openDatabase(file, key);
    f.selectNode(f.tableNode(table));
}

// Makes data row `row` the structure grid's current row, as a click on it does.
void pickRow(WindowFixture& f, int row) {
    f.grid("StringGrid1")->setCurrentIndex(f.main().structureGrid().index(row - 1, 0));
}

const QString kUsersQuery = QStringLiteral("SELECT 1 AS one, 2 AS two");

// Runs a query of the user's own on the query tab's first tab, so that its grid shows a result.
void showQueryResult(WindowFixture& f) {
    f.runQuery(kUsersQuery);
}

// What the query tab's first grid shows: its column titles and how many rows, and whether the
// text the user ran is still in the editor.
QString queryView(WindowFixture& f) {
    const QAbstractItemModel* m = f.grid("DBGrid2")->model();
    QStringList titles;
    for (int c = 0; c < m->columnCount(); ++c)
        titles << m->headerData(c, Qt::Horizontal).toString();
    const bool textKept = f.control<QPlainTextEdit>("SqlMemo")->toPlainText() == kUsersQuery;
    return QStringLiteral("%1: %2 rows%3")
        .arg(titles.join(QLatin1Char('|')))
        .arg(m->rowCount())
        .arg(textKept ? QString() : QStringLiteral(", the text changed"));
}
const QString kUsersResult = QStringLiteral("one|two: 1 rows");
// A column command's statement ran: the titles stay, the rows go.
const QString kRowsDropped = QStringLiteral("one|two: 0 rows");
// It failed: the grid is empty.
const QString kEmptied = QStringLiteral(": 0 rows");

// The query that counted the current table's rows.
const Query& countQuery(WindowFixture& f) {
    return f.main().findChild<ColumnCommands*>()->countQuery();
}

LongOperation* operation(WindowFixture& f) {
    return f.main().findChild<LongOperation*>();
}

const QString kKeepRows = QStringLiteral("保留数据并继续");

// How long a test waits for the work on a table with rows to end.
constexpr int kWorkTimeoutMs = 120000;

// Everything SQLite holds of a file that a change could touch: the schema and every row of
// table t with its rowid and the kind of each value.
QStringList contents(const QString& file) {
    QStringList all = schema(file);
    const QStringList columns = tableInfo(file, QStringLiteral("t"));
    QStringList select{QStringLiteral("rowid")};
    for (const QString& c : columns) {
        const QString name =
            QStringLiteral("\"") + c.section(QLatin1Char('|'), 0, 0) + QStringLiteral("\"");
        select << QStringLiteral("typeof(") + name + QLatin1Char(')') << name;
    }
    all << selectRows(file, QStringLiteral("SELECT ") + select.join(QStringLiteral(", ")) +
                                QStringLiteral(" FROM t ORDER BY rowid"));
    return all;
}

// A table t of 1,000,000 rows, big enough that its rebuild takes many slices.
const QString& bigTableFile() {
    static TempDir dir;
    static const QString file = [] {
        const QString f = dir.file(QStringLiteral("big.db"));
        runSql(f, QStringLiteral(
                      "CREATE TABLE t(id INTEGER PRIMARY KEY, a INT, b TEXT); WITH RECURSIVE "
                      "n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1000000) "
                      "INSERT INTO t SELECT i, i * 7, 'row ' || i FROM n;"));
        return f;
    }();
    return file;
}

// Opens a copy of the big table's file, in the test's own folder, and shows its table t in the
// window (shown, so that its status bar shows the progress). Returns the copy's name.
QString openBigTable(WindowFixture& f) {
    const QString file = f.dir.file(QStringLiteral("big.db"));
    QFile::copy(bigTableFile(), file);
    f.openDatabase(file);
    f.selectTable(QStringLiteral("t"));
    f.main().show();
    return file;
}

// Deletes the current column of a table with rows, keeping them.
void deleteKeepingRows(WindowFixture& f) {
    f.prompts.answerMessageButton(kKeepRows);
    f.click("DeleteField");
}

// A summary of the big table that any lost or changed row would alter.
QStringList bigTableSummary(const QString& file) {
    return schema(file) + selectRows(file, QStringLiteral("SELECT count(*), sum(id), sum(a), "
                                                          "sum(length(b)), max(b) FROM t"));
}

} // namespace

class ColumnCommandsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void addingAColumnRunsTheAlterStatementAndTheGridShowsTheTable();
    void anAddedColumnGetsExactlyTheTypedName();
    void addingANotNullColumnWithoutADefaultIsRefused();
    void aFailedAddShowsAddFailAndTheGridStillShowsTheTable();
    void addingWithNoTableShownFailsAndTheGridShowsNoColumn();
    void deletingTheCurrentColumnRebuildsTheEmptyTable();
    void beforeAnyPickTheFirstRowIsTheCurrentRow();
    void deletingTheLastRowMakesTheNewLastRowCurrent();
    void aTableWithRowsIsRefusedAndNothingRuns();
    void theOnlyColumnCannotBeDeleted();
    void modifyPrefillsTheDialogAndCancelRunsNothing();
    void modifyingATypeKeepsEveryOtherConstraintIndexAndTrigger();
    void modifyingNameDefaultAndNotNullWritesThemAndKeepsTheRest();
    void aRefusedRebuildRollsBackQuietlyWithTheReasonInTheStatusBar();
    void theCountQueryFailingShowsTheErrorBox();
    void theCommandsWorkOnAnEncryptedFile();
    void deletingAColumnOfATableWithRowsKeepsEveryRowAndRowid();
    void modifyingAColumnOfATableWithRowsKeepsTheRows_data();
    void modifyingAColumnOfATableWithRowsKeepsTheRows();
    void aTypeChangeThatWouldChangeValuesAsksBeforeAnythingChanges();
    void aRefusedRebuildWithRowsShowsSQLitesMessageAndLeavesTheTableAsItWas();
    void deletingAColumnThatIndexesUseNamesEachIndexAndLeavesTheTable();
    void theStopButtonLeavesABigTableAsItWas();
    void closingTheWindowDuringARebuildRollsItBack();
};

void ColumnCommandsTest::addingAColumnRunsTheAlterStatementAndTheGridShowsTheTable() {
    WindowFixture f;
    const QString file = f.dir.file(QStringLiteral("add.db"));
    openAndSelect(f, file,
                  QStringLiteral("CREATE TABLE t(a INT, b TEXT, c REAL); INSERT INTO t VALUES(1, "
                                 "'x', 2.5);"),
                  QStringLiteral("t"));
    QCOMPARE(f.main().fieldCount(), 3);
    showQueryResult(f);
    QCOMPARE(queryView(f), kUsersResult);
    // A second query tab's result is its own: the command's statements leave it alone.
    f.trigger("NewQueryTab");
    f.control<QPlainTextEdit>("QueryEditor1")->setPlainText(QStringLiteral("SELECT 3 AS three"));
    f.click("QueryBySql");
    QVERIFY(f.waitForOperation());
    const QAbstractItemModel* second = f.grid("QueryGrid1")->model();
    QCOMPARE(second->rowCount(), 1);

    // Checked primary key: only the grid would show it; SQLite cannot add a key column.
    queueFieldDialog(
        f, {QStringLiteral("c4"), QStringLiteral("integer"), QStringLiteral("0"), true, true});
    f.click("AddFiled");

    QVERIFY(f.prompts.allAnswered());
    QCOMPARE(f.prompts.messages(), QStringList());
    QCOMPARE(f.windows->AddFieldForm->windowTitle(), QStringLiteral("添加字段"));
    QCOMPARE(f.windows->AddFieldForm->AddField->text(), QStringLiteral("添加字段"));
    // The query tab's grid keeps the titles of its result and loses its rows; its text stays.
    QCOMPARE(queryView(f), kRowsDropped);
    QCOMPARE(second->rowCount(), 1);
    QCOMPARE(second->headerData(0, Qt::Horizontal).toString(), QStringLiteral("three"));
    QCOMPARE(tableInfo(file, QStringLiteral("t")).last(), QStringLiteral("c4|INTEGER|1|0|0"));
    QCOMPARE(selectRows(file, QStringLiteral("SELECT * FROM t")),
             QStringList{QStringLiteral("1|x|2.5|0")});
    QCOMPARE(f.main().fieldCount(), 4);
    QCOMPARE(f.main().structureGrid().gridRowCount(), 5);
    QCOMPARE(gridRows(f.main()).last(), QStringLiteral("4|c4|INTEGER|0|No|Yes"));

    // A nullable column without a default: the statement ends with a blank.
    queueFieldDialog(f, {QStringLiteral("c5"), QStringLiteral("TEXT"), {}, false, false});
    f.click("AddFiled");
    QCOMPARE(queryView(f), kRowsDropped);
    QCOMPARE(f.main().fieldCount(), 5);
    QCOMPARE(tableInfo(file, QStringLiteral("t")).size(), 5);
}

void ColumnCommandsTest::anAddedColumnGetsExactlyTheTypedName() {
    WindowFixture f;
    const QString file = f.dir.file(QStringLiteral("names.db"));
    openAndSelect(f, file, QStringLiteral("CREATE TABLE t(a INT);"), QStringLiteral("t"));
    for (const char* name : {"my col", "[x]", "a]b"}) {
        queueFieldDialog(f, {QString::fromUtf8(name), QStringLiteral("text")});
        f.click("AddFiled");
    }
    QCOMPARE(f.prompts.messages(), QStringList());
    QCOMPARE(tableInfo(file, QStringLiteral("t")),
             (QStringList{QStringLiteral("a|INT|0||0"), QStringLiteral("my col|TEXT|0||0"),
                          QStringLiteral("[x]|TEXT|0||0"), QStringLiteral("a]b|TEXT|0||0")}));
    QCOMPARE(gridRows(f.main()).last(), QStringLiteral("4|a]b|TEXT||No|No"));
}

void ColumnCommandsTest::addingANotNullColumnWithoutADefaultIsRefused() {
    WindowFixture f;
    const QString file = f.dir.file(QStringLiteral("refuse.db"));
    openAndSelect(f, file, QStringLiteral("CREATE TABLE t(a INT);"), QStringLiteral("t"));
    const QStringList before = schema(file);

    queueFieldDialog(f, {QStringLiteral("b"), QStringLiteral("integer"), {}, false, true});
    f.click("AddFiled");

    QCOMPARE(f.prompts.messages(), QStringList{QStringLiteral("新增字段违反约束!")});
    QCOMPARE(schema(file), before);
    QCOMPARE(gridRows(f.main()), QStringList{QStringLiteral("1|a|INT||No|No")});
    QCOMPARE(f.main().fieldCount(), 1);
    // The dialog keeps what was typed.
    QCOMPARE(f.windows->AddFieldForm->ResultName, QStringLiteral("b"));

    // Cancel: nothing at all.
    f.prompts.answerDialog(
        [&f](QDialog&) { WindowFixture::click(f.windows->AddFieldForm->Cancel); });
    f.click("AddFiled");
    QCOMPARE(f.prompts.messages().size(), 1);
    QCOMPARE(schema(file), before);
}

void ColumnCommandsTest::aFailedAddShowsAddFailAndTheGridStillShowsTheTable() {
    WindowFixture f;
    const QString file = f.dir.file(QStringLiteral("fail.db"));
    openAndSelect(f, file, QStringLiteral("CREATE TABLE t(a INT, b TEXT);"), QStringLiteral("t"));

    // An existing name, then a default with a blank and no quotes: SQLite refuses both.
    for (const Entry& e :
         {Entry{QStringLiteral("b"), QStringLiteral("text")},
          Entry{QStringLiteral("c"), QStringLiteral("text"), QStringLiteral("hello world")}}) {
        queueFieldDialog(f, e);
        f.click("AddFiled");
        QCOMPARE(f.prompts.messages().last(), QStringLiteral("add fail!"));
        QCOMPARE(f.main().fieldCount(), 2);
        QCOMPARE(gridRows(f.main()), (QStringList{QStringLiteral("1|a|INT||No|No"),
                                                  QStringLiteral("2|b|TEXT||No|No")}));
        QVERIFY(!f.main().statusText().isEmpty());
    }
    QCOMPARE(f.prompts.messages().size(), 2);
    QVERIFY(f.main().statusText().contains(QStringLiteral("syntax error")));
    QCOMPARE(tableInfo(file, QStringLiteral("t")).size(), 2);
    QCOMPARE(f.prompts.errors(), QStringList());
}

void ColumnCommandsTest::addingWithNoTableShownFailsAndTheGridShowsNoColumn() {
    WindowFixture f;
    const QString file = f.dir.file(QStringLiteral("none.db"));
    runSql(file, QStringLiteral("CREATE TABLE t(a);"));
    f.openDatabase(file);
    QCOMPARE(f.main().structureGrid().gridRowCount(), 10);
    showQueryResult(f);

    queueFieldDialog(f, {QStringLiteral("c"), QStringLiteral("integer")});
    f.click("AddFiled");

    QCOMPARE(f.prompts.messages(), QStringList{QStringLiteral("add fail!")});
    // The statement failed: the query tab's grid is empty, its text as it was.
    QCOMPARE(queryView(f), kEmptied);
    QCOMPARE(f.main().fieldCount(), 0);
    QCOMPARE(gridRows(f.main()), QStringList());
    QCOMPARE(tableInfo(file, QStringLiteral("t")), QStringList{QStringLiteral("a||0||0")});
}

void ColumnCommandsTest::deletingTheCurrentColumnRebuildsTheEmptyTable() {
    WindowFixture f;
    const QString file = f.dir.file(QStringLiteral("delete.db"));
    openAndSelect(f, file,
                  QStringLiteral("CREATE TABLE t1(a INT NOT NULL DEFAULT 'x', b TEXT, c REAL "
                                 "CHECK (c > 0)); CREATE INDEX t1_c ON t1(c); CREATE TRIGGER "
                                 "t1_a AFTER INSERT ON t1 BEGIN SELECT new.a; END;"),
                  QStringLiteral("t1"));
    pickRow(f, 2);
    QCOMPARE(f.main().structureGrid().currentRow(), 2);
    showQueryResult(f);

    f.click("DeleteField");

    QCOMPARE(f.prompts.messages(), QStringList());
    QCOMPARE(f.prompts.errors(), QStringList());
    QCOMPARE(selectRows(file, QStringLiteral("SELECT sql FROM sqlite_master ORDER BY name")),
             (QStringList{QStringLiteral("CREATE TABLE t1(a INT NOT NULL DEFAULT 'x', c REAL "
                                         "CHECK (c > 0))"),
                          QStringLiteral("CREATE TRIGGER t1_a AFTER INSERT ON t1 BEGIN SELECT "
                                         "new.a; END"),
                          QStringLiteral("CREATE INDEX t1_c ON t1(c)")}));
    QCOMPARE(f.main().fieldCount(), 2);
    QCOMPARE(gridRows(f.main()), (QStringList{QStringLiteral("1|a|INT|'x'|No|Yes"),
                                              QStringLiteral("2|c|REAL||No|No")}));
    QCOMPARE(f.main().structureGrid().currentRow(), 2);
    QCOMPARE(f.main().statusText(), QString());
    QCOMPARE(queryView(f), kRowsDropped);
}

void ColumnCommandsTest::beforeAnyPickTheFirstRowIsTheCurrentRow() {
    WindowFixture f;
    const QString file = f.dir.file(QStringLiteral("first.db"));
    openAndSelect(f, file, QStringLiteral("CREATE TABLE t(a INT, b TEXT, c REAL);"),
                  QStringLiteral("t"));

    QString prefilled;
    f.prompts.answerDialog([&f, &prefilled](QDialog&) {
        prefilled = f.windows->AddFieldForm->FiledNameEdit->text();
        WindowFixture::click(f.windows->AddFieldForm->Cancel);
    });
    f.click("ModifyField");
    QCOMPARE(prefilled, QStringLiteral("a"));

    f.click("DeleteField");
    QCOMPARE(tableInfo(file, QStringLiteral("t")),
             (QStringList{QStringLiteral("b|TEXT|0||0"), QStringLiteral("c|REAL|0||0")}));
}

void ColumnCommandsTest::deletingTheLastRowMakesTheNewLastRowCurrent() {
    WindowFixture f;
    const QString file = f.dir.file(QStringLiteral("last.db"));
    openAndSelect(f, file, QStringLiteral("CREATE TABLE t(a INT, b TEXT, c REAL);"),
                  QStringLiteral("t"));
    pickRow(f, 3);

    f.click("DeleteField");

    QCOMPARE(tableInfo(file, QStringLiteral("t")),
             (QStringList{QStringLiteral("a|INT|0||0"), QStringLiteral("b|TEXT|0||0")}));
    QCOMPARE(f.main().structureGrid().gridRowCount(), 3);
    QCOMPARE(f.main().structureGrid().currentRow(), 2);
    // The next delete acts on the new last row.
    f.click("DeleteField");
    QCOMPARE(tableInfo(file, QStringLiteral("t")), QStringList{QStringLiteral("a|INT|0||0")});
}

void ColumnCommandsTest::aTableWithRowsIsRefusedAndNothingRuns() {
    WindowFixture f;
    const QString file = f.dir.file(QStringLiteral("rows.db"));
    openAndSelect(f, file,
                  QStringLiteral("CREATE TABLE one(a); INSERT INTO one VALUES(1); CREATE TABLE "
                                 "t(a, b); INSERT INTO t VALUES(1, 2);"),
                  QStringLiteral("t"));
    const QStringList before = schema(file);
    showQueryResult(f);

    // OK in the message that offers to keep the rows: nothing more happens.
    for (int i = 0; i < 3; ++i)
        f.prompts.answerMessageButton();
    f.click("DeleteField");
    f.click("ModifyField"); // refused before the dialog: no dialog is queued
    QCOMPARE(f.prompts.messages(), (QStringList{QStringLiteral("表中该列有纪录无法删除"),
                                                QStringLiteral("表中该列有纪录无法修改")}));
    QCOMPARE(f.prompts.unexpected, QStringList());
    QCOMPARE(countQuery(f).sql(), QStringLiteral("SELECT 1 FROM \"t\" LIMIT 1"));
    QCOMPARE(countQuery(f).recordCount(), 1);
    QCOMPARE(queryView(f), kUsersResult); // no statement ran
    QCOMPARE(schema(file), before);
    QCOMPARE(f.main().fieldCount(), 2);

    // The rows come first: a one-column table with rows gets the rows message.
    f.selectNode(f.tableNode(QStringLiteral("one")));
    f.click("DeleteField");
    QCOMPARE(f.prompts.messages().last(), QStringLiteral("表中该列有纪录无法删除"));
}

void ColumnCommandsTest::theOnlyColumnCannotBeDeleted() {
    WindowFixture f;
    const QString file = f.dir.file(QStringLiteral("only.db"));
    openAndSelect(f, file, QStringLiteral("CREATE TABLE t(a INT);"), QStringLiteral("t"));
    const QStringList before = schema(file);

    f.click("DeleteField");

    QCOMPARE(f.prompts.messages(), QStringList{QStringLiteral("无法删除最后一列")});
    QCOMPARE(schema(file), before);
    QCOMPARE(gridRows(f.main()), QStringList{QStringLiteral("1|a|INT||No|No")});
    QCOMPARE(f.main().fieldCount(), 1);
}

void ColumnCommandsTest::modifyPrefillsTheDialogAndCancelRunsNothing() {
    WindowFixture f;
    const QString file = f.dir.file(QStringLiteral("prefill.db"));
    openAndSelect(f, file,
                  QStringLiteral("CREATE TABLE t(id INTEGER PRIMARY KEY, name VARCHAR(20) NOT "
                                 "NULL DEFAULT 'none');"),
                  QStringLiteral("t"));
    const QStringList before = schema(file);
    pickRow(f, 2);
    showQueryResult(f);

    QStringList seen;
    f.prompts.answerDialog([&f, &seen](QDialog&) {
        TAddFieldForm& d = *f.windows->AddFieldForm;
        seen << d.windowTitle() << d.AddField->text() << d.FiledNameEdit->text()
             << d.FieldTypeCom->currentText() << d.DefaultValueEdit->text()
             << QString::number(d.NotNull->isChecked())
             << QString::number(d.IsPrimary->isEnabled());
        WindowFixture::click(d.Cancel);
    });
    f.click("ModifyField");

    QCOMPARE(seen,
             (QStringList{QStringLiteral("修改字段"), QStringLiteral("修改字段"),
                          QStringLiteral("name"), QStringLiteral("VARCHAR(20)"),
                          QStringLiteral("'none'"), QStringLiteral("1"), QStringLiteral("0")}));
    QCOMPARE(schema(file), before);
    QCOMPARE(queryView(f), kUsersResult); // no statement ran
    QVERIFY(!f.windows->AddFieldForm->IsPrimary->isEnabled());
    QCOMPARE(gridRows(f.main()).last(), QStringLiteral("2|name|VARCHAR(20)|'none'|No|Yes"));

    // The key column shows its mark, which cannot be changed.
    pickRow(f, 1);
    bool primaryChecked = false;
    f.prompts.answerDialog([&f, &primaryChecked](QDialog&) {
        primaryChecked = f.windows->AddFieldForm->IsPrimary->isChecked();
        WindowFixture::click(f.windows->AddFieldForm->Cancel);
    });
    f.click("ModifyField");
    QVERIFY(primaryChecked);

    // Adding a column offers the primary-key box again.
    bool primaryEnabled = false;
    f.prompts.answerDialog([&f, &primaryEnabled](QDialog&) {
        primaryEnabled = f.windows->AddFieldForm->IsPrimary->isEnabled();
        WindowFixture::click(f.windows->AddFieldForm->Cancel);
    });
    f.click("AddFiled");
    QVERIFY(primaryEnabled);
}

void ColumnCommandsTest::modifyingATypeKeepsEveryOtherConstraintIndexAndTrigger() {
    WindowFixture f;
    const QString file = f.dir.file(QStringLiteral("type.db"));
    const QString table =
        QStringLiteral("CREATE TABLE t(id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT COLLATE "
                       "NOCASE NOT NULL DEFAULT 'it''s' CHECK (name <> ''), code TEXT UNIQUE)");
    openAndSelect(f, file,
                  table + QStringLiteral("; CREATE INDEX t_name ON t(name); CREATE TRIGGER t_ai "
                                         "AFTER INSERT ON t BEGIN SELECT new.name; END;"),
                  QStringLiteral("t"));
    const QStringList before = schema(file);
    pickRow(f, 2);

    // Only the type changes: default, NOT NULL and everything else stay as the table had them.
    f.prompts.answerDialog([&f](QDialog&) {
        f.windows->AddFieldForm->FieldTypeCom->setEditText(QStringLiteral("VARCHAR(30)"));
        WindowFixture::click(f.windows->AddFieldForm->AddField);
    });
    f.click("ModifyField");

    QCOMPARE(f.prompts.messages(), QStringList());
    QCOMPARE(f.main().statusText(), QString());
    QStringList expected = before;
    for (QString& row : expected)
        if (row.startsWith(QStringLiteral("table|t|")))
            row = QStringLiteral("table|t|") +
                  QString(table).replace(QStringLiteral("name TEXT"),
                                         QStringLiteral("name VARCHAR(30)"));
    QCOMPARE(schema(file), expected);
    QCOMPARE(gridRows(f.main())[1], QStringLiteral("2|name|VARCHAR(30)|'it''s'|No|Yes"));

    // Confirmed without changes: the table is re-created exactly as it was.
    f.prompts.answerDialog(
        [&f](QDialog&) { WindowFixture::click(f.windows->AddFieldForm->AddField); });
    f.click("ModifyField");
    QCOMPARE(schema(file), expected);
}

void ColumnCommandsTest::modifyingNameDefaultAndNotNullWritesThemAndKeepsTheRest() {
    WindowFixture f;
    const QString file = f.dir.file(QStringLiteral("rename.db"));
    openAndSelect(f, file,
                  QStringLiteral("CREATE TABLE t(a INT, b TEXT NOT NULL DEFAULT 'x' COLLATE "
                                 "NOCASE, c real);"),
                  QStringLiteral("t"));
    pickRow(f, 2);

    f.prompts.answerDialog([&f](QDialog&) {
        TAddFieldForm& d = *f.windows->AddFieldForm;
        d.FiledNameEdit->setText(QStringLiteral("b 2"));
        d.DefaultValueEdit->setText(QStringLiteral("'y'"));
        d.NotNull->setChecked(false);
        WindowFixture::click(d.AddField);
    });
    f.click("ModifyField");

    QCOMPARE(selectRows(file, QStringLiteral("SELECT sql FROM sqlite_master WHERE name='t'")),
             QStringList{QStringLiteral("CREATE TABLE t(a INT, \"b 2\" TEXT default 'y' COLLATE "
                                        "NOCASE, c real)")});
    QCOMPARE(gridRows(f.main())[1], QStringLiteral("2|b 2|TEXT|'y'|No|No"));
    QCOMPARE(f.main().fieldCount(), 3);
}

void ColumnCommandsTest::aRefusedRebuildRollsBackQuietlyWithTheReasonInTheStatusBar() {
    WindowFixture f;
    const QString file = f.dir.file(QStringLiteral("rollback.db"));
    openAndSelect(f, file,
                  QStringLiteral("CREATE TABLE t(a INT, b INT); CREATE INDEX tb ON t(b); CREATE "
                                 "VIEW v AS SELECT a FROM t;"),
                  QStringLiteral("t"));
    const QStringList before = schema(file);
    pickRow(f, 2);

    // A type SQLite cannot parse: the create fails.
    f.prompts.answerDialog([&f](QDialog&) {
        f.windows->AddFieldForm->FieldTypeCom->setEditText(QStringLiteral("int("));
        WindowFixture::click(f.windows->AddFieldForm->AddField);
    });
    f.click("ModifyField");
    QCOMPARE(f.prompts.messages(), QStringList());
    QCOMPARE(f.prompts.errors(), QStringList());
    QCOMPARE(schema(file), before);
    QVERIFY(!f.main().statusText().isEmpty());
    QCOMPARE(gridRows(f.main())[1], QStringLiteral("2|b|INT||No|No"));

    // Deleting the indexed column: the index cannot be re-created.
    f.click("DeleteField");
    QCOMPARE(schema(file), before);
    QCOMPARE(f.main().statusText(), QStringLiteral("error in index tb: no such column: b"));
    QCOMPARE(f.main().fieldCount(), 2);
    QCOMPARE(gridRows(f.main()).size(), 2);

    // Deleting the column the view reads.
    pickRow(f, 1);
    f.click("DeleteField");
    QCOMPARE(schema(file), before);
    QCOMPARE(f.main().statusText(), QStringLiteral("error in view v: no such column: a"));
    QCOMPARE(f.prompts.messages(), QStringList());
    QCOMPARE(f.prompts.errors(), QStringList());
    // The connection is usable and no transaction is left open.
    runSql(file, QStringLiteral("INSERT INTO t VALUES(1, 2);"));
}

void ColumnCommandsTest::theCountQueryFailingShowsTheErrorBox() {
    WindowFixture f;
    const QString file = f.dir.file(QStringLiteral("count.db"));
    runSql(file, QStringLiteral("CREATE TABLE t(a, b);"));
    f.openDatabase(file);
    // Selecting the root makes the file name the current table name.
    f.selectNode(f.tree()->topLevelItem(0));

    f.click("DeleteField");

    QCOMPARE(f.prompts.errors().size(), 1);
    QVERIFY(f.prompts.errors().first().startsWith(QStringLiteral("no such table: ")));
    QCOMPARE(f.prompts.messages(), QStringList());
    QCOMPARE(tableInfo(file, QStringLiteral("t")).size(), 2);
}

void ColumnCommandsTest::theCommandsWorkOnAnEncryptedFile() {
    WindowFixture f;
    const QString file = f.dir.file(QStringLiteral("secret.db"));
    const QString key = QStringLiteral("pass word");
    openAndSelect(f, file,
                  QStringLiteral("CREATE TABLE t(a INT, b TEXT DEFAULT 'x', c REAL); CREATE "
                                 "INDEX ta ON t(a);"),
                  QStringLiteral("t"), key);

    queueFieldDialog(f, {QStringLiteral("d"), QStringLiteral("integer"), QStringLiteral("7")});
    f.click("AddFiled");
    pickRow(f, 3);
    f.click("DeleteField");
    pickRow(f, 2);
    f.prompts.answerDialog([&f](QDialog&) {
        f.windows->AddFieldForm->FieldTypeCom->setEditText(QStringLiteral("VARCHAR(9)"));
        WindowFixture::click(f.windows->AddFieldForm->AddField);
    });
    f.click("ModifyField");

    QCOMPARE(f.prompts.messages(), QStringList());
    QCOMPARE(f.prompts.errors(), QStringList());
    QCOMPARE(tableInfo(file, QStringLiteral("t"), key),
             (QStringList{QStringLiteral("a|INT|0||0"), QStringLiteral("b|VARCHAR(9)|0|'x'|0"),
                          QStringLiteral("d|INTEGER|0|7|0")}));
    QCOMPARE(
        selectRows(file, QStringLiteral("SELECT name FROM sqlite_master WHERE type='index'"), key),
        QStringList{QStringLiteral("ta")});
    QCOMPARE(gridRows(f.main()).size(), 3);
}

void ColumnCommandsTest::deletingAColumnOfATableWithRowsKeepsEveryRowAndRowid() {
    WindowFixture f;
    const QString file = f.dir.file(QStringLiteral("keep.db"));
    openAndSelect(f, file,
                  QStringLiteral("CREATE TABLE t(a INT NOT NULL DEFAULT 0, b TEXT, c REAL CHECK (c "
                                 "> 0)); INSERT INTO t(rowid, a, b, c) VALUES(1, 1, 'x', 1.5), "
                                 "(5, 2, NULL, 2.5), (100, 3, 'z', 3.5); CREATE INDEX t_c ON "
                                 "t(c); CREATE TRIGGER t_a AFTER INSERT ON t BEGIN SELECT new.a; "
                                 "END;"),
                  QStringLiteral("t"));
    pickRow(f, 2);

    deleteKeepingRows(f);

    // The command returned at once; the rebuild goes on in slices, and meanwhile no other
    // command that uses the database can start (no second rebuild either), and nothing else can
    // write into its transaction.
    QVERIFY(operation(f)->isRunning());
    for (const char* name : {"AddFiled", "DeleteField", "ModifyField", "N6", "N7", "N8", "N1",
                             "RefreshTable", "QueryBySql"})
        QVERIFY2(!f.isEnabled(name), name);
    QVERIFY(!f.tree()->isEnabled());
    QVERIFY_THROWS_EXCEPTION(AppError, f.main().connection().execute(QStringLiteral("SELECT 1")));
    QTRY_VERIFY_WITH_TIMEOUT(!operation(f)->isRunning(), kWorkTimeoutMs);

    QCOMPARE(f.prompts.messages(), QStringList{QStringLiteral("表中该列有纪录无法删除")});
    QCOMPARE(f.prompts.unexpected, QStringList());
    QCOMPARE(f.prompts.errors(), QStringList());
    QCOMPARE(selectRows(file, QStringLiteral("SELECT rowid, * FROM t ORDER BY rowid")),
             (QStringList{QStringLiteral("1|1|1.5"), QStringLiteral("5|2|2.5"),
                          QStringLiteral("100|3|3.5")}));
    QCOMPARE(tableInfo(file, QStringLiteral("t")),
             (QStringList{QStringLiteral("a|INT|1|0|0"), QStringLiteral("c|REAL|0||0")}));
    QCOMPARE(selectRows(file, QStringLiteral("SELECT name FROM sqlite_master WHERE type <> "
                                             "'table' ORDER BY name")),
             (QStringList{QStringLiteral("t_a"), QStringLiteral("t_c")}));
    QCOMPARE(selectRows(file, QStringLiteral("PRAGMA integrity_check")),
             QStringList{QStringLiteral("ok")});
    QCOMPARE(f.main().statusText(), QStringLiteral("已完成，保留了 3 行"));
    QCOMPARE(gridRows(f.main()),
             (QStringList{QStringLiteral("1|a|INT|0|No|Yes"), QStringLiteral("2|c|REAL||No|No")}));
    QCOMPARE(f.main().fieldCount(), 2);
    QVERIFY(f.isEnabled("DeleteField"));
    QVERIFY(f.tree()->isEnabled());
    f.main().connection().execute(QStringLiteral("SELECT 1"));
}

void ColumnCommandsTest::modifyingAColumnOfATableWithRowsKeepsTheRows_data() {
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("defaultValue");
    QTest::addColumn<bool>("notNull");
    QTest::addColumn<QStringList>("columns"); // PRAGMA table_info, name|type|dflt|notnull|pk
    QTest::addColumn<QStringList>("rows");    // rowid, then each column's kind and value
    QTest::addColumn<bool>("asks");           // whether some values would not convert

    const QString id = QStringLiteral("id|INTEGER|0||1");
    const QString a = QStringLiteral("a|INT|0||0");
    const QString b = QStringLiteral("b|TEXT|1|'x'|0");
    const QStringList rows{QStringLiteral("1|integer|1|integer|10|text|p"),
                           QStringLiteral("5|integer|5|integer|20|text|30"),
                           QStringLiteral("9|integer|9|integer|30|text|q")};
    QTest::newRow("rename") << 2 << QStringLiteral("a 2") << QStringLiteral("INT") << QString()
                            << false << QStringList{id, QStringLiteral("a 2|INT|0||0"), b} << rows
                            << false;
    QTest::newRow("integers to text")
        << 2 << QStringLiteral("a") << QStringLiteral("TEXT") << QString() << false
        << QStringList{id, QStringLiteral("a|TEXT|0||0"), b}
        << QStringList{QStringLiteral("1|integer|1|text|10|text|p"),
                       QStringLiteral("5|integer|5|text|20|text|30"),
                       QStringLiteral("9|integer|9|text|30|text|q")}
        << false;
    QTest::newRow("text to integer")
        << 3 << QStringLiteral("b") << QStringLiteral("INTEGER") << QStringLiteral("'x'") << true
        << QStringList{id, a, QStringLiteral("b|INTEGER|1|'x'|0")}
        << QStringList{QStringLiteral("1|integer|1|integer|10|text|p"),
                       QStringLiteral("5|integer|5|integer|20|integer|30"),
                       QStringLiteral("9|integer|9|integer|30|text|q")}
        << true;
    QTest::newRow("not null on a column without nulls")
        << 2 << QStringLiteral("a") << QStringLiteral("INT") << QString() << true
        << QStringList{id, QStringLiteral("a|INT|1||0"), b} << rows << false;
    QTest::newRow("not null removed")
        << 3 << QStringLiteral("b") << QStringLiteral("TEXT") << QStringLiteral("'x'") << false
        << QStringList{id, a, QStringLiteral("b|TEXT|0|'x'|0")} << rows << false;
}

void ColumnCommandsTest::modifyingAColumnOfATableWithRowsKeepsTheRows() {
    QFETCH(int, row);
    QFETCH(QString, name);
    QFETCH(QString, type);
    QFETCH(QString, defaultValue);
    QFETCH(bool, notNull);
    QFETCH(QStringList, columns);
    QFETCH(QStringList, rows);
    QFETCH(bool, asks);

    WindowFixture f;
    const QString file = f.dir.file(QStringLiteral("modify.db"));
    openAndSelect(f, file,
                  QStringLiteral("CREATE TABLE t(id INTEGER PRIMARY KEY, a INT, b TEXT NOT NULL "
                                 "DEFAULT 'x'); INSERT INTO t VALUES(1, 10, 'p'), (5, 20, '30'), "
                                 "(9, 30, 'q'); CREATE INDEX t_b ON t(b);"),
                  QStringLiteral("t"));
    pickRow(f, row);

    f.prompts.answerMessageButton(kKeepRows);
    f.prompts.answerDialog(confirmField({name, type, defaultValue, false, notNull}));
    if (asks)
        f.prompts.answerConfirm(true);
    f.click("ModifyField");
    QTRY_VERIFY_WITH_TIMEOUT(!operation(f)->isRunning(), kWorkTimeoutMs);

    // Values that read back as they were ('30' becoming 30) ask nothing; text that stays text
    // under INTEGER does.
    QCOMPARE(f.prompts.unexpected, QStringList());
    QCOMPARE(f.prompts.texts(QStringLiteral("confirm")).size(), asks ? 1 : 0);
    QCOMPARE(f.prompts.errors(), QStringList());
    QCOMPARE(f.prompts.messages(), QStringList{QStringLiteral("表中该列有纪录无法修改")});
    QCOMPARE(tableInfo(file, QStringLiteral("t")), columns);
    const QStringList kept = contents(file);
    QCOMPARE(kept.mid(kept.size() - 3), rows);
    QCOMPARE(selectRows(file, QStringLiteral("SELECT name FROM sqlite_master WHERE type = "
                                             "'index'")),
             QStringList{QStringLiteral("t_b")});
    QCOMPARE(f.main().statusText(), QStringLiteral("已完成，保留了 3 行"));
    QCOMPARE(gridRows(f.main())[row - 1].section(QLatin1Char('|'), 1, 2),
             name + QLatin1Char('|') + type);
}

void ColumnCommandsTest::aTypeChangeThatWouldChangeValuesAsksBeforeAnythingChanges() {
    WindowFixture f;
    const QString file = f.dir.file(QStringLiteral("survey.db"));
    openAndSelect(f, file,
                  QStringLiteral("CREATE TABLE t(id INTEGER PRIMARY KEY, v TEXT); INSERT INTO t "
                                 "VALUES(1, '12'), (2, 'abc'), (3, '007');"),
                  QStringLiteral("t"));
    const QStringList before = contents(file);
    const QStringList gridBefore = gridRows(f.main());
    pickRow(f, 2);
    showQueryResult(f);
    const FieldEntry toInteger{QStringLiteral("v"), QStringLiteral("INTEGER")};

    // Cancel: nothing changes, not even the grid.
    f.prompts.answerMessageButton(kKeepRows);
    f.prompts.answerDialog(confirmField(toInteger));
    f.prompts.answerConfirm(false);
    f.click("ModifyField");
    QTRY_VERIFY_WITH_TIMEOUT(!operation(f)->isRunning(), kWorkTimeoutMs);
    QCOMPARE(f.prompts.unexpected, QStringList());
    const QStringList asked = f.prompts.texts(QStringLiteral("confirm"));
    QCOMPARE(asked.size(), 1);
    QVERIFY2(asked[0].contains(QStringLiteral("1 个值不能转换为 INTEGER")), qPrintable(asked[0]));
    QVERIFY2(asked[0].contains(QStringLiteral("rowid 2 的 'abc'")), qPrintable(asked[0]));
    QVERIFY2(asked[0].contains(QStringLiteral("1 个值转换后会改变")), qPrintable(asked[0]));
    QCOMPARE(contents(file), before);
    QCOMPARE(gridRows(f.main()), gridBefore);
    QCOMPARE(queryView(f), kUsersResult); // no statement ran

    // OK: the type changes, and the values are what SQLite makes of them.
    f.prompts.answerMessageButton(kKeepRows);
    f.prompts.answerDialog(confirmField(toInteger));
    f.prompts.answerConfirm(true);
    f.click("ModifyField");
    QTRY_VERIFY_WITH_TIMEOUT(!operation(f)->isRunning(), kWorkTimeoutMs);
    QCOMPARE(f.prompts.unexpected, QStringList());
    QCOMPARE(f.prompts.texts(QStringLiteral("confirm")).size(), 2);
    QCOMPARE(tableInfo(file, QStringLiteral("t"))[1], QStringLiteral("v|INTEGER|0||0"));
    QCOMPARE(selectRows(file, QStringLiteral("SELECT id, typeof(v), v FROM t ORDER BY id")),
             (QStringList{QStringLiteral("1|integer|12"), QStringLiteral("2|text|abc"),
                          QStringLiteral("3|integer|7")}));
    QCOMPARE(queryView(f), kRowsDropped);
}

void ColumnCommandsTest::aRefusedRebuildWithRowsShowsSQLitesMessageAndLeavesTheTableAsItWas() {
    WindowFixture f;
    const QString file = f.dir.file(QStringLiteral("refused.db"));
    openAndSelect(f, file,
                  QStringLiteral("CREATE TABLE t(a INT, b TEXT); INSERT INTO t(rowid, a, b) "
                                 "VALUES(1, 1, 'x'), (7, 2, NULL), (8, 3, NULL);"),
                  QStringLiteral("t"));
    const QStringList before = contents(file);
    pickRow(f, 2);

    f.prompts.answerMessageButton(kKeepRows);
    f.prompts.answerDialog(
        confirmField({QStringLiteral("b"), QStringLiteral("TEXT"), {}, false, true}));
    f.click("ModifyField");
    QTRY_VERIFY_WITH_TIMEOUT(!operation(f)->isRunning(), kWorkTimeoutMs);

    const QString why =
        QStringLiteral("NOT NULL constraint failed: t.b; first offending row: rowid 7, b = NULL");
    QCOMPARE(f.prompts.errors(), QStringList{errorBoxText(why)});
    QCOMPARE(f.main().statusText(), why);
    QCOMPARE(contents(file), before);
    QCOMPARE(gridRows(f.main())[1], QStringLiteral("2|b|TEXT||No|No"));
    QCOMPARE(f.prompts.unexpected, QStringList());
    // No transaction is left open: another program can write.
    runSql(file, QStringLiteral("INSERT INTO t VALUES(4, 'y');"));
}

void ColumnCommandsTest::deletingAColumnThatIndexesUseNamesEachIndexAndLeavesTheTable() {
    WindowFixture f;
    const QString file = f.dir.file(QStringLiteral("indexed.db"));
    openAndSelect(f, file,
                  QStringLiteral("CREATE TABLE t(a INT, b TEXT); CREATE INDEX tb ON t(b); CREATE "
                                 "INDEX ta ON t(a); CREATE INDEX tab ON t(a, b); INSERT INTO t "
                                 "VALUES(1, 'x'), (2, 'y');"),
                  QStringLiteral("t"));
    const QStringList before = contents(file);
    pickRow(f, 2);
    deleteKeepingRows(f);
    QTRY_VERIFY_WITH_TIMEOUT(!operation(f)->isRunning(), kWorkTimeoutMs);

    const QString why = QStringLiteral(
        "error in index tb: no such column: b; error in index tab: no such column: b");
    QCOMPARE(f.prompts.errors(), QStringList{errorBoxText(why)});
    QCOMPARE(f.main().statusText(), why);
    QCOMPARE(contents(file), before);
    QCOMPARE(f.main().fieldCount(), 2);
    QCOMPARE(f.prompts.unexpected, QStringList());
}

void ColumnCommandsTest::theStopButtonLeavesABigTableAsItWas() {
    WindowFixture f;
    const QString file = openBigTable(f);
    const QStringList before = bigTableSummary(file);
    auto* stop = f.control<QPushButton>("StopOperation");
    // Each piece of work takes its first slice and is then held until the stop, however fast
    // it runs.
    auto* commands = f.main().findChild<ColumnCommands*>(QStringLiteral("ColumnCommands"));
    QVERIFY(commands);
    int slices = 0;
    TestSeam::sliceGate = [&slices] { return ++slices == 1; };

    // Stopped while it looks at what a new type would do to the values: no question, no change.
    pickRow(f, 3);
    f.prompts.answerMessageButton(kKeepRows);
    f.prompts.answerDialog(confirmField({QStringLiteral("b"), QStringLiteral("INTEGER")}));
    f.click("ModifyField");
    QTRY_VERIFY_WITH_TIMEOUT(!stop->isHidden(), kWorkTimeoutMs);
    QVERIFY2(operation(f)->progressText().contains(QStringLiteral("已检查")),
             qPrintable(operation(f)->progressText()));
    f.click("StopOperation");
    QVERIFY(!operation(f)->isRunning());
    QCOMPARE(f.prompts.texts(QStringLiteral("confirm")), QStringList());
    QCOMPARE(f.main().statusText(), QStringLiteral("已停止，表未改变"));
    QCOMPARE(gridRows(f.main())[2], QStringLiteral("3|b|TEXT||No|No"));

    // Stopped while it copies the rows: everything is rolled back.
    slices = 0;
    pickRow(f, 2);
    deleteKeepingRows(f);
    QTRY_VERIFY_WITH_TIMEOUT(!stop->isHidden(), kWorkTimeoutMs);
    const QString progress = operation(f)->progressText();
    QVERIFY2(progress.startsWith(QStringLiteral("删除字段：已复制 ")) &&
                 progress.endsWith(QStringLiteral(" / 1,000,000 行")),
             qPrintable(progress));
    f.click("StopOperation");
    QVERIFY(!operation(f)->isRunning());
    QCOMPARE(f.main().statusText(), QStringLiteral("已停止，表未改变"));
    QCOMPARE(f.main().fieldCount(), 3);
    QCOMPARE(gridRows(f.main())[1], QStringLiteral("2|a|INT||No|No"));
    QCOMPARE(f.prompts.unexpected, QStringList());
    QCOMPARE(f.prompts.errors(), QStringList());
    QCOMPARE(bigTableSummary(file), before);
    QVERIFY(f.isEnabled("DeleteField"));
    runSql(file, QStringLiteral("INSERT INTO t(a, b) VALUES(1, 'y');"));
}

void ColumnCommandsTest::closingTheWindowDuringARebuildRollsItBack() {
    WindowFixture f;
    const QString file = openBigTable(f);
    const QStringList before = bigTableSummary(file);
    pickRow(f, 2);
    // The rebuild takes its first slice and is then held, however fast it runs.
    auto* commands = f.main().findChild<ColumnCommands*>(QStringLiteral("ColumnCommands"));
    QVERIFY(commands);
    int slices = 0;
    TestSeam::sliceGate = [&slices] { return ++slices == 1; };

    // Closing the window stops the rebuild at once.
    deleteKeepingRows(f);
    QTRY_VERIFY_WITH_TIMEOUT(operation(f)->progressText().contains(QStringLiteral("已复制")),
                             kWorkTimeoutMs);
    QVERIFY(f.main().close());
    QVERIFY(!operation(f)->isRunning());
    QCOMPARE(bigTableSummary(file), before);

    // A window destroyed while its rebuild runs rolls it back before its connection closes.
    f.main().show();
    slices = 0;
    deleteKeepingRows(f);
    QTRY_VERIFY_WITH_TIMEOUT(operation(f)->progressText().contains(QStringLiteral("已复制")),
                             kWorkTimeoutMs);
    f.windows.reset();
    QCOMPARE(bigTableSummary(file), before);
    QCOMPARE(selectRows(file, QStringLiteral("PRAGMA integrity_check")),
             QStringList{QStringLiteral("ok")});
    QCOMPARE(f.prompts.unexpected, QStringList());
    QCOMPARE(f.prompts.errors(), QStringList());
}

QTEST_MAIN(ColumnCommandsTest)
#include "column_commands_test.moc"
