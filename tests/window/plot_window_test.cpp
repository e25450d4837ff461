// The chart dock through the real main window: 视图 / 图表 shows it beside the value panel; a
// table of ten million rows is drawn from an even sample, its first points before the rest are
// read; a query result is drawn as its grid shows it, NULLs left out; the chart is saved as PNG
// and SVG.
#include "app/PlotDock.h"
#include "connection/TestSeam.h"
#include "rows/PlotSample.h"
#include "rows/TableDataset.h"
#include "support/WindowFixture.h"

#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QDockWidget>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTest>
#include <QXYSeries>

class PlotWindowTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void aTenMillionRowTableIsDrawnFromAnEvenSampleAndSavedAsPng();
    void aQueryResultIsDrawnWithNullsLeftOutAsScatterOrBarsAndSavedAsSvg();
    void aTableIsCountedWholeWhateverTheDataTabShowsOfIt_data();
    void aTableIsCountedWholeWhateverTheDataTabShowsOfIt();

private:
    std::unique_ptr<WindowFixture> f;
    QString file;
    PlotDock* dock() { return f->control<PlotDock>("PlotDock"); }
    QString note() { return f->control<QLabel>("PlotNote")->text(); }
    QChart* chart() { return dock()->chartView()->chart(); }
    // The points of the chart's line or scatter series, in order.
    std::vector<qsizetype> seriesSizes() {
        std::vector<qsizetype> sizes;
        for (QAbstractSeries* s : chart()->series())
            if (auto* xy = qobject_cast<QXYSeries*>(s))
                sizes.push_back(xy->count());
        return sizes;
    }
    void checkY(const QStringList& names) {
        auto* y = f->control<QListWidget>("PlotY");
        for (int i = 0; i < y->count(); ++i)
            y->item(i)->setCheckState(names.contains(y->item(i)->text()) ? Qt::Checked
                                                                         : Qt::Unchecked);
    }
};

void PlotWindowTest::init() {
    f = std::make_unique<WindowFixture>();
    file = f->dir.file(QStringLiteral("plot.sqb"));
    f->main().show();
    QVERIFY(QTest::qWaitForWindowExposed(&f->main()));
}

void PlotWindowTest::cleanup() {
    TestSeam::holdSamplesAfterFirstBatch = false;
    QVERIFY(f->prompts.unexpected.isEmpty());
    QVERIFY(f->prompts.errors().isEmpty());
    f.reset();
}

void PlotWindowTest::aTenMillionRowTableIsDrawnFromAnEvenSampleAndSavedAsPng() {
    runSql(file, QStringLiteral("CREATE TABLE big(id INTEGER PRIMARY KEY, v REAL);"
                                "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c "
                                "WHERE x < 10000000) INSERT INTO big SELECT x, "
                                "CASE WHEN x % 1000 = 1 THEN NULL ELSE (x % 5000) * 0.5 END "
                                "FROM c;"));
    f->openDatabase(file);
    f->selectTable(QStringLiteral("big"));
    // Hidden at first, and beside the value panel once shown from the 视图 menu.
    QVERIFY(!dock()->isVisible());
    QCOMPARE(f->action("ShowPlot")->text(), QStringLiteral("图表"));
    QVERIFY(f->menu("ViewMenu")->actions().contains(f->action("ShowPlot")));
    TestSeam::holdSamplesAfterFirstBatch = true;
    f->trigger("ShowPlot");
    QVERIFY(dock()->isVisible());
    QCOMPARE(f->main().dockWidgetArea(dock()), Qt::BottomDockWidgetArea);
    // X is the row number and Y the first column that is a number but not the key.
    QCOMPARE(f->control<QComboBox>("PlotX")->currentText(), QStringLiteral("行号"));
    QCOMPARE(f->control<QComboBox>("PlotKind")->currentText(), QStringLiteral("折线图"));
    // The first points show while the rest are still read.
    QTRY_VERIFY_WITH_TIMEOUT(dock()->pointsDrawn() > 0, 60000);
    QVERIFY(dock()->isReading());
    QVERIFY2(note().startsWith(QStringLiteral("正在读取… 已读取 ")), qPrintable(note()));
    QVERIFY(f->isEnabled("N1")); // the window stays usable meanwhile
    TestSeam::holdSamplesAfterFirstBatch = false;
    QTRY_VERIFY_WITH_TIMEOUT(!dock()->isReading(), 120000);
    // Every 100th row from the first: 100,000 rows, of which those with a NULL (rows 1, 1001,
    // ...: every one of the sample's tenth) are left out.
    QCOMPARE(note(), QStringLiteral("共 10,000,000 行，均匀抽取 100,000 行绘制（每 100 行取 1 行）"
                                    "；10,000 个值为 NULL 或不是数字，未绘制"));
    QCOMPARE(seriesSizes(), std::vector<qsizetype>{90000});
    QCOMPARE(dock()->pointsDrawn(), 90000);

    const QString png = f->dir.file(QStringLiteral("big.png"));
    f->prompts.answerSaveFile(png);
    f->click("PlotSave");
    QCOMPARE(f->prompts.calls.last().caption, QStringLiteral("保存图片"));
    QCOMPARE(f->prompts.calls.last().text, QStringLiteral("big.png"));
    QImage image(png);
    QVERIFY(!image.isNull());
    QCOMPARE(image.size(), dock()->chartView()->size() * dock()->chartView()->devicePixelRatio());
}

