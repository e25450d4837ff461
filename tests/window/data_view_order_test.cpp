// Ordering, filtering and finding rows through the real main window's data tab.
#include "support/WindowFixture.h"

#include "grid/TableGridView.h"

#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTest>

// Where order or filtering is tested, a test works the widgets and then compares the rowids in the
// order the window holds them with the rowids a plain query gives on the same file. SQLite itself
// thus supplies the expected list, and a condition or order translated wrongly shows up as a
// different one. Qt Test finds the private slots by itself and runs init and cleanup around each
// test.
class DataViewOrderTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void aColumnTitleOrdersAscendingThenDescendingThenBackToRowidOrder();
    void theFilterRowNarrowsTheRowsAndClearingItShowsThemAll();
    void aRowEditedOutOfTheFilterStaysWhereItIsUntilTheRowsAreReadAgain();
    void ctrlFFindsTheNextRowWithTheTextAndWrapsToTheTop();
    void orderingAskAboutAPendingEditFirst();
    void columnFiltersNarrowWithTheFilterRowAsTheSameWhereInTheShell();

private:
    // Replaced in init before each test, so the helpers below ask it for the window and its
    // widgets at every call rather than keep pointers that would dangle.
    std::unique_ptr<WindowFixture> f;
    QString file;
    TableGridView* grid() { return f->control<TableGridView>("DBGrid1"); }
    const TableDataset& data() { return f->main().tableDataset(); }
    // The rowids in the order shown, as text, so that they compare directly with what oracle
    // returns.
    QStringList keys() {
        QStringList out;
        for (int r = 0; r < data().rowCount(); ++r)
            out << QString::number(data().key(r));
        return out;
    }
    // The tail follows FROM t and may hold a WHERE, an ORDER BY or both. It needs the ORDER BY
    // whenever lists are compared, since SQL promises no row order without one.
    QStringList oracle(const QString& tail) {
        return selectRows(file, QStringLiteral("SELECT rowid FROM t ") + tail);
    }
    // Columns count from 0, so 2 is n. A header takes its mouse events on its viewport, and
    // sectionViewportPosition already allows for scrolling, so the point lies 5 pixels inside the
    // section at half height. The rows may still be arriving when the click returns, hence the
    // wait before a caller reads them.
    void clickTitle(int column) {
        QHeaderView* titles = grid()->horizontalHeader();
        const QPoint at(titles->sectionViewportPosition(column) + 5, titles->height() / 2);
        QTest::mouseClick(titles->viewport(), Qt::LeftButton, {}, at);
        QTRY_VERIFY(data().isComplete());
    }
};

void DataViewOrderTest::init() {
    f = std::make_unique<WindowFixture>();
    file = f->dir.file(QStringLiteral("order.sqb"));
    // The 2000 rows mix repeated values and NULLs. Row 13 gets 'name 13' and n = 91, row 45 gets
    // NULL in both, being divisible by 9 and by 5. Each n that is not NULL occurs 20 times,
    // because i * 7 modulo 100 repeats after 100 rows, so ordering by n needs a second key to be
    // definite.
    runSql(file,
           QStringLiteral(
               "CREATE TABLE t(id INTEGER PRIMARY KEY, name NVARCHAR(20), n INT);"
               "WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM c WHERE i < 2000) "
               "INSERT INTO t SELECT i, CASE WHEN i % 9 = 0 THEN NULL ELSE 'name ' || (i % 31) "
               "END, CASE WHEN i % 5 = 0 THEN NULL ELSE (i * 7) % 100 END FROM c;"));
    f->openDatabase(file);
    f->main().show();
    f->control<QTabWidget>("PageControl1")->setCurrentIndex(1);
    QVERIFY(QTest::qWaitForWindowExposed(&f->main()));
    f->selectTable(QStringLiteral("t"));
    // A test starts only once all rows are in; keys() would otherwise depend on how far the
    // reading had got.
    QTRY_VERIFY(data().isComplete());
}

void DataViewOrderTest::cleanup() {
    // Must come before the reset, which leaves f null. A message box that no test had prepared for
    // fails the test here, even if its own checks passed.
    QVERIFY(f->prompts.unexpected.isEmpty());
    f.reset();
}

