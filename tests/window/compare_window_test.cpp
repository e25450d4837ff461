// 工具 / 比较数据库… driven through its controls: the other file chosen and its password asked as
// the open command asks, the schema and row differences shown, rows listed with their changed
// values marked, the script shown, saved and run on the open database, which then compares
// equal; a long comparison stopped while the windows stay usable; encrypted files.
#include "support/WindowFixture.h"

#include "app/CompareWindow.h"
#include "app/RecentFileList.h"
#include "connection/Connection.h"
#include "connection/TestSeam.h"

#include <QAbstractItemModelTester>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QTreeWidget>

namespace {

QByteArray sqldiff(const QString& a, const QString& b) {
    QProcess p;
    p.start(QStringLiteral("sqldiff"), {QStringLiteral("--primarykey"), a, b});
    p.waitForFinished(60000);
    return p.readAllStandardOutput() + p.readAllStandardError();
}

QString statusOf(WindowFixture& f) {
    return f.control<QLabel>("CompareStatus")->text();
}

// Waits until the comparison window has read what it was asked to.
bool waitForComparison(WindowFixture& f) {
    auto* window = f.control<CompareWindow>("CompareWindow");
    if (!window)
        return false;
    QElapsedTimer clock;
    clock.start();
    while ((window->isBusy() || f.main().findChild<CompareWindow*>() == nullptr) &&
           clock.elapsed() < 60000)
        QTest::qWait(5);
    return !window->isBusy();
}

QStringList topTexts(QTreeWidget* tree, int column) {
    QStringList out;
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        out << tree->topLevelItem(i)->text(column);
    return out;
}

QTreeWidgetItem* itemNamed(QTreeWidget* tree, const QString& name) {
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        if (tree->topLevelItem(i)->text(0) == name)
            return tree->topLevelItem(i);
    return nullptr;
}

const QString kFirst = QStringLiteral(
    "CREATE TABLE t(id INTEGER PRIMARY KEY, name TEXT, v);"
    "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 3000)"
    " INSERT INTO t SELECT i, 'row ' || i, i FROM n;"
    "CREATE INDEX tv ON t(v);"
    "CREATE TABLE gone(x); INSERT INTO gone VALUES(1);");
const QString kSecond = QStringLiteral(
    "CREATE TABLE t(id INTEGER PRIMARY KEY, name TEXT, v);"
    "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 3000)"
    " INSERT INTO t SELECT i, 'row ' || i, CASE WHEN i <= 1500 THEN i * 10 ELSE i END FROM n"
    " WHERE i <> 2000;"
    "INSERT INTO t VALUES(5000, 'new', NULL);"
    "CREATE INDEX tv ON t(v, name);"
    "CREATE VIEW tview AS SELECT id FROM t WHERE v > 10;");

// Opens `a` and compares it with `b`, both made from `first` and `second`, through 工具 /
// 比较数据库… (no password).
void startComparing(WindowFixture& f, const QString& a, const QString& b) {
    runSql(a, kFirst);
    runSql(b, kSecond);
    f.openDatabase(a);
    QVERIFY(f.isEnabled("CompareDatabases"));
    f.prompts.answerFile(b);
    f.prompts.answerPassword(QString());
    f.trigger("CompareDatabases");
}

} // namespace

class CompareWindowTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void comparesShowsTheDifferencesAndRunsTheScriptThatMakesThemEqual();
    void aLongComparisonRunsInTheBackgroundAndStops();
    void theOtherFileIsOpenedWithItsPasswordAndAWrongOneIsRefused();
    void theOtherFileOpensWithTheSettingsRememberedForIt();
};

