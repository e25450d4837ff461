// A command that meets a lock another program holds, through the real main window: the window's
// events run while it waits, the status bar says so with 停止, and the wait ends with SQLite's
// "database is locked" (the lock kept, or 停止 pressed) or with the command done (the lock let go).
#include "app/LockWait.h"
#include "connection/Connection.h"
#include "connection/Transaction.h"
#include "support/WindowFixture.h"
#include "ui/Prompts.h"
#include "grid/DBNavigator.h"
#include "rows/TableDataset.h"

#include <QEvent>
#include <QPushButton>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>

#include <optional>

namespace {

enum class End { LockKept, StopPressed, LockReleased };
// A row written on 表数据: an edit posted, a row inserted, a row deleted.
enum class Write { Edit, Insert, Delete };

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
Q_DECLARE_METATYPE(Write)

class LockWaitTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void droppingATableWhileAnotherProgramWritesWaitsWithoutFreezing_data();
    void droppingATableWhileAnotherProgramWritesWaitsWithoutFreezing();
    void writingARowWhileAnotherProgramWritesWaitsWithoutFreezing_data();
    void writingARowWhileAnotherProgramWritesWaitsWithoutFreezing();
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
        QCOMPARE(f.main().statusText(),
                 QStringLiteral("数据库正被其他程序使用，已被锁定（database is locked）"));
    QVERIFY(stop->isHidden());
    QVERIFY(!lockWait->isWaiting());
    held.reset();
    QCOMPARE(tableNames(file), tables);
    QVERIFY(f.prompts.unexpected.isEmpty());
    // The same click reaches the tree once the wait has ended.
    clickTable(f, QStringLiteral("keep"));
    QCOMPARE(presses.presses, 1);
}

void LockWaitTest::writingARowWhileAnotherProgramWritesWaitsWithoutFreezing_data() {
    QTest::addColumn<Write>("write");
    QTest::addColumn<End>("end");
    QTest::addColumn<QStringList>("rows");    // the table's rows when the wait has ended
    QTest::addColumn<QStringList>("written"); // and once the row is written
    const QStringList before{QStringLiteral("one"), QStringLiteral("two")};
    const struct {
        const char* name;
        Write write;
        QStringList written;
    } writes[] = {
        {"edit", Write::Edit, {QStringLiteral("edited"), QStringLiteral("two")}},
        {"insert",
         Write::Insert,
         {QStringLiteral("one"), QStringLiteral("two"), QStringLiteral("new")}},
        {"delete", Write::Delete, {QStringLiteral("two")}},
    };
    for (const auto& w : writes) {
        const QByteArray name(w.name);
        QTest::newRow(name + " lock kept") << w.write << End::LockKept << before << w.written;
        QTest::newRow(name + " stop pressed") << w.write << End::StopPressed << before << w.written;
        QTest::newRow(name + " lock released")
            << w.write << End::LockReleased << w.written << w.written;
    }
}

void LockWaitTest::writingARowWhileAnotherProgramWritesWaitsWithoutFreezing() {
    QFETCH(Write, write);
    QFETCH(End, end);
    QFETCH(QStringList, rows);
    QFETCH(QStringList, written);

    WindowFixture f;
    const QString file = f.dir.file(QStringLiteral("w.sqb"));
    runSql(file,
           QStringLiteral("CREATE TABLE t(x VARCHAR(20)); INSERT INTO t VALUES ('one'), ('two');"
                          "CREATE TABLE keep(y);"));
    f.main().show();
    QVERIFY(QTest::qWaitForWindowExposed(&f.main()));
    f.openDatabase(file);
    f.selectTable(QStringLiteral("t"));
    f.control<QTabWidget>("PageControl1")->setCurrentIndex(1);
    // The kept lock ends the wait by the busy timeout; the others would wait ten minutes.
    f.main().connection().setBusyTimeout(end == End::LockKept ? 300 : 600000);
    QTableView* grid = f.grid("DBGrid1");
    DBNavigator* navigator = f.navigator("DBNavigator1");
    auto navigate = [&](const char* button) {
        WindowFixture::click(navigator->findChild<QToolButton*>(QLatin1String(button)));
    };
    const TableDataset& data = f.main().tableDataset();

    // The row is changed in the grid before the other program takes the lock: only writing it
    // waits.
    if (write == Write::Edit) {
        WindowFixture::typeIntoCell(grid, 0, 0, QStringLiteral("edited"));
    } else if (write == Write::Insert) {
        navigate("nbInsert");
        WindowFixture::typeIntoCell(grid, 0, 0, QStringLiteral("new"));
    }
    QCOMPARE(data.hasChanges(), write != Write::Delete);

    Connection other;
    other.setDatabase(file);
    std::optional<Transaction> held(std::in_place, other);
    other.execute(QStringLiteral("INSERT INTO keep VALUES (1)"));

    auto* stop = f.button("StopWaiting");
    auto* lockWait = f.main().findChild<LockWait*>(QStringLiteral("LockWait"));
    QVERIFY(stop && lockWait);
    bool shown = false;
    bool eventsRan = false;
    QObject::connect(lockWait, &LockWait::waitBegan, &f.main(), [&] {
        shown =
            !stop->isHidden() && f.main().statusBar()->currentMessage() == LockWait::noticeText();
        QTimer::singleShot(0, &f.main(), [&] {
            eventsRan = true;
            if (end == End::StopPressed)
                QTest::mouseClick(stop, Qt::LeftButton);
            else if (end == End::LockReleased)
                held->commit();
        });
    });

    if (write == Write::Delete) {
        f.prompts.answerConfirm(true);
        grid->setFocus();
        QTest::keyClick(grid, Qt::Key_Delete, Qt::ControlModifier);
    } else {
        navigate("nbPost");
    }

    QVERIFY(shown);
    QVERIFY(eventsRan);
    QVERIFY(stop->isHidden());
    QVERIFY(!lockWait->isWaiting());
    held.reset();
    QCOMPARE(selectRows(file, QStringLiteral("SELECT x FROM t ORDER BY rowid")), rows);
    if (end == End::LockReleased) {
        QVERIFY(f.prompts.errors().isEmpty());
        QCOMPARE(data.state(), TableDataset::State::Browsing);
        QCOMPARE(data.displayText(0, 0), write == Write::Edit     ? QStringLiteral("edited")
                                         : write == Write::Insert ? QStringLiteral("new")
                                                                  : QStringLiteral("two"));
    } else {
        QCOMPARE(f.prompts.errors(),
                 QStringList{errorBoxText(QStringLiteral("database is locked"))});
        // What the user typed is still there to post again; a row not deleted stays.
        QCOMPARE(data.hasChanges(), write != Write::Delete);
        QCOMPARE(data.rowCount(), write == Write::Insert ? 3 : 2);
        // The lock has gone: the same row is written now.
        if (write == Write::Delete) {
            f.prompts.answerConfirm(true);
            QTest::keyClick(grid, Qt::Key_Delete, Qt::ControlModifier);
        } else {
            navigate("nbPost");
        }
        QCOMPARE(data.state(), TableDataset::State::Browsing);
        QCOMPARE(selectRows(file, QStringLiteral("SELECT x FROM t ORDER BY rowid")), written);
    }
    QVERIFY(f.prompts.unexpected.isEmpty());
}

QTEST_MAIN(LockWaitTest)
#include "lock_wait_test.moc"
