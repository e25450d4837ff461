// A table without rowid on the data tab of the real main window (offscreen): table w keyed by a
// text and an integer column, of largestBenchRows() rows (10M unless WORKBENCH_BENCH_ROWS says
// otherwise), against bare sqlite3_step loops over the same rows in the same run:
// - the first rows drawn after the selection, against a bare SELECT ... ORDER BY key LIMIT 100;
// - Ctrl+End once the rows are counted, against the same bare read of the last 100 rows;
// - the whole background count, with the longest time the window could not react;
// - a click on the title of an unindexed column: the first ordered row drawn, against a bare
//   SELECT ... ORDER BY a LIMIT 100, and the whole order, against a bare sort of the keys.
#include "BareStepLoop.h"
#include "LargeTable.h"
#include "WindowMeasures.h"
#include "app/MainForm.h"
#include "grid/TableGridView.h"
#include "support/WindowFixture.h"

#include <QElapsedTimer>
#include <QHeaderView>
#include <QTest>
#include <QTreeWidget>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// A file holding w(region TEXT, n INTEGER, a INTEGER, c TEXT, PRIMARY KEY (region, n)) WITHOUT
// ROWID with `rows` rows, made once beside the benchmark program.
QString keyedTableFile(std::int64_t rows) {
    const QString file = benchDataFolder() + QStringLiteral("/w-%1.sqb").arg(rows);
    if (QFileInfo::exists(file))
        return file;
    std::fprintf(stderr, "generating %lld rows in %s ...\n", static_cast<long long>(rows),
                 qPrintable(file));
    const QString partial = file + QStringLiteral(".part");
    QFile::remove(partial);
    {
        Connection db;
        db.setDatabase(partial);
        db.execute(QStringLiteral("PRAGMA journal_mode = OFF"));
        db.execute(QStringLiteral("PRAGMA synchronous = OFF"));
        db.execute(QStringLiteral("CREATE TABLE w(region TEXT, n INTEGER, a INTEGER, c TEXT, "
                                  "PRIMARY KEY (region, n)) WITHOUT ROWID"));
        // In key order, so that the rows go in at the end of the tree.
        db.execute(
            QStringLiteral("INSERT INTO w SELECT 'region-' || substr('0000' || (x / 100000), "
                           "-4, 4), x % 100000, x * 7 % 100000, 'customer-' || x FROM "
                           "(WITH RECURSIVE c(x) AS (SELECT 0 UNION ALL SELECT x + 1 FROM c "
                           "WHERE x < ") +
            QString::number(rows - 1) + QStringLiteral(") SELECT x FROM c)"));
        db.close();
    }
    QFile::rename(partial, file);
    return file;
}

struct OpenWindow {
    explicit OpenWindow(const QString& file) {
        fixture.openDatabase(file);
        showOnPage(fixture, 1);
    }
    TableGridView* grid() { return fixture.control<TableGridView>("DBGrid1"); }
    const TableDataset& data() { return fixture.main().tableDataset(); }
    void select() {
        fixture.selectTable(QStringLiteral("w"));
        grid()->viewport()->repaint();
    }
    void leave() { fixture.selectNode(fixture.tree()->topLevelItem(0)); }
    WindowFixture fixture;
};

void bareRows(benchmark::State& state, const char* sql) {
    const QString file = keyedTableFile(largestBenchRows());
    SqliteLibrary library(QStringLiteral("libsqlite3.so.0"));
    std::uint64_t sink = 0;
    for (auto _ : state) {
        SqliteDatabase db(library.api(), benchTarget(file, {}), SQLITE_OPEN_READONLY);
        stepEveryCell(db, sql, sink);
    }
    benchmark::DoNotOptimize(sink);
}

void BM_BareKeyFirst100Rows(benchmark::State& state) {
    bareRows(state, "SELECT * FROM w ORDER BY region, n LIMIT 100");
}

void BM_BareKeyLast100Rows(benchmark::State& state) {
    bareRows(state, "SELECT * FROM w ORDER BY region DESC, n DESC LIMIT 100");
}

