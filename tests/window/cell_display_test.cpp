#include "support/WindowFixture.h"
#include "grid/CellRoles.h"
#include "grid/DBNavigator.h"
#include "grid/TableGridView.h"

#include <QApplication>
#include <QImage>
#include <QLineEdit>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>

namespace {

// The darkest grey level painted inside a cell of a grid (255: nothing but white). Nothing is
// selected meanwhile (a selected cell is painted in the highlight colour).
int darkest(QTableView* grid, const QModelIndex& index) {
    grid->selectionModel()->clearSelection();
    const QImage image = grid->viewport()->grab().toImage();
    const QRect cell = grid->visualRect(index).adjusted(2, 2, -2, -2);
    int level = 255;
    for (int y = cell.top(); y <= cell.bottom(); ++y)
        for (int x = cell.left(); x <= cell.right(); ++x)
            level = std::min(level, qGray(image.pixel(x, y)));
    return level;
}

QString shown(QTableView* grid, int row, int col) {
    return grid->model()->index(row, col).data().toString();
}

bool isNull(QTableView* grid, int row, int col) {
    return grid->model()->index(row, col).data(CellRole::IsNull).toBool();
}

} // namespace

class CellDisplayTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void nullShowsGreyAndDistinctFromAnEmptyTextInBothGrids();
    void aTableNamedInGbkIsListedOpenedEditedAndDropped();

private:
    std::unique_ptr<WindowFixture> f;
    QString file;
    TMainF& w() { return f->main(); }
    TableGridView* grid() { return f->control<TableGridView>("DBGrid1"); }
    QTabWidget* tabs() { return f->control<QTabWidget>("PageControl1"); }
};

void CellDisplayTest::init() {
    f = std::make_unique<WindowFixture>();
    file = f->dir.file(QStringLiteral("cells.sqb"));
    w().show();
    QVERIFY(QTest::qWaitForWindowExposed(&w()));
}

void CellDisplayTest::cleanup() {
    QVERIFY(f->prompts.unexpected.isEmpty());
    f.reset();
}

void CellDisplayTest::nullShowsGreyAndDistinctFromAnEmptyTextInBothGrids() {
    runSql(file, QStringLiteral("CREATE TABLE t(s VARCHAR(10), n INT, m TEXT);"
                                "INSERT INTO t VALUES(NULL, NULL, NULL), ('', 0, 'x'), "
                                "('abc', 7, NULL);"));
    f->openDatabase(file);
    f->selectTable(QStringLiteral("t"));
    tabs()->setCurrentIndex(1);
    QTableView* data = grid();
    QCOMPARE(shown(data, 0, 0), QStringLiteral("NULL"));
    QCOMPARE(shown(data, 0, 1), QStringLiteral("NULL"));
    QCOMPARE(shown(data, 1, 0), QString());
    QVERIFY(isNull(data, 0, 0));
    QVERIFY(!isNull(data, 1, 0));
    // A long-text cell keeps its placeholder, NULL or not.
    QCOMPARE(shown(data, 0, 2), QStringLiteral("(MEMO)"));
    QVERIFY(!isNull(data, 0, 2));
    // Painted grey: lighter than the text of a cell that holds a value.
    QVERIFY2(darkest(data, data->model()->index(0, 0)) >
                 darkest(data, data->model()->index(2, 0)) + 40,
             "NULL is not painted lighter than a value");

    // The editor of a NULL cell starts empty, and leaving it untouched changes nothing.
    static_cast<WindowedGridView*>(data)->setCurrentSourceCell(0, 0);
    QTest::keyClick(data, Qt::Key_F2);
    auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    QVERIFY(editor);
    QCOMPARE(editor->text(), QString());
    QTest::keyClick(editor, Qt::Key_Escape);
    QTest::keyClick(data, Qt::Key_Escape);
    // An emptied number cell is NULL again and shows so; an emptied text cell is empty.
    WindowFixture::typeIntoCell(data, 1, 1, QString());
    WindowFixture::typeIntoCell(data, 1, 0, QString());
    QCOMPARE(shown(data, 1, 1), QStringLiteral("NULL"));
    f->click(f->navigator("DBNavigator1")->findChild<QToolButton*>("nbPost"));
    QCOMPARE(shown(data, 1, 1), QStringLiteral("NULL"));
    QCOMPARE(shown(data, 1, 0), QString());

    tabs()->setCurrentIndex(2);
    f->runQuery(QStringLiteral("SELECT s, n FROM t"));
    QTableView* result = f->grid("DBGrid2");
    QTRY_COMPARE(result->model()->rowCount(), 3);
    QCOMPARE(shown(result, 0, 0), QStringLiteral("NULL"));
    QCOMPARE(shown(result, 1, 0), QString());
    QCOMPARE(shown(result, 1, 1), QStringLiteral("NULL"));
    QVERIFY(isNull(result, 0, 1));
    QVERIFY(darkest(result, result->model()->index(0, 0)) >
            darkest(result, result->model()->index(2, 0)) + 40);
    QVERIFY(f->prompts.errors().isEmpty());
}

