#include "connection/TestSeam.h"
#include "support/WindowFixture.h"

#include "app/DatabaseTools.h"
#include "app/LongOperation.h"

#include <QDialog>
#include <QFileInfo>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

namespace {

// The rows a dialog's table named `name` lists, each row's cells joined by "|".
QStringList tableRows(QDialog& dialog, const char* name) {
    QStringList rows;
    auto* table = dialog.findChild<QTableWidget*>(QLatin1String(name));
    if (!table)
        return {QStringLiteral("<no table>")};
    for (int r = 0; r < table->rowCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < table->columnCount(); ++c)
            cells << (table->item(r, c) ? table->item(r, c)->text() : QString());
        rows << cells.join(QLatin1Char('|'));
    }
    return rows;
}

// Answers the next dialog by keeping the rows of its table `name` in `rows`.
void readNextDialog(WindowFixture& f, const char* name, QStringList& rows) {
    f.prompts.answerDialog([name, &rows](QDialog& dialog) { rows = tableRows(dialog, name); });
}

// Runs 完整性检查 to its end and returns the rows of the list of problems it shows, or a word
// when it shows no list, or any other box.
QStringList listedProblems(WindowFixture& f) {
    QStringList rows{QStringLiteral("<no list>")};
    readNextDialog(f, "IntegrityProblems", rows);
    f.trigger("IntegrityCheck");
    if (!f.waitForOperation() || !f.prompts.allAnswered())
        return {QStringLiteral("<not finished, or no list>")};
    if (!f.prompts.messages().isEmpty() || !f.prompts.errors().isEmpty())
        return {QStringLiteral("<another box>")};
    return rows;
}

} // namespace

class DatabaseToolsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void integrityCheckOfASoundFileSaysNoProblemWasFound();
    void integrityCheckListsEachPlantedFaultWithItsTableAndRow();
    void integrityCheckRunsAsALongOperationThatCanBeStopped();
    void integrityCheckOfADamagedPageListsItsLineAndTheFailure();
    void vacuumShrinksAFileWithFreePagesAndShowsTheTableAgain_data();
    void vacuumShrinksAFileWithFreePagesAndShowsTheTableAgain();
    void databaseInfoListsTheFileFactsAndForAnEncryptedFileItsCipher();
};

void DatabaseToolsTest::integrityCheckOfASoundFileSaysNoProblemWasFound() {
    WindowFixture f;
    const QString file = f.dir.file(QStringLiteral("sound.db"));
    runSql(file, QStringLiteral("CREATE TABLE t(a, b); CREATE INDEX tb ON t(b);"
                                "INSERT INTO t VALUES(1, 'x');"));
    f.openDatabase(file);
    f.trigger("IntegrityCheck");
    QVERIFY(f.waitForOperation());
    QCOMPARE(f.prompts.messages(), QStringList{QStringLiteral("未发现问题")});
    QVERIFY(f.prompts.errors().isEmpty());
}

void DatabaseToolsTest::integrityCheckListsEachPlantedFaultWithItsTableAndRow() {
    WindowFixture f;
    const QString file = f.dir.file(QStringLiteral("damaged.db"));
    // The index's entries hold column b while the schema says it indexes a: both rows are
    // missing from it. A child row refers to a parent row that does not exist.
    runSql(file, QStringLiteral("CREATE TABLE t(a, b); INSERT INTO t VALUES(1, 'x'), (2, 'y');"
                                "CREATE INDEX tb ON t(b);"
                                "CREATE TABLE p(id INTEGER PRIMARY KEY);"
                                "CREATE TABLE c(x REFERENCES p(id)); INSERT INTO c VALUES(7);"
                                "PRAGMA writable_schema = ON;"
                                "UPDATE sqlite_master SET sql = 'CREATE INDEX tb ON t(a)' "
                                "WHERE name = 'tb';"));
    f.openDatabase(file);
    const QStringList rows = listedProblems(f);
    QVERIFY2(rows.contains(QStringLiteral("t|1|row 1 missing from index tb")),
             qPrintable(rows.join(QLatin1Char('\n'))));
    QVERIFY2(rows.contains(QStringLiteral("t|2|row 2 missing from index tb")),
             qPrintable(rows.join(QLatin1Char('\n'))));
    QVERIFY(!rows.isEmpty());
    QVERIFY2(rows.last().startsWith(QLatin1String("c|1|")) &&
                 rows.last().contains(QLatin1String(" p ")),
             qPrintable(rows.last()));
}

void DatabaseToolsTest::integrityCheckRunsAsALongOperationThatCanBeStopped() {
    WindowFixture f;
    const QString file = f.dir.file(QStringLiteral("held.db"));
    runSql(file, QStringLiteral("CREATE TABLE p(id INTEGER PRIMARY KEY);"
                                "CREATE TABLE c(x REFERENCES p(id)); INSERT INTO c VALUES(7);"));
    f.openDatabase(file);
    f.main().show(); // the progress line shows in a window that shows
    QVERIFY(QTest::qWaitForWindowExposed(&f.main()));
    auto* tools = f.main().findChild<DatabaseTools*>(QStringLiteral("DatabaseTools"));
    QVERIFY(tools);
    const LongOperation* operation = f.main().findChild<LongOperation*>();
    // The first statement runs; the second is held, as a check of a large file would take long.
    int statements = 0;
    TestSeam::sliceGate = [&statements] { return ++statements == 1; };
    f.trigger("IntegrityCheck");
    QVERIFY(operation->isRunning());
    QVERIFY(!f.isEnabled("IntegrityCheck"));
    QVERIFY(!f.isEnabled("VacuumDatabase"));
    auto* stop = f.control<QPushButton>("StopOperation");
    QTRY_VERIFY(!stop->isHidden());
    QVERIFY(statements > 1);
    QVERIFY2(operation->progressText().contains(QStringLiteral("正在检查数据库")),
             qPrintable(operation->progressText()));

    // 停止 ends it without a result: no box, no list, the status bar says so.
    f.click("StopOperation");
    QTRY_VERIFY(!operation->isRunning());
    QCOMPARE(f.main().statusText(), QStringLiteral("完整性检查已停止"));
    QVERIFY(f.prompts.messages().isEmpty());
    QVERIFY(f.prompts.errors().isEmpty());
    QVERIFY(f.isEnabled("IntegrityCheck"));

    // Run again to its end, the result is the whole check's: the foreign key the held statement
    // would have found.
    TestSeam::sliceGate = nullptr;
    const QStringList rows = listedProblems(f);
    QCOMPARE(rows.size(), 1);
    QVERIFY2(rows[0].startsWith(QLatin1String("c|1|")), qPrintable(rows[0]));
}

