// A table without rowid on the data tab of the real main window: shown, ordered, filtered, found
// and edited by its primary key (a text and an integer column), against SQL oracles.
#include "grid/DBNavigator.h"
#include "grid/TableGridView.h"
#include "support/WindowFixture.h"

#include <QClipboard>
#include <QComboBox>
#include <QFile>
#include <QGuiApplication>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>

// Runs the data tab over a table keyed by region and n together, and compares what the grid shows
// and what its edits leave in the file with direct SQL queries on that file. Before each test,
// init generates 5,000 rows and waits until they are loaded. shown() and oracle() give rows in the
// same "region|n|v" form, so whole lists compare directly, order included. A test ends in cleanup,
// which fails it on an unexpected prompt or an error that was not cleared, so a test that provokes
// an error has to clear it.
class WithoutRowidRowsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void showsEveryRowInKeyOrderAndCtrlEndReachesTheLast();
    void aColumnTitleAndTheFilterOrderAndNarrowAsTheShellDoes();
    void aRowEditedOutOfTheFilterStaysWhereItIsUntilTheRowsAreReadAgain();
    void editsInsertsAndDeletesNameTheRowByItsKey();
    void aRowChangedElsewhereIsRefusedAndNoOtherRowWritten();
    void rowsAreCopiedPastedByTheirKeyAndExported();

private:
    std::unique_ptr<WindowFixture> f;
    QString file;
    TableGridView* grid() { return f->control<TableGridView>("DBGrid1"); }
    const TableDataset& data() { return f->main().tableDataset(); }
    // The rows shown, each "region|n|v".
    QStringList shown() {
        // Covers the rows the dataset holds at this moment, so callers wait for isComplete()
        // first.
        QStringList out;
        for (std::int64_t r = 0; r < data().rowCount(); ++r)
            out << data().displayText(r, 0) + u'|' + data().displayText(r, 1) + u'|' +
                       data().displayText(r, 2);
        return out;
    }
    // The tail has to end in a full order, since the lists are compared position by position.
    // Region and n together are unique, so naming both settles every tie.
    QStringList oracle(const QString& tail) {
        return selectRows(file, QStringLiteral("SELECT region, n, v FROM w ") + tail);
    }
    void clickTitle(int column) {
        QHeaderView* titles = grid()->horizontalHeader();
        const QPoint at(titles->sectionViewportPosition(column) + 5, titles->height() / 2);
        QTest::mouseClick(titles->viewport(), Qt::LeftButton, {}, at);
        QTRY_VERIFY(data().isComplete());
    }
};

void WithoutRowidRowsTest::init() {
    f = std::make_unique<WindowFixture>();
    file = f->dir.file(QStringLiteral("norowid.sqb"));
    // For i = 1 the row is r7, 1, 'v 1'. The remainder by 97 gives each v about 51 rows, so an
    // order by v depends on the key to break ties, and regions sort as text, with r10 before r2.
    runSql(
        file,
        QStringLiteral(
            "CREATE TABLE w(region VARCHAR(10), n INTEGER, v VARCHAR(20), PRIMARY KEY (region, n)) "
            "WITHOUT ROWID; WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM "
            "c WHERE i < 5000) INSERT INTO w SELECT 'r' || (i * 7 % 23), i, 'v ' || (i "
            "% 97) FROM c;"));
    f->openDatabase(file);
    f->main().show();
    f->control<QTabWidget>("PageControl1")->setCurrentIndex(1);
    QVERIFY(QTest::qWaitForWindowExposed(&f->main()));
    f->selectTable(QStringLiteral("w"));
    QTRY_VERIFY(data().isComplete());
}

void WithoutRowidRowsTest::cleanup() {
    QVERIFY(f->prompts.unexpected.isEmpty());
    QCOMPARE(f->prompts.errors(), QStringList());
    f.reset();
}

