// A view's rows on the data tab: read-only, ordered and filtered as a table's, through the real
// main window.
#include "connection/TestSeam.h"
#include "support/WindowFixture.h"

#include "connection/BackgroundRows.h"

#include "grid/DBNavigator.h"
#include "grid/TableGridView.h"

#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>

class ViewRowsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void browsingAViewShowsItsRowsInItsOrderReadOnly();
    void aViewIsOrderedByItsTitlesAndFiltered();
    void aViewStaysShownWhileTheSchemaChangesElsewhere();
    void aViewsFirstRowsShowWhileItsCopyIsHeldAndAnOrderWaitsForIt();
    void leavingAViewMidCopyEndsItsReadingAndDropsItsStore();
    void aWriteOfThisProgramMidCopyRunsAndTheViewIsCopiedAgain();
    void aViewsColumnsShowAsItsBaseTablesDoAlsoOrdered();
    void aFullTemporaryStoreEndsTheCopyWithTheErrorAndTheTabStaysUsable();

private:
    std::unique_ptr<WindowFixture> f;
    QString file;
    TableGridView* grid() { return f->control<TableGridView>("DBGrid1"); }
    const TableDataset& data() { return f->main().tableDataset(); }
    QTabWidget* tabs() { return f->control<QTabWidget>("PageControl1"); }
    // Every row shown, its cells joined by "|" as selectRows() joins them.
    QStringList shownRows() {
        QStringList out;
        for (int r = 0; r < data().rowCount(); ++r) {
            QStringList cells;
            for (int c = 0; c < data().columnCount(); ++c) {
                // The text column shows a placeholder: its value is compared.
                const CellValue v = data().cellValue(r, c);
                cells << (v.type == CellValue::Type::Integer ? QString::number(v.integer)
                                                             : QString::fromUtf8(v.bytes));
            }
            out << cells.join(QLatin1Char('|'));
        }
        return out;
    }
    QStringList oracle(const QString& sql) { return selectRows(file, sql); }
    QStringList shownTexts() { return WindowFixture::shownRows(grid()); }
    // Chooses `name` on the 架构 tab and 浏览数据; waits until every row has been read.
    void browse(const QString& name) {
        startBrowsing(name);
        QTRY_VERIFY(data().isComplete());
    }
    void startBrowsing(const QString& name) {
        tabs()->setCurrentWidget(f->control<QWidget>("SchemaTab"));
        auto* objects = f->control<QTreeWidget>("SchemaObjects");
        const QList<QTreeWidgetItem*> found =
            objects->findItems(name, Qt::MatchExactly | Qt::MatchRecursive);
        QCOMPARE(found.size(), 1);
        objects->setCurrentItem(found.first());
        f->click("BrowseObject");
    }
    bool navigatorButton(const char* name) {
        return f->navigator("DBNavigator1")
            ->findChild<QToolButton*>(QLatin1String(name))
            ->isEnabled();
    }
    void clickTitle(int column) {
        clickTitleOnly(column);
        QTRY_VERIFY(data().isComplete());
    }
    void clickTitleOnly(int column) {
        QHeaderView* titles = grid()->horizontalHeader();
        const QPoint at(titles->sectionViewportPosition(column) + 5, titles->height() / 2);
        QTest::mouseClick(titles->viewport(), Qt::LeftButton, {}, at);
    }
    QStringList storesLeft() {
        QStringList names;
        const ResultSet rows = f->main().connection().fetch(
            QStringLiteral("SELECT name FROM temp.sqlite_master WHERE type = 'table'"));
        for (int r = 0; r < rows.rowCount(); ++r)
            names << rows.text(r, 0);
        return names;
    }
};

void ViewRowsTest::init() {
    f = std::make_unique<WindowFixture>();
    file = f->dir.file(QStringLiteral("view.db"));
    // More rows than a block of the row index; the view's order is not the table's rowid order.
    runSql(file, QStringLiteral(
                     "CREATE TABLE t(id INTEGER PRIMARY KEY, name TEXT, n INT);"
                     "WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM c WHERE i < 700)"
                     " INSERT INTO t SELECT i, 'name ' || (i % 13), (i * 37) % 101 FROM c;"
                     "CREATE VIEW v AS SELECT name, n, id * 2 AS twice FROM t WHERE id % 7 <> 0 "
                     "ORDER BY n DESC, id;"
                     // Many times the rows the copy hands over at once.
                     "CREATE VIEW big AS SELECT a.id AS a, b.id AS b, a.name FROM t AS a, t AS b "
                     "WHERE b.id <= 40;"
                     "CREATE TABLE other(c);"
                     "CREATE TABLE person(code VARCHAR(10), born DATE, note TEXT);"
                     "INSERT INTO person VALUES('A7', '2020-01-02', 'x'), ('B3', '1999-12-31', "
                     "NULL);"
                     "CREATE VIEW people AS SELECT code, born, note FROM person;"));
    f->openDatabase(file);
    f->main().show();
    QVERIFY(QTest::qWaitForWindowExposed(&f->main()));
}