void CellDisplayTest::aTableNamedInGbkIsListedOpenedEditedAndDropped() {
    const QString table = gbkSqlText(QStringLiteral("客户"));
    const QString name = gbkSqlText(QStringLiteral("名称"));
    runSql(file,
           QStringLiteral("CREATE TABLE \"%1\"(id INTEGER PRIMARY KEY, \"%2\" VARCHAR(20), "
                          "city VARCHAR(20));"
                          "INSERT INTO \"%1\" VALUES(1, CAST(x'%3' AS TEXT), 'x');"
                          "CREATE TABLE plain(a);")
               .arg(table, name, QString::fromLatin1(gbkBytes(QStringLiteral("张三")).toHex())));
    f->openDatabase(file);
    QCOMPARE(f->treeTexts().mid(1), (QStringList{QStringLiteral("plain"), QStringLiteral("客户")}));

    f->selectTable(QStringLiteral("客户"));
    QVERIFY(f->prompts.errors().isEmpty());
    QCOMPARE(w().currentTableName(), table); // the name as the file holds it
    QCOMPARE(f->control<QLineEdit>("EditTName")->text(), QStringLiteral("客户"));
    QCOMPARE(f->grid("StringGrid1")->model()->index(1, 0).data().toString(),
             QStringLiteral("名称"));
    tabs()->setCurrentIndex(1);
    QCOMPARE(grid()->model()->headerData(1, Qt::Horizontal).toString(), QStringLiteral("名称"));
    QCOMPARE(shown(grid(), 0, 1), QStringLiteral("张三"));

    // An edit of another cell keeps the GBK bytes; the edited cell is written as typed.
    WindowFixture::typeIntoCell(grid(), 0, 2, QStringLiteral("北京"));
    f->click(f->navigator("DBNavigator1")->findChild<QToolButton*>("nbPost"));
    QVERIFY(f->prompts.errors().isEmpty());
    QCOMPARE(
        selectRows(file, QStringLiteral("SELECT hex(\"%2\"), city FROM \"%1\"").arg(table, name)),
        QStringList{QString::fromLatin1(gbkBytes(QStringLiteral("张三")).toHex().toUpper()) +
                    QStringLiteral("|北京")});

    f->prompts.answerConfirm(true);
    f->trigger("N4");
    QCOMPARE(f->prompts.texts(QStringLiteral("confirm")).value(0),
             QStringLiteral("Drop table 客户?"));
    QCOMPARE(f->prompts.messages().value(0), QStringLiteral("drop table 客户 sucessful!"));
    QCOMPARE(selectRows(file, QStringLiteral("SELECT name FROM sqlite_master")),
             QStringList{QStringLiteral("plain")});
    QCOMPARE(f->treeTexts().mid(1), QStringList{QStringLiteral("plain")});
}

QTEST_MAIN(CellDisplayTest)
#include "cell_display_test.moc"