void WithoutRowidRowsTest::showsEveryRowInKeyOrderAndCtrlEndReachesTheLast() {
    QVERIFY(!data().isReadOnly());
    QCOMPARE(shown(), oracle(QStringLiteral("ORDER BY region, n")));
    grid()->setFocus();
    QTest::keyClick(grid(), Qt::Key_End, Qt::ControlModifier);
    // Rows count from zero, so this is the last of 5,000.
    QCOMPARE(data().currentRow(), 4999);
    QCOMPARE(data().displayText(4999, 0) + u'|' + data().displayText(4999, 1),
             selectRows(file, QStringLiteral("SELECT region, n FROM w ORDER BY region DESC, n "
                                             "DESC LIMIT 1"))
                 .front());
}

void WithoutRowidRowsTest::aColumnTitleAndTheFilterOrderAndNarrowAsTheShellDoes() {
    // Three clicks on one title go through ascending, descending and back to key order.
    clickTitle(2);
    QCOMPARE(shown(), oracle(QStringLiteral("ORDER BY v, region, n")));
    clickTitle(2);
    // The key columns turn round as well, which makes this list the exact reverse of the ascending
    // one.
    QCOMPARE(shown(), oracle(QStringLiteral("ORDER BY v DESC, region DESC, n DESC")));
    clickTitle(2);
    QCOMPARE(shown(), oracle(QStringLiteral("ORDER BY region, n")));
    auto* column = f->control<QComboBox>("FilterColumn");
    auto* text = f->control<QLineEdit>("FilterText");
    column->setCurrentIndex(column->findText(QStringLiteral("n")));
    // Taken as a comparison and not as text to look for, which leaves n from 4901 to 5000.
    text->setText(QStringLiteral("> 4900"));
    QTest::keyClick(text, Qt::Key_Return);
    QTRY_VERIFY(data().isComplete());
    QCOMPARE(shown(), oracle(QStringLiteral("WHERE n > 4900 ORDER BY region, n")));
    // Starts the same round on column n. The two clicks further down finish it, so the search runs
    // in key order.
    clickTitle(1);
    QCOMPARE(shown(), oracle(QStringLiteral("WHERE n > 4900 ORDER BY n, region, n")));
    // Found in the view's order: the first row holding the text, then the next.
    clickTitle(1);
    clickTitle(1);
    text->clear();
    QTRY_VERIFY(data().isComplete() && data().filter().isEmpty());
    const QStringList all = shown();
    auto* find = f->control<QLineEdit>("FindText");
    find->setText(QStringLiteral("v 96"));
    QTest::keyClick(find, Qt::Key_Return);
    // The test for a row of at least 0 comes first because it guards the index into all. That list
    // was read after the filter was cleared, so its positions match the grid's.
    QTRY_VERIFY(data().currentRow() >= 0 && all[data().currentRow()].endsWith(u"|v 96"));
    QCOMPARE(all[data().currentRow()],
             oracle(QStringLiteral("WHERE v = 'v 96' ORDER BY region, n")).front());
}

void WithoutRowidRowsTest::aRowEditedOutOfTheFilterStaysWhereItIsUntilTheRowsAreReadAgain() {
    f->filterRows(QStringLiteral("v"), QStringLiteral("v 9"));
    QStringList expected = shown();
    QCOMPARE(expected, oracle(QStringLiteral("WHERE v LIKE '%v 9%' ORDER BY region, n")));
    // "out" no longer matches the filter. The edit is written when the Down key leaves the row.
    WindowFixture::typeIntoCell(grid(), 1, 2, QStringLiteral("out"));
    QTest::keyClick(grid(), Qt::Key_Down);
    // Keeps the first two parts and replaces the third: "r17|9|v 9" would become "r17|9|out".
    expected[1] = expected[1].section(u'|', 0, 1) + QStringLiteral("|out");
    QCOMPARE(shown(), expected);
    // Had the edited row dropped out at once, the rows below would have moved up under the cursor.
    QCOMPARE(data().currentRow(), 2);
    QTest::keyClick(f->control<QLineEdit>("FilterText"), Qt::Key_Return);
    QTRY_VERIFY(data().isComplete());
    QCOMPARE(shown(), oracle(QStringLiteral("WHERE v LIKE '%v 9%' ORDER BY region, n")));
    // Reading again drops just the one row that stopped matching.
    QCOMPARE(shown().size(), expected.size() - 1);
}

