#include "support/WindowFixture.h"
#include "grid/DBNavigator.h"
#include "rows/RowWindow.h"

#include <QAbstractItemModelTester>
#include <QDialog>
#include <QFileInfo>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QToolButton>

namespace {

// A window with a database holding t(a, b) open.
struct QueryFixture {
    QueryFixture() {
        file = f.dir.file(QStringLiteral("query.sqb"));
        runSql(file, QStringLiteral("CREATE TABLE t(a INTEGER, b TEXT);"
                                    "INSERT INTO t VALUES(1,'x'),(2,''),(3,'12:30');"));
        f.openDatabase(file);
    }
    TMainF& w() { return f.main(); }
    QPlainTextEdit* memo() const { return f.control<QPlainTextEdit>("SqlMemo"); }
    QTableView* grid() const { return f.grid("DBGrid2"); }
    // Types `text` into the memo, presses "执行" and waits for the statement to end.
    void execute(const QString& text) { f.runQuery(text); }
    QStringList headers() const {
        QStringList out;
        const QAbstractItemModel* m = grid()->model();
        for (int c = 0; c < m->columnCount(); ++c)
            out << m->headerData(c, Qt::Horizontal).toString();
        return out;
    }
    // The grid's rows, cells joined by "|".
    QStringList rows() const {
        QStringList out;
        const QAbstractItemModel* m = grid()->model();
        for (int r = 0; r < m->rowCount(); ++r) {
            QStringList cells;
            for (int c = 0; c < m->columnCount(); ++c)
                cells << m->index(r, c).data().toString();
            out << cells.join(QLatin1Char('|'));
        }
        return out;
    }
    QString outcome() const { return f.control<QLabel>("QueryOutcome")->text(); }
    WindowFixture f;
    QString file;
};

QString tableCount(const QString& file) {
    return selectRows(file, QStringLiteral("SELECT count(*) FROM t")).value(0);
}

} // namespace

class QueryViewTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void theFirstStatementRunsInTheBracket_data();
    void theFirstStatementRunsInTheBracket();
    void theOutcomeLineCountsChangedRowsOfTheStatementItself();
    void commitTypedIntoTheMemoShowsSqlitesMessageInTheErrorBox();
    void theGridIsReadOnlyAndTheNavigatorMovesThroughTheRows();
    void f5AndCtrlReturnRunTheText();
    void rowsShowWhileTheStatementRunsAndEscapeStopsIt();
    void aStoppedWriteIsRolledBackWithoutAnErrorBox();
    void theBracketCommitsAfterTheStatementsLastRow();
    void theNavigatorReachesTheLastRowOfAResultLargerThanTheGridsWindow();
    void closingTheWindowWhileAWriteRunsStopsItAndKeepsTheFileAsItWas();
};

