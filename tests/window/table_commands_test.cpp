// The new-table and drop-table commands through the real main window, checked against SQLite.
#include "support/DialogScripts.h"
#include "support/WindowFixture.h"
#include "tabledef/AddField.h"
#include "tabledef/AddTable.h"
#include "tabledef/SetSize.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

namespace {

// A field whose type is "VARCHAR:<length>" goes through the length dialog.
using Field = FieldEntry;

// Queues a designer session: the table name, each field added through the field dialog, then
// the create button.
void queueDesign(WindowFixture& f, const QString& table, const QList<Field>& fields) {
    f.prompts.answerDialog([&f, table, fields](QDialog&) {
        TAddTableForm& t = *f.windows->AddTableForm;
        t.EditTName->setText(table);
        for (const Field& field : fields) {
            const bool varchar = field.type.startsWith(QLatin1String("VARCHAR:"));
            Field typed = field;
            if (varchar)
                typed.type = QStringLiteral("VARCHAR");
            f.prompts.answerDialog(confirmField(typed));
            if (varchar)
                f.prompts.answerDialog(confirmLength(field.type.mid(8)));
            WindowFixture::click(t.AddFiled);
        }
        WindowFixture::click(t.CreateTable);
    });
}

// The designer grid's rows as "name|type|default|pk|notnull", up to the first blank row.
QStringList designerRows(WindowFixture& f) {
    const FieldGrid& g = f.windows->AddTableForm->DesignerGrid;
    QStringList out;
    for (int r = 1; r < g.gridRowCount() && !g.isBlankRow(r); ++r) {
        QStringList cells;
        for (int c = 1; c < FieldGrid::ColCount; ++c)
            cells << g.cell(c, r);
        out << cells.join(QLatin1Char('|'));
    }
    return out;
}

// SQLite's own view of a table: "name|type|dflt_value|notnull|pk" per column.
QStringList tableInfo(const QString& file, const QString& table) {
    QString quoted = table;
    quoted.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return selectRows(file, QStringLiteral("select name, type, coalesce(dflt_value, '<null>'), "
                                           "\"notnull\", pk from pragma_table_info(\"") +
                                quoted + QStringLiteral("\")"));
}

QStringList tableNames(const QString& file) {
    return selectRows(file, QStringLiteral("select name from sqlite_master where type='table' "
                                           "order by name"));
}

bool state1(const WindowFixture& f) {
    return f.isEnabled("N4") && f.isEnabled("N7") && f.isEnabled("AddFiled") &&
           f.isEnabled("RefreshTable");
}
bool state4(const WindowFixture& f) {
    return f.isEnabled("N3") && f.isEnabled("N6") && !f.isEnabled("N4") && !f.isEnabled("N7") &&
           !f.isEnabled("AddFiled") && !f.isEnabled("RefreshTable");
}

} // namespace

class TableCommandsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void createdTablesHaveExactlyTheColumnsTheDesignerShowed_data();
    void createdTablesHaveExactlyTheColumnsTheDesignerShowed();
    void creatingATableConfirmsRebuildsTheTreeAndLeavesState4();
    void creatingAnExistingTableShowsSqliteMessageInTheStatusBarOnly();
    void cancellingTheDesignerRunsNothing();
    void droppingAsksFirstAndOkDropsTheTable();
    void droppingCancelledRunsNothing();
    void droppingAfterSelectingTheRootFailsQuietly();
};

void TableCommandsTest::createdTablesHaveExactlyTheColumnsTheDesignerShowed_data() {
    QTest::addColumn<QString>("table");
    QTest::addColumn<QList<Field>>("fields");
    QTest::addColumn<QStringList>("shown");
    // SQLite's view: "name|type|dflt_value|notnull|pk". SQLite reports the standard type names
    // (INT, INTEGER, REAL, TEXT, BLOB) in capitals whatever their letter case in the statement.
    QTest::addColumn<QStringList>("info");

    QTest::newRow("worked example")
        << QStringLiteral("books")
        << QList<Field>{{"id", "integer", "", true, true},
                        {"title", "VARCHAR:20", "none", false, true},
                        {"memo", "TEXT", "it's", false, false}}
        << QStringList{"id|integer||Yes|Yes", "title|VARCHAR(20)|none|No|Yes",
                       "memo|TEXT|it's|No|No"}
        << QStringList{"id|INTEGER|<null>|1|1", "title|VARCHAR(20)|'none'|1|0",
                       "memo|TEXT|'it''s'|0|0"};
    QTest::newRow("key on a later row")
        << QStringLiteral("later")
        << QList<Field>{{"a", "TEXT", "x", false, true}, {"id", "integer", "", true, true}}
        << QStringList{"a|TEXT|x|No|Yes", "id|integer||Yes|Yes"}
        << QStringList{"a|TEXT|'x'|1|0", "id|INTEGER|<null>|1|1"};
    QTest::newRow("two keys") << QStringLiteral("pair")
                              << QList<Field>{{"k1", "integer", "1", true, true},
                                              {"v", "real", "", false, false},
                                              {"k2", "TEXT", "", true, false}}
                              << QStringList{"k1|integer|1|Yes|Yes", "v|real||No|No",
                                             "k2|TEXT||Yes|No"}
                              << QStringList{"k1|INTEGER|'1'|1|1", "v|REAL|<null>|0|0",
                                             "k2|TEXT|<null>|0|2"};
    QTest::newRow("names with ] and :")
        << QStringLiteral("odd")
        << QList<Field>{{"a]b", "int", "", false, false},
                        {"c:d", "int", ":x", false, false},
                        {"e\"f", "int", "", false, false}}
        << QStringList{"a]b|int||No|No", "c:d|int|:x|No|No", "e\"f|int||No|No"}
        << QStringList{"a]b|INT|<null>|0|0", "c:d|INT|':x'|0|0", "e\"f|INT|<null>|0|0"};
}