void WithoutRowidRowsTest::editsInsertsAndDeletesNameTheRowByItsKey() {
    grid()->setFocus();
    const QString key = data().displayText(10, 0) + u'|' + data().displayText(10, 1);
    // A value, then the key itself: the row stays where it is, read by its new key.
    WindowFixture::typeIntoCell(grid(), 10, 2, QStringLiteral("changed"));
    QTest::keyClick(grid(), Qt::Key_Down);
    // Column 1 is part of the key. The value 90000 lies beyond the generated 5,000, so it cannot
    // collide with another row.
    WindowFixture::typeIntoCell(grid(), 10, 1, QStringLiteral("90000"));
    QTest::keyClick(grid(), Qt::Key_Down);
    const QString region = key.section(u'|', 0, 0);
    // Asks for the old key and the new one together: a single result shows that the row was moved
    // and not copied.
    QCOMPARE(selectRows(file, QStringLiteral("SELECT n, v FROM w WHERE region = '%1' AND (n = %2 "
                                             "OR n = 90000)")
                                  .arg(region, key.section(u'|', 1))),
             QStringList{QStringLiteral("90000|changed")});
    QCOMPARE(data().displayText(10, 1), QStringLiteral("90000"));
    QCOMPARE(data().displayText(10, 2), QStringLiteral("changed"));
    QCOMPARE(selectRows(file, QStringLiteral("SELECT count(*) FROM w WHERE v = 'changed'")),
             QStringList{QStringLiteral("1")});

    // A new row, its key typed: inserted, and shown where it was typed.
    grid()->setCurrentSourceCell(0, 0);
    QTest::keyClick(grid(), Qt::Key_Insert);
    WindowFixture::typeIntoCell(grid(), 0, 0, QStringLiteral("zz"));
    // Both key columns have to be filled, as a table without rowid accepts no NULL in its primary
    // key. The column v is left out and reads back as the empty last part of "zz|7|".
    WindowFixture::typeIntoCell(grid(), 0, 1, QStringLiteral("7"));
    WindowFixture::click(f->navigator("DBNavigator1")->button(DBNavigator::Post));
    QCOMPARE(selectRows(file, QStringLiteral("SELECT region, n, v FROM w WHERE region = 'zz'")),
             QStringList{QStringLiteral("zz|7|")});
    // By key order "zz" would come after every generated region, so finding it at row 0 shows that
    // the row stayed where it was typed.
    QCOMPARE(data().displayText(0, 0), QStringLiteral("zz"));

    // Ctrl+Delete deletes the current row and no other.
    grid()->setCurrentSourceCell(20, 0);
    const QString gone = data().displayText(20, 0) + u'|' + data().displayText(20, 1);
    // Queued before the key press, because the question comes up while the key is being handled.
    f->prompts.answerConfirm(true);
    QTest::keyClick(grid(), Qt::Key_Delete, Qt::ControlModifier);
    QCOMPARE(
        selectRows(file, QStringLiteral("SELECT count(*) FROM w WHERE region = '%1' AND n = %2")
                             .arg(gone.section(u'|', 0, 0), gone.section(u'|', 1))),
        QStringList{QStringLiteral("0")});
    // 5,000 generated, one inserted and one deleted.
    QCOMPARE(selectRows(file, QStringLiteral("SELECT count(*) FROM w")),
             QStringList{QStringLiteral("5000")});
}

