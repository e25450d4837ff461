// The export commands through the real main window: the 文件 menu's "导出", the grids' context
// menus, the progress and stop button of a long export.
#include "app/ExportCommands.h"
#include "connection/TestSeam.h"
#include "support/WindowFixture.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTableView>
#include <QTest>

namespace {

QByteArray readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

class ExportWindowTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void fileMenuExportsTheCurrentTableToCsvBesideTheDatabase();
    void queryGridContextMenuExportsTheResultAsSqlInserts();
    void stopEndsALongExportWithoutAFileAndTheCommandsComeBack();
    void closingTheTabOfAResultBeingExportedStopsTheExport();
    void theOpenDatabaseIsNeverTheTarget();
    void fileMenuExportsAMillionRowsAsJsonThatPythonReadsBack();
    void queryGridContextMenuExportsJsonLinesForAJsonlName();

private:
    std::unique_ptr<WindowFixture> f;
    QString file;
};

void ExportWindowTest::init() {
    f = std::make_unique<WindowFixture>();
    file = f->dir.file(QStringLiteral("shop.sqb"));
    runSql(file, QStringLiteral("CREATE TABLE t(id INTEGER PRIMARY KEY, name TEXT, price REAL);"
                                "INSERT INTO t VALUES(1, '茶, 绿', 12.5), (2, 'say \"hi\"', NULL),"
                                "(3, '', 0.1);"));
    f->openDatabase(file);
}

void ExportWindowTest::cleanup() {
    QVERIFY(f->prompts.unexpected.isEmpty());
    f.reset();
}

void ExportWindowTest::fileMenuExportsTheCurrentTableToCsvBesideTheDatabase() {
    f->selectTable(QStringLiteral("t"));
    const QString target = f->dir.file(QStringLiteral("out.csv"));
    f->prompts.answerSaveFile(target);
    f->trigger("ExportTableCsv");
    QTRY_COMPARE(f->main().statusText(), QStringLiteral("已导出 3 行到 ") + target);
    QCOMPARE(f->prompts.calls.last().kind, QStringLiteral("save"));
    QCOMPARE(f->prompts.calls.last().caption, QStringLiteral("导出表 t"));
    QCOMPARE(f->prompts.calls.last().text, f->dir.file(QStringLiteral("t.csv")));
    QCOMPARE(readFile(target), QString::fromUtf8("id,name,price\r\n"
                                                 "1,\"茶, 绿\",12.5\r\n"
                                                 "2,\"say \"\"hi\"\"\",\r\n"
                                                 "3,\"\",0.1\r\n")
                                   .toUtf8());
    QVERIFY(f->isEnabled("N1"));
}

void ExportWindowTest::queryGridContextMenuExportsTheResultAsSqlInserts() {
    f->runQuery(QStringLiteral("SELECT name, price * 2 AS twice FROM t WHERE id > 1"));
    QTableView* grid = f->grid("DBGrid2");
    QCOMPARE(grid->contextMenuPolicy(), Qt::CustomContextMenu);
    QVERIFY(
        f->control<QMenu>("QueryGridMenu")->actions().contains(f->action("QueryGridExportSql")));
    const QString target = f->dir.file(QStringLiteral("rows.sql"));
    f->prompts.answerSaveFile(target);
    f->trigger("QueryGridExportSql");
    QTRY_COMPARE(f->main().statusText(), QStringLiteral("已导出 2 行到 ") + target);
    QCOMPARE(f->prompts.calls.last().text, f->dir.file(QStringLiteral("查询结果.sql")));
    QCOMPARE(readFile(target), QByteArray("BEGIN TRANSACTION;\n"
                                          "INSERT INTO \"rows\"(\"name\",\"twice\") "
                                          "VALUES('say \"hi\"',NULL);\n"
                                          "INSERT INTO \"rows\"(\"name\",\"twice\") "
                                          "VALUES('',0.2);\n"
                                          "COMMIT;\n"));

    // A second query tab: its own grid's menu, and the file menu while it is current, export its
    // result; back on the first tab, the first tab's.
    f->trigger("NewQueryTab");
    f->control<QPlainTextEdit>("QueryEditor1")->setPlainText(QStringLiteral("SELECT id FROM t"));
    f->click("QueryBySql");
    QVERIFY(f->waitForOperation());
    QTableView* second = f->grid("QueryGrid1");
    QCOMPARE(second->contextMenuPolicy(), Qt::CustomContextMenu);
    auto* secondMenu = second->findChild<QMenu*>(QStringLiteral("QueryGridMenu"));
    QVERIFY(secondMenu);
    const QString ids = f->dir.file(QStringLiteral("ids.csv"));
    f->prompts.answerSaveFile(ids);
    WindowFixture::trigger(secondMenu->findChild<QAction*>(QStringLiteral("QueryGridExportCsv")));
    QTRY_COMPARE(f->main().statusText(), QStringLiteral("已导出 3 行到 ") + ids);
    QCOMPARE(readFile(ids), QByteArray("id\r\n1\r\n2\r\n3\r\n"));
    f->control<QTabWidget>("QueryTabs")->setCurrentIndex(0);
    const QString first = f->dir.file(QStringLiteral("first.csv"));
    f->prompts.answerSaveFile(first);
    f->trigger("ExportQueryCsv");
    QTRY_COMPARE(f->main().statusText(), QStringLiteral("已导出 2 行到 ") + first);
}

