// The query tab's scripts, through the real window: 执行全部 and 执行选中 with their log, the
// script's transaction, dangerous statements, completion, history, plans and SQL files.
#include "app/LongOperation.h"
#include "app/QueryLog.h"
#include "app/SqlEditor.h"
#include "script/QueryHistory.h"
#include "support/WindowFixture.h"

#include <QCheckBox>
#include <QAbstractItemModelTester>
#include <QCompleter>
#include <QDateTime>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QStandardPaths>
#include <QStatusBar>
#include <QStringEncoder>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

namespace {

// A window with a database holding t(a, b) with three rows and stock(item, quantity) open.
struct ScriptFixture {
    explicit ScriptFixture(bool open = true) {
        file = f.dir.file(QStringLiteral("script.sqb"));
        runSql(file, QStringLiteral("CREATE TABLE t(a INTEGER, b TEXT);"
                                    "INSERT INTO t VALUES(1,'x'),(2,'y'),(3,'z');"
                                    "CREATE INDEX t_a ON t(a);"
                                    "CREATE TABLE stock(item TEXT, quantity INTEGER);"));
        if (open)
            f.openDatabase(file);
        f.prompts.clear();
    }
    // Shows the window on the query tab, active, for its shortcuts.
    void showQueryTab() {
        f.control<QTabWidget>("PageControl1")->setCurrentWidget(f.control<QWidget>("TabSheet3"));
        f.main().show();
        QVERIFY(QTest::qWaitForWindowExposed(&f.main()));
        f.main().activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&f.main()));
        memo()->setFocus();
    }
    SqlEditor* memo() const { return f.control<SqlEditor>("SqlMemo"); }
    // Puts `text` into the memo, presses the button and waits for the script to end.
    void run(const QString& text, const char* button = "QueryRunAll") {
        memo()->setPlainText(text);
        f.click(button);
        f.waitForOperation();
    }
    QStringList log() const {
        QStringList out;
        const QAbstractItemModel* m = f.control<QListView>("QueryLog")->model();
        for (int r = 0; r < m->rowCount(); ++r)
            out << m->index(r, 0).data().toString();
        return out;
    }
    QList<int> failedLogLines() const {
        QList<int> out;
        const QAbstractItemModel* m = f.control<QListView>("QueryLog")->model();
        for (int r = 0; r < m->rowCount(); ++r)
            if (m->index(r, 0).data(QueryLogModel::FailedRole).toBool())
                out << r;
        return out;
    }
    QStringList gridRows() const { return WindowFixture::shownRows(f.grid("DBGrid2")); }
    QString outcome() const { return f.control<QLabel>("QueryOutcome")->text(); }
    QString count(const QString& sql) const { return selectRows(file, sql).value(0); }
    WindowFixture f;
    QString file;
};

QByteArray fileBytes(const QString& name) {
    QFile f(name);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

class QueryScriptTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void aScriptRunsEveryStatementAndTheGridShowsTheLastRows();
    void aFailingStatementKeepsNothingOfTheScriptAndTakesTheCursor();
    void runSelectionRunsOnlyTheSelectedStatements();
    void aStoppedScriptKeepsNothing_data();
    void aStoppedScriptKeepsNothing();
    void closingTheWindowWhileAScriptRunsKeepsTheFileAsItWas_data() {
        aStoppedScriptKeepsNothing_data();
    }
    void closingTheWindowWhileAScriptRunsKeepsTheFileAsItWas();
    void scriptsThatCannotRunInOneTransactionRunAsWritten_data();
    void scriptsThatCannotRunInOneTransactionRunAsWritten();
    void aFailureAsWrittenSaysWhatStayed_data();
    void aFailureAsWrittenSaysWhatStayed();
    void executeRunsAStatementThatCannotRunInATransactionOutsideOne_data();
    void executeRunsAStatementThatCannotRunInATransactionOutsideOne();
    void theSameTextStoresTheSameBytesWhicheverButtonRunsIt_data();
    void theSameTextStoresTheSameBytesWhicheverButtonRunsIt();
    void aStatementCountsTheRowsItChangedItselfNotItsTriggers();
    void writingTheSchemaTableAsksFirst_data();
    void writingTheSchemaTableAsksFirst();
    void completionOffersColumnsOfATableNamedInTheText();
    void historySurvivesARestartWithoutKeyTexts();
    void aHistoryEntryFoundByItsTextRunsAgain();
    void anEncryptedDatabasesHistoryStaysInMemoryUnlessTheUserKeepsIt();
    void thePlanOfAnIndexedLookupShowsWithoutRunningIt();
    void sqlFilesOpenAsUtf8OrGbkAndSaveAsUtf8();
    void ctrlSlashCommentsAndUncommentsLines();

private:
    QTemporaryDir m_home;
};