void WithoutRowidRowsTest::aRowChangedElsewhereIsRefusedAndNoOtherRowWritten() {
    grid()->setFocus();
    const QString region = data().displayText(3, 0);
    const QString n = data().displayText(3, 1);
    // Typed but not yet posted, so the file still holds the old value when the other write
    // arrives.
    WindowFixture::typeIntoCell(grid(), 3, 2, QStringLiteral("mine"));
    // Another program changes the row between the grid's read and its write.
    runSql(
        file,
        QStringLiteral("UPDATE w SET v = 'theirs' WHERE region = '%1' AND n = %2").arg(region, n));
    WindowFixture::click(f->navigator("DBNavigator1")->button(DBNavigator::Post));
    QCOMPARE(f->prompts.errors(), QStringList{rowChangedElsewhereText()});
    // This error was expected; left in place it would fail the check in cleanup.
    f->prompts.clear();
    QCOMPARE(selectRows(file, QStringLiteral("SELECT count(*) FROM w WHERE v = 'mine'")),
             QStringList{QStringLiteral("0")});
    // The edit stays, beside what is stored now; cancelled, the row shows that.
    QCOMPARE(data().state(), TableDataset::State::Editing);
    WindowFixture::click(f->navigator("DBNavigator1")->button(DBNavigator::Cancel));
    QCOMPARE(data().displayText(3, 2), QStringLiteral("theirs"));
}

void WithoutRowidRowsTest::rowsAreCopiedPastedByTheirKeyAndExported() {
    grid()->setFocus();
    QItemSelectionModel* selection = grid()->selectionModel();
    selection->select(QItemSelection(grid()->model()->index(0, 0), grid()->model()->index(2, 2)),
                      QItemSelectionModel::ClearAndSelect);
    QTest::keyClick(grid(), Qt::Key_C, Qt::ControlModifier);
    QStringList first = oracle(QStringLiteral("ORDER BY region, n LIMIT 3"));
    // The clipboard has tabs between cells and a line break between rows, with none after the
    // last. The swap is exact because no value contains the separator.
    for (QString& row : first)
        row.replace(u'|', u'\t');
    QCOMPARE(QGuiApplication::clipboard()->text(), first.join(u'\n'));

    // Pasted over two rows' values: each row is written by its key, and no other.
    const QString five = data().displayText(5, 0) + u'|' + data().displayText(5, 1);
    const QString six = data().displayText(6, 0) + u'|' + data().displayText(6, 1);
    QGuiApplication::clipboard()->setText(QStringLiteral("p1\np2\n"));
    grid()->setCurrentSourceCell(5, 2);
    f->trigger("DBGrid1Paste");
    f->waitForOperation();
    // The pattern matches p and exactly one more character, and generated values start with v, so
    // only pasted rows are found. Ordering by v puts the row that got p1 first, which checks which
    // row took which value.
    QCOMPARE(selectRows(file, QStringLiteral("SELECT region || '|' || n FROM w WHERE v LIKE 'p_' "
                                             "ORDER BY v")),
             (QStringList{five, six}));

    const QString target = f->dir.file(QStringLiteral("w.csv"));
    f->prompts.answerSaveFile(target);
    f->trigger("ExportTableCsv");
    // The status line is polled because the export may still be running when the trigger returns.
    QTRY_COMPARE(f->main().statusText(), QStringLiteral("已导出 5,000 行到 ") + target);
    QFile csv(target);
    QVERIFY(csv.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(csv.readAll()).split(QStringLiteral("\r\n"));
    QCOMPARE(lines.size(), 5002); // the titles, the rows, and the last line's end
    QCOMPARE(lines[0], QStringLiteral("region,n,v"));
    QCOMPARE(lines[1],
             oracle(QStringLiteral("ORDER BY region, n LIMIT 1")).front().replace(u'|', u','));
}

QTEST_MAIN(WithoutRowidRowsTest)
#include "without_rowid_rows_test.moc"