void TableCommandsTest::createdTablesHaveExactlyTheColumnsTheDesignerShowed() {
    QFETCH(QString, table);
    QFETCH(QList<Field>, fields);
    QFETCH(QStringList, shown);
    QFETCH(QStringList, info);
    WindowFixture f;
    const QString file = f.dir.file(QStringLiteral("t.sqb"));
    f.openDatabase(file);
    queueDesign(f, table, fields);
    f.trigger("N3");
    QCOMPARE(f.prompts.messages(),
             QStringList{QStringLiteral("Create table ") + table + QStringLiteral(" sucessful!")});
    QVERIFY(f.prompts.allAnswered());
    QCOMPARE(designerRows(f), shown);
    QCOMPARE(tableInfo(file, table), info);
}

void TableCommandsTest::creatingATableConfirmsRebuildsTheTreeAndLeavesState4() {
    WindowFixture f;
    const QString file = f.dir.file(QStringLiteral("t.sqb"));
    f.openDatabase(file);
    QVERIFY(state4(f));
    queueDesign(f, QStringLiteral(" spaced "), {{"a", "int"}});
    f.trigger("N6"); // the tree's context menu
    QCOMPARE(f.prompts.messages(), QStringList{QStringLiteral("Create table  spaced  sucessful!")});
    // The message shows the name as typed; SQLite reads the blanks around it as separators.
    QCOMPARE(f.treeTexts(), (QStringList{file, QStringLiteral("spaced")}));
    QCOMPARE(tableNames(file), QStringList{QStringLiteral("spaced")});
    QVERIFY(state1(f));
    QCOMPARE(f.main().tableCount(), 1);
    QVERIFY(f.main().statusText().isEmpty());
    QVERIFY(f.prompts.errors().isEmpty());
}

void TableCommandsTest::creatingAnExistingTableShowsSqliteMessageInTheStatusBarOnly() {
    WindowFixture f;
    const QString file = f.dir.file(QStringLiteral("t.sqb"));
    runSql(file, QStringLiteral("create table books(x); insert into books values (1);"));
    f.openDatabase(file);
    const QStringList before = f.treeTexts();
    queueDesign(f, QStringLiteral("books"), {{"id", "integer"}});
    f.trigger("N3");
    QVERIFY(f.prompts.messages().isEmpty());
    QVERIFY(f.prompts.errors().isEmpty());
    QCOMPARE(f.main().statusText(), QStringLiteral("table books already exists"));
    QCOMPARE(f.treeTexts(), before);
    QCOMPARE(tableInfo(file, QStringLiteral("books")), QStringList{"x||<null>|0|0"});
    QCOMPARE(selectRows(file, QStringLiteral("select count(*) from books")), QStringList{"1"});
    // The transaction was rolled back: the next create works.
    queueDesign(f, QStringLiteral("b2"), {{"id", "integer"}});
    f.trigger("N3");
    QCOMPARE(f.prompts.messages(), QStringList{QStringLiteral("Create table b2 sucessful!")});
    QCOMPARE(f.treeTexts(), (QStringList{file, QStringLiteral("b2"), QStringLiteral("books")}));
    QVERIFY(f.main().statusText().isEmpty());
}

