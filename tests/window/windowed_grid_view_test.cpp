// A grid over far more rows than a view can address: 100 million rows of a generated source.
#include "rows/RowWindow.h"
#include "grid/WindowedGridView.h"

#include <QAbstractItemModelTester>
#include <QHeaderView>
#include <QScrollBar>
#include <QTest>

#include <cmath>
#include <vector>

namespace {

// Rows whose one cell is their own source row number.
class NumberedRows : public WindowedTableModel {
public:
    explicit NumberedRows(std::int64_t rows) : m_rows(rows) {}
    std::int64_t totalRows() const override { return m_rows; }
    int columnCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : 2;
    }
    QVariant data(const QModelIndex& index, int role) const override {
        if (role != Qt::DisplayRole || !index.isValid())
            return {};
        return QString::number(sourceRow(index.row()));
    }

private:
    std::int64_t m_rows;
};

// Rows that keep their values when rows are added or removed around them.
class ListedRows : public WindowedTableModel {
public:
    explicit ListedRows(int rows) {
        for (int i = 0; i < rows; ++i)
            m_values.push_back(m_next++);
    }
    std::int64_t totalRows() const override { return static_cast<std::int64_t>(m_values.size()); }
    int columnCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : 1;
    }
    QVariant data(const QModelIndex& index, int role) const override {
        if (role != Qt::DisplayRole || !index.isValid())
            return {};
        return QString::number(m_values[static_cast<size_t>(sourceRow(index.row()))]);
    }
    void insert(int first, int count) {
        beginSourceInsert(first, count);
        for (int i = 0; i < count; ++i)
            m_values.insert(m_values.begin() + first + i, m_next++);
        endSourceInsert();
    }
    void remove(int first, int count) {
        beginSourceRemove(first, count);
        m_values.erase(m_values.begin() + first, m_values.begin() + first + count);
        endSourceRemove();
    }
    QStringList shown() const {
        QStringList out;
        for (int r = 0; r < rowCount(); ++r)
            out << data(index(r, 0), Qt::DisplayRole).toString();
        return out;
    }
    QStringList source(std::int64_t from, int count) const {
        QStringList out;
        for (int i = 0; i < count; ++i)
            out << QString::number(m_values[static_cast<size_t>(from + i)]);
        return out;
    }

private:
    std::vector<int> m_values;
    int m_next = 0;
};

QString cell(WindowedGridView& view, const QModelIndex& index) {
    return view.model()->data(index).toString();
}

} // namespace

class WindowedGridViewTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void ctrlEndAndCtrlHomeReachTheLastAndFirstOfAHundredMillionRows();
    void theScrollBarSpansEveryRowAndDraggingItShowsThoseRows();
    void keysAndTheWheelCrossTheWindowsEdgeWithoutLosingTheCurrentRow();
    void rowsAddedAndRemovedAroundAndInsideTheWindowAreAnnouncedExactly();
    void rowsPastTheIntRangeAreReachedByPositionKeysAndTheScrollBar();

