// Ordering, filtering and counting on the data tab through the real main window (offscreen), on
// the generated table of largestBenchRows() rows (10M unless WORKBENCH_BENCH_ROWS says
// otherwise). Every iteration runs the bare SQLite statement and then the window's action, one
// after the other, and each benchmark reports the medians of both and their ratio:
// - a click on the title of a column without an index (a): the first ordered row drawn, against a
//   bare SELECT * ... ORDER BY a LIMIT 100; the whole order read, against a bare
//   SELECT rowid ... ORDER BY a; the memory the order added. On the encrypted copy the same
//   against the keyed statements (the bare sort holds every key in memory, since SQLCipher's
//   temporary files are not encrypted; the window's order must add at most 64 MB);
// - a click on a column the rows are already ordered by (id, the row id) or that has an index
//   (e, on a copy of the table with an index): the first row drawn (at most 50 ms), against a
//   bare SELECT * ... ORDER BY that column LIMIT 100;
// - a filter on c that one row in the middle of the table matches: the first match drawn, against
//   a bare SELECT * ... WHERE instr(c, ?) > 0 LIMIT 1; the filtered count, against a bare
//   SELECT rowid FROM t; and the whole count of the unfiltered table, against the same.
// Add --benchmark_filter=Keyed to measure the encrypted copy too (slow to generate), and
// Keyed/BM_KeyedToPlain for the encrypted copies against the plain table in the same window: the
// whole count, a click on a's title to the first ordered row and a filter's first match, each
// timed on the SQLCipher 4 or 3 copy and on the plain file one after the other in every
// iteration (the order alternating), with the ratio of the medians.
#include "BareStepLoop.h"
#include "LargeTable.h"
#include "WindowMeasures.h"
#include "app/MainForm.h"
#include "grid/TableGridView.h"
#include "support/WindowFixture.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QLineEdit>
#include <QTabWidget>
#include <QTest>
#include <QTreeWidget>

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

QString keyOf(const benchmark::State& state) {
    return state.range(0) ? QStringLiteral("bench") : QString();
}

// The time a bare loop takes to run `sql` on a handle of its own, the key derived as the
// window's background readers derive it.
double bareMs(const QString& file, const QString& key, const QString& sql) {
    SqliteLibrary library(QStringLiteral("libsqlite3.so.0"));
    QElapsedTimer clock;
    clock.start();
    SqliteDatabase db(library.api(), benchTarget(file, key), SQLITE_OPEN_READONLY);
    std::uint64_t sink = 0;
    stepEveryCell(db, sql.toUtf8().constData(), sink);
    benchmark::DoNotOptimize(sink);
    return msSince(clock);
}

// The table with an index on e: a copy of the generated one, made once.
QString indexedTableFile(std::int64_t rows) {
    const QString plain = largeTableFile(rows);
    const QString file = benchDataFolder() + QStringLiteral("/t-%1-indexed.sqb").arg(rows);
    if (QFileInfo::exists(file))
        return file;
    std::fprintf(stderr, "indexing a copy in %s ...\n", qPrintable(file));
    const QString partial = file + QStringLiteral(".part");
    QFile::remove(partial);
    QFile::copy(plain, partial);
    {
        Connection db;
        db.setDatabase(partial);
        db.execute(QStringLiteral("CREATE INDEX t_e ON t(e)"));
        db.close();
    }
    QFile::rename(partial, file);
    return file;
}

// The main window with a file open on the data tab.
struct DataWindow {
    DataWindow(const QString& file, const QString& key) {
        fixture.openDatabase(file, key);
        showOnPage(fixture, 1);
    }
    TableGridView* grid() { return fixture.control<TableGridView>("DBGrid1"); }
    const TableDataset& data() { return fixture.main().tableDataset(); }
    // Selects table t (its order and filter as at first) and waits for its whole count.
    void selectCounted() {
        fixture.selectNode(fixture.tree()->topLevelItem(0));
        fixture.selectTable(QStringLiteral("t"));
        processEventsUntil([&] { return data().isComplete(); });
    }
    void clickTitle(int column) {
        QHeaderView* titles = grid()->horizontalHeader();
        const QPoint at(titles->sectionViewportPosition(column) + 5, titles->height() / 2);
        QTest::mouseClick(titles->viewport(), Qt::LeftButton, {}, at);
    }
    // Waits for the first row and draws it.
    void drawFirstRow() {
        processEventsUntil([&] { return data().rowCount() > 0; });
        grid()->viewport()->repaint();
    }
    // Closes the file and opens `file` with `key`.
    void reopen(const QString& file, const QString& key) {
        fixture.trigger("N8");
        fixture.openDatabase(file, key);
        showOnPage(fixture, 1);
    }
    void filter(const QString& column, const QString& typed) {
        auto* box = fixture.control<QComboBox>("FilterColumn");
        box->setCurrentIndex(box->findText(column));
        auto* text = fixture.control<QLineEdit>("FilterText");
        text->setText(typed);
        QTest::keyClick(text, Qt::Key_Return);
    }
    WindowFixture fixture;
};