void QueryScriptTest::initTestCase() {
    // The history goes to a folder of this run's own: test programs of other builds on the
    // machine write theirs at the same time.
    QVERIFY(m_home.isValid());
    qputenv("HOME", QFile::encodeName(m_home.path()));
    QStandardPaths::setTestModeEnabled(true);
}

void QueryScriptTest::init() {
    QFile::remove(QueryHistory::defaultFile());
}

void QueryScriptTest::aScriptRunsEveryStatementAndTheGridShowsTheLastRows() {
    ScriptFixture s;
    QAbstractItemModelTester tester(s.f.control<QListView>("QueryLog")->model());
    s.run(QStringLiteral("CREATE TABLE u(x INTEGER, y VARCHAR(10));\n"
                         "INSERT INTO u VALUES(1, 'a');\n"
                         "INSERT INTO u VALUES(2, 'b');\n"
                         "SELECT a FROM t;\n"
                         "-- the rows\n"
                         "SELECT x, y\n  FROM u ORDER BY x;"));
    QCOMPARE(s.gridRows(), (QStringList{QStringLiteral("1|a"), QStringLiteral("2|b")}));
    const QStringList log = s.log();
    QCOMPARE(log.size(), 7);
    QCOMPARE(log[0], QStringLiteral("5 条语句在一个事务中执行"));
    QVERIFY2(log[1].startsWith(QStringLiteral(
                 "第 1 行：CREATE TABLE u(x INTEGER, y VARCHAR(10)); — 影响 0 行，")),
             qPrintable(log[1]));
    QVERIFY2(
        log[2].startsWith(QStringLiteral("第 2 行：INSERT INTO u VALUES(1, 'a'); — 影响 1 行，")),
        qPrintable(log[2]));
    QVERIFY2(log[4].startsWith(QStringLiteral("第 4 行：SELECT a FROM t; — 返回 3 行，")),
             qPrintable(log[4]));
    QVERIFY2(log[5].startsWith(QStringLiteral("第 6 行：SELECT x, y — 返回 2 行，")),
             qPrintable(log[5]));
    QVERIFY2(s.outcome().startsWith(QStringLiteral("执行了 5 条语句，用时 ")),
             qPrintable(s.outcome()));
    QVERIFY(s.outcome().endsWith(QStringLiteral("第 6 行的查询返回 2 行")));
    QVERIFY(s.failedLogLines().isEmpty());
    QCOMPARE(s.count(QStringLiteral("SELECT count(*) FROM u")), QStringLiteral("2"));
    // The tree shows the new table.
    QVERIFY(s.f.tableNode(QStringLiteral("u")));
    QVERIFY(s.f.prompts.calls.isEmpty());
}