void TableCommandsTest::cancellingTheDesignerRunsNothing() {
    WindowFixture f;
    const QString file = f.dir.file(QStringLiteral("t.sqb"));
    runSql(file, QStringLiteral("create table a(x);"));
    f.openDatabase(file);
    f.selectNode(f.tableNode(QStringLiteral("a")));
    f.prompts.answerDialog([&f](QDialog&) {
        f.windows->AddTableForm->EditTName->setText(QStringLiteral("b"));
        WindowFixture::click(f.windows->AddTableForm->CancelCreate);
    });
    f.trigger("N3");
    QVERIFY(f.prompts.allAnswered());
    QVERIFY(f.prompts.messages().isEmpty());
    QCOMPARE(tableNames(file), QStringList{QStringLiteral("a")});
    // The tree was not rebuilt: the selected node is still selected.
    QCOMPARE(f.tree()->selectedItems().size(), 1);
}

void TableCommandsTest::droppingAsksFirstAndOkDropsTheTable() {
    WindowFixture f;
    const QString file = f.dir.file(QStringLiteral("t.sqb"));
    runSql(file, QStringLiteral("create table \"we\"\"ird\"(x); create table keep(y);"));
    f.openDatabase(file);
    f.selectNode(f.tableNode(QStringLiteral("we\"ird")));
    f.prompts.answerConfirm(true);
    f.trigger("N4");
    QCOMPARE(f.prompts.calls.last().kind, QStringLiteral("message"));
    const auto confirm = f.prompts.calls.at(f.prompts.calls.size() - 2);
    QCOMPARE(confirm.kind, QStringLiteral("confirm"));
    QCOMPARE(confirm.caption, QStringLiteral("Confirm"));
    QCOMPARE(confirm.text, QStringLiteral("Drop table we\"ird?"));
    QCOMPARE(f.prompts.messages(), QStringList{QStringLiteral("drop table we\"ird sucessful!")});
    QCOMPARE(tableNames(file), QStringList{QStringLiteral("keep")});
    QCOMPARE(f.treeTexts(), (QStringList{file, QStringLiteral("keep")}));
    QVERIFY(state1(f));

    // The current table is still the dropped one: dropping again fails quietly.
    QCOMPARE(f.main().currentTableName(), QStringLiteral("we\"ird"));
    f.prompts.answerConfirm(true);
    f.trigger("N7");
    QCOMPARE(f.prompts.messages().size(), 1);
    QCOMPARE(f.main().statusText(),
             QStringLiteral("没有名为 we\"ird 的表（no such table: we\"ird）"));

    // Dropping the last table leaves state 4.
    f.selectNode(f.tableNode(QStringLiteral("keep")));
    f.prompts.answerConfirm(true);
    f.trigger("N7");
    QCOMPARE(f.prompts.messages().last(), QStringLiteral("drop table keep sucessful!"));
    QCOMPARE(f.treeTexts(), QStringList{file});
    QVERIFY(state4(f));
    QVERIFY(f.main().statusText().isEmpty());
}

void TableCommandsTest::droppingCancelledRunsNothing() {
    WindowFixture f;
    const QString file = f.dir.file(QStringLiteral("t.sqb"));
    runSql(file, QStringLiteral("create table a(x); create table b(y);"));
    f.openDatabase(file);
    f.selectNode(f.tableNode(QStringLiteral("b")));
    const QStringList before = f.treeTexts();
    f.prompts.answerConfirm(false);
    f.trigger("N7");
    QCOMPARE(f.prompts.texts(QStringLiteral("confirm")),
             QStringList{QStringLiteral("Drop table b?")});
    QVERIFY(f.prompts.messages().isEmpty());
    QCOMPARE(tableNames(file), (QStringList{"a", "b"}));
    QCOMPARE(f.treeTexts(), before);
    QCOMPARE(f.tree()->selectedItems().size(), 1); // not rebuilt
}

void TableCommandsTest::droppingAfterSelectingTheRootFailsQuietly() {
    WindowFixture f;
    const QString file = f.dir.file(QStringLiteral("t.sqb"));
    runSql(file, QStringLiteral("create table a(x);"));
    f.openDatabase(file);
    f.selectNode(f.tableNode(QStringLiteral("a")));
    f.selectNode(f.tree()->topLevelItem(0));
    QCOMPARE(f.main().currentTableName(), file);
    f.prompts.answerConfirm(true);
    f.trigger("N7");
    QCOMPARE(f.prompts.texts(QStringLiteral("confirm")),
             QStringList{QStringLiteral("Drop table ") + file + QStringLiteral("?")});
    QVERIFY(f.prompts.messages().isEmpty());
    QVERIFY(f.prompts.errors().isEmpty());
    QCOMPARE(f.main().statusText(),
             QStringLiteral("没有名为 %1 的表（no such table: %1）").arg(file));
    QCOMPARE(tableNames(file), QStringList{QStringLiteral("a")});
    QCOMPARE(f.treeTexts(), (QStringList{file, QStringLiteral("a")}));
}

QTEST_MAIN(TableCommandsTest)
#include "table_commands_test.moc"
