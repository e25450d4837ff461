#include "support/WindowFixture.h"
#include "grid/GridCopy.h"
#include "grid/TableGridView.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QMenu>
#include <QTabWidget>
#include <QTest>

namespace {

// Selects the cells from (top, left) to (bottom, right) of a grid's model, as a drag does.
void selectRange(QTableView* grid, int top, int left, int bottom, int right) {
    const QAbstractItemModel* m = grid->model();
    grid->setCurrentIndex(m->index(top, left));
    grid->selectionModel()->select(QItemSelection(m->index(top, left), m->index(bottom, right)),
                                   QItemSelectionModel::ClearAndSelect);
}

QString clipboardText() {
    return QGuiApplication::clipboard()->text();
}

} // namespace

class GridCopyTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void aRangeOfTheDataGridIsCopiedWholeWithAndWithoutTitles();
    void aSelectionOverRowsNotReadYetIsReadForTheCopy();
    void theQueryGridCopiesItsSelectedCells();
    void aSelectionBeyondTheBoundIsNotCopiedAndSaysWhy();

private:
    std::unique_ptr<WindowFixture> f;
    QString file;
    TMainF& w() { return f->main(); }
    TableGridView* grid() { return f->control<TableGridView>("DBGrid1"); }
    void openTable(const QString& name) {
        f->openDatabase(file);
        f->selectTable(name);
        f->control<QTabWidget>("PageControl1")->setCurrentIndex(1);
        grid()->setFocus();
    }
};

void GridCopyTest::init() {
    f = std::make_unique<WindowFixture>();
    file = f->dir.file(QStringLiteral("copy.sqb"));
    w().show();
    QVERIFY(QTest::qWaitForWindowExposed(&w()));
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
}

void GridCopyTest::cleanup() {
    QVERIFY(f->prompts.unexpected.isEmpty());
    QVERIFY(f->prompts.errors().isEmpty());
    f.reset();
}

