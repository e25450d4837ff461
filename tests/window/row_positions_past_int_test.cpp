// A table of more rows than an int counts, through the real main window: the rows come from a
// source that makes each row from its position, so that no such table need be built.
#include "support/WindowFixture.h"

#include "grid/DBNavigator.h"
#include "rows/RowSource.h"
#include "rows/TableDataset.h"
#include "grid/TableGridView.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>

namespace {

// Lies between 2^31 and 2^32, so a position cut to 32 bits and read as signed turns negative:
// 3,000,000,000 would become -1,294,967,296.
constexpr std::int64_t kRows = 3'000'000'000;
constexpr std::int64_t kIntEnd = std::int64_t{1} << 31; // the first position an int cannot hold
// Position 2,147,483,649 counted from 0, which the window names as row 2,147,483,650.
constexpr std::int64_t kFound = kIntEnd + 1;

// Rows counted at once; row i holds n = i * 2 and rowid i + 1.
class CountedRows : public RowSource {
public:
    CountedRows()
        : m_columns{{QStringLiteral("n"), QStringLiteral("INTEGER")},
                    {QStringLiteral("rowid"), QString()}},
          m_row(m_columns) {
        // The one row that row() fills again and again; it must exist before setValue can write to
        // it.
        m_row.appendNullRow();
    }
    const std::vector<ResultColumn>& columns() const override { return m_columns; }
    int keyColumn() const override { return 1; }
    std::int64_t scan(std::chrono::nanoseconds) override { return 0; }
    bool isComplete() const override { return true; }
    std::int64_t rowCount() const override { return kRows; }
    // Every call overwrites the same buffer, so a RowRef is good only until the next call.
    // Position 2,999,999,999 gives n = 5,999,999,998 and rowid 3,000,000,000; a position outside 0
    // to kRows - 1 throws.
    RowRef row(std::int64_t pos) override {
        if (pos < 0 || pos >= kRows)
            throw rowOutOfRange(pos, kRows);
        m_row.setValue(0, 0, CellValue::fromInteger(pos * 2));
        m_row.setValue(0, 1, CellValue::fromInteger(pos + 1));
        return {&m_row, 0};
    }
    bool isCached(std::int64_t) const override { return true; }
    // Rows are computed from their position and not stored, so the change notices and dropCache
    // have nothing to update.
    void rowInserted(std::int64_t, const RowKey&) override {}
    void rowUpdated(std::int64_t, const RowKey&) override {}
    void rowDeleted(std::int64_t) override {}
    void dropCache() override {}
    // Whatever is looked for stands in row kFound alone.
    std::optional<std::int64_t> find(const RowFilter&, std::int64_t from, std::chrono::nanoseconds,
                                     std::int64_t* next) override {
        *next = kRows;
        // Setting *next to kRows says that the search got to the end in one go. From a start after
        // kFound nothing is found, which makes the caller wrap to the top.
        return from <= kFound ? std::optional(kFound) : std::nullopt;
    }
    size_t memoryUsage() const override { return 0; }

private:
    // Must stay before m_row, which is built from it.
    std::vector<ResultColumn> m_columns;
    ResultSet m_row;
};

} // namespace

class RowPositionsPastIntTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void theLastRowAndRowsPastTwoToTheThirtyFirstAreReachedAndNamed();
    void findGoesToARowPastTwoToTheThirtyFirstAndWrapsBackToIt();

private:
    // Held by pointer so that init can build a fresh window for each test and cleanup can destroy
    // it.
    std::unique_ptr<WindowFixture> f;
    TableGridView* grid() { return f->control<TableGridView>("DBGrid1"); }
    QString position() { return f->control<QLabel>("RowPosition")->text(); }
    QString currentCell() { return grid()->model()->data(grid()->currentIndex()).toString(); }
    QToolButton* button(const char* name) {
        return f->navigator("DBNavigator1")->findChild<QToolButton*>(QLatin1String(name));
    }
};

void RowPositionsPastIntTest::init() {
    f = std::make_unique<WindowFixture>();
    const QString file = f->dir.file(QStringLiteral("counted.sqb"));
    runSql(file, QStringLiteral("CREATE TABLE t(n INTEGER)"));
    // Set before a table is selected, so that opening t uses CountedRows. The real table in the
    // file is empty and only gives the window a name to select.
    f->main().tableDataset().setSourceFactory(
        [](Connection&, const QString&, const QString&, const RowFilter&) {
            return std::make_unique<CountedRows>();
        });
    f->openDatabase(file);
    f->main().show();
    f->control<QTabWidget>("PageControl1")->setCurrentIndex(1);
    QVERIFY(QTest::qWaitForWindowExposed(&f->main()));
    f->selectTable(QStringLiteral("t"));
}

void RowPositionsPastIntTest::cleanup() {
    // Read before the reset, since the prompts belong to the fixture.
    QVERIFY(f->prompts.unexpected.isEmpty());
    f.reset();
}

