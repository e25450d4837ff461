// A table of more rows than the window should ever hold, through the real main window.
#include "support/WindowFixture.h"

#include "app/LongOperation.h"
#include "grid/TableGridView.h"

#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QStatusBar>
#include <QTabWidget>
#include <QTest>

namespace {

constexpr int kRows = 1'500'000;

} // namespace

class LargeTableWindowTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void firstRowsShowAtOnceAndTheRestAreCountedWhileTheWindowStaysUsable();
    void ctrlEndShowsTheLastRowAndRowsThereAreEditedAndDeleted();

private:
    QString source;
    std::unique_ptr<WindowFixture> f;
    TableGridView* grid() { return f->control<TableGridView>("DBGrid1"); }
    QString cell(int row, int col) { return f->main().tableDataset().displayText(row, col); }
};

void LargeTableWindowTest::initTestCase() {
    static TempDir dir;
    source = dir.file(QStringLiteral("large.sqb"));
    runSql(source, QStringLiteral("CREATE TABLE t(id INTEGER PRIMARY KEY, name VARCHAR(20), n INT);"
                                  "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c "
                                  "WHERE x < %1) INSERT INTO t SELECT x * 2, 'row ' || x, x % 7 "
                                  "FROM c;")
                       .arg(kRows));
}

void LargeTableWindowTest::init() {
    f = std::make_unique<WindowFixture>();
    const QString file = f->dir.file(QStringLiteral("large.sqb"));
    QVERIFY(QFile::copy(source, file));
    f->openDatabase(file);
    f->main().show();
    f->control<QTabWidget>("PageControl1")->setCurrentIndex(1);
    QVERIFY(QTest::qWaitForWindowExposed(&f->main()));
}

void LargeTableWindowTest::cleanup() {
    QVERIFY(f->prompts.unexpected.isEmpty());
    f.reset();
}

void LargeTableWindowTest::firstRowsShowAtOnceAndTheRestAreCountedWhileTheWindowStaysUsable() {
    const TableDataset& data = f->main().tableDataset();
    auto* progress = f->control<QLabel>("LoadProgress");
    // The count goes on between the window's events; past 200 ms the status bar tells it. This
    // clock starts after the window's own (on the same signal), so past 200 ms on it the window
    // is past 200 ms too: every report of a count still going on must then show.
    QElapsedTimer sinceOpen;
    int steps = 0;
    QStringList unshown;
    QObject listener; // ends the connections below with the test
    QObject::connect(&data, &TableDataset::reset, &listener, [&sinceOpen] { sinceOpen.start(); });
    QObject::connect(&data, &TableDataset::loadProgress, &listener, [&] {
        ++steps;
        const bool due = !data.isComplete() && sinceOpen.isValid() &&
                         sinceOpen.elapsed() >= LongOperation::kShowAfterMs;
        if (due && !(progress->isVisible() && progress->text().contains(QStringLiteral("已读"))))
            unshown << QString::number(data.rowCount());
    });
    f->selectTable(QStringLiteral("t"));
    // The first rows are there before the rows are counted.
    QVERIFY(!data.isComplete());
    QCOMPARE(cell(0, 1), QStringLiteral("row 1"));
    QCOMPARE(grid()->model()->data(grid()->model()->index(1, 0)).toString(), QStringLiteral("4"));
    auto* position = f->control<QLabel>("RowPosition");
    QVERIFY2(position->text().contains(QStringLiteral("仍在读取")), qPrintable(position->text()));
    QTRY_VERIFY_WITH_TIMEOUT(data.isComplete(), 120000);
    QVERIFY2(steps > 1, "the count ran in one piece");
    QVERIFY2(unshown.isEmpty(), qPrintable(unshown.join(QLatin1Char(' '))));
    QVERIFY(!progress->isVisible());
    QCOMPARE(data.rowCount(), kRows);
    QCOMPARE(position->text(), QStringLiteral("第 1 行，共 1,500,000 行"));
}

void LargeTableWindowTest::ctrlEndShowsTheLastRowAndRowsThereAreEditedAndDeleted() {
    f->selectTable(QStringLiteral("t"));
    grid()->setFocus();
    QTest::keyClick(grid(), Qt::Key_End, Qt::ControlModifier);
    const TableDataset& data = f->main().tableDataset();
    QTRY_VERIFY_WITH_TIMEOUT(data.isComplete() && data.currentRow() == kRows - 1, 120000);
    QCOMPARE(grid()->currentSourceRow(), kRows - 1);
    QCOMPARE(grid()->model()->data(grid()->currentIndex()).toString(), QString::number(kRows * 2));
    QVERIFY(grid()->viewport()->rect().intersects(grid()->visualRect(grid()->currentIndex())));

    // Edit the second last row, post by moving up; delete the row above it.
    WindowFixture::typeIntoCell(grid(), kRows - 2, 1, QStringLiteral("edited"));
    QTest::keyClick(grid(), Qt::Key_Up);
    QCOMPARE(data.state(), TableDataset::State::Browsing);
    const QString file = f->main().connection().database();
    QCOMPARE(
        selectRows(file, QStringLiteral("SELECT name FROM t WHERE id = %1").arg(kRows * 2 - 2)),
        QStringList{QStringLiteral("edited")});
    QCOMPARE(data.currentRow(), kRows - 3);
    f->prompts.answerConfirm(true);
    QTest::keyClick(grid(), Qt::Key_Delete, Qt::ControlModifier);
    QCOMPARE(
        selectRows(file, QStringLiteral("SELECT count(*) FROM t WHERE id = %1").arg(kRows * 2 - 4)),
        QStringList{QStringLiteral("0")});
    QCOMPARE(data.rowCount(), kRows - 1);
    QCOMPARE(cell(kRows - 3, 1), QStringLiteral("edited"));
    QCOMPARE(cell(kRows - 2, 1), QStringLiteral("row 1500000"));
}

QTEST_MAIN(LargeTableWindowTest)
#include "large_table_window_test.moc"