void PlotWindowTest::aQueryResultIsDrawnWithNullsLeftOutAsScatterOrBarsAndSavedAsSvg() {
    runSql(file, QStringLiteral("CREATE TABLE m(month INTEGER, sales REAL, cost TEXT);"
                                "INSERT INTO m VALUES(1, 10, '4'), (2, NULL, '5'), (3, 30, 'n/a'),"
                                "(4, 25, '7'), (NULL, 5, '1');"));
    f->openDatabase(file);
    f->control<QTabWidget>("PageControl1")->setCurrentIndex(2);
    f->runQuery(QStringLiteral("SELECT month, sales, cost AS cost FROM m ORDER BY rowid"));
    f->trigger("ShowPlot");
    auto* x = f->control<QComboBox>("PlotX");
    QCOMPARE(x->count(), 4); // 行号 and the result's three columns
    x->setCurrentText(QStringLiteral("month"));
    f->control<QComboBox>("PlotKind")->setCurrentText(QStringLiteral("散点图"));
    checkY({QStringLiteral("sales"), QStringLiteral("cost")});
    // A NULL, a text that is no number, and a row without X leave their points out.
    QTRY_COMPARE(seriesSizes(), (std::vector<qsizetype>{3, 3}));
    QCOMPARE(note(), QStringLiteral("共 5 行，全部绘制；4 个值为 NULL 或不是数字，未绘制"));
    QCOMPARE(chart()->series().size(), 2);
    QCOMPARE(chart()->series().at(0)->name(), QStringLiteral("sales"));

    // As bars: one set a Y column, a bar a row with an X.
    f->control<QComboBox>("PlotKind")->setCurrentText(QStringLiteral("柱状图"));
    QTRY_VERIFY(qobject_cast<QBarSeries*>(chart()->series().value(0)));
    auto* bars = qobject_cast<QBarSeries*>(chart()->series().value(0));
    QCOMPARE(bars->count(), 2);
    QCOMPARE(bars->barSets().at(0)->count(), 4);
    QCOMPARE(bars->barSets().at(0)->at(0), 10.0);

    // A new run of the query is drawn again.
    f->runQuery(QStringLiteral("SELECT month, sales, cost FROM m WHERE month <= 2"));
    QTRY_COMPARE(bars = qobject_cast<QBarSeries*>(chart()->series().value(0)),
                 qobject_cast<QBarSeries*>(chart()->series().value(0)));
    QTRY_COMPARE(note(), QStringLiteral("共 2 行，全部绘制；1 个值为 NULL 或不是数字，未绘制"));

    const QString svg = f->dir.file(QStringLiteral("chart.svg"));
    f->prompts.answerSaveFile(svg);
    f->click("PlotSave");
    QFile saved(svg);
    QVERIFY(saved.open(QIODevice::ReadOnly));
    const QByteArray text = saved.readAll();
    QVERIFY(text.contains("<svg"));
    QVERIFY(text.contains("</svg>"));

    // The chart follows the query tab that is current: a second tab's result, then the first's.
    f->trigger("NewQueryTab");
    f->control<QPlainTextEdit>("QueryEditor1")
        ->setPlainText(QStringLiteral("SELECT month, sales FROM m WHERE sales > 20"));
    f->click("QueryBySql");
    QVERIFY(f->waitForOperation());
    QTRY_COMPARE(x->count(), 3); // 行号, month, sales
    checkY({QStringLiteral("sales")});
    QTRY_COMPARE(note(), QStringLiteral("共 2 行，全部绘制"));
    // Two bars: sales 30 and 25.
    const auto firstBars = [this] {
        auto* series = qobject_cast<QBarSeries*>(chart()->series().value(0));
        QBarSet* set = series ? series->barSets().value(0) : nullptr;
        QList<qreal> values;
        for (int i = 0; set && i < set->count(); ++i)
            values << set->at(i);
        return values;
    };
    QTRY_COMPARE(firstBars(), (QList<qreal>{30, 25}));
    f->control<QTabWidget>("QueryTabs")->setCurrentIndex(0);
    QTRY_COMPARE(x->count(), 4);
    checkY({QStringLiteral("sales"), QStringLiteral("cost")});
    QTRY_COMPARE(note(), QStringLiteral("共 2 行，全部绘制；1 个值为 NULL 或不是数字，未绘制"));
    // The first tab's result again: sales 10 and a NULL, drawn as a bar of nothing.
    QTRY_COMPARE(firstBars(), (QList<qreal>{10, 0}));
}