void ViewRowsTest::cleanup() {
    TestSeam::holdRowsAfterFirstBatch = false;
    QVERIFY(f->prompts.unexpected.isEmpty());
    f.reset();
}

void ViewRowsTest::browsingAViewShowsItsRowsInItsOrderReadOnly() {
    f->selectTable(QStringLiteral("t"));
    browse(QStringLiteral("v"));
    QCOMPARE(tabs()->currentIndex(), 1);
    QCOMPARE(data().tableName(), QStringLiteral("v"));
    const QStringList expected = oracle(QStringLiteral("SELECT * FROM v"));
    QCOMPARE(expected.size(), 600);
    QCOMPARE(shownRows(), expected);
    QCOMPARE(grid()->model()->headerData(2, Qt::Horizontal).toString(), QStringLiteral("twice"));
    QCOMPARE(grid()->model()->index(0, 2).data().toString(), expected[0].section('|', 2));

    // Read-only: the status bar says why, the navigator offers no edit, typing changes nothing.
    const QString why = QStringLiteral("视图 v 的数据只读：视图的行不能在表数据中修改");
    QVERIFY(data().isReadOnly());
    QCOMPARE(data().readOnlyReason(), why);
    QCOMPARE(f->main().statusText(), why);
    for (const char* button : {"nbInsert", "nbDelete", "nbEdit", "nbPost"})
        QVERIFY2(!navigatorButton(button), button);
    QVERIFY(navigatorButton("nbNext"));
    grid()->setFocus();
    grid()->setCurrentIndex(grid()->model()->index(0, 1));
    QTest::keyClick(grid(), Qt::Key_F2);
    QTest::keyClicks(grid(), QStringLiteral("12345"));
    QCOMPARE(QApplication::focusWidget(), grid()); // no cell editor opened
    QCOMPARE(data().state(), TableDataset::State::Browsing);
    QCOMPARE(shownRows(), expected);
    QCOMPARE(storesLeft(), QStringList{QStringLiteral("workbench_view_rows")});
    // A view has no columns of its own to change: the structure tab's column commands are off
    // and say why.
    const char* columnCommands[] = {"AddFiled", "DeleteField", "ModifyField"};
    for (const char* button : columnCommands) {
        QVERIFY2(!f->isEnabled(button), button);
        QCOMPARE(f->control<QPushButton>(button)->toolTip(),
                 QStringLiteral("v 是视图：视图的列由它的 SELECT 决定，不能添加、删除或修改字段"));
    }

    // Choosing the table that was selected before restores editing, and the store goes.
    f->selectTable(QStringLiteral("t"));
    QTRY_VERIFY(data().isComplete());
    QCOMPARE(data().tableName(), QStringLiteral("t"));
    QVERIFY(!data().isReadOnly());
    for (const char* button : columnCommands) {
        QVERIFY2(f->isEnabled(button), button);
        QVERIFY(f->control<QPushButton>(button)->toolTip().isEmpty());
    }
    QCOMPARE(f->main().statusText(), QString());
    QVERIFY(navigatorButton("nbInsert") && navigatorButton("nbDelete"));
    QVERIFY(storesLeft().isEmpty());
    tabs()->setCurrentIndex(1);
    WindowFixture::typeIntoCell(grid(), 0, 2, QStringLiteral("12345"));
    QTest::keyClick(grid(), Qt::Key_Down);
    QCOMPARE(oracle(QStringLiteral("SELECT n FROM t WHERE id = 1")),
             QStringList{QStringLiteral("12345")});
}