void CompareWindowTest::comparesShowsTheDifferencesAndRunsTheScriptThatMakesThemEqual() {
    WindowFixture f;
    const QString a = f.dir.file(QStringLiteral("a.db"));
    const QString b = f.dir.file(QStringLiteral("b.db"));
    startComparing(f, a, b);
    QVERIFY(f.prompts.allAnswered());
    QVERIFY2(f.prompts.errors().isEmpty(), qPrintable(f.prompts.errors().join('\n')));
    QVERIFY(waitForComparison(f));
    auto* window = f.control<CompareWindow>("CompareWindow");
    QVERIFY(window->isVisible());
    QCOMPARE(statusOf(f), QStringLiteral("比较完成：架构差异 3 处；2 个表的行不同：仅在第一个 2 "
                                         "行，仅在第二个 1 行，不同 1,500 行"));

    // The schema: each object that differs, with both definitions.
    auto* objects = f.control<QTreeWidget>("CompareSchema");
    QCOMPARE(topTexts(objects, 0),
             (QStringList{QStringLiteral("tv"), QStringLiteral("tview"), QStringLiteral("gone")}));
    QCOMPARE(topTexts(objects, 2), (QStringList{QStringLiteral("不同"),
                                                QStringLiteral("只在第二个文件中"),
                                                QStringLiteral("只在第一个文件中")}));
    objects->setCurrentItem(objects->topLevelItem(0));
    QCOMPARE(f.control<QPlainTextEdit>("CompareSchemaFirst")->toPlainText(),
             QStringLiteral("CREATE INDEX tv ON t(v)"));
    QCOMPARE(f.control<QPlainTextEdit>("CompareSchemaSecond")->toPlainText(),
             QStringLiteral("CREATE INDEX tv ON t(v, name)"));

    // The data: counts per table, the rows listed with their changed values marked.
    auto* tables = f.control<QTreeWidget>("CompareTables");
    QTreeWidgetItem* t = itemNamed(tables, QStringLiteral("t"));
    QVERIFY(t);
    QCOMPARE((QStringList{t->text(1), t->text(2), t->text(3), t->text(4)}),
             (QStringList{QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("1,500"),
                          QStringLiteral("1,499")}));
    auto* rows = f.control<QTableView>("CompareRows");
    QAbstractItemModelTester tester(rows->model(),
                                    QAbstractItemModelTester::FailureReportingMode::QtTest);
    tables->setCurrentItem(t);
    QVERIFY(waitForComparison(f));
    QAbstractItemModel* model = rows->model();
    // 200 differences listed: the changed rows first (by key), each on two lines.
    QCOMPARE(model->rowCount(), 400);
    QCOMPARE(model->data(model->index(0, 0)).toString(), QStringLiteral("第一个"));
    QCOMPARE(model->data(model->index(1, 0)).toString(), QStringLiteral("第二个"));
    QCOMPARE(model->data(model->index(1, 3)).toString(), QStringLiteral("10"));
    QVERIFY(model->data(model->index(1, 3), DifferenceRowsModel::ChangedRole).toBool());
    QVERIFY(!model->data(model->index(1, 2), DifferenceRowsModel::ChangedRole).toBool());
    QVERIFY(f.control<QLabel>("CompareRowsNote")->text().contains(QStringLiteral("还有更多")));
    // The rest on demand: 1,502 differences in all.
    while (f.button("CompareMoreRows")->isEnabled()) {
        f.click("CompareMoreRows");
        QVERIFY(waitForComparison(f));
    }
    QCOMPARE(model->rowCount(), 1500 * 2 + 2);
    QCOMPARE(model->data(model->index(3000, 0)).toString(), QStringLiteral("仅在第一个"));
    QCOMPARE(model->data(model->index(3000, 1)).toString(), QStringLiteral("2000"));
    QCOMPARE(model->data(model->index(3001, 0)).toString(), QStringLiteral("仅在第二个"));
    QCOMPARE(model->data(model->index(3001, 3)).toString(), QStringLiteral("NULL"));

    // The script: shown, saved, run.
    f.click("CompareScript");
    QVERIFY(waitForComparison(f));
    const QString shown = f.control<QPlainTextEdit>("CompareScriptText")->toPlainText();
    QVERIFY(shown.contains(QStringLiteral("DELETE FROM \"t\" WHERE \"id\"=2000;")));
    QVERIFY(shown.contains(QStringLiteral("CREATE VIEW tview")));
    QVERIFY(statusOf(f).startsWith(QStringLiteral("比较完成")));
    const QString saved = f.dir.file(QStringLiteral("saved.sql"));
    f.prompts.answerSaveFile(saved);
    f.click("CompareSaveScript");
    QFile file(saved);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(QString::fromUtf8(file.readAll()), shown);

    f.prompts.answerConfirm(true);
    f.click("CompareRunScript");
    QVERIFY(f.prompts.allAnswered());
    QVERIFY(f.waitForOperation());
    QVERIFY(waitForComparison(f));
    QVERIFY2(f.prompts.errors().isEmpty(), qPrintable(f.prompts.errors().join('\n')));
    QVERIFY2(statusOf(f).startsWith(QStringLiteral("比较完成：两个数据库相同")),
             qPrintable(statusOf(f)));
    // The main window follows the new schema.
    QCOMPARE(f.treeTexts().mid(1), QStringList{QStringLiteral("t")});
    QCOMPARE(sqldiff(a, b), QByteArray());
}