void DatabaseToolsTest::integrityCheckOfADamagedPageListsItsLineAndTheFailure() {
    WindowFixture f;
    const QString file = f.dir.file(QStringLiteral("page.db"));
    writeFileWithDamagedTablePage(file);
    f.openDatabase(file);
    // Neither "no problem found" nor an error box: the damage is listed.
    QCOMPARE(listedProblems(f),
             (QStringList{QStringLiteral("||Page 4: btreeInitPage() returns error code 11"),
                          QStringLiteral("||PRAGMA integrity_check 未能执行完：database disk "
                                         "image is malformed")}));
}

void DatabaseToolsTest::vacuumShrinksAFileWithFreePagesAndShowsTheTableAgain_data() {
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("wal"); // the file is in write-ahead-log mode
    QTest::newRow("plain") << QString() << false;
    QTest::newRow("encrypted") << QStringLiteral("secret") << false;
    QTest::newRow("write-ahead log") << QString() << true;
}

void DatabaseToolsTest::vacuumShrinksAFileWithFreePagesAndShowsTheTableAgain() {
    QFETCH(QString, password);
    QFETCH(bool, wal);
    WindowFixture f;
    const QString file = f.dir.file(QStringLiteral("vacuum.db"));
    runSql(file,
           (wal ? QStringLiteral("PRAGMA journal_mode = WAL;") : QString()) +
               QStringLiteral("CREATE TABLE t(a); INSERT INTO t VALUES(1), (2);"
                              "CREATE TABLE big(b); WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL "
                              "SELECT i + 1 FROM n WHERE i < 200) INSERT INTO big "
                              "SELECT randomblob(4000) FROM n; DROP TABLE big;"),
           password);
    const qint64 before = QFileInfo(file).size();
    f.openDatabase(file, password);
    f.selectTable(QStringLiteral("t"));
    QVERIFY(f.main().tableDataset().isOpen());

    f.trigger("VacuumDatabase");
    // It runs as the window's long operation: until its end is seen, the commands wait.
    QVERIFY(!f.isEnabled("VacuumDatabase"));
    QVERIFY(!f.isEnabled("N1"));
    QVERIFY(f.waitForOperation());
    QVERIFY(f.prompts.errors().isEmpty());
    const qint64 after = QFileInfo(file).size();
    QVERIFY2(after < before / 4, qPrintable(QStringLiteral("%1 -> %2").arg(before).arg(after)));
    const QString outcome = QStringLiteral("压缩完成：文件大小由 %1 字节 变为 %2 字节")
                                .arg(QLocale(QLocale::English).toString(before),
                                     QLocale(QLocale::English).toString(after));
    QCOMPARE(f.prompts.messages(), QStringList{outcome});
    QCOMPARE(f.main().statusText(), outcome);
    // The data view reads the table again, and the data survived.
    QVERIFY(f.main().tableDataset().isOpen());
    QCOMPARE(f.grid("DBGrid1")->model()->rowCount(), 2);
    QCOMPARE(selectRows(file, QStringLiteral("SELECT a FROM t ORDER BY a"), password),
             (QStringList{QStringLiteral("1"), QStringLiteral("2")}));
    QVERIFY(f.isEnabled("VacuumDatabase"));
    // The size after is the file's once it is closed (a write-ahead log folded back).
    f.trigger("N8");
    QCOMPARE(QFileInfo(file).size(), after);
    QVERIFY(!QFileInfo::exists(file + QStringLiteral("-wal")));
}

void DatabaseToolsTest::databaseInfoListsTheFileFactsAndForAnEncryptedFileItsCipher() {
    for (const QString& password : {QString(), QStringLiteral("secret")}) {
        WindowFixture f;
        const QString file = f.dir.file(QStringLiteral("info.db"));
        runSql(file, QStringLiteral("PRAGMA user_version = 7; CREATE TABLE t(a);"), password);
        f.openDatabase(file, password);
        QStringList rows;
        readNextDialog(f, "DatabaseFacts", rows);
        f.trigger("DatabaseInfo");
        QVERIFY(f.prompts.allAnswered());
        QVERIFY(rows.contains(QStringLiteral("路径|") + file));
        QVERIFY(rows.contains(QStringLiteral("user_version|7")));
        QVERIFY(rows.contains(QStringLiteral("空闲页|0")));
        const bool cipherShown =
            !rows.filter(QRegularExpression(QStringLiteral("^加密算法\\|.*aes"),
                                            QRegularExpression::CaseInsensitiveOption))
                 .isEmpty();
        QCOMPARE(cipherShown, !password.isEmpty());
        if (!password.isEmpty())
            QVERIFY(rows.filter(password).isEmpty());
    }
}

QTEST_MAIN(DatabaseToolsTest)
#include "database_tools_test.moc"