void ViewRowsTest::aViewIsOrderedByItsTitlesAndFiltered() {
    browse(QStringLiteral("v"));
    // Ascending, descending, then the view's own order; equal values keep the view's order.
    const struct {
        int column;
        QString order;
    } orders[] = {{2, QStringLiteral("ORDER BY twice")},
                  {2, QStringLiteral("ORDER BY twice DESC")},
                  {2, QString()},
                  {0, QStringLiteral("ORDER BY name, n DESC, twice")}};
    for (const auto& step : orders) {
        clickTitle(step.column);
        QCOMPARE(shownRows(), oracle(QStringLiteral("SELECT * FROM v ") + step.order));
        QVERIFY(data().isReadOnly());
    }

    // A filter narrows the view's rows; ordering within it works too.
    auto* column = f->control<QComboBox>("FilterColumn");
    auto* text = f->control<QLineEdit>("FilterText");
    column->setCurrentIndex(column->findText(QStringLiteral("n")));
    text->setText(QStringLiteral("> 90"));
    QTest::keyClick(text, Qt::Key_Return);
    QTRY_VERIFY(data().isComplete() && !data().filter().isEmpty());
    const QStringList narrowed =
        oracle(QStringLiteral("SELECT * FROM v WHERE n > 90 ORDER BY name, n DESC, twice"));
    QVERIFY(narrowed.size() > 10);
    QCOMPARE(shownRows(), narrowed);
    clickTitle(2);
    QCOMPARE(shownRows(), oracle(QStringLiteral("SELECT * FROM v WHERE n > 90 ORDER BY twice")));
    text->clear();
    QTRY_VERIFY(data().isComplete() && data().filter().isEmpty());
    QCOMPARE(data().rowCount(), 600);
}

void ViewRowsTest::aViewStaysShownWhileTheSchemaChangesElsewhere() {
    browse(QStringLiteral("v"));
    // A change of the file's schema made on the query tab: back on the data tab the view is read
    // again, once.
    tabs()->setCurrentIndex(2);
    f->runQuery(QStringLiteral("DELETE FROM t WHERE id > 10"));
    f->runQuery(QStringLiteral("CREATE INDEX tn ON t(n)"));
    tabs()->setCurrentIndex(1);
    QTRY_COMPARE(data().rowCount(), 9);
    QTRY_VERIFY(data().isComplete());
    QCOMPARE(data().tableName(), QStringLiteral("v"));
    QCOMPARE(shownRows(), oracle(QStringLiteral("SELECT * FROM v")));
    QVERIFY(!data().isStale());
    QVERIFY(data().isReadOnly());
}

void ViewRowsTest::aViewsFirstRowsShowWhileItsCopyIsHeldAndAnOrderWaitsForIt() {
    // The view's reading stops after its first rows, as a slow view would: they show at once.
    TestSeam::holdRowsAfterFirstBatch = true;
    startBrowsing(QStringLiteral("big"));
    // The first batch goes into the view's store in slices between events: all of it, then no
    // more while the reading is held.
    QTRY_COMPARE(data().rowCount(), BackgroundRows::firstBatchRows);
    const QStringList all = oracle(QStringLiteral("SELECT * FROM big"));
    QCOMPARE(all.size(), 28000);
    QVERIFY(data().isCopyingView() && !data().isComplete());
    const QStringList first = shownRows();
    QVERIFY(first.size() < all.size());
    QCOMPARE(first, all.mid(0, first.size()));
    QCOMPARE(grid()->model()->rowCount(), first.size());
    QVERIFY(f->control<QLabel>("RowPosition")->text().endsWith(QStringLiteral("（仍在读取）")));
    QVERIFY(data().isReadOnly());

    // An order asked for meanwhile waits for the whole copy; the rows stay in the view's order.
    clickTitleOnly(1);
    QCOMPARE(data().orderColumn(), 1);
    QVERIFY(data().isOrderWaiting() && !data().isComplete());
    QCOMPARE(shownRows(), first);

    TestSeam::holdRowsAfterFirstBatch = false;
    QTRY_VERIFY_WITH_TIMEOUT(data().isComplete(), 60000);
    QVERIFY(!data().isOrderWaiting() && !data().isCopyingView());
    QCOMPARE(shownRows(), oracle(QStringLiteral("SELECT * FROM big ORDER BY b, a")));
    clickTitle(1); // descending
    clickTitle(1); // the view's own order, from the whole store
    QCOMPARE(shownRows(), all);
}