void CompareWindowTest::aLongComparisonRunsInTheBackgroundAndStops() {
    WindowFixture f;
    const QString a = f.dir.file(QStringLiteral("a.db"));
    const QString b = f.dir.file(QStringLiteral("b.db"));
    // Each table's reading waits here, as the reading of a large one would take its time.
    TestSeam::holdComparedTables = true;
    startComparing(f, a, b);
    auto* window = f.control<CompareWindow>("CompareWindow");
    QTRY_VERIFY(statusOf(f).startsWith(QStringLiteral("正在比较表")));
    QVERIFY(window->isBusy());
    QVERIFY(f.button("CompareStop")->isEnabled());
    // Both windows stay usable: the main window reads and counts a table's rows meanwhile.
    f.selectTable(QStringLiteral("t"));
    QTRY_VERIFY(f.main().tableDataset().isComplete());
    QCOMPARE(f.main().tableDataset().rowCount(), 3000);
    QVERIFY(f.prompts.errors().isEmpty());
    f.click("CompareStop");
    QVERIFY(waitForComparison(f));
    QCOMPARE(statusOf(f), QStringLiteral("比较已停止"));
    QVERIFY(!f.button("CompareStop")->isEnabled());
    // A write to the open database meanwhile: the comparison lets go of the file for it, rather
    // than the program waiting for itself.
    f.click("CompareAgain");
    QTRY_VERIFY(statusOf(f).startsWith(QStringLiteral("正在比较表")));
    runSql(f.main().connection(), QStringLiteral("UPDATE t SET v = -1 WHERE id = 1"));
    QVERIFY(waitForComparison(f));
    QCOMPARE(statusOf(f), QStringLiteral("比较已停止：当前数据库要写入，读取让给了它"));
    QCOMPARE(selectRows(a, QStringLiteral("SELECT v FROM t WHERE id = 1")),
             QStringList{QStringLiteral("-1")});
    // Compared again without the hold, it ends.
    TestSeam::holdComparedTables = false;
    f.click("CompareAgain");
    QVERIFY(waitForComparison(f));
    QVERIFY(statusOf(f).startsWith(QStringLiteral("比较完成")));
    // Closing the open database ends what the window can do with it.
    f.trigger("N8");
    QCOMPARE(statusOf(f), QStringLiteral("当前数据库已关闭：打开一个数据库后，可以重新比较"));
    QVERIFY(!f.button("CompareScript")->isEnabled());
    QVERIFY(!f.button("CompareRunScript")->isEnabled());
    f.click("CompareAgain");
    QVERIFY(!window->isBusy());
    QCOMPARE(statusOf(f), QStringLiteral("当前数据库已关闭：打开一个数据库后，可以重新比较"));
}

