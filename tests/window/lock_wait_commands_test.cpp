// Commands that meet a lock another program holds, through the real main window: a write of the
// query tab (执行), a script (执行全部) and a new column (添加字段). Each waits while the window's
// events run, with the notice in the status bar and a 停止 at hand, and ends as the other program
// or the user decides: "database is locked" when the lock is kept or 停止 is pressed, the
// command done when the lock is let go.
#include "app/LockWait.h"
#include "connection/Connection.h"
#include "connection/Transaction.h"
#include "support/DialogScripts.h"
#include "support/WindowFixture.h"

#include <QLabel>
#include <QListView>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include <optional>

namespace {

// ScriptCommit: a script whose commit waits, as the other program reads (the others meet its
// write).
enum class Command { QueryWrite, Script, ScriptCommit, AddColumn };
enum class End { LockKept, StopPressed, LockReleased };

// What the file holds afterwards: the rows of a, and a's columns.
QStringList fileState(const QString& file) {
    return selectRows(file, QStringLiteral("SELECT x FROM a ORDER BY x")) +
           selectRows(file, QStringLiteral("SELECT name FROM pragma_table_info('a')"));
}

} // namespace

Q_DECLARE_METATYPE(Command)
Q_DECLARE_METATYPE(End)

class LockWaitCommandsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void aCommandWaitsForAnotherProgramsLockAndEndsAsItOrTheUserDecides_data();
    void aCommandWaitsForAnotherProgramsLockAndEndsAsItOrTheUserDecides();
};

void LockWaitCommandsTest::aCommandWaitsForAnotherProgramsLockAndEndsAsItOrTheUserDecides_data() {
    QTest::addColumn<Command>("command");
    QTest::addColumn<End>("end");
    // The stop at hand while the command waits: the query tab's for its statements (they wait
    // on a thread of their own), the status bar's for a command of the window's thread.
    QTest::addColumn<QString>("stopButton");
    QTest::addColumn<QString>("outcome"); // the query tab's outcome line begins so
    QTest::addColumn<QString>("status");  // the status bar's message afterwards
    QTest::addColumn<QStringList>("messages");
    QTest::addColumn<QStringList>("state"); // fileState() afterwards
    // What the outcome line says while the statements wait (not looked at when the wait ends by
    // itself: it may end before the line is first updated).
    QTest::addColumn<QString>("progress");

    // SQLite's message, after a sentence in the interface's language.
    const QString locked = QStringLiteral("数据库正被其他程序使用，已被锁定（database is locked）");
    const QStringList untouched{QStringLiteral("1"), QStringLiteral("x")};
    const QString query = QStringLiteral("QueryStop");
    const QString window = QStringLiteral("StopWaiting");
    // A kept lock ends the wait by the busy timeout (300 ms); the others would wait ten
    // minutes, so only 停止 or the other program can end them.
    QTest::newRow("query write, lock kept")
        << Command::QueryWrite << End::LockKept << query << QStringLiteral("错误：") + locked
        << QString() << QStringList() << untouched << QString();
    QTest::newRow("query write, stop pressed")
        << Command::QueryWrite << End::StopPressed << query << QStringLiteral("已停止：")
        << QString() << QStringList() << untouched << QStringLiteral("正在执行… 已用时");
    QTest::newRow("query write, lock released")
        << Command::QueryWrite << End::LockReleased << query << QStringLiteral("影响 1 行")
        << QString() << QStringList() << QStringList{QStringLiteral("2"), QStringLiteral("x")}
        << QStringLiteral("正在执行… 已用时");
    QTest::newRow("script, lock kept")
        << Command::Script << End::LockKept << query
        << QStringLiteral("错误：第 1 行：%1（脚本已回滚）").arg(locked) << QString()
        << QStringList() << untouched << QString();
    QTest::newRow("script, stop pressed")
        << Command::Script << End::StopPressed << query << QStringLiteral("已停止：执行了 0 条语句")
        << QString() << QStringList() << untouched
        << QStringLiteral("正在执行… 已执行 0 / 2 条语句");
    QTest::newRow("script, lock released")
        << Command::Script << End::LockReleased << query << QStringLiteral("执行了 2 条语句")
        << QString() << QStringList()
        << QStringList{QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("x")}
        << QStringLiteral("正在执行… 已执行 0 / 2 条语句");
    QTest::newRow("script's commit, lock kept")
        << Command::ScriptCommit << End::LockKept << query
        << QStringLiteral("错误：提交失败：%1（脚本已回滚）").arg(locked) << QString()
        << QStringList() << untouched << QString();
    QTest::newRow("script's commit, stop pressed")
        << Command::ScriptCommit << End::StopPressed << query
        << QStringLiteral("已停止：执行了 2 条语句") << QString() << QStringList() << untouched
        << QStringLiteral("正在执行… 已执行 2 / 2 条语句");
    QTest::newRow("script's commit, lock released")
        << Command::ScriptCommit << End::LockReleased << query << QStringLiteral("执行了 2 条语句")
        << QString() << QStringList()
        << QStringList{QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("x")}
        << QStringLiteral("正在执行… 已执行 2 / 2 条语句");
    QTest::newRow("add column, lock kept")
        << Command::AddColumn << End::LockKept << window << QString() << locked
        << QStringList{QStringLiteral("add fail!")} << untouched << QString();
    QTest::newRow("add column, stop pressed")
        << Command::AddColumn << End::StopPressed << window << QString() << locked
        << QStringList{QStringLiteral("add fail!")} << untouched << QString();
    QTest::newRow("add column, lock released")
        << Command::AddColumn << End::LockReleased << window << QString() << QString()
        << QStringList()
        << QStringList{QStringLiteral("1"), QStringLiteral("x"), QStringLiteral("b")} << QString();
}