void DataViewOrderTest::aColumnTitleOrdersAscendingThenDescendingThenBackToRowidOrder() {
    clickTitle(2);
    // Rows with equal n must follow in rowid order. The 400 rows with a NULL n come first, as
    // SQLite sorts NULL below any number.
    QCOMPARE(keys(), oracle(QStringLiteral("ORDER BY n, rowid")));
    QVERIFY(grid()->horizontalHeader()->isSortIndicatorShown());
    QCOMPARE(grid()->horizontalHeader()->sortIndicatorOrder(), Qt::AscendingOrder);
    clickTitle(2);
    // The second key turns round as well, so the descending list is the exact reverse of the
    // ascending one.
    QCOMPARE(keys(), oracle(QStringLiteral("ORDER BY n DESC, rowid DESC")));
    QCOMPARE(grid()->horizontalHeader()->sortIndicatorOrder(), Qt::DescendingOrder);
    clickTitle(2);
    QCOMPARE(keys(), oracle(QStringLiteral("ORDER BY rowid")));
    QVERIFY(!grid()->horizontalHeader()->isSortIndicatorShown());
    // Editing works in an ordered view: the row stays where it is.
    clickTitle(1);
    WindowFixture::typeIntoCell(grid(), 3, 2, QStringLiteral("555"));
    QTest::keyClick(grid(), Qt::Key_Down);
    // The key of row 3 is read after the edit. Had the row moved, this would be another row, whose
    // n is at most 99 and not 555.
    QCOMPARE(
        selectRows(file, QStringLiteral("SELECT n FROM t WHERE rowid = %1").arg(data().key(3))),
        QStringList{QStringLiteral("555")});
}

void DataViewOrderTest::theFilterRowNarrowsTheRowsAndClearingItShowsThemAll() {
    auto* column = f->control<QComboBox>("FilterColumn");
    auto* text = f->control<QLineEdit>("FilterText");
    column->setCurrentIndex(column->findText(QStringLiteral("n")));
    text->setText(QStringLiteral("> 90"));
    QTest::keyClick(text, Qt::Key_Return);
    QTRY_VERIFY(data().isComplete());
    const QStringList expected = oracle(QStringLiteral("WHERE n > 90 ORDER BY rowid"));
    // Guards against two empty lists comparing equal. Here 8 rows in each 100 pass, from 91 to 99
    // without 95, which makes 160.
    QVERIFY(expected.size() > 10);
    QCOMPARE(keys(), expected);
    // The column chosen stays chosen while its filter shows.
    QCOMPARE(column->currentText(), QStringLiteral("n"));
    // Every column, a text they contain; then ordered within the filter.
    column->setCurrentIndex(0);
    text->setText(QStringLiteral("me 3"));
    QTest::keyClick(text, Qt::Key_Return);
    QTRY_VERIFY(data().isComplete());
    clickTitle(2);
    // The numeric columns take part as text but cannot contain 'me 3', so the matches come from
    // name: 'name 3' and 'name 30'.
    QCOMPARE(keys(), oracle(QStringLiteral("WHERE name LIKE '%me 3%' OR n LIKE '%me 3%' OR id "
                                           "LIKE '%me 3%' ORDER BY n, rowid")));
    text->clear();
    // No Return is sent, as emptying the box is enough. The old result is already complete, so the
    // wait must also look for the empty filter or it could end before the new read.
    QTRY_VERIFY(data().isComplete() && data().filter().isEmpty());
    QCOMPARE(data().rowCount(), 2000);
    // A comparison with nothing to compare is refused with a message; the rows stay.
    text->setText(QStringLiteral(">="));
    QTest::keyClick(text, Qt::Key_Return);
    QCOMPARE(f->prompts.errors().size(), 1);
    QCOMPARE(data().rowCount(), 2000);
}