void QueryScriptTest::aFailingStatementKeepsNothingOfTheScriptAndTakesTheCursor() {
    ScriptFixture s;
    s.showQueryTab();
    s.memo()->setPlainText(QStringLiteral("INSERT INTO t VALUES(10, 'p');\n"
                                          "CREATE TABLE v(a);\n"
                                          "  INSERT INTO nosuch VALUES(1);\n"
                                          "INSERT INTO t VALUES(11, 'q');"));
    QTest::keyClick(s.memo(), Qt::Key_F5, Qt::ShiftModifier);
    QVERIFY(s.f.waitForOperation());
    const QStringList log = s.log();
    QCOMPARE(s.failedLogLines().value(0), 3);
    QVERIFY2(log.value(3).startsWith(
                 QStringLiteral("第 3 行：INSERT INTO nosuch VALUES(1); — 错误：没有名为 nosuch "
                                "的表（no such table: nosuch）")),
             qPrintable(log.value(3)));
    QVERIFY2(s.outcome().startsWith(
                 QStringLiteral("错误：第 3 行：没有名为 nosuch 的表（no such table: nosuch）")),
             qPrintable(s.outcome()));
    QVERIFY(!log.join(QLatin1Char('\n')).contains(QStringLiteral("第 4 行")));
    // No box; nothing of the script kept.
    QVERIFY(s.f.prompts.calls.isEmpty());
    QCOMPARE(s.count(QStringLiteral("SELECT count(*) FROM t")), QStringLiteral("3"));
    QCOMPARE(s.count(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE name = 'v'")),
             QStringLiteral("0"));
    const QTextCursor c = s.memo()->textCursor();
    QCOMPARE(c.blockNumber(), 2);
    QCOMPARE(c.positionInBlock(), 2);
    // The connection is free again: 执行 runs.
    s.f.runQuery(QStringLiteral("SELECT count(*) FROM t"));
    QCOMPARE(s.gridRows(), QStringList{QStringLiteral("3")});
}

void QueryScriptTest::runSelectionRunsOnlyTheSelectedStatements() {
    ScriptFixture s;
    s.showQueryTab();
    const QString text = QStringLiteral("DELETE FROM t;\nINSERT INTO t VALUES(7, 'w');\n"
                                        "INSERT INTO t VALUES(8, 'v');\nDELETE FROM t;");
    s.memo()->setPlainText(text);
    QTextCursor c = s.memo()->textCursor();
    c.setPosition(static_cast<int>(text.indexOf(QStringLiteral("INSERT"))));
    c.setPosition(static_cast<int>(text.lastIndexOf(QStringLiteral("DELETE"))),
                  QTextCursor::KeepAnchor);
    s.memo()->setTextCursor(c);
    QTest::keyClick(s.memo(), Qt::Key_E, Qt::ControlModifier);
    s.f.waitForOperation();
    QCOMPARE(s.count(QStringLiteral("SELECT count(*) FROM t")), QStringLiteral("5"));
    const QStringList log = s.log();
    QCOMPARE(log.value(0), QStringLiteral("2 条语句在一个事务中执行"));
    QVERIFY2(log.value(1).startsWith(QStringLiteral("第 2 行：INSERT INTO t VALUES(7, 'w');")),
             qPrintable(log.value(1)));
    QVERIFY2(log.value(2).startsWith(QStringLiteral("第 3 行：")), qPrintable(log.value(2)));
    // Ctrl+Shift+Return runs the whole text.
    QTest::keyClick(s.memo(), Qt::Key_Return, Qt::ControlModifier | Qt::ShiftModifier);
    s.f.waitForOperation();
    QCOMPARE(s.log().value(0), QStringLiteral("4 条语句在一个事务中执行"));
    QCOMPARE(s.count(QStringLiteral("SELECT count(*) FROM t")), QStringLiteral("0"));
    QCOMPARE(s.memo()->toPlainText(), text); // no line break was typed
}

void QueryScriptTest::aStoppedScriptKeepsNothing_data() {
    QTest::addColumn<QString>("endless"); // a statement that runs until it is stopped
    QTest::newRow("a write") << QStringLiteral(
        "INSERT INTO t WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c) "
        "SELECT x, 'e' FROM c;");
    QTest::newRow("a query streaming its rows")
        << QStringLiteral("WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c) "
                          "SELECT x FROM c;");
}

void QueryScriptTest::aStoppedScriptKeepsNothing() {
    QFETCH(QString, endless);
    ScriptFixture s;
    s.memo()->setPlainText(QStringLiteral("INSERT INTO t VALUES(9, 'n');\n") + endless +
                           QStringLiteral("\nINSERT INTO t VALUES(10, 'm');"));
    s.f.click("QueryRunAll");
    QVERIFY(s.f.main().findChild<LongOperation*>()->isRunning());
    s.f.click("QueryStop");
    QVERIFY(s.f.waitForOperation());
    QVERIFY2(s.outcome().startsWith(QStringLiteral("已停止：")), qPrintable(s.outcome()));
    QVERIFY(s.outcome().endsWith(QStringLiteral("（脚本已回滚）")));
    QVERIFY(s.f.prompts.calls.isEmpty());
    QCOMPARE(s.count(QStringLiteral("SELECT count(*) FROM t")), QStringLiteral("3"));
    QVERIFY(!s.log().join(QLatin1Char('\n')).contains(QStringLiteral("第 3 行")));
}

void QueryScriptTest::closingTheWindowWhileAScriptRunsKeepsTheFileAsItWas() {
    QFETCH(QString, endless);
    ScriptFixture s;
    s.memo()->setPlainText(QStringLiteral("INSERT INTO t VALUES(9, 'n');\n") + endless);
    s.f.click("QueryRunAll");
    QVERIFY(s.f.main().close());
    s.f.windows.reset();
    QCOMPARE(s.count(QStringLiteral("SELECT count(*) FROM t")), QStringLiteral("3"));
    QVERIFY(!QFile::exists(s.file + QStringLiteral("-journal")));
    QCOMPARE(s.f.prompts.errors(), QStringList());
}

void QueryScriptTest::scriptsThatCannotRunInOneTransactionRunAsWritten_data() {
    QTest::addColumn<QString>("script");
    QTest::addColumn<QString>("note");  // what the log's first line says
    QTest::addColumn<QString>("check"); // SQL on the file afterwards
    QTest::addColumn<QString>("expected");
    QTest::newRow("its own BEGIN and COMMIT")
        << QStringLiteral("BEGIN;\nINSERT INTO t VALUES(20, 'z');\nCOMMIT;")
        << QStringLiteral("脚本自己控制事务（第 1 行：BEGIN;），按原文逐条执行")
        << QStringLiteral("SELECT count(*) FROM t") << QStringLiteral("4");
    QTest::newRow("a savepoint rolled back")
        << QStringLiteral("SAVEPOINT s;\nDELETE FROM t;\nROLLBACK TO s;\nRELEASE s;")
        << QStringLiteral("脚本自己控制事务（第 1 行：SAVEPOINT s;），按原文逐条执行")
        << QStringLiteral("SELECT count(*) FROM t") << QStringLiteral("3");
    QTest::newRow("VACUUM")
        << QStringLiteral("DELETE FROM t;\nVACUUM;")
        << QStringLiteral(
               "脚本含不能在事务中执行的语句（第 2 行：VACUUM;），逐条执行，每条执行后即生效")
        << QStringLiteral("SELECT count(*) FROM t") << QStringLiteral("0");
    QTest::newRow("VACUUM INTO a copy (named %1 here)")
        << QStringLiteral("VACUUM INTO '%1';")
        << QStringLiteral("脚本含不能在事务中执行的语句（第 1 行：VACUUM INTO "
                          "'%1';），逐条执行，每条执行后即生效")
        << QStringLiteral("SELECT count(*) FROM t") << QStringLiteral("3");
    QTest::newRow("journal_mode") << QStringLiteral("PRAGMA journal_mode = WAL;")
                                  << QStringLiteral(
                                         "脚本含不能在事务中执行的语句（第 1 行：PRAGMA "
                                         "journal_mode = WAL;），逐条执行，每条执行后即生效")
                                  << QStringLiteral("PRAGMA journal_mode") << QStringLiteral("wal");
}

void QueryScriptTest::scriptsThatCannotRunInOneTransactionRunAsWritten() {
    QFETCH(QString, script);
    QFETCH(QString, note);
    QFETCH(QString, check);
    QFETCH(QString, expected);
    ScriptFixture s;
    // "%1" stands for a copy's file name.
    const QString copy = s.f.dir.file(QStringLiteral("copy.sqb"));
    s.run(script.arg(copy));
    QCOMPARE(s.log().value(0), note.arg(copy));
    QVERIFY2(s.failedLogLines().isEmpty(), qPrintable(s.log().join(QLatin1Char('\n'))));
    QVERIFY(s.f.prompts.calls.isEmpty());
    QCOMPARE(s.count(check), expected);
    if (script.contains(QStringLiteral("%1")))
        QCOMPARE(selectRows(copy, check).value(0), expected);
}

void QueryScriptTest::aFailureAsWrittenSaysWhatStayed_data() {
    QTest::addColumn<QString>("script"); // its last statement fails: t's rowid 1 is taken
    QTest::addColumn<QString>("kept");   // how the outcome line ends
    QTest::addColumn<QString>("stock");  // the rows of stock afterwards
    const QString duplicate = QStringLiteral("INSERT INTO t(rowid, a) VALUES(1, 0);");
    QTest::newRow("the script's own transaction")
        << QStringLiteral("BEGIN;\nINSERT INTO stock VALUES('a', 1);\n") + duplicate +
               QStringLiteral("\nCOMMIT;")
        << QStringLiteral("（第 1 行开始的事务已回滚，没有保留任何更改）") << QStringLiteral("0");
    QTest::newRow("a transaction after a committed change")
        << QStringLiteral("INSERT INTO stock VALUES('k', 1);\nBEGIN;\n"
                          "INSERT INTO stock VALUES('a', 1);\n") +
               duplicate
        << QStringLiteral("（第 2 行开始的事务已回滚，此前已提交的更改保留）")
        << QStringLiteral("1");
    QTest::newRow("a transaction rolled back as written")
        << QStringLiteral("BEGIN;\nINSERT INTO stock VALUES('a', 1);\nROLLBACK;\n") + duplicate
        << QStringLiteral("（没有保留任何更改）") << QStringLiteral("0");
    QTest::newRow("statements outside a transaction")
        << QStringLiteral("INSERT INTO stock VALUES('k', 1);\nVACUUM;\n") + duplicate
        << QStringLiteral("（之前的语句已生效）") << QStringLiteral("1");
}

void QueryScriptTest::aFailureAsWrittenSaysWhatStayed() {
    QFETCH(QString, script);
    QFETCH(QString, kept);
    QFETCH(QString, stock);
    ScriptFixture s;
    s.run(script);
    QVERIFY2(s.outcome().startsWith(QStringLiteral("错误：第 ")), qPrintable(s.outcome()));
    QVERIFY2(s.outcome().contains(QStringLiteral("UNIQUE constraint failed: t.rowid")),
             qPrintable(s.outcome()));
    QVERIFY2(s.outcome().endsWith(kept), qPrintable(s.outcome()));
    QCOMPARE(s.count(QStringLiteral("SELECT count(*) FROM stock")), stock);
    QCOMPARE(s.count(QStringLiteral("SELECT count(*) FROM t")), QStringLiteral("3"));
}

void QueryScriptTest::executeRunsAStatementThatCannotRunInATransactionOutsideOne_data() {
    QTest::addColumn<QString>("statement");
    QTest::addColumn<QString>("outcome"); // how the outcome line begins
    QTest::addColumn<QString>("check");   // SQL on the file (or the copy) afterwards
    QTest::addColumn<QString>("expected");
    QTest::newRow("VACUUM") << QStringLiteral("VACUUM") << QStringLiteral("影响 0 行")
                            << QStringLiteral("SELECT count(*) FROM t") << QStringLiteral("3");
    QTest::newRow("VACUUM INTO a copy (named %1 here)")
        << QStringLiteral("VACUUM INTO '%1'") << QStringLiteral("影响 0 行")
        << QStringLiteral("SELECT count(*) FROM t") << QStringLiteral("3");
    QTest::newRow("journal_mode") << QStringLiteral("PRAGMA journal_mode = WAL")
                                  << QStringLiteral("返回 1 行")
                                  << QStringLiteral("PRAGMA journal_mode") << QStringLiteral("wal");
}

void QueryScriptTest::executeRunsAStatementThatCannotRunInATransactionOutsideOne() {
    QFETCH(QString, statement);
    QFETCH(QString, outcome);
    QFETCH(QString, check);
    QFETCH(QString, expected);
    ScriptFixture s;
    const QString copy = s.f.dir.file(QStringLiteral("copy.sqb"));
    const bool copies = statement.contains(QStringLiteral("%1"));
    s.run(copies ? statement.arg(copy) : statement, "QueryBySql");
    QVERIFY2(s.outcome().startsWith(outcome), qPrintable(s.outcome()));
    QVERIFY(s.f.prompts.calls.isEmpty());
    QCOMPARE(s.count(check), expected);
    if (copies)
        QCOMPARE(selectRows(copy, check).value(0), expected);
    // The connection is left outside a transaction: the next statement runs in its bracket.
    s.run(QStringLiteral("INSERT INTO stock VALUES('a', 1)"), "QueryBySql");
    QVERIFY2(s.outcome().startsWith(QStringLiteral("影响 1 行")), qPrintable(s.outcome()));
    QCOMPARE(s.count(QStringLiteral("SELECT count(*) FROM stock")), QStringLiteral("1"));
}

void QueryScriptTest::theSameTextStoresTheSameBytesWhicheverButtonRunsIt_data() {
    QTest::addColumn<QString>("button");
    QTest::newRow("执行") << QStringLiteral("QueryBySql");
    QTest::newRow("执行全部") << QStringLiteral("QueryRunAll");
    QTest::newRow("执行选中") << QStringLiteral("QueryRunSelection");
}

void QueryScriptTest::theSameTextStoresTheSameBytesWhicheverButtonRunsIt() {
    QFETCH(QString, button);
    ScriptFixture s;
    // A string literal over two lines: its line break is stored as the memo's lines are
    // separated when they run, CR LF.
    s.memo()->setPlainText(QStringLiteral("INSERT INTO stock VALUES('one\ntwo', 1);"));
    s.memo()->selectAll();
    s.f.click(button.toLatin1().constData());
    QVERIFY(s.f.waitForOperation());
    QVERIFY2(!s.outcome().startsWith(QStringLiteral("错误")), qPrintable(s.outcome()));
    QCOMPARE(s.count(QStringLiteral("SELECT hex(item) FROM stock")),
             QString::fromLatin1(QByteArray("one\r\ntwo").toHex().toUpper()));
}

void QueryScriptTest::aStatementCountsTheRowsItChangedItselfNotItsTriggers() {
    ScriptFixture s;
    runSql(s.file, QStringLiteral("CREATE TABLE log(x); CREATE TRIGGER tr AFTER INSERT ON stock "
                                  "BEGIN INSERT INTO log VALUES(1); INSERT INTO log VALUES(2); "
                                  "END;"));
    s.run(QStringLiteral("INSERT INTO stock VALUES('a', 1);\n"
                         "INSERT INTO stock VALUES('b', 2), ('c', 3);\n"
                         "CREATE TABLE w(x);"));
    const QStringList log = s.log();
    QVERIFY2(log.value(1).contains(QStringLiteral(" — 影响 1 行，")), qPrintable(log.value(1)));
    QVERIFY2(log.value(2).contains(QStringLiteral(" — 影响 2 行，")), qPrintable(log.value(2)));
    // A statement that changes no row does not take the count of the one before.
    QVERIFY2(log.value(3).contains(QStringLiteral(" — 影响 0 行，")), qPrintable(log.value(3)));
    QCOMPARE(s.count(QStringLiteral("SELECT count(*) FROM log")), QStringLiteral("6"));

    // 执行 counts so too.
    s.f.runQuery(QStringLiteral("INSERT INTO stock VALUES('d', 4)"));
    QVERIFY2(s.outcome().startsWith(QStringLiteral("影响 1 行，")), qPrintable(s.outcome()));
    s.f.runQuery(QStringLiteral("CREATE TABLE w2(x)"));
    QVERIFY2(s.outcome().startsWith(QStringLiteral("影响 0 行，")), qPrintable(s.outcome()));
}

void QueryScriptTest::writingTheSchemaTableAsksFirst_data() {
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("text");
    QTest::newRow("执行全部, writable_schema")
        << QStringLiteral("QueryRunAll")
        << QStringLiteral("PRAGMA writable_schema = 1;\nUPDATE sqlite_master SET sql = 'garbage' "
                          "WHERE name = 't';");
    QTest::newRow("执行, writable_schema")
        << QStringLiteral("QueryBySql") << QStringLiteral("PRAGMA writable_schema = ON");
    QTest::newRow("执行全部, DELETE FROM sqlite_schema")
        << QStringLiteral("QueryRunAll")
        << QStringLiteral("SELECT 1;\nDELETE FROM main.sqlite_schema WHERE name = 'stock';");
}

void QueryScriptTest::writingTheSchemaTableAsksFirst() {
    QFETCH(QString, button);
    QFETCH(QString, text);
    ScriptFixture s;
    const QByteArray before = fileBytes(s.file);
    s.f.prompts.answerConfirm(false);
    s.run(text, button.toLatin1().constData());
    QCOMPARE(s.f.prompts.calls.size(), 1);
    QCOMPARE(s.f.prompts.calls[0].kind, QStringLiteral("confirm"));
    QVERIFY(s.f.prompts.calls[0].text.contains(QStringLiteral("sqlite_master")));
    QCOMPARE(s.outcome(), QStringLiteral("已取消：没有执行任何语句"));
    QCOMPARE(fileBytes(s.file), before);
    // OK runs it.
    s.f.prompts.clear();
    s.f.prompts.answerConfirm(true);
    s.run(QStringLiteral("PRAGMA writable_schema = 1;"), button.toLatin1().constData());
    QCOMPARE(s.f.prompts.calls.size(), 1);
    QVERIFY2(!s.outcome().startsWith(QStringLiteral("错误")) &&
                 !s.outcome().startsWith(QStringLiteral("已取消")),
             qPrintable(s.outcome()));
}

void QueryScriptTest::completionOffersColumnsOfATableNamedInTheText() {
    ScriptFixture s;
    SqlEditor* memo = s.memo();
    memo->setPlainText(QStringLiteral("SELECT qu FROM stock"));
    QTextCursor c = memo->textCursor();
    c.setPosition(9); // after "qu"
    memo->setTextCursor(c);
    memo->setFocus();
    QTest::keyClick(memo, Qt::Key_Space, Qt::ControlModifier);
    QCompleter* completer = memo->completer();
    QVERIFY(completer->popup()->isVisible());
    QCOMPARE(completer->currentCompletion(), QStringLiteral("quantity"));
    QTest::keyClick(completer->popup(), Qt::Key_Return);
    QCOMPARE(memo->toPlainText(), QStringLiteral("SELECT quantity FROM stock"));
    // After "stock." the popup offers its columns.
    memo->setPlainText(QStringLiteral("SELECT  FROM stock"));
    c.setPosition(7);
    memo->setTextCursor(c);
    QTest::keyClicks(memo, QStringLiteral("stock."));
    QVERIFY(completer->popup()->isVisible());
    QStringList offered;
    for (int r = 0; r < completer->completionModel()->rowCount(); ++r)
        offered << completer->completionModel()->index(r, 0).data().toString();
    QCOMPARE(offered, (QStringList{QStringLiteral("item"), QStringLiteral("quantity")}));
}

void QueryScriptTest::historySurvivesARestartWithoutKeyTexts() {
    {
        ScriptFixture s;
        s.f.runQuery(QStringLiteral("SELECT 42"));
        s.run(QStringLiteral("SELECT 1;\nPRAGMA rekey = 'secret';"));
        s.run(QStringLiteral("SELECT count(*) FROM stock;\nSELECT a FROM t;"));
    }
    ScriptFixture again(false);
    auto* list = again.f.control<QTreeWidget>("QueryHistoryList");
    QCOMPARE(list->topLevelItemCount(), 2);
    // Each entry a line: the text's first line in full, its time, file and outcome beside it;
    // the whole text as the tooltip.
    QTreeWidgetItem* script = list->topLevelItem(0);
    QCOMPARE(script->text(0), QStringLiteral("SELECT count(*) FROM stock;"));
    QCOMPARE(script->text(2), QStringLiteral("script.sqb"));
    QVERIFY(QDateTime::fromString(script->text(1), QStringLiteral("yyyy-MM-dd HH:mm")).isValid());
    QCOMPARE(script->toolTip(0), QStringLiteral("SELECT count(*) FROM stock;\nSELECT a FROM t;"));
    QCOMPARE(list->topLevelItem(1)->text(0), QStringLiteral("SELECT 42"));
    QVERIFY(list->topLevelItem(1)->text(3).contains(QStringLiteral("返回 1 行")));
    QVERIFY(!fileBytes(QueryHistory::defaultFile()).contains("secret"));
}

void QueryScriptTest::anEncryptedDatabasesHistoryStaysInMemoryUnlessTheUserKeepsIt() {
    WindowFixture f;
    const QString file = f.dir.file(QStringLiteral("secret.sqb"));
    runSql(file, QStringLiteral("CREATE TABLE t(a)"), QStringLiteral("pw"));
    f.openDatabase(file, QStringLiteral("pw"));
    f.control<QTabWidget>("QueryBottomTabs")->setCurrentWidget(f.control<QWidget>("QueryHistory"));
    auto* keep = f.control<QCheckBox>("QueryHistoryKeepEncrypted");
    QVERIFY(!keep->isChecked()); // off at first
    QVERIFY(!f.control<QLabel>("QueryHistoryEncryptedNote")->isHidden());
    f.runQuery(QStringLiteral("SELECT 'first-literal'"));
    auto* list = f.control<QTreeWidget>("QueryHistoryList");
    QCOMPARE(list->topLevelItem(0)->text(0), QStringLiteral("SELECT 'first-literal'"));
    QVERIFY(!fileBytes(QueryHistory::defaultFile()).contains("first-literal"));
    keep->setChecked(true);
    QVERIFY(f.control<QLabel>("QueryHistoryEncryptedNote")->isHidden());
    f.runQuery(QStringLiteral("SELECT 'kept-literal'"));
    QVERIFY(fileBytes(QueryHistory::defaultFile()).contains("kept-literal"));
    QVERIFY(!fileBytes(QueryHistory::defaultFile()).contains("first-literal"));
    keep->setChecked(false); // the setting is remembered: leave it as it was
}

void QueryScriptTest::aHistoryEntryFoundByItsTextRunsAgain() {
    ScriptFixture s;
    s.showQueryTab();
    s.run(QStringLiteral("SELECT b FROM t WHERE a = 2;\n-- the second"));
    s.f.runQuery(QStringLiteral("SELECT 7"));
    // Turned to, the history shows at least ten entries.
    auto* tabs = s.f.control<QTabWidget>("QueryBottomTabs");
    tabs->setCurrentWidget(s.f.control<QWidget>("QueryHistory"));
    auto* list = s.f.control<QTreeWidget>("QueryHistoryList");
    QTRY_VERIFY(list->viewport()->height() >= 10 * list->sizeHintForRow(0));
    // Searching narrows the list; the entry chosen shows whole beside it.
    QTest::keyClicks(s.f.control<QLineEdit>("QueryHistorySearch"), QStringLiteral("a = 2"));
    QCOMPARE(list->topLevelItemCount(), 1);
    list->setCurrentItem(list->topLevelItem(0));
    QCOMPARE(s.f.control<QPlainTextEdit>("QueryHistoryPreview")->toPlainText(),
             QStringLiteral("SELECT b FROM t WHERE a = 2;\n-- the second"));
    // A double click puts it into the editor, and it runs again; Ctrl+Z brings back the text
    // it replaced.
    s.memo()->clear();
    QTest::keyClicks(s.memo(), QStringLiteral("SELECT 'typed'"));
    const QRect row = list->visualItemRect(list->topLevelItem(0));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, row.center());
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, row.center());
    QCOMPARE(s.memo()->toPlainText(),
             QStringLiteral("SELECT b FROM t WHERE a = 2;\n-- the second"));
    QTest::keyClick(s.memo(), Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(s.memo()->toPlainText(), QStringLiteral("SELECT 'typed'"));
    QTest::keyClick(s.memo(), Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(s.memo()->toPlainText(),
             QStringLiteral("SELECT b FROM t WHERE a = 2;\n-- the second"));
    s.f.click("QueryBySql");
    s.f.waitForOperation();
    QVERIFY2(s.outcome().startsWith(QStringLiteral("返回 1 行")), qPrintable(s.outcome()));
    QTest::keyClicks(s.f.control<QLineEdit>("QueryHistorySearch"), QString()); // same search
    QCOMPARE(list->topLevelItemCount(), 2);
    QVERIFY(list->topLevelItem(0)->text(3).contains(QStringLiteral("返回 1 行")));
}

void QueryScriptTest::thePlanOfAnIndexedLookupShowsWithoutRunningIt() {
    ScriptFixture s;
    s.showQueryTab();
    const QString text = QStringLiteral("SELECT 1;\nDELETE FROM t WHERE a = 2;\nSELECT 3;");
    s.memo()->setPlainText(text);
    QTextCursor c = s.memo()->textCursor();
    c.setPosition(static_cast<int>(text.indexOf(QStringLiteral("WHERE"))));
    s.memo()->setTextCursor(c);
    QTest::keyClick(s.memo(), Qt::Key_L, Qt::ControlModifier);
    const QStringList log = s.log();
    QCOMPARE(log.value(0), QStringLiteral("查询计划（不执行）第 2 行：DELETE FROM t WHERE a = 2;"));
    QVERIFY2(log.value(1).contains(QStringLiteral("SEARCH t USING INDEX t_a (a=?)")),
             qPrintable(log.join(QLatin1Char('\n'))));
    QCOMPARE(s.count(QStringLiteral("SELECT count(*) FROM t")), QStringLiteral("3"));
    // A join's plan is a tree: the inner loop is not indented past its siblings.
    s.memo()->setPlainText(
        QStringLiteral("SELECT * FROM t WHERE a IN (SELECT quantity FROM stock WHERE item = 'x')"));
    QTest::keyClick(s.memo(), Qt::Key_L, Qt::ControlModifier);
    const QStringList tree = s.log();
    QVERIFY2(tree.size() >= 3, qPrintable(tree.join(QLatin1Char('\n'))));
    bool deeper = false;
    for (const QString& line : tree)
        deeper = deeper || line.startsWith(QStringLiteral("    "));
    QVERIFY2(deeper, qPrintable(tree.join(QLatin1Char('\n'))));
}

void QueryScriptTest::sqlFilesOpenAsUtf8OrGbkAndSaveAsUtf8() {
    ScriptFixture s;
    const QString text = QStringLiteral("SELECT '中文' AS 名称;");
    const QString gbkFile = s.f.dir.file(QStringLiteral("gbk.sql"));
    {
        QFile f(gbkFile);
        QVERIFY(f.open(QIODevice::WriteOnly));
        QStringEncoder gbk("GB18030");
        f.write(gbk(text));
    }
    s.f.prompts.answerOpenAnyFile(gbkFile);
    s.f.trigger("QueryOpenSqlFile");
    QCOMPARE(s.memo()->toPlainText(), text);
    QVERIFY(s.f.main().statusBar()->currentMessage().contains(QStringLiteral("GBK")));
    const QString saved = s.f.dir.file(QStringLiteral("saved.sql"));
    s.f.prompts.answerSaveFile(saved);
    s.f.trigger("QuerySaveSqlFile");
    QCOMPARE(fileBytes(saved), text.toUtf8());
    // A UTF-8 file reads as it is, without the GBK note.
    s.memo()->clear();
    s.f.prompts.answerOpenAnyFile(saved);
    s.f.trigger("QueryOpenSqlFile");
    QCOMPARE(s.memo()->toPlainText(), text);
    QVERIFY(!s.f.main().statusBar()->currentMessage().contains(QStringLiteral("GBK")));
    // The commands are in the 文件 menu too.
    QVERIFY(s.f.menu("q1")->actions().contains(s.f.action("QueryOpenSqlFile")));
}

void QueryScriptTest::ctrlSlashCommentsAndUncommentsLines() {
    ScriptFixture s;
    SqlEditor* memo = s.memo();
    memo->setPlainText(QStringLiteral("SELECT 1;\n\nSELECT 2;\nSELECT 3;"));
    QTextCursor c = memo->textCursor();
    c.setPosition(0);
    c.setPosition(13, QTextCursor::KeepAnchor); // into the third line
    memo->setTextCursor(c);
    QTest::keyClick(memo, Qt::Key_Slash, Qt::ControlModifier);
    QCOMPARE(memo->toPlainText(), QStringLiteral("-- SELECT 1;\n\n-- SELECT 2;\nSELECT 3;"));
    QTest::keyClick(memo, Qt::Key_Slash, Qt::ControlModifier);
    QCOMPARE(memo->toPlainText(), QStringLiteral("SELECT 1;\n\nSELECT 2;\nSELECT 3;"));
}

QTEST_MAIN(QueryScriptTest)
#include "query_script_test.moc"