void PlotWindowTest::aTableIsCountedWholeWhateverTheDataTabShowsOfIt_data() {
    QTest::addColumn<bool>("filtered");
    QTest::newRow("the rows narrowed by the filter line") << true;
    QTest::newRow("a row being inserted") << false;
}

void PlotWindowTest::aTableIsCountedWholeWhateverTheDataTabShowsOfIt() {
    QFETCH(bool, filtered);
    runSql(file, QStringLiteral("CREATE TABLE t(id INTEGER PRIMARY KEY, v REAL);"
                                "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c "
                                "WHERE x < 300) INSERT INTO t SELECT x, x FROM c;"));
    f->openDatabase(file);
    f->selectTable(QStringLiteral("t"));
    f->control<QTabWidget>("PageControl1")->setCurrentIndex(1);
    TableDataset& data = f->main().tableDataset();
    if (filtered) {
        auto* column = f->control<QComboBox>("FilterColumn");
        column->setCurrentIndex(column->findText(QStringLiteral("v")));
        auto* text = f->control<QLineEdit>("FilterText");
        text->setText(QStringLiteral("> 290"));
        QTest::keyClick(text, Qt::Key_Return);
        QTRY_VERIFY(data.isComplete() && !data.filter().isEmpty());
        QCOMPARE(data.rowCount(), 10);
    } else {
        QTRY_VERIFY(data.isComplete());
        QTest::keyClick(f->control<QWidget>("DBGrid1"), Qt::Key_Insert);
        QCOMPARE(data.rowCount(), 301);
    }
    // The chart draws the table's rows, every one of them, and says how many it has.
    f->trigger("ShowPlot");
    QTRY_VERIFY_WITH_TIMEOUT(dock()->pointsDrawn() > 0 && !dock()->isReading(), 60000);
    QCOMPARE(note(), QStringLiteral("共 300 行，全部绘制"));
    QCOMPARE(dock()->pointsDrawn(), 300);
}

QTEST_MAIN(PlotWindowTest)
#include "plot_window_test.moc"