void DataViewOrderTest::aRowEditedOutOfTheFilterStaysWhereItIsUntilTheRowsAreReadAgain() {
    f->filterRows(QStringLiteral("n"), QStringLiteral("> 90"));
    // Rows 13, 14, 28 and so on pass the filter, so row 1 of the grid is rowid 14 with n = 98. The
    // edit below makes it 5, which the filter no longer admits.
    const QStringList before = keys();
    // Every row is read once, so the edited row's block is cached as a user's scrolling leaves it.
    for (int r = 0; r < data().rowCount(); ++r)
        QVERIFY(!data().displayText(r, 0).isEmpty());
    WindowFixture::typeIntoCell(grid(), 1, 2, QStringLiteral("5"));
    QTest::keyClick(grid(), Qt::Key_Down);
    QCOMPARE(selectRows(file, QStringLiteral("SELECT n FROM t WHERE rowid = %1").arg(before[1])),
             QStringList{QStringLiteral("5")});
    // The row shows what was written where it stood; no row moves, none is left empty, and the
    // cursor is on the row after it.
    QCOMPARE(keys(), before);
    QCOMPARE(data().displayText(1, 2), QStringLiteral("5"));
    // The last row still shows its own id, so the list was not shortened behind a row count that
    // stayed the same.
    QCOMPARE(data().displayText(before.size() - 1, 0), before.last());
    QCOMPARE(data().currentRow(), 2);
    // Read again, the filter leaves it out.
    QTest::keyClick(f->control<QLineEdit>("FilterText"), Qt::Key_Return);
    QTRY_VERIFY(data().isComplete());
    QCOMPARE(keys(), oracle(QStringLiteral("WHERE n > 90 ORDER BY rowid")));
    QCOMPARE(keys().size(), before.size() - 1);
}

void DataViewOrderTest::ctrlFFindsTheNextRowWithTheTextAndWrapsToTheTop() {
    grid()->setFocus();
    QTest::keyClick(grid(), Qt::Key_F, Qt::ControlModifier);
    auto* text = f->control<QLineEdit>("FindText");
    QVERIFY(text->isVisible());
    QTest::keyClicks(text, QStringLiteral("name 17"));
    QTest::keyClick(text, Qt::Key_Return);
    const QStringList matches =
        oracle(QStringLiteral("WHERE name LIKE '%name 17%' ORDER BY rowid"));
    QVERIFY(matches.size() > 3);
    // The remainder of 17 by 31 gives the first match at rowid 17 and the next at 48. The search
    // moves the current row, so the key found there tells where it stopped.
    QTRY_COMPARE(QString::number(data().key(data().currentRow())), matches[0]);
    QTest::keyClick(text, Qt::Key_F3);
    QTRY_COMPARE(QString::number(data().key(data().currentRow())), matches[1]);
    // From the last match the search goes on from the top.
    grid()->setCurrentSourceCell(keys().indexOf(matches.last()), 0);
    f->click(f->control<QPushButton>("FindNext"));
    QTRY_COMPARE(QString::number(data().key(data().currentRow())), matches[0]);
    QVERIFY(f->main().statusText().contains(QStringLiteral("从头")));
    text->setText(QStringLiteral("no such text"));
    QTest::keyClick(text, Qt::Key_Return);
    QTRY_VERIFY(f->main().statusText().contains(QStringLiteral("未找到")));
}

void DataViewOrderTest::orderingAskAboutAPendingEditFirst() {
    WindowFixture::typeIntoCell(grid(), 0, 1, QStringLiteral("pending"));
    QCOMPARE(data().state(), TableDataset::State::Editing);
    // The answer has to be set before the click, since the question comes up while the click is
    // handled.
    f->prompts.answerUnpostedEdit(Prompts::UnpostedEdit::Stay);
    QHeaderView* titles = grid()->horizontalHeader();
    QTest::mouseClick(titles->viewport(), Qt::LeftButton, {},
                      QPoint(titles->sectionViewportPosition(2) + 5, titles->height() / 2));
    // With Stay the click has no effect: -1 means no ordering column, and the typed text is still
    // waiting in the row.
    QCOMPARE(data().orderColumn(), -1);
    QCOMPARE(data().state(), TableDataset::State::Editing);
    f->prompts.answerUnpostedEdit(Prompts::UnpostedEdit::Post);
    clickTitle(2);
    QCOMPARE(data().orderColumn(), 2);
    // With Post the edit reaches the file before the rows are ordered, so reading them again does
    // not lose it.
    QCOMPARE(selectRows(file, QStringLiteral("SELECT name FROM t WHERE rowid = 1")),
             QStringList{QStringLiteral("pending")});
}