void BM_WindowFirstRows(benchmark::State& state) {
    OpenWindow w(keyedTableFile(largestBenchRows()));
    for (auto _ : state) {
        w.select();
        state.PauseTiming();
        if (w.data().rowCount() == 0)
            state.SkipWithError("no rows shown");
        w.leave();
        state.ResumeTiming();
    }
}

// Ctrl+End once the rows are counted: the last row drawn.
void BM_WindowCtrlEnd(benchmark::State& state) {
    OpenWindow w(keyedTableFile(largestBenchRows()));
    w.select();
    const double stall = longestStallMs([&] { return w.data().isComplete(); });
    for (auto _ : state) {
        state.PauseTiming();
        w.grid()->setCurrentSourceCell(0, 0);
        w.grid()->viewport()->repaint();
        state.ResumeTiming();
        QTest::keyClick(w.grid(), Qt::Key_End, Qt::ControlModifier);
        w.grid()->viewport()->repaint();
    }
    state.counters["count_longest_stall_ms"] = stall;
    if (w.data().currentRow() != largestBenchRows() - 1)
        state.SkipWithError("Ctrl+End did not reach the last row");
}

double bareMs(const QString& file, const char* sql) {
    SqliteLibrary library(QStringLiteral("libsqlite3.so.0"));
    QElapsedTimer clock;
    clock.start();
    SqliteDatabase db(library.api(), benchTarget(file, {}), SQLITE_OPEN_READONLY);
    std::uint64_t sink = 0;
    stepEveryCell(db, sql, sink);
    benchmark::DoNotOptimize(sink);
    return msSince(clock);
}

// A click on the title of a (not indexed), the rows counted first.
void BM_WindowOrderByClick(benchmark::State& state) {
    const QString file = keyedTableFile(largestBenchRows());
    OpenWindow w(file);
    std::vector<double> first, bareFirst, whole, bareWhole;
    double stall = 0;
    for (auto _ : state) {
        w.leave();
        w.select();
        processEventsUntil([&] { return w.data().isComplete(); });
        bareFirst.push_back(bareMs(file, "SELECT * FROM w ORDER BY a LIMIT 100"));
        QHeaderView* titles = w.grid()->horizontalHeader();
        QElapsedTimer clock;
        clock.start();
        QTest::mouseClick(titles->viewport(), Qt::LeftButton, {},
                          QPoint(titles->sectionViewportPosition(2) + 5, titles->height() / 2));
        processEventsUntil([&] { return w.data().rowCount() > 0; });
        w.grid()->viewport()->repaint();
        first.push_back(msSince(clock));
        stall = std::max(stall, longestStallMs([&] { return w.data().isComplete(); }));
        whole.push_back(msSince(clock));
        state.SetIterationTime(first.back() / 1000);
        w.leave();
        bareWhole.push_back(bareMs(file, "SELECT region, n FROM w ORDER BY a, region, n"));
    }
    state.counters["first_ms"] = medianOf(first);
    state.counters["bare_limit_ms"] = medianOf(bareFirst);
    state.counters["first_ratio"] = medianOf(first) / medianOf(bareFirst);
    state.counters["whole_ms"] = medianOf(whole);
    state.counters["whole_ratio"] = medianOf(whole) / medianOf(bareWhole);
    state.counters["longest_stall_ms"] = stall;
}

void largest(benchmark::internal::Benchmark* b) {
    b->Unit(benchmark::kMillisecond);
}

BENCHMARK(BM_BareKeyFirst100Rows)->Apply(largest);
BENCHMARK(BM_WindowFirstRows)->Apply(largest);
BENCHMARK(BM_BareKeyLast100Rows)->Apply(largest);
BENCHMARK(BM_WindowCtrlEnd)->Apply(largest)->Iterations(20);
BENCHMARK(BM_WindowOrderByClick)->Apply(largest)->UseManualTime()->Iterations(3);

} // namespace

int main(int argc, char** argv) {
    return runWindowBenchmarks(argc, argv);
}
