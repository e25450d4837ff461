// A command that meets a lock another program holds, through the real main window: the window's
// events run while it waits, the status bar says so with 停止, and the wait ends with SQLite's
// "database is locked" (the lock kept, or 停止 pressed) or with the command done (the lock let go).
#include "app/LockWait.h"
#include "connection/Connection.h"
#include "connection/Transaction.h"
#include "support/WindowFixture.h"
#include "ui/Prompts.h"

#include <QEvent>
#include <QPushButton>
#include <QStatusBar>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <optional>

namespace {

enum class End { LockKept, StopPressed, LockReleased };

QStringList tableNames(const QString& file) {
    return selectRows(file, QStringLiteral("SELECT name FROM sqlite_master WHERE type='table' "
                                           "ORDER BY name"));
}

// Counts the mouse presses that reach an object.
class PressCounter : public QObject {
public:
    int presses = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::MouseButtonPress)
            ++presses;
        return false;
    }
};

// Clicks a table's node in the tree with the mouse, as the user does.
void clickTable(WindowFixture& f, const QString& name) {
    QTreeWidget* tree = f.tree();
    const QRect rect = tree->visualItemRect(f.tableNode(name));
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, rect.center());
}

} // namespace

Q_DECLARE_METATYPE(End)

class LockWaitTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void droppingATableWhileAnotherProgramWritesWaitsWithoutFreezing_data();
    void droppingATableWhileAnotherProgramWritesWaitsWithoutFreezing();
};

void LockWaitTest::droppingATableWhileAnotherProgramWritesWaitsWithoutFreezing_data() {
    QTest::addColumn<End>("end");
    QTest::addColumn<int>("timeoutMs");
    QTest::addColumn<QStringList>("tables");
    QTest::addColumn<QStringList>("errors");
    const QStringList both{QStringLiteral("a"), QStringLiteral("keep")};
    const QStringList locked{errorBoxText(QStringLiteral("database is locked"))};
    // The kept lock ends the wait by the busy timeout; the others would wait ten minutes, so
    // only 停止 or the other program can end them.
    QTest::newRow("lock kept") << End::LockKept << 300 << both << locked;
    QTest::newRow("stop pressed") << End::StopPressed << 600000 << both << locked;
    QTest::newRow("lock released")
        << End::LockReleased << 600000 << QStringList{QStringLiteral("keep")} << QStringList{};
}

void LockWaitTest::droppingATableWhileAnotherProgramWritesWaitsWithoutFreezing() {
    QFETCH(End, end);
    QFETCH(int, timeoutMs);
    QFETCH(QStringList, tables);
    QFETCH(QStringList, errors);

    WindowFixture f;
    const QString file = f.dir.file(QStringLiteral("w.sqb"));
    runSql(file, QStringLiteral("CREATE TABLE a(x); CREATE TABLE keep(y);"));
    f.main().show(); // clicks reach the tree where its nodes are drawn
    QVERIFY(QTest::qWaitForWindowExposed(&f.main()));
    f.openDatabase(file);
    f.selectTable(QStringLiteral("a"));
    f.main().connection().setBusyTimeout(timeoutMs);

    // Another program holds the write lock.
    Connection other;
    other.setDatabase(file);
    std::optional<Transaction> held(std::in_place, other);
    other.execute(QStringLiteral("INSERT INTO keep VALUES (1)"));

    auto* stop = f.button("StopWaiting");
    auto* lockWait = f.main().findChild<LockWait*>(QStringLiteral("LockWait"));
    QVERIFY(stop && lockWait);
    QVERIFY(stop->isHidden());

    // What the window shows and does while the command waits, seen from its own events.
    bool shown = false;
    int pressesDuringWait = -1;
    PressCounter presses;
    f.tree()->viewport()->installEventFilter(&presses);
    bool eventsRan = false;
    QObject::connect(lockWait, &LockWait::waitBegan, &f.main(), [&] {
        shown =
            !stop->isHidden() && f.main().statusBar()->currentMessage() == LockWait::noticeText();
        QTimer::singleShot(0, &f.main(), [&] {
            eventsRan = true;
            // The user's input elsewhere is held back: the tree sees no click.
            clickTable(f, QStringLiteral("keep"));
            pressesDuringWait = presses.presses;
            if (end == End::StopPressed)
                QTest::mouseClick(stop, Qt::LeftButton);
            else if (end == End::LockReleased)
                held->commit();
        });
    });

    f.prompts.answerConfirm(true);
    f.trigger("N7");

    QVERIFY(shown);
    QVERIFY(eventsRan);
    QCOMPARE(pressesDuringWait, 0);
    QCOMPARE(f.prompts.errors(), errors);
    if (!errors.isEmpty())
        QCOMPARE(f.main().statusText(), QStringLiteral("database is locked"));
    QVERIFY(stop->isHidden());
    QVERIFY(!lockWait->isWaiting());
    held.reset();
    QCOMPARE(tableNames(file), tables);
    QVERIFY(f.prompts.unexpected.isEmpty());
    // The same click reaches the tree once the wait has ended.
    clickTable(f, QStringLiteral("keep"));
    QCOMPARE(presses.presses, 1);
}

QTEST_MAIN(LockWaitTest)
#include "lock_wait_test.moc"