void CompareWindowTest::theOtherFileIsOpenedWithItsPasswordAndAWrongOneIsRefused() {
    WindowFixture f;
    const QString a = f.dir.file(QStringLiteral("a.db"));
    const QString b = f.dir.file(QStringLiteral("secret.db"));
    runSql(a, QStringLiteral("CREATE TABLE t(id INTEGER PRIMARY KEY, v); INSERT INTO t "
                             "VALUES(1, 'a'), (2, 'b');"));
    runSql(b,
           QStringLiteral("CREATE TABLE t(id INTEGER PRIMARY KEY, v); INSERT INTO t "
                          "VALUES(1, 'a'), (2, 'B'), (3, 'c');"),
           QStringLiteral("secret"));
    f.openDatabase(a);
    f.prompts.answerFile(b);
    f.prompts.answerPassword(QStringLiteral("wrong"));
    f.trigger("CompareDatabases");
    QCOMPARE(f.prompts.errors().size(), 1);
    QVERIFY(f.main().findChild<CompareWindow*>() == nullptr ||
            !f.main().findChild<CompareWindow*>()->isVisible());
    f.prompts.clear();
    f.prompts.answerFile(b);
    f.prompts.answerPassword(QStringLiteral("secret"));
    f.trigger("CompareDatabases");
    QVERIFY2(f.prompts.errors().isEmpty(), qPrintable(f.prompts.errors().join('\n')));
    QVERIFY(waitForComparison(f));
    QCOMPARE(statusOf(f), QStringLiteral("比较完成：架构差异 0 处；1 个表的行不同：仅在第一个 0 "
                                         "行，仅在第二个 1 行，不同 1 行"));
    f.prompts.answerConfirm(true);
    f.click("CompareRunScript");
    // No script was made yet: it is written first, in the background, and then run as the
    // window's long operation, after which the files are compared again.
    QVERIFY(waitForComparison(f));
    QVERIFY(f.waitForOperation());
    QVERIFY2(f.prompts.errors().isEmpty(), qPrintable(f.prompts.errors().join('\n')));
    QVERIFY(waitForComparison(f));
    QVERIFY2(statusOf(f).startsWith(QStringLiteral("比较完成：两个数据库相同")),
             qPrintable(statusOf(f)));
    QCOMPARE(selectRows(a, QStringLiteral("SELECT * FROM t")),
             (QStringList{QStringLiteral("1|a"), QStringLiteral("2|B"), QStringLiteral("3|c")}));
}

void CompareWindowTest::theOtherFileOpensWithTheSettingsRememberedForIt() {
    // A file in settings of its own (none of SQLCipher's defaults) that the open command opened
    // before: the comparison opens it by its password alone, as the open command would.
    WindowFixture f;
    const QString a = f.dir.file(QStringLiteral("a.db"));
    const QString b = f.dir.file(QStringLiteral("custom.db"));
    runSql(a, QStringLiteral("CREATE TABLE t(id INTEGER PRIMARY KEY, v); INSERT INTO t "
                             "VALUES(1, 'a');"));
    CipherSettings custom = CipherSettings::preset(CipherPreset::SqlCipher4);
    custom.pageSize = 1024;
    custom.kdfIterations = 1000;
    {
        Connection db;
        db.setDatabase(b);
        db.setPassword(QStringLiteral("secret"));
        db.setPreferredCipherSettings(custom);
        runSql(db, QStringLiteral("CREATE TABLE t(id INTEGER PRIMARY KEY, v); INSERT INTO t "
                                  "VALUES(1, 'a'), (2, 'b');"));
        QCOMPARE(db.cipherSettings(), std::optional<CipherSettings>(custom));
    }
    RecentFileList::remember(QFileInfo(b).absoluteFilePath(), custom);
    f.openDatabase(a);
    f.prompts.answerFile(b);
    f.prompts.answerPassword(QStringLiteral("secret"));
    f.trigger("CompareDatabases");
    QVERIFY2(f.prompts.errors().isEmpty(), qPrintable(f.prompts.errors().join('\n')));
    QVERIFY(waitForComparison(f));
    QCOMPARE(statusOf(f), QStringLiteral("比较完成：架构差异 0 处；1 个表的行不同：仅在第一个 0 "
                                         "行，仅在第二个 1 行，不同 0 行"));
}

QTEST_MAIN(CompareWindowTest)
#include "compare_window_test.moc"
