// Ctrl+F and F3 on the data tab find rows this view inserted or re-keyed, where they stand.
#include "support/WindowFixture.h"

#include "grid/TableGridView.h"

#include <QLineEdit>
#include <QTabWidget>
#include <QTest>

class FindAddedRowsWindowTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void ctrlFAndF3FindAnInsertedAndAReKeyedRow();

private:
    TableGridView* grid() { return f->control<TableGridView>("DBGrid1"); }
    const TableDataset& data() { return f->main().tableDataset(); }
    void find(const QString& text) {
        grid()->setFocus();
        QTest::keyClick(grid(), Qt::Key_F, Qt::ControlModifier);
        auto* box = f->control<QLineEdit>("FindText");
        box->setText(text);
        QTest::keyClick(box, Qt::Key_Return);
    }

    std::unique_ptr<WindowFixture> f;
    QString file;
};

void FindAddedRowsWindowTest::init() {
    f = std::make_unique<WindowFixture>();
    file = f->dir.file(QStringLiteral("find.sqb"));
    runSql(file,
           QStringLiteral(
               "CREATE TABLE t(id INTEGER PRIMARY KEY, name NVARCHAR(20));"
               "WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM c WHERE i < 300) "
               "INSERT INTO t SELECT i, 'name ' || i FROM c;"));
    f->openDatabase(file);
    f->main().show();
    f->control<QTabWidget>("PageControl1")->setCurrentIndex(1);
    QVERIFY(QTest::qWaitForWindowExposed(&f->main()));
    f->selectTable(QStringLiteral("t"));
    QTRY_VERIFY(data().isComplete());
}

void FindAddedRowsWindowTest::cleanup() {
    QVERIFY(f->prompts.unexpected.isEmpty());
    f.reset();
}

void FindAddedRowsWindowTest::ctrlFAndF3FindAnInsertedAndAReKeyedRow() {
    // A row inserted at 150, posted by leaving it.
    grid()->setFocus();
    grid()->setCurrentSourceCell(150, 1);
    QTest::keyClick(grid(), Qt::Key_Insert);
    WindowFixture::typeIntoCell(grid(), 150, 1, QStringLiteral("needle"));
    QTest::keyClick(grid(), Qt::Key_Up);
    QCOMPARE(data().state(), TableDataset::State::Browsing);
    QCOMPARE(selectRows(file, QStringLiteral("SELECT count(*) FROM t WHERE name = 'needle'")),
             QStringList{QStringLiteral("1")});
    // The key of row 200 (name 200) edited: the row stays at 200.
    WindowFixture::typeIntoCell(grid(), 200, 0, QStringLiteral("5000"));
    QTest::keyClick(grid(), Qt::Key_Up);
    QCOMPARE(data().key(200), 5000);

    grid()->setCurrentSourceCell(0, 0);
    find(QStringLiteral("needle"));
    QTRY_COMPARE(data().currentRow(), 150);
    QVERIFY(!f->main().statusText().contains(QStringLiteral("未找到")));
    find(QStringLiteral("name 200"));
    QTRY_COMPARE(data().currentRow(), 200);
    // F3 from there goes round to the inserted row again.
    find(QStringLiteral("needle"));
    QTest::keyClick(f->control<QLineEdit>("FindText"), Qt::Key_F3);
    QTRY_COMPARE(data().currentRow(), 150);
    QVERIFY(f->main().statusText().contains(QStringLiteral("从头")));
}

QTEST_MAIN(FindAddedRowsWindowTest)
#include "find_added_rows_test.moc"