void RowPositionsPastIntTest::theLastRowAndRowsPastTwoToTheThirtyFirstAreReachedAndNamed() {
    const TableDataset& data = f->main().tableDataset();
    QCOMPARE(data.rowCount(), kRows);
    QCOMPARE(position(), QStringLiteral("第 1 行，共 3,000,000,000 行"));

    grid()->setFocus();
    QTest::keyClick(grid(), Qt::Key_End, Qt::ControlModifier);
    QCOMPARE(data.currentRow(), kRows - 1);
    QCOMPARE(grid()->currentSourceRow(), kRows - 1);
    QCOMPARE(currentCell(), QStringLiteral("5999999998"));
    // The key is the rowid, one more than the position, so the last row's key equals kRows.
    QCOMPARE(data.key(kRows - 1), kRows);
    QCOMPARE(position(), QStringLiteral("第 3,000,000,000 行，共 3,000,000,000 行"));
    QVERIFY(!button("nbNext")->isEnabled() && !button("nbLast")->isEnabled());
    QVERIFY(button("nbPrior")->isEnabled());

    // Across the end of the int range, a row at a time with the navigator.
    grid()->setCurrentSourceCell(kIntEnd - 2, 0);
    QCOMPARE(data.currentRow(), kIntEnd - 2);
    QCOMPARE(position(), QStringLiteral("第 2,147,483,647 行，共 3,000,000,000 行"));
    // The label counts from 1, so its number leaves the int range on the first step, while the
    // position does so on the second. Three steps cover both crossings.
    const QStringList expected{QStringLiteral("第 2,147,483,648 行，共 3,000,000,000 行"),
                               QStringLiteral("第 2,147,483,649 行，共 3,000,000,000 行"),
                               QStringLiteral("第 2,147,483,650 行，共 3,000,000,000 行")};
    for (int i = 0; i < expected.size(); ++i) {
        WindowFixture::click(button("nbNext"));
        const std::int64_t row = kIntEnd - 1 + i;
        QCOMPARE(data.currentRow(), row);
        QCOMPARE(grid()->currentSourceRow(), row);
        QCOMPARE(currentCell(), QString::number(row * 2));
        QCOMPARE(position(), expected[i]);
        // The vertical header marks the current row where the window shows it.
        const int viewRow = grid()->currentIndex().row();
        // headerData takes the row within the grid's window, a small number, and not the position
        // in the table.
        QCOMPARE(grid()->model()->headerData(viewRow, Qt::Vertical).toString(),
                 QStringLiteral("▶"));
    }
    QVERIFY(grid()->viewport()->rect().intersects(grid()->visualRect(grid()->currentIndex())));
    // The value panel shows the current cell of that row.
    QTRY_COMPARE(f->control<QLabel>("ValueInfo")->text(),
                 QStringLiteral("n（第 2,147,483,650 行）：整数"));
    // (2^31 + 1) * 2 = 4,294,967,298, which is past 32 bits even when unsigned.
    QCOMPARE(f->control<QPlainTextEdit>("ValueText")->toPlainText(),
             QString::number((kIntEnd + 1) * 2));
    WindowFixture::click(button("nbPrior"));
    QCOMPARE(data.currentRow(), kIntEnd);

    WindowFixture::click(button("nbLast"));
    QCOMPARE(data.currentRow(), kRows - 1);
    WindowFixture::click(button("nbFirst"));
    QCOMPARE(data.currentRow(), 0);
    QCOMPARE(currentCell(), QStringLiteral("0"));
    QCOMPARE(position(), QStringLiteral("第 1 行，共 3,000,000,000 行"));
}

void RowPositionsPastIntTest::findGoesToARowPastTwoToTheThirtyFirstAndWrapsBackToIt() {
    const TableDataset& data = f->main().tableDataset();
    grid()->setFocus();
    QTest::keyClick(grid(), Qt::Key_F, Qt::ControlModifier);
    auto* text = f->control<QLineEdit>("FindText");
    // Any text will do: find() ignores its filter. The text only has to be non-empty so that there
    // is something to look for.
    QTest::keyClicks(text, QStringLiteral("x"));
    QTest::keyClick(text, Qt::Key_Return);
    // Polled, as the search need not be finished when the key press returns.
    QTRY_COMPARE(data.currentRow(), kFound);
    QCOMPARE(grid()->currentSourceRow(), kFound);
    QCOMPARE(f->main().statusText(), QStringLiteral("找到：第 2,147,483,650 行"));
    QCOMPARE(position(), QStringLiteral("第 2,147,483,650 行，共 3,000,000,000 行"));
    // Past the only match the search goes on from the top, back to it.
    QTest::keyClick(text, Qt::Key_F3);
    QTRY_COMPARE(f->main().statusText(),
                 QStringLiteral("找到：第 2,147,483,650 行（已从头开始查找）"));
    // The only match is the row already current, so the position cannot tell whether F3 searched
    // again; the status text above does.
    QCOMPARE(data.currentRow(), kFound);
}

QTEST_MAIN(RowPositionsPastIntTest)
#include "row_positions_past_int_test.moc"