void ExportWindowTest::stopEndsALongExportWithoutAFileAndTheCommandsComeBack() {
    runSql(file, QStringLiteral("WITH RECURSIVE c(x) AS (SELECT 4 UNION ALL SELECT x + 1 FROM c "
                                "WHERE x < 1000) INSERT INTO t SELECT x, 'row ' || x, x / 3.0 "
                                "FROM c;"));
    f->main().show();
    QVERIFY(QTest::qWaitForWindowExposed(&f->main()));
    f->selectTable(QStringLiteral("t"));
    QTRY_VERIFY(f->main().tableDataset().isComplete()); // the total is known
    // The export writes its first slice and is then held until the stop, however fast it runs.
    auto* commands = f->main().findChild<ExportCommands*>(QStringLiteral("ExportCommands"));
    QVERIFY(commands);
    int slices = 0;
    TestSeam::sliceGate = [&slices] { return ++slices == 1; };
    const QString target = f->dir.file(QStringLiteral("big.sql"));
    f->prompts.answerSaveFile(target);
    f->trigger("DataGridExportSql");
    // The export goes on between the window's events, with the database commands disabled;
    // past 200 ms the status bar shows how far it is and the stop button.
    QVERIFY(!f->isEnabled("N1"));
    QVERIFY(!f->isEnabled("ExportTableCsv"));
    auto* stop = f->control<QPushButton>("StopOperation");
    QTRY_VERIFY(stop->isVisible());
    QVERIFY(slices > 1);
    const QString progress = f->control<QLabel>("OperationProgress")->text();
    QVERIFY2(progress.contains(QStringLiteral("已导出 ")) &&
                 progress.contains(QStringLiteral(" / 1,000 行")) &&
                 !progress.contains(QStringLiteral("已导出 0 ")),
             qPrintable(progress));
    QVERIFY(!QFile::exists(target)); // what it wrote so far is not in the target
    WindowFixture::click(stop);
    QTRY_COMPARE(f->main().statusText(), QStringLiteral("导出已停止，没有写入文件"));
    QVERIFY(!QFile::exists(target));
    QCOMPARE(QDir(f->dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("shop.sqb")});
    QVERIFY(f->isEnabled("N1"));
    QVERIFY(f->isEnabled("ExportTableCsv"));
    TestSeam::sliceGate = nullptr;
}

void ExportWindowTest::closingTheTabOfAResultBeingExportedStopsTheExport() {
    f->control<QTabWidget>("PageControl1")->setCurrentIndex(2);
    f->trigger("NewQueryTab");
    // More rows than one slice of the export writes.
    f->control<QPlainTextEdit>("QueryEditor1")
        ->setPlainText(QStringLiteral(
            "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 100) "
            "SELECT x FROM c"));
    f->click("QueryBySql");
    QVERIFY(f->waitForOperation());
    QCOMPARE(f->grid("QueryGrid1")->model()->rowCount(), 100);
    // The export writes its first slice and is then held, however fast it runs.
    int slices = 0;
    TestSeam::sliceGate = [&slices] { return ++slices == 1; };
    const struct Release {
        ~Release() { TestSeam::sliceGate = nullptr; }
    } release;
    const QString target = f->dir.file(QStringLiteral("held.csv"));
    f->prompts.answerSaveFile(target);
    f->trigger("ExportQueryCsv");
    QTRY_VERIFY(slices > 1);

    // The result goes with its tab: the export that reads it stops first and writes nothing.
    f->prompts.answerConfirm(true);
    f->trigger("CloseQueryTab");
    QCOMPARE(f->control<QTabWidget>("QueryTabs")->count(), 1);
    QTRY_COMPARE(f->main().statusText(), QStringLiteral("导出已停止，没有写入文件"));
    QVERIFY(!QFile::exists(target));
    QCOMPARE(QDir(f->dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("shop.sqb")});
    QVERIFY(f->isEnabled("ExportQueryCsv"));
}

