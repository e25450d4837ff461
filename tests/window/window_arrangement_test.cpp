// What the user arranged stays: column widths through an order and a filter, the tree through a
// rebuild; a (MEMO) cell's text is found at once, and the index dialog starts on the table in
// hand.
#include "support/WindowFixture.h"

#include "grid/TableGridView.h"

#include <QAction>
#include <QComboBox>
#include <QDialog>
#include <QDockWidget>
#include <QHeaderView>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>

// Drives the main window with simulated mouse and keyboard input and checks that what the user set
// up is still there afterwards. Before each test, init creates a fixture and a database file and
// opens the table notes on the data tab, so a test starts from three loaded rows; cleanup then
// fails it if an unexpected prompt was recorded. Rows arrive through the event loop, so tests wait
// on data().isComplete(), often together with a second condition, before they read rows or sizes.
class WindowArrangementTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void aDoubleClickOrEnterOnAMemoCellShowsItsTextInTheValuePanel();
    void columnWidthsSetByTheUserStayThroughAnOrderAFilterAndAnotherTable();
    void theTreeKeepsItsExpansionAndTheTableSelectedThroughARebuild();
    void theIndexDialogStartsOnTheCurrentTable();
    void theWindowComesBackAsTheUserLeftIt();

private:
    // Replaced for every test. grid() and data() go through it on each call, so they never keep a
    // pointer into an earlier window.
    std::unique_ptr<WindowFixture> f;
    QString file;
    TableGridView* grid() { return f->control<TableGridView>("DBGrid1"); }
    const TableDataset& data() { return f->main().tableDataset(); }
    // The point is in viewport coordinates, so events using it go to grid()->viewport() and not to
    // the grid itself.
    QPoint cellCenter(int row, int column) {
        return grid()->visualRect(grid()->model()->index(row, column)).center();
    }
    // Drags the right border of a column title by `by` pixels, as the user does.
    void dragTitleBorder(int column, int by) {
        QHeaderView* titles = grid()->horizontalHeader();
        // The last pixel inside the section: one starting at 100 and 80 wide gives 179. That is
        // close enough to the border for the header to start a resize instead of a title click.
        const int border =
            titles->sectionViewportPosition(column) + titles->sectionSize(column) - 1;
        const QPoint from(border, titles->height() / 2);
        QWidget* viewport = titles->viewport();
        QTest::mousePress(viewport, Qt::LeftButton, {}, from);
        // Built by hand so that no button is the cause of the event and the left one is held,
        // which is how Qt describes a drag. A header gives up its resize when a move arrives with
        // no button held.
        QMouseEvent move(QEvent::MouseMove, QPointF(from + QPoint(by, 0)),
                         viewport->mapToGlobal(QPointF(from + QPoint(by, 0))), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(viewport, &move);
        QTest::mouseRelease(viewport, Qt::LeftButton, {}, from + QPoint(by, 0));
    }
};

void WindowArrangementTest::init() {
    f = std::make_unique<WindowFixture>();
    file = f->dir.file(QStringLiteral("arranged.sqb"));
    // Only row 1 contains the word "first", so a filter on it leaves one row of three. The body
    // column holds a long text, a NULL and a short text.
    runSql(file, QStringLiteral(
                     "CREATE TABLE notes(id INTEGER PRIMARY KEY, title VARCHAR(20), body TEXT);"
                     "INSERT INTO notes VALUES (1, 'first', 'the whole text'), (2, 'b', NULL),"
                     " (3, 'c', 'x');"
                     "CREATE TABLE other(a INT, b INT); INSERT INTO other VALUES (1, 2);"));
    f->openDatabase(file);
    f->main().show();
    QVERIFY(QTest::qWaitForWindowExposed(&f->main()));
    f->control<QTabWidget>("PageControl1")->setCurrentIndex(1);
    f->selectTable(QStringLiteral("notes"));
    QTRY_VERIFY(data().isComplete());
}