void GridCopyTest::aRangeOfTheDataGridIsCopiedWholeWithAndWithoutTitles() {
    const QString longText = QStringLiteral("长").repeated(3000); // beyond the grid's 1 KB
    runSql(file, QStringLiteral("CREATE TABLE t(id INTEGER PRIMARY KEY, name VARCHAR(5), "
                                "note TEXT, pic BLOB, n REAL);"
                                "INSERT INTO t VALUES(1, 'ab', 'tab\there', x'00FF', 1.5);"
                                "INSERT INTO t VALUES(2, NULL, 'say \"hi\"\nbye', NULL, NULL);"
                                "INSERT INTO t VALUES(3, '', '%1', x'', -2);"
                                "INSERT INTO t VALUES(4, 'd', 'x', NULL, 0);")
                     .arg(longText));
    openTable(QStringLiteral("t"));
    selectRange(grid(), 0, 1, 2, 4);
    QTest::keyClick(grid(), Qt::Key_C, Qt::ControlModifier);
    const QString rows = QStringLiteral("ab\t\"tab\there\"\tX'00FF'\t1.5\n"
                                        "\t\"say \"\"hi\"\"\nbye\"\t\t\n"
                                        "\t") +
                         longText + QStringLiteral("\tX''\t-2");
    QCOMPARE(clipboardText(), rows);
    QCOMPARE(w().statusText(), QStringLiteral("已复制 3 行 × 4 列"));

    QTest::keyClick(grid(), Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(clipboardText(), QStringLiteral("name\tnote\tpic\tn\n") + rows);
    // The context menu holds both commands and the paste command, before the grid's other
    // commands.
    const QList<QAction*> copying = grid()->actions();
    QCOMPARE(copying.size(), 3);
    QCOMPARE(copying[1]->text(), QStringLiteral("复制（含列名）"));
    QCOMPARE(copying[2]->text(), QStringLiteral("粘贴"));
    Q_EMIT grid()->customContextMenuRequested(QPoint(5, 5));
    auto* menu = f->control<QMenu>("DataGridMenu");
    QVERIFY(menu->isVisible());
    QCOMPARE(menu->actions().mid(0, 3), copying);
    menu->hide();

    // Cells of the rectangle that are not selected stay empty; the current cell alone is copied
    // when nothing is selected.
    grid()->selectionModel()->select(grid()->model()->index(3, 0), QItemSelectionModel::Select);
    f->trigger("DBGrid1Copy");
    QVERIFY(clipboardText().endsWith(QStringLiteral("\n4\t\t\t\t")));
    grid()->selectionModel()->clearSelection();
    grid()->setCurrentSourceCell(3, 1);
    grid()->selectionModel()->clearSelection();
    f->trigger("DBGrid1Copy");
    QCOMPARE(clipboardText(), QStringLiteral("d"));
}

void GridCopyTest::aSelectionOverRowsNotReadYetIsReadForTheCopy() {
    runSql(file, QStringLiteral("CREATE TABLE big(id INTEGER PRIMARY KEY, v TEXT);"
                                "WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM c "
                                "WHERE i < 3000) INSERT INTO big SELECT i, 'v' || i FROM c;"));
    openTable(QStringLiteral("big"));
    QTRY_VERIFY(w().tableDataset().isComplete());
    selectRange(grid(), 0, 0, 2999, 1);
    f->trigger("DBGrid1CopyWithTitles");
    QStringList expected{QStringLiteral("id\tv")};
    for (const QString& row : selectRows(file, QStringLiteral("SELECT id, v FROM big ORDER BY id")))
        expected << QString(row).replace(QLatin1Char('|'), QLatin1Char('\t'));
    QCOMPARE(clipboardText().split(QLatin1Char('\n')), expected);
}

void GridCopyTest::theQueryGridCopiesItsSelectedCells() {
    runSql(file, QStringLiteral("CREATE TABLE t(a INTEGER, b TEXT);"
                                "INSERT INTO t VALUES(1, 'x'), (2, NULL), (3, 'z');"));
    f->openDatabase(file);
    f->control<QTabWidget>("PageControl1")->setCurrentIndex(2);
    f->runQuery(QStringLiteral("SELECT a, b, a * 10 AS c FROM t"));
    QTableView* result = f->grid("DBGrid2");
    QTRY_COMPARE(result->model()->rowCount(), 3);
    QCOMPARE(result->selectionMode(), QAbstractItemView::ExtendedSelection);
    selectRange(result, 1, 1, 2, 2);
    result->setFocus();
    QTest::keyClick(result, Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(clipboardText(), QStringLiteral("b\tc\n\t20\nz\t30"));
    // A click on a row's header still selects the whole row.
    QHeaderView* rowHeader = result->verticalHeader();
    QTest::mouseClick(rowHeader->viewport(), Qt::LeftButton, Qt::NoModifier,
                      QPoint(rowHeader->width() / 2, rowHeader->sectionViewportPosition(0) + 5));
    f->trigger("DBGrid2Copy");
    QCOMPARE(clipboardText(), QStringLiteral("1\tx\t10"));
}

void GridCopyTest::aSelectionBeyondTheBoundIsNotCopiedAndSaysWhy() {
    runSql(file, QStringLiteral("CREATE TABLE big(a INTEGER, b INTEGER, c INTEGER, d INTEGER);"
                                "WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM c "
                                "WHERE i < 60000) INSERT INTO big SELECT i, i, i, i FROM c;"));
    openTable(QStringLiteral("big"));
    QTRY_VERIFY(w().tableDataset().isComplete());
    grid()->selectAll();
    QVERIFY(60000LL * 4 > kMaxCopyCells);
    f->trigger("DBGrid1Copy");
    QCOMPARE(clipboardText(), QStringLiteral("before"));
    QCOMPARE(w().statusText(),
             QStringLiteral("选中了 240,000 个单元格，一次最多复制 200,000 个；未复制"));
}

QTEST_MAIN(GridCopyTest)
#include "grid_copy_test.moc"