void ExportWindowTest::theOpenDatabaseIsNeverTheTarget() {
    f->selectTable(QStringLiteral("t"));
    const QByteArray before = readFile(file);
    f->prompts.answerSaveFile(file);
    f->trigger("ExportTableSql");
    QCOMPARE(f->prompts.errors(), QStringList{QStringLiteral("不能导出到正在打开的数据库文件 ") +
                                              file + QLatin1Char('.')});
    QCOMPARE(readFile(file), before);
}

void ExportWindowTest::fileMenuExportsAMillionRowsAsJsonThatPythonReadsBack() {
    const QString python = QStandardPaths::findExecutable(QStringLiteral("python3"));
    if (python.isEmpty())
        QSKIP("python3 is not installed");
    // Integers, reals, NULLs (every seventh row), Chinese text and blobs in every row.
    runSql(file, QStringLiteral("CREATE TABLE big(id INTEGER PRIMARY KEY, n INTEGER, r REAL, "
                                "t TEXT, b BLOB);"
                                "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c "
                                "WHERE x < 1000000) INSERT INTO big SELECT x, "
                                "CASE WHEN x % 7 = 0 THEN NULL ELSE x * 3 END, x / 4.0, "
                                "'行' || x, CAST(printf('%d', x) AS BLOB) FROM c;"));
    f->openDatabase(file); // the tree shows the new table
    f->selectTable(QStringLiteral("big"));
    const QString target = f->dir.file(QStringLiteral("big.json"));
    f->prompts.answerSaveFile(target);
    f->trigger("ExportTableJson");
    QVERIFY(f->waitForOperation());
    QCOMPARE(f->prompts.calls.last().text, f->dir.file(QStringLiteral("big.json")));
    QCOMPARE(f->main().statusText(), QStringLiteral("已导出 1,000,000 行到 ") + target);
    // Python checks every row and prints how many it checked.
    QProcess p;
    p.start(python, {QStringLiteral("-c"),
                     QString::fromUtf8("import base64, json, sys\n"
                                       "rows = json.load(open(sys.argv[1], encoding='utf-8'))\n"
                                       "for i, r in enumerate(rows, 1):\n"
                                       "    assert list(r) == ['id', 'n', 'r', 't', 'b'], r\n"
                                       "    assert r['id'] == i and type(r['id']) is int, r\n"
                                       "    assert r['n'] == (None if i % 7 == 0 else i * 3), r\n"
                                       "    assert type(r['r']) is float and r['r'] == i / 4, r\n"
                                       "    assert r['t'] == '行' + str(i), r\n"
                                       "    assert base64.b64decode(r['b']) == str(i).encode(), r\n"
                                       "print(len(rows))\n"),
                     target});
    QVERIFY(p.waitForFinished(120000));
    QVERIFY2(p.exitCode() == 0, p.readAllStandardError().constData());
    QCOMPARE(p.readAllStandardOutput().trimmed(), QByteArray("1000000"));
}

void ExportWindowTest::queryGridContextMenuExportsJsonLinesForAJsonlName() {
    f->runQuery(QStringLiteral("SELECT id, name, price FROM t ORDER BY id"));
    QVERIFY(
        f->control<QMenu>("QueryGridMenu")->actions().contains(f->action("QueryGridExportJson")));
    const QString target = f->dir.file(QStringLiteral("rows.jsonl"));
    f->prompts.answerSaveFile(target);
    f->trigger("QueryGridExportJson");
    QTRY_COMPARE(f->main().statusText(), QStringLiteral("已导出 3 行到 ") + target);
    QCOMPARE(f->prompts.calls.last().text, f->dir.file(QStringLiteral("查询结果.json")));
    QCOMPARE(readFile(target), QString::fromUtf8("{\"id\":1,\"name\":\"茶, 绿\",\"price\":12.5}\n"
                                                 "{\"id\":2,\"name\":\"say \\\"hi\\\"\","
                                                 "\"price\":null}\n"
                                                 "{\"id\":3,\"name\":\"\",\"price\":0.1}\n")
                                   .toUtf8());
}

QTEST_MAIN(ExportWindowTest)
#include "export_window_test.moc"