void QueryViewTest::theFirstStatementRunsInTheBracket_data() {
    QTest::addColumn<QString>("before"); // run first (empty: nothing)
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("headers");
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<QString>("outcome"); // a regular expression
    QTest::addColumn<QString>("count");   // rows of t afterwards

    const QString three = QStringLiteral("^返回 3 行，用时 \\d+ 毫秒$");
    const QString one = QStringLiteral("^返回 1 行，用时 \\d+ 毫秒$");
    QTest::newRow("two statements: only the first runs")
        << QString() << QStringLiteral("SELECT a FROM t ORDER BY a;\nDELETE FROM t")
        << QStringList{QStringLiteral("a")}
        << QStringList{QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")} << three
        << QStringLiteral("3");
    QTest::newRow("rowid is not shown")
        << QString() << QStringLiteral("SELECT rowid, a FROM t WHERE a = 1")
        << QStringList{QStringLiteral("a")} << QStringList{QStringLiteral("1")} << one
        << QStringLiteral("3");
    QTest::newRow("a duplicate name gets _1")
        << QString() << QStringLiteral("SELECT a, a FROM t WHERE a = 1")
        << QStringList{QStringLiteral("a"), QStringLiteral("a_1")}
        << QStringList{QStringLiteral("1|1")} << one << QStringLiteral("3");
    QTest::newRow("a marker is asked for: the empty text offered")
        << QString() << QStringLiteral("SELECT a FROM t WHERE b = :name")
        << QStringList{QStringLiteral("a")} << QStringList{QStringLiteral("2")} << one
        << QStringLiteral("3");
    QTest::newRow("a colon in quotes stays")
        << QString() << QStringLiteral("SELECT a FROM t WHERE b = '12:30'")
        << QStringList{QStringLiteral("a")} << QStringList{QStringLiteral("3")} << one
        << QStringLiteral("3");
    QTest::newRow("CREATE keeps the previous titles with no rows")
        << QStringLiteral("SELECT a, b FROM t") << QStringLiteral("CREATE TABLE u(x)")
        << QStringList{QStringLiteral("a"), QStringLiteral("b")} << QStringList{}
        << QStringLiteral("^影响 0 行，用时 \\d+ 毫秒$") << QStringLiteral("3");
    QTest::newRow("CREATE with no previous result shows no columns")
        << QString() << QStringLiteral("CREATE TABLE u(x)") << QStringList{} << QStringList{}
        << QStringLiteral("^影响 0 行") << QStringLiteral("3");
    QTest::newRow("BEGIN fails, is rolled back and shows in the outcome only")
        << QStringLiteral("SELECT a FROM t") << QStringLiteral("BEGIN") << QStringList{}
        << QStringList{}
        << QStringLiteral("^错误：cannot start a transaction within a transaction$")
        << QStringLiteral("3");
    QTest::newRow("a syntax error empties the grid")
        << QStringLiteral("SELECT a FROM t") << QStringLiteral("SELEC a FROM t") << QStringList{}
        << QStringList{}
        << QStringLiteral("^错误：SQL 语法错误：在“SELEC”附近（near \"SELEC\": syntax error）$")
        << QStringLiteral("3");
    QTest::newRow("an empty memo")
        << QString() << QStringLiteral(" \n ") << QStringList{} << QStringList{}
        << QStringLiteral("^错误：no query specified$") << QStringLiteral("3");
    QTest::newRow("a failing INSERT changes nothing")
        << QString()
        << QStringLiteral("INSERT INTO t VALUES(4, 'z'), (5, abs(-9223372036854775807 - 1))")
        << QStringList{} << QStringList{} << QStringLiteral("^错误：integer overflow$")
        << QStringLiteral("3");
}

void QueryViewTest::theFirstStatementRunsInTheBracket() {
    QFETCH(QString, before);
    QFETCH(QString, text);
    QFETCH(QStringList, headers);
    QFETCH(QStringList, rows);
    QFETCH(QString, outcome);
    QFETCH(QString, count);
    QueryFixture q;
    QAbstractItemModelTester tester(q.grid()->model());
    if (!before.isEmpty())
        q.execute(before);
    // A statement with a parameter asks for its value: OK takes the empty text offered.
    if (text.contains(QLatin1String(":name")))
        q.f.prompts.answerDialog([](QDialog& dialog) {
            WindowFixture::click(
                dialog.findChild<QPushButton*>(QStringLiteral("QueryParametersOk")));
        });
    q.execute(text);
    QVERIFY(q.f.prompts.allAnswered());
    QCOMPARE(q.headers(), headers);
    QCOMPARE(q.rows(), rows);
    QVERIFY2(QRegularExpression(outcome).match(q.outcome()).hasMatch(), qPrintable(q.outcome()));
    QVERIFY(q.f.prompts.errors().isEmpty());
    QVERIFY(q.f.prompts.messages().isEmpty());
    QCOMPARE(tableCount(q.file), count);
    // No transaction is left open: the next run works.
    q.execute(QStringLiteral("SELECT count(*) FROM t"));
    QCOMPARE(q.rows(), QStringList{count});
}

void QueryViewTest::theOutcomeLineCountsChangedRowsOfTheStatementItself() {
    QueryFixture q;
    q.execute(QStringLiteral("UPDATE t SET b = 'q' WHERE a > 1"));
    QVERIFY2(q.outcome().startsWith(QStringLiteral("影响 2 行，用时 ")), qPrintable(q.outcome()));
    QCOMPARE(selectRows(q.file, QStringLiteral("SELECT count(*) FROM t WHERE b = 'q'")),
             QStringList{QStringLiteral("2")});
    // A statement that changes no rows does not repeat the previous statement's count.
    q.execute(QStringLiteral("CREATE TABLE u(x)"));
    QVERIFY2(q.outcome().startsWith(QStringLiteral("影响 0 行，")), qPrintable(q.outcome()));
    q.execute(QStringLiteral("SELECT * FROM t WHERE a > 100"));
    QVERIFY2(q.outcome().startsWith(QStringLiteral("返回 0 行，")), qPrintable(q.outcome()));
    QCOMPARE(q.headers(), (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
}

void QueryViewTest::commitTypedIntoTheMemoShowsSqlitesMessageInTheErrorBox() {
    QueryFixture q;
    q.execute(QStringLiteral("COMMIT"));
    QCOMPARE(q.f.prompts.errors(),
             QStringList{QStringLiteral("cannot rollback - no transaction is active.")});
    QCOMPARE(q.outcome(), QStringLiteral("错误：cannot rollback - no transaction is active"));
    q.execute(QStringLiteral("SELECT a FROM t"));
    QCOMPARE(q.rows().size(), 3);
}

void QueryViewTest::theGridIsReadOnlyAndTheNavigatorMovesThroughTheRows() {
    QueryFixture q;
    DBNavigator* nav = q.f.navigator("DBNavigator2");
    QTableView* grid = q.grid();
    using B = DBNavigator::Button;
    auto enabled = [nav] {
        return QList<bool>{nav->isButtonEnabled(B::First), nav->isButtonEnabled(B::Prior),
                           nav->isButtonEnabled(B::Next), nav->isButtonEnabled(B::Last),
                           nav->isButtonEnabled(B::Refresh)};
    };
    QCOMPARE(enabled(), QList<bool>(5, false));
    q.execute(QStringLiteral("SELECT a FROM t ORDER BY a"));
    QCOMPARE(grid->currentIndex().row(), 0);
    QCOMPARE(enabled(), (QList<bool>{false, false, true, true, true}));
    WindowFixture::click(nav->button(B::Next));
    QCOMPARE(grid->currentIndex().row(), 1);
    QCOMPARE(enabled(), QList<bool>(5, true));
    WindowFixture::click(nav->button(B::Last));
    QCOMPARE(grid->currentIndex().row(), 2);
    QCOMPARE(enabled(), (QList<bool>{true, true, false, false, true}));
    WindowFixture::click(nav->button(B::Prior));
    QCOMPARE(grid->currentIndex().row(), 1);
    WindowFixture::click(nav->button(B::First));
    QCOMPARE(grid->currentIndex().row(), 0);

    // Refresh shows the fetched rows again without running the text.
    runSql(q.file, QStringLiteral("DELETE FROM t"));
    WindowFixture::click(nav->button(B::Refresh));
    QCOMPARE(q.rows().size(), 3);

    // No cell can be edited.
    const QModelIndex cell = grid->model()->index(0, 0);
    QVERIFY(!(grid->model()->flags(cell) & Qt::ItemIsEditable));
    QCOMPARE(grid->editTriggers(), QAbstractItemView::NoEditTriggers);

    // A failed run leaves nothing to move through.
    q.execute(QStringLiteral("SELEC"));
    QCOMPARE(enabled(), QList<bool>(5, false));
}

void QueryViewTest::f5AndCtrlReturnRunTheText() {
    QueryFixture q;
    TMainF& w = q.w();
    QPlainTextEdit* memo = q.memo();
    QTableView* grid = q.grid();
    q.f.control<QTabWidget>("PageControl1")->setCurrentWidget(q.f.control<QWidget>("TabSheet3"));
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    w.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    memo->setPlainText(QStringLiteral("SELECT a FROM t WHERE a = 1"));
    memo->setFocus();
    QTest::keyClick(memo, Qt::Key_F5);
    QVERIFY(q.f.waitForOperation());
    QCOMPARE(q.rows(), QStringList{QStringLiteral("1")});
    const QString wide = QStringLiteral("SELECT a, '%1' AS wide FROM t WHERE a = 2")
                             .arg(QString(80, QLatin1Char('w')));
    memo->setPlainText(wide);
    QTest::keyClick(memo, Qt::Key_Return, Qt::ControlModifier);
    QVERIFY(q.f.waitForOperation());
    QCOMPARE(q.rows(), QStringList{QStringLiteral("2|") + QString(80, QLatin1Char('w'))});
    QCOMPARE(memo->toPlainText(), wide); // no line break was typed
    // The wide column is capped at an eighth of the grid's width.
    QCOMPARE(grid->model()->columnCount(), 2);
    QCOMPARE(grid->columnWidth(1), grid->width() / 8);
}

namespace {

// A statement that never ends by itself: the numbers 1, 2, 3, ...
const QString kEndless =
    QStringLiteral("WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c) ");

// Shows the window on the query tab, active, so that keys reach it.
bool showQueryTab(QueryFixture& q) {
    q.f.control<QTabWidget>("PageControl1")->setCurrentWidget(q.f.control<QWidget>("TabSheet3"));
    q.w().show();
    if (!QTest::qWaitForWindowExposed(&q.w()))
        return false;
    q.w().activateWindow();
    return QTest::qWaitForWindowActive(&q.w());
}

} // namespace

void QueryViewTest::rowsShowWhileTheStatementRunsAndEscapeStopsIt() {
    QueryFixture q;
    QVERIFY(showQueryTab(q));
    q.memo()->setPlainText(kEndless + QStringLiteral("SELECT x FROM c"));
    q.memo()->setFocus();
    QTest::keyClick(q.memo(), Qt::Key_F5);
    // The first rows show at once, on the first row; the window stays usable meanwhile.
    QTRY_VERIFY(q.grid()->model()->rowCount() > 0);
    QCOMPARE(q.grid()->currentIndex().row(), 0);
    QVERIFY(q.outcome().startsWith(QStringLiteral("正在执行")));
    // Commands that use the database wait; the memo can be edited; the status bar counts.
    for (const char* name : {"QueryBySql", "N1", "N3", "N8", "RefreshTable"})
        QVERIFY2(!q.f.isEnabled(name), name);
    QVERIFY(q.f.isEnabled("SqlMemo"));
    QVERIFY(q.f.isEnabled("QueryStop"));
    auto* progress = q.f.control<QLabel>("OperationProgress");
    QTRY_VERIFY(progress->isVisible());
    QVERIFY2(progress->text().contains(QStringLiteral("已读取")), qPrintable(progress->text()));

    QTest::keyClick(q.memo(), Qt::Key_Escape);
    QVERIFY(q.f.waitForOperation());
    const QRegularExpressionMatch m =
        QRegularExpression(QStringLiteral("^已停止：返回 (\\d+) 行，用时 \\d+ 毫秒$"))
            .match(q.outcome());
    QVERIFY2(m.hasMatch(), qPrintable(q.outcome()));
    // The rows read until the stop stay, in order.
    const auto* model = qobject_cast<const WindowedTableModel*>(q.grid()->model());
    QVERIFY(model);
    QCOMPARE(model->totalRows(), m.captured(1).toLongLong());
    QVERIFY(model->totalRows() > 0);
    QCOMPARE(model->index(0, 0).data().toString(), QStringLiteral("1"));
    QVERIFY(q.f.prompts.errors().isEmpty());
    QVERIFY(q.f.isEnabled("N1"));
    QVERIFY(!q.f.isEnabled("QueryStop"));
    // The bracket is closed: the next run works.
    q.execute(QStringLiteral("SELECT count(*) FROM t"));
    QCOMPARE(q.rows(), QStringList{QStringLiteral("3")});
}

void QueryViewTest::aStoppedWriteIsRolledBackWithoutAnErrorBox() {
    QueryFixture q;
    q.memo()->setPlainText(kEndless + QStringLiteral("INSERT INTO t(a) SELECT x FROM c"));
    WindowFixture::click(q.f.button("QueryBySql"));
    // Stopped once it writes (its rollback journal is there).
    QTRY_VERIFY(QFileInfo::exists(q.file + QStringLiteral("-journal")));
    WindowFixture::click(q.f.button("QueryStop"));
    QVERIFY(q.f.waitForOperation());
    QVERIFY2(q.outcome().startsWith(QStringLiteral("已停止：未更改任何数据，用时 ")),
             qPrintable(q.outcome()));
    QVERIFY(q.f.prompts.errors().isEmpty());
    QCOMPARE(tableCount(q.file), QStringLiteral("3"));
    q.execute(QStringLiteral("UPDATE t SET b = 'y' WHERE a = 1"));
    QVERIFY2(q.outcome().startsWith(QStringLiteral("影响 1 行")), qPrintable(q.outcome()));
    QCOMPARE(selectRows(q.file, QStringLiteral("SELECT b FROM t WHERE a = 1")),
             QStringList{QStringLiteral("y")});
}

void QueryViewTest::theBracketCommitsAfterTheStatementsLastRow() {
    QueryFixture q;
    q.execute(QStringLiteral("INSERT INTO t(a, b) SELECT a + 10, b FROM t RETURNING a"));
    QCOMPARE(q.rows(),
             (QStringList{QStringLiteral("11"), QStringLiteral("12"), QStringLiteral("13")}));
    QVERIFY2(q.outcome().startsWith(QStringLiteral("返回 3 行")), qPrintable(q.outcome()));
    // Another connection sees the rows: the transaction was committed.
    QCOMPARE(tableCount(q.file), QStringLiteral("6"));
}

void QueryViewTest::theNavigatorReachesTheLastRowOfAResultLargerThanTheGridsWindow() {
    QueryFixture q;
    QVERIFY(showQueryTab(q));
    const int rows = WindowedTableModel::kDefaultWindowRows + 1000;
    q.execute(QStringLiteral("WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c "
                             "WHERE x < %1) SELECT x FROM c")
                  .arg(rows));
    const auto* model = qobject_cast<const WindowedTableModel*>(q.grid()->model());
    QVERIFY(model);
    QCOMPARE(model->totalRows(), rows);
    WindowFixture::click(q.f.navigator("DBNavigator2")->button(DBNavigator::Button::Last));
    const QModelIndex current = q.grid()->currentIndex();
    QCOMPARE(current.data().toString(), QString::number(rows));
    QCOMPARE(model->sourceRow(current.row()), rows - 1);
}

void QueryViewTest::closingTheWindowWhileAWriteRunsStopsItAndKeepsTheFileAsItWas() {
    QueryFixture q;
    q.memo()->setPlainText(kEndless + QStringLiteral("INSERT INTO t(a) SELECT x FROM c"));
    WindowFixture::click(q.f.button("QueryBySql"));
    QTRY_VERIFY(QFileInfo::exists(q.file + QStringLiteral("-journal"))); // it writes
    QVERIFY(q.f.main().close());
    q.f.windows.reset();
    QCOMPARE(tableCount(q.file), QStringLiteral("3"));
    QVERIFY(!QFileInfo::exists(q.file + QStringLiteral("-journal")));
    QCOMPARE(q.f.prompts.errors(), QStringList());
}

QTEST_MAIN(QueryViewTest)
#include "query_view_test.moc"