void DataViewOrderTest::columnFiltersNarrowWithTheFilterRowAsTheSameWhereInTheShell() {
    const QString shell = QStandardPaths::findExecutable(QStringLiteral("sqlite3"));
    if (shell.isEmpty())
        QSKIP("the sqlite3 shell is not installed");
    // Runs the condition in a separate sqlite3 process, so the expected rowids do not depend on
    // the SQLite library inside the test program. The shell prints one rowid a line; the empty
    // piece after the last newline is dropped.
    auto inShell = [&](const QString& where) {
        QProcess p;
        p.start(shell, {file, QStringLiteral("SELECT rowid FROM t WHERE ") + where +
                                  QStringLiteral(" ORDER BY rowid")});
        p.waitForFinished(60000);
        return QString::fromUtf8(p.readAllStandardOutput())
            .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    };
    // Off at first: the layout is the filter row's alone.
    QVERIFY(!f->action("ColumnFilters")->isChecked());
    QVERIFY(f->menu("ViewMenu")->actions().contains(f->action("ColumnFilters")));
    QVERIFY(!f->control<QWidget>("ColumnFilterBar")->isVisible());
    f->trigger("ColumnFilters");
    QVERIFY(f->control<QWidget>("ColumnFilterBar")->isVisible());
    auto* name = f->control<QLineEdit>("ColumnFilter1");
    auto* n = f->control<QLineEdit>("ColumnFilter2");
    // Each box is as wide as its column, and follows it.
    QHeaderView* titles = grid()->horizontalHeader();
    // The number in a box's name is its column, so ColumnFilter2 goes with section 2. Widths are
    // waited for because the boxes may be laid out after the header.
    QTRY_COMPARE(n->width(), titles->sectionSize(2));
    titles->resizeSection(1, 150);
    QTRY_COMPARE(name->width(), 150);
    QCOMPARE(n->x(), name->x() + 150);

    n->setText(QStringLiteral("> 50"));
    QTest::keyClick(n, Qt::Key_Return);
    QTRY_VERIFY(data().isComplete());
    QCOMPARE(keys(), inShell(QStringLiteral("n > 50")));
    name->setText(QStringLiteral("me 1"));
    QTest::keyClick(name, Qt::Key_Return);
    QTRY_VERIFY(data().isComplete());
    QCOMPARE(keys(), inShell(QStringLiteral("n > 50 AND name LIKE '%me 1%'")));
    // With the filter row too: all of them together.
    auto* column = f->control<QComboBox>("FilterColumn");
    column->setCurrentIndex(column->findText(QStringLiteral("id")));
    auto* text = f->control<QLineEdit>("FilterText");
    text->setText(QStringLiteral("<= 1000"));
    QTest::keyClick(text, Qt::Key_Return);
    QTRY_VERIFY(data().isComplete());
    const QStringList all = inShell(QStringLiteral("id <= 1000 AND n > 50 AND name LIKE '%me 1%'"));
    QVERIFY(all.size() > 10);
    QCOMPARE(keys(), all);
    // A box emptied no longer narrows; turned off, none does.
    n->selectAll();
    // As with the filter row, emptying a box takes effect without Return, and the other two
    // conditions stay in force.
    QTest::keyClick(n, Qt::Key_Backspace);
    QTRY_VERIFY(data().isComplete());
    QCOMPARE(keys(), inShell(QStringLiteral("id <= 1000 AND name LIKE '%me 1%'")));
    f->trigger("ColumnFilters");
    QTRY_VERIFY(data().isComplete());
    // Hiding the bar lifts the name condition and clears its text, while the filter row keeps its
    // own.
    QCOMPARE(keys(), inShell(QStringLiteral("id <= 1000")));
    QVERIFY(name->text().isEmpty());
}

QTEST_MAIN(DataViewOrderTest)
#include "data_view_order_test.moc"