void WindowArrangementTest::cleanup() {
    QVERIFY(f->prompts.unexpected.isEmpty());
    f.reset();
}

void WindowArrangementTest::aDoubleClickOrEnterOnAMemoCellShowsItsTextInTheValuePanel() {
    auto* dock = f->control<QDockWidget>("ValuePanel");
    auto* panelText = f->control<QPlainTextEdit>("ValueText");
    // Hidden first, so the dock can only be visible later because the double click showed it.
    dock->hide();
    QCOMPARE(grid()->model()->index(0, 2).data().toString(), QStringLiteral("(MEMO)"));
    QTest::mouseDClick(grid()->viewport(), Qt::LeftButton, {}, cellCenter(0, 2));
    QTRY_VERIFY(dock->isVisible());
    QTRY_COMPARE(panelText->toPlainText(), QStringLiteral("the whole text"));
    // The grid's cell stays as it is, and no editor opened in it.
    QCOMPARE(grid()->model()->index(0, 2).data().toString(), QStringLiteral("(MEMO)"));
    // An editor opened by the double click would have left the dataset in an editing state.
    QCOMPARE(data().state(), TableDataset::State::Browsing);

    // Enter does the same on another row; on an ordinary cell it opens nothing.
    dock->hide();
    grid()->setFocus();
    grid()->setCurrentIndex(grid()->model()->index(2, 1));
    QTest::keyClick(grid(), Qt::Key_Return);
    QVERIFY(!dock->isVisible());
    grid()->setCurrentIndex(grid()->model()->index(2, 2));
    QTest::keyClick(grid(), Qt::Key_Return);
    QTRY_VERIFY(dock->isVisible());
    QTRY_COMPARE(panelText->toPlainText(), QStringLiteral("x"));

    // The data tab's 显示文本 button is the 视图 menu's action itself.
    auto* button = f->control<QToolButton>("ShowTextButton");
    // Both names lead to one QAction, so the button and the menu share a single checked state and
    // clicking the button toggles both.
    QCOMPARE(button->defaultAction(), f->action("ShowTextInGrid"));
    QCOMPARE(button->text(), QStringLiteral("显示文本"));
    QVERIFY(button->isCheckable());
    button->click();
    QVERIFY(f->action("ShowTextInGrid")->isChecked());
    QCOMPARE(grid()->model()->index(0, 2).data().toString(), QStringLiteral("the whole text"));
    button->click();
    QVERIFY(!f->action("ShowTextInGrid")->isChecked());
}

void WindowArrangementTest::columnWidthsSetByTheUserStayThroughAnOrderAFilterAndAnotherTable() {
    QHeaderView* titles = grid()->horizontalHeader();
    const int first = titles->sectionSize(1);
    dragTitleBorder(1, 40);
    const int widened = titles->sectionSize(1);
    // Proves that the drag took hold. Without it the later comparisons would also pass if the
    // width had never changed.
    QCOMPARE(widened, first + 40);

    // An order by a column title.
    const QPoint title(titles->sectionViewportPosition(0) + 5, titles->height() / 2);
    QTest::mouseClick(titles->viewport(), Qt::LeftButton, {}, title);
    // isComplete() may still be true from the previous load, so the order column is checked too,
    // to be sure the reordered rows are the ones in place.
    QTRY_VERIFY(data().isComplete() && data().orderColumn() == 0);
    QTRY_COMPARE(titles->sectionSize(1), widened);

    // A filter.
    auto* text = f->control<QLineEdit>("FilterText");
    text->setText(QStringLiteral("first"));
    QTest::keyClick(text, Qt::Key_Return);
    QTRY_VERIFY(data().isComplete() && data().rowCount() == 1);
    QTRY_COMPARE(titles->sectionSize(1), widened);

    // Refresh, and another table and back: the widths are the table's for the session.
    text->clear();
    QTRY_VERIFY(data().isComplete() && data().rowCount() == 3);
    f->click("RefreshTable");
    QTRY_VERIFY(data().isComplete());
    QTRY_COMPARE(titles->sectionSize(1), widened);
    f->selectTable(QStringLiteral("other"));
    QTRY_VERIFY(data().isComplete());
    // The other table shows the untouched width at the same column position, so a width belongs to
    // its table and not to the header section.
    QTRY_COMPARE(titles->sectionSize(1), first);
    f->selectTable(QStringLiteral("notes"));
    QTRY_VERIFY(data().isComplete());
    QTRY_COMPARE(titles->sectionSize(1), widened);
}