constexpr int kColumnId = 0;
constexpr int kColumnA = 1;
constexpr int kColumnE = 5;

// A click on the title of a, unindexed: the first ordered row, then the whole order.
void BM_OrderByClick(benchmark::State& state) {
    const QString key = keyOf(state);
    const QString file = largeTableFile(largestBenchRows(), key);
    DataWindow w(file, key);
    std::vector<double> first, bareFirst, whole, bareWhole;
    double added = 0;
    double stall = 0;
    for (auto _ : state) {
        w.selectCounted();
        bareFirst.push_back(
            bareMs(file, key, QStringLiteral("SELECT * FROM t ORDER BY a LIMIT 100")));
        malloc_trim(0);
        const double before = residentBytes();
        QElapsedTimer clock;
        clock.start();
        w.clickTitle(kColumnA);
        w.drawFirstRow();
        first.push_back(msSince(clock));
        stall = std::max(stall, longestStallMs([&] { return w.data().isComplete(); }));
        whole.push_back(msSince(clock));
        added = std::max(added, residentBytes() - before);
        if (w.data().rowCount() != largestBenchRows())
            state.SkipWithError("the order is not complete");
        state.SetIterationTime(first.back() / 1000);
        w.selectCounted(); // the order's memory goes before the bare sort runs
        bareWhole.push_back(bareMs(file, key, QStringLiteral("SELECT rowid FROM t ORDER BY a")));
    }
    state.counters["first_ms"] = medianOf(first);
    state.counters["bare_limit_ms"] = medianOf(bareFirst);
    state.counters["first_ratio"] = medianOf(first) / medianOf(bareFirst);
    state.counters["whole_ms"] = medianOf(whole);
    state.counters["bare_order_ms"] = medianOf(bareWhole);
    state.counters["whole_ratio"] = medianOf(whole) / medianOf(bareWhole);
    state.counters["memory_added_MB"] = added / (1024.0 * 1024.0);
    state.counters["longest_stall_ms"] = stall;
}

// A click on the title of a column whose order needs no sort: the first row drawn, against a
// bare read of the first rows in that order (which walks the index or the table).
void BM_OrderWithoutSortClick(benchmark::State& state) {
    const bool indexed = state.range(0) != 0;
    const QString file =
        indexed ? indexedTableFile(largestBenchRows()) : largeTableFile(largestBenchRows());
    DataWindow w(file, {});
    std::vector<double> first, bare;
    for (auto _ : state) {
        w.selectCounted();
        bare.push_back(bareMs(file, {},
                              indexed ? QStringLiteral("SELECT * FROM t ORDER BY e LIMIT 100")
                                      : QStringLiteral("SELECT * FROM t ORDER BY id LIMIT 100")));
        QElapsedTimer clock;
        clock.start();
        w.clickTitle(indexed ? kColumnE : kColumnId);
        w.drawFirstRow();
        first.push_back(msSince(clock));
        state.SetIterationTime(first.back() / 1000);
    }
    state.counters["first_ms"] = medianOf(first);
    state.counters["bare_limit_ms"] = medianOf(bare);
    state.counters["first_ratio"] = medianOf(first) / medianOf(bare);
}

// A filter on c matched by the row in the middle: the first match drawn, then the whole count.
void BM_FilterMiddleRow(benchmark::State& state) {
    const std::int64_t rows = largestBenchRows();
    // The plain table, or (keyed) its SQLCipher 4 copy.
    const QString key = state.range(1) ? QStringLiteral("bench") : QString();
    const QString file = largeTableFile(rows, key);
    // With letters the match ignores ASCII case (LIKE); the digits alone are found by instr().
    const QString digits = QStringLiteral("%1").arg(rows / 2, 8, 10, QLatin1Char('0'));
    const QString needle = state.range(0) ? QStringLiteral("customer-") + digits : digits;
    DataWindow w(file, key);
    std::vector<double> first, bareFirst, whole, bareCount;
    for (auto _ : state) {
        w.selectCounted();
        bareFirst.push_back(
            bareMs(file, key,
                   QStringLiteral("SELECT * FROM t WHERE instr(c, '%1') > 0 LIMIT 1").arg(needle)));
        bareCount.push_back(bareMs(file, key, QStringLiteral("SELECT rowid FROM t")));
        QElapsedTimer clock;
        clock.start();
        w.filter(QStringLiteral("c"), needle);
        w.drawFirstRow();
        first.push_back(msSince(clock));
        processEventsUntil([&] { return w.data().isComplete(); });
        whole.push_back(msSince(clock));
        if (w.data().rowCount() != 1)
            state.SkipWithError("the filter did not keep the one row");
        state.SetIterationTime(first.back() / 1000);
        w.filter(QStringLiteral("c"), QString());
    }
    state.counters["first_ms"] = medianOf(first);
    state.counters["bare_limit_ms"] = medianOf(bareFirst);
    state.counters["first_ratio"] = medianOf(first) / medianOf(bareFirst);
    state.counters["count_ms"] = medianOf(whole);
    state.counters["bare_rowid_ms"] = medianOf(bareCount);
    state.counters["count_ratio"] = medianOf(whole) / medianOf(bareCount);
}