void LockWaitCommandsTest::aCommandWaitsForAnotherProgramsLockAndEndsAsItOrTheUserDecides() {
    QFETCH(Command, command);
    QFETCH(End, end);
    QFETCH(QString, stopButton);
    QFETCH(QString, outcome);
    QFETCH(QString, status);
    QFETCH(QStringList, messages);
    QFETCH(QStringList, state);
    QFETCH(QString, progress);

    WindowFixture f;
    const QString file = f.dir.file(QStringLiteral("w.sqb"));
    runSql(file, QStringLiteral("CREATE TABLE a(x); INSERT INTO a VALUES (1); CREATE TABLE "
                                "keep(y);"));
    f.main().show();
    f.openDatabase(file);
    f.selectTable(QStringLiteral("a"));
    f.main().connection().setBusyTimeout(end == End::LockKept ? 300 : 600000);

    // Another program holds the write lock, or reads.
    Connection other;
    other.setDatabase(file);
    std::optional<Transaction> held(std::in_place, other);
    if (command == Command::ScriptCommit)
        QCOMPARE(other.fetch(QStringLiteral("SELECT count(*) FROM keep")).integer(0, 0), 0);
    else
        other.execute(QStringLiteral("INSERT INTO keep VALUES (1)"));

    auto* stop = f.button(stopButton.toLatin1().constData());
    QVERIFY(stop);
    // What the window shows and does while the command waits, seen from its own events.
    bool noticeShown = false;
    bool stopOffered = false;
    bool eventsRan = false;
    bool progressShown = false;
    QStatusBar* bar = f.main().statusBar();
    QObject::connect(bar, &QStatusBar::messageChanged, &f.main(), [&](const QString& message) {
        if (message != LockWait::noticeText() || noticeShown)
            return;
        noticeShown = true;
        // The query tab's 停止 is there with the notice; the status bar's comes just after it.
        stopOffered = stop->isVisible() && stop->isEnabled();
        QTimer::singleShot(0, &f.main(), [&] {
            eventsRan = true;
            stopOffered = stopOffered || (stop->isVisible() && stop->isEnabled());
            auto* line = f.control<QLabel>("QueryOutcome");
            progressShown = progress.isEmpty() ||
                            QTest::qWaitFor([&] { return line->text().startsWith(progress); });
            if (end == End::StopPressed)
                QTest::mouseClick(stop, Qt::LeftButton);
            else if (end == End::LockReleased)
                held->commit();
        });
    });

    auto* memo = f.control<QPlainTextEdit>("SqlMemo");
    switch (command) {
    case Command::QueryWrite:
        f.control<QTabWidget>("PageControl1")->setCurrentIndex(2);
        memo->setPlainText(QStringLiteral("UPDATE a SET x = 2"));
        f.click("QueryBySql");
        break;
    case Command::Script:
    case Command::ScriptCommit:
        f.control<QTabWidget>("PageControl1")->setCurrentIndex(2);
        memo->setPlainText(QStringLiteral("UPDATE a SET x = 2;\nINSERT INTO a VALUES (3);"));
        f.click("QueryRunAll");
        break;
    case Command::AddColumn:
        f.prompts.answerDialog(confirmField({QStringLiteral("b"), QStringLiteral("TEXT")}));
        f.click("AddFiled");
        break;
    }
    QVERIFY(f.waitForOperation());

    QVERIFY(noticeShown);
    QVERIFY(stopOffered);
    QVERIFY(eventsRan);
    QVERIFY(progressShown);
    if (!outcome.isEmpty())
        QVERIFY2(f.control<QLabel>("QueryOutcome")->text().startsWith(outcome),
                 qPrintable(f.control<QLabel>("QueryOutcome")->text()));
    if (command == Command::Script && end != End::LockReleased) {
        // The log marks the statement that met the lock (or was stopped there).
        const QAbstractItemModel* log = f.control<QListView>("QueryLog")->model();
        bool named = false;
        for (int r = 0; r < log->rowCount(); ++r)
            named = named || log->index(r, 0).data().toString().startsWith(
                                 QStringLiteral("第 1 行：UPDATE a SET x = 2;"));
        QVERIFY(named);
    }
    QCOMPARE(f.main().statusText(), status);
    QCOMPARE(f.prompts.messages(), messages);
    QCOMPARE(f.prompts.errors(), QStringList());
    QVERIFY(!stop->isVisible() || !stop->isEnabled());
    QVERIFY(bar->currentMessage() != LockWait::noticeText());
    held.reset();
    QCOMPARE(fileState(file), state);
    QVERIFY(f.prompts.unexpected.isEmpty());
}

QTEST_MAIN(LockWaitCommandsTest)
#include "lock_wait_commands_test.moc"