void ViewRowsTest::leavingAViewMidCopyEndsItsReadingAndDropsItsStore() {
    // While the copy is held, its reading holds the file's read lock: another program cannot
    // write. Once the view is left, nothing of the copy stays.
    Connection other;
    other.setDatabase(file);
    other.setBusyTimeout(0);
    const QString write = QStringLiteral("INSERT INTO other VALUES (1)");
    auto tempJournal = [this] {
        return f->main().connection().fetch(QStringLiteral("PRAGMA temp.journal_mode")).text(0, 0);
    };
    const QString journal = tempJournal();
    TestSeam::holdRowsAfterFirstBatch = true;
    startBrowsing(QStringLiteral("big"));
    QTRY_VERIFY(data().rowCount() > 0);
    QVERIFY(data().isCopyingView());
    QCOMPARE(storesLeft(), QStringList{QStringLiteral("workbench_view_rows")});
    QVERIFY_THROWS_EXCEPTION(AppError, other.execute(write));

    f->selectTable(QStringLiteral("other"));
    QTRY_VERIFY(data().isComplete());
    QCOMPARE(data().tableName(), QStringLiteral("other"));
    QVERIFY(!data().isCopyingView());
    QVERIFY(storesLeft().isEmpty());
    QCOMPARE(tempJournal(), journal); // dropped without it, then restored
    other.execute(write);

    // Closing the file mid-copy, and closing the window, end the reading too.
    for (const bool closeWindow : {false, true}) {
        startBrowsing(QStringLiteral("big"));
        QTRY_VERIFY(data().rowCount() > 0);
        QVERIFY(data().isCopyingView());
        QVERIFY_THROWS_EXCEPTION(AppError, other.execute(write));
        if (closeWindow) {
            QVERIFY(f->main().close());
            f->windows.reset();
        } else {
            f->trigger("N8");
            QVERIFY(!f->main().connection().isConnected());
            QVERIFY(!data().isCopyingView());
        }
        other.execute(write);
        if (!closeWindow)
            f->openDatabase(file);
    }
    QCOMPARE(selectRows(file, QStringLiteral("SELECT count(*) FROM other")),
             QStringList{QStringLiteral("3")});
}

void ViewRowsTest::aWriteOfThisProgramMidCopyRunsAndTheViewIsCopiedAgain() {
    // The copy's reading holds the file's read lock (held after its first rows); a write on the
    // query tab does not wait for it: the reading lets go, and the view is copied again after.
    TestSeam::holdRowsAfterFirstBatch = true;
    startBrowsing(QStringLiteral("big"));
    QTRY_VERIFY(data().rowCount() > 0);
    QVERIFY(data().isCopyingView());
    tabs()->setCurrentIndex(2);
    f->runQuery(QStringLiteral("DELETE FROM t WHERE id > 600"));
    QVERIFY(f->prompts.errors().isEmpty());
    QCOMPARE(oracle(QStringLiteral("SELECT count(*) FROM t")), QStringList{QStringLiteral("600")});
    TestSeam::holdRowsAfterFirstBatch = false;
    tabs()->setCurrentIndex(1);
    QTRY_VERIFY_WITH_TIMEOUT(data().isComplete(), 60000);
    QCOMPARE(data().tableName(), QStringLiteral("big"));
    const QStringList all = oracle(QStringLiteral("SELECT * FROM big"));
    QCOMPARE(all.size(), 600 * 40);
    QCOMPARE(shownRows(), all);
    QVERIFY(f->prompts.errors().isEmpty());
}

void ViewRowsTest::aViewsColumnsShowAsItsBaseTablesDoAlsoOrdered() {
    f->selectTable(QStringLiteral("person"));
    QTRY_VERIFY(data().isComplete());
    const QStringList table = shownTexts();
    QCOMPARE(table.value(0).section(QLatin1Char('|'), 0, 0), QStringLiteral("A7"));
    browse(QStringLiteral("people"));
    QCOMPARE(shownTexts(), table);
    // Ordered (descending by code), from the ordered copy of the view's rows.
    clickTitle(0);
    clickTitle(0);
    QCOMPARE(shownTexts(), (QStringList{table.value(1), table.value(0)}));
}

void ViewRowsTest::aFullTemporaryStoreEndsTheCopyWithTheErrorAndTheTabStaysUsable() {
    Connection& db = f->main().connection();
    // The temporary store may grow by a few pages only: far fewer than the view's rows take.
    const std::int64_t pages = db.fetch(QStringLiteral("PRAGMA temp.page_count")).integer(0, 0);
    db.execute(QStringLiteral("PRAGMA temp.max_page_count = ") + QString::number(pages + 4));
    startBrowsing(QStringLiteral("big"));
    QTRY_COMPARE(f->main().statusText(), QStringLiteral("database or disk is full"));
    QTRY_VERIFY(data().isComplete());
    QVERIFY(data().rowCount() < 700 * 40);
    QVERIFY(f->prompts.errors().isEmpty());

    // The tab goes on: a table's rows, and a view once the store has room again.
    db.execute(QStringLiteral("PRAGMA temp.max_page_count = 1000000"));
    f->selectTable(QStringLiteral("t"));
    QTRY_VERIFY(data().isComplete());
    QCOMPARE(data().tableName(), QStringLiteral("t"));
    QCOMPARE(data().rowCount(), 700);
    browse(QStringLiteral("v"));
    QCOMPARE(shownRows(), oracle(QStringLiteral("SELECT * FROM v")));
}

QTEST_MAIN(ViewRowsTest)
#include "view_rows_test.moc"