private:
    std::unique_ptr<NumberedRows> model;
    std::unique_ptr<QAbstractItemModelTester> tester;
    std::unique_ptr<WindowedGridView> view;
    void make(std::int64_t rows) {
        model = std::make_unique<NumberedRows>(rows);
        tester = std::make_unique<QAbstractItemModelTester>(
            model.get(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        view = std::make_unique<WindowedGridView>();
        view->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
        view->verticalHeader()->setDefaultSectionSize(24);
        view->setWindowedModel(model.get());
        view->resize(400, 300);
        view->show();
        QVERIFY(QTest::qWaitForWindowExposed(view.get()));
    }
    QString firstShown() { return cell(*view, view->indexAt(QPoint(5, 5))); }
};

void WindowedGridViewTest::init() {}

void WindowedGridViewTest::cleanup() {
    view.reset();
    tester.reset();
    model.reset();
}

void WindowedGridViewTest::ctrlEndAndCtrlHomeReachTheLastAndFirstOfAHundredMillionRows() {
    make(100'000'000);
    QVERIFY(model->rowCount() <= WindowedTableModel::kDefaultWindowRows);
    view->setCurrentSourceCell(0, 0);
    QTest::keyClick(view.get(), Qt::Key_End, Qt::ControlModifier);
    QCOMPARE(view->currentSourceRow(), 99'999'999);
    QCOMPARE(cell(*view, view->currentIndex()), QStringLiteral("99999999"));
    QVERIFY(view->viewport()->rect().intersects(view->visualRect(view->currentIndex())));
    QCOMPARE(view->sourceScrollBar()->value(), view->sourceScrollBar()->maximum());
    QTest::keyClick(view.get(), Qt::Key_Up);
    QCOMPARE(cell(*view, view->currentIndex()), QStringLiteral("99999998"));
    QTest::keyClick(view.get(), Qt::Key_Home, Qt::ControlModifier);
    QCOMPARE(view->currentSourceRow(), 0);
    QCOMPARE(firstShown(), QStringLiteral("0"));
    QCOMPARE(view->sourceScrollBar()->value(), 0);
}

void WindowedGridViewTest::theScrollBarSpansEveryRowAndDraggingItShowsThoseRows() {
    make(100'000'000);
    QScrollBar* bar = view->sourceScrollBar();
    QVERIFY(bar->isVisible());
    QVERIFY(bar->maximum() > 99'999'000);
    bar->setValue(50'000'000);
    QCOMPARE(firstShown(), QStringLiteral("50000000"));
    QCOMPARE(view->firstVisibleSourceRow(), 50'000'000);
    bar->setValue(bar->maximum());
    QCOMPARE(view->firstVisibleSourceRow(), bar->maximum());
    bar->setValue(12);
    QCOMPARE(firstShown(), QStringLiteral("12"));
}

void WindowedGridViewTest::keysAndTheWheelCrossTheWindowsEdgeWithoutLosingTheCurrentRow() {
    make(1'000'000);
    model->setWindowRows(1000);
    view->setCurrentSourceCell(900, 1);
    for (int i = 0; i < 30; ++i)
        QTest::keyClick(view.get(), Qt::Key_PageDown);
    const std::int64_t row = view->currentSourceRow();
    QVERIFY2(row > 1000, qPrintable(QString::number(row)));
    QCOMPARE(cell(*view, view->currentIndex()), QString::number(row));
    QCOMPARE(view->currentIndex().column(), 1);
    // Scrolling far away and back keeps the current row.
    view->sourceScrollBar()->setValue(700'000);
    QCOMPARE(view->currentSourceRow(), row);
    view->scrollToSourceRow(row);
    QCOMPARE(cell(*view, view->currentIndex()), QString::number(row));
    // The wheel scrolls on past the window's end.
    view->sourceScrollBar()->setValue(5000);
    for (int i = 0; i < 200; ++i)
        view->verticalScrollBar()->setValue(view->verticalScrollBar()->value() + 3);
    QCOMPARE(firstShown(), QString::number(5600));
}

void WindowedGridViewTest::rowsAddedAndRemovedAroundAndInsideTheWindowAreAnnouncedExactly() {
    ListedRows rows(10);
    QAbstractItemModelTester check(&rows, QAbstractItemModelTester::FailureReportingMode::QtTest);
    rows.setWindowRows(20);
    rows.insert(10, 5); // appended while the source fits
    QCOMPARE(rows.shown(), rows.source(0, 15));
    rows.insert(3, 10); // inside: the window fills to its size
    QCOMPARE(rows.rowCount(), 20);
    QCOMPARE(rows.shown(), rows.source(0, 20));
    rows.setWindowOffset(5);
    QCOMPARE(rows.shown(), rows.source(5, 20));
    rows.insert(1, 2); // before the window: it moves with the rows it shows
    QCOMPARE(rows.windowOffset(), 7);
    QCOMPARE(rows.shown(), rows.source(7, 20));
    rows.remove(0, 4); // partly before, partly inside
    QCOMPARE(rows.shown(), rows.source(rows.windowOffset(), rows.rowCount()));
    QCOMPARE(rows.rowCount(), 20);
    rows.remove(5, 15); // the window is filled again from before it
    QCOMPARE(rows.totalRows(), 8);
    QCOMPARE(rows.windowOffset(), 0);
    QCOMPARE(rows.shown(), rows.source(0, 8));
    rows.remove(0, 8);
    QCOMPARE(rows.rowCount(), 0);
}

void WindowedGridViewTest::rowsPastTheIntRangeAreReachedByPositionKeysAndTheScrollBar() {
    constexpr std::int64_t kRows = 3'000'000'000;
    constexpr std::int64_t kPast = (std::int64_t{1} << 31) + 5;
    make(kRows);
    view->setCurrentSourceCell(kPast, 1);
    QCOMPARE(view->currentSourceRow(), kPast);
    QCOMPARE(cell(*view, view->currentIndex()), QStringLiteral("2147483653"));
    QVERIFY(view->viewport()->rect().intersects(view->visualRect(view->currentIndex())));
    QTest::keyClick(view.get(), Qt::Key_Down);
    QCOMPARE(view->currentSourceRow(), kPast + 1);
    QCOMPARE(cell(*view, view->currentIndex()), QStringLiteral("2147483654"));
    // The bar, which cannot count that many steps, stands where the rows shown stand.
    QScrollBar* bar = view->sourceScrollBar();
    const double shownAt = double(view->firstVisibleSourceRow()) / double(kRows);
    QVERIFY2(std::abs(double(bar->value()) / bar->maximum() - shownAt) < 1e-6,
             qPrintable(QStringLiteral("%1 of %2").arg(bar->value()).arg(bar->maximum())));

    QTest::keyClick(view.get(), Qt::Key_End, Qt::ControlModifier);
    QCOMPARE(view->currentSourceRow(), kRows - 1);
    QCOMPARE(cell(*view, view->currentIndex()), QStringLiteral("2999999999"));
    QVERIFY(view->viewport()->rect().intersects(view->visualRect(view->currentIndex())));
    QCOMPARE(bar->value(), bar->maximum());
    QTest::keyClick(view.get(), Qt::Key_Up);
    QCOMPARE(cell(*view, view->currentIndex()), QStringLiteral("2999999998"));

    // Dragging the bar: its middle shows the middle rows, its end the last ones.
    bar->setValue(bar->maximum() / 2);
    const std::int64_t middle = view->firstVisibleSourceRow();
    QVERIFY2(std::abs(middle - kRows / 2) < 10, qPrintable(QString::number(middle)));
    QCOMPARE(firstShown(), QString::number(middle));
    bar->setValue(0);
    bar->setValue(bar->maximum());
    const QModelIndex last = view->indexAt(QPoint(5, view->viewport()->height() - 5));
    QVERIFY(view->firstVisibleSourceRow() > kRows - 100);
    QCOMPARE(cell(*view, last), QStringLiteral("2999999999"));
    QCOMPARE(view->currentSourceRow(), kRows - 2); // scrolling leaves the current row where it is

    QTest::keyClick(view.get(), Qt::Key_Home, Qt::ControlModifier);
    QCOMPARE(view->currentSourceRow(), 0);
    QCOMPARE(firstShown(), QStringLiteral("0"));
    QCOMPARE(bar->value(), 0);
}

QTEST_MAIN(WindowedGridViewTest)
#include "windowed_grid_view_test.moc"