// The whole count of the table as selected, against a bare loop over its rowids.
void BM_WholeCount(benchmark::State& state) {
    const QString file = largeTableFile(largestBenchRows());
    DataWindow w(file, {});
    std::vector<double> whole, bare;
    for (auto _ : state) {
        bare.push_back(bareMs(file, {}, QStringLiteral("SELECT rowid FROM t")));
        w.fixture.selectNode(w.fixture.tree()->topLevelItem(0));
        QElapsedTimer clock;
        clock.start();
        w.fixture.selectTable(QStringLiteral("t"));
        processEventsUntil([&] { return w.data().isComplete(); });
        whole.push_back(msSince(clock));
        state.SetIterationTime(whole.back() / 1000);
    }
    state.counters["count_ms"] = medianOf(whole);
    state.counters["bare_rowid_ms"] = medianOf(bare);
    state.counters["count_ratio"] = medianOf(whole) / medianOf(bare);
}

// The window's time for one figure of the file open in `w`: 0 the whole count of the table as
// selected, 1 a click on a's title to its first ordered row drawn, 2 a filter on c to its first
// match drawn (the row in the middle).
double figureMs(DataWindow& w, int figure) {
    QElapsedTimer clock;
    if (figure == 0) {
        w.fixture.selectNode(w.fixture.tree()->topLevelItem(0));
        clock.start();
        w.fixture.selectTable(QStringLiteral("t"));
        processEventsUntil([&] { return w.data().isComplete(); });
        return msSince(clock);
    }
    w.selectCounted();
    const QString middle = QStringLiteral("%1").arg(largestBenchRows() / 2, 8, 10, QLatin1Char('0'));
    clock.start();
    if (figure == 1)
        w.clickTitle(kColumnA);
    else
        w.filter(QStringLiteral("c"), middle);
    w.drawFirstRow();
    const double ms = msSince(clock);
    if (figure == 2)
        w.filter(QStringLiteral("c"), QString());
    return ms;
}

void BM_KeyedToPlain(benchmark::State& state) {
    const int figure = static_cast<int>(state.range(0));
    const CipherPreset preset =
        state.range(1) == 3 ? CipherPreset::SqlCipher3 : CipherPreset::SqlCipher4;
    const QString key = QStringLiteral("bench");
    const QString plainFile = largeTableFile(largestBenchRows());
    const QString keyedFile = largeTableFile(largestBenchRows(), key, preset);
    DataWindow w(plainFile, {});
    std::vector<double> plain, keyed;
    bool keyedFirst = false;
    for (auto _ : state) {
        for (const bool isKeyed : {keyedFirst, !keyedFirst}) {
            w.reopen(isKeyed ? keyedFile : plainFile, isKeyed ? key : QString());
            (isKeyed ? keyed : plain).push_back(figureMs(w, figure));
        }
        keyedFirst = !keyedFirst;
        state.SetIterationTime(keyed.back() / 1000);
    }
    state.counters["plain_ms"] = medianOf(plain);
    state.counters["keyed_ms"] = medianOf(keyed);
    state.counters["keyed_ratio"] = medianOf(keyed) / medianOf(plain);
}

BENCHMARK(BM_OrderByClick)
    ->Arg(0)
    ->ArgName("keyed")
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OrderWithoutSortClick)
    ->Arg(0)
    ->Arg(1)
    ->ArgName("indexed")
    ->UseManualTime()
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FilterMiddleRow)
    ->Args({0, 0})
    ->Args({1, 0})
    ->ArgNames({"letters", "keyed"})
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WholeCount)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FilterMiddleRow)
    ->Name("Keyed/BM_FilterMiddleRow")
    ->Args({0, 1})
    ->ArgNames({"letters", "keyed"})
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OrderByClick)
    ->Name("Keyed/BM_OrderByClick")
    ->Arg(1)
    ->ArgName("keyed")
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KeyedToPlain)
    ->Name("Keyed/BM_KeyedToPlain")
    ->ArgsProduct({{0, 1, 2}, {4, 3}})
    ->ArgNames({"figure", "format"})
    ->UseManualTime()
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    return runWindowBenchmarks(argc, argv);
}