void WindowArrangementTest::theTreeKeepsItsExpansionAndTheTableSelectedThroughARebuild() {
    QTreeWidgetItem* root = f->tree()->topLevelItem(0);
    root->setExpanded(true);
    // A table created by a script of the query tab rebuilds the tree.
    f->control<QPlainTextEdit>("SqlMemo")->setPlainText(QStringLiteral("CREATE TABLE added(x);"));
    f->click("QueryRunAll");
    QVERIFY(f->waitForOperation());
    // Until the new node exists the tree may still be the old one, and the checks below would
    // prove nothing about a rebuild.
    QTRY_VERIFY(f->tableNode(QStringLiteral("added")));
    // Fetched again because a rebuild can delete the items it replaces.
    root = f->tree()->topLevelItem(0);
    QVERIFY(root->isExpanded());
    QCOMPARE(f->tree()->selectedItems(), QList<QTreeWidgetItem*>{f->tableNode("notes")});
    QCOMPARE(f->main().currentTableName(), QStringLiteral("notes"));
    // Choosing another table still opens it.
    f->selectTable(QStringLiteral("other"));
    QTRY_VERIFY(data().isComplete() && data().tableName() == QStringLiteral("other"));
}

void WindowArrangementTest::theIndexDialogStartsOnTheCurrentTable() {
    // This table comes after notes both by name and by creation, so a dialog that merely started
    // on its first entry would fail.
    f->selectTable(QStringLiteral("other"));
    QTRY_VERIFY(data().isComplete());
    f->control<QTabWidget>("PageControl1")->setCurrentIndex(3);
    QString started;
    // Registered before the click, because the dialog is opened and answered while the click is
    // being handled. If the answer never ran, started would stay empty and the comparison would
    // fail.
    f->prompts.answerDialog(
        [&](QDialog& d) { started = d.findChild<QComboBox*>("IndexTable")->currentText(); });
    f->click("NewIndex");
    QCOMPARE(started, QStringLiteral("other"));
}

void WindowArrangementTest::theWindowComesBackAsTheUserLeftIt() {
    // The very first start has the described layout.
    {
        WindowFixture fresh;
        QCOMPARE(fresh.main().geometry(), QRect(237, 131, 923, 750));
    }
    TMainF& first = f->main();
    first.setGeometry(100, 80, 1100, 820);
    auto* splitter = f->control<QSplitter>("MainSplitter");
    splitter->setSizes({300, 780});
    // Read back and not assumed to be 300 and 780, since a splitter fits the requested sizes to
    // the space it has.
    const QList<int> sizes = splitter->sizes();
    auto* dock = f->control<QDockWidget>("ValuePanel");
    first.resizeDocks({dock}, {260}, Qt::Vertical);
    QTRY_COMPARE(dock->height(), 260);
    const QRect placed = first.geometry();

    // The next start.
    f->windows.reset();
    // The old windows are gone by now, and first, splitter and dock with them, so each control is
    // looked up anew below.
    f->windows = std::make_unique<AppWindows>(f->prompts);
    f->main().show();
    QVERIFY(QTest::qWaitForWindowExposed(&f->main()));
    QCOMPARE(f->main().geometry(), placed);
    QCOMPARE(f->control<QSplitter>("MainSplitter")->sizes(), sizes);
    QTRY_COMPARE(f->control<QDockWidget>("ValuePanel")->height(), 260);
}

QTEST_MAIN(WindowArrangementTest)
#include "window_arrangement_test.moc"
