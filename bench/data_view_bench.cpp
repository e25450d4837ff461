// The data tab through the real main window (offscreen): selecting a generated table of 1M rows
// and of largestBenchRows() rows (10M unless WORKBENCH_BENCH_ROWS says otherwise), against bare
// sqlite3_step loops over the same rows in the same run:
// - first rows drawn after the selection, against a bare SELECT ... LIMIT 100 of the same rows;
// - the whole background count, against a bare loop that reads the same rowids, with the longest
//   time the window's event loop waited meanwhile and the memory the open table added;
// - Ctrl+End and jumps to other rows once the rows are counted.
// Add --benchmark_filter=Keyed to measure the encrypted copy of the largest table too.
#include "BareStepLoop.h"
#include "LargeTable.h"
#include "WindowMeasures.h"
#include "app/MainForm.h"
#include "grid/TableGridView.h"
#include "support/WindowFixture.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <cstdio>

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <algorithm>
#include <random>

namespace {

std::int64_t rowsOf(const benchmark::State& state) {
    return state.range(0) == 0 ? 1'000'000 : largestBenchRows();
}

QString keyOf(const benchmark::State& state) {
    return state.range(1) ? QStringLiteral("bench") : QString();
}

// The encrypted copies: SQLCipher 4 (keyed = 4) and SQLCipher 3 (keyed = 3).
CipherPreset presetOf(const benchmark::State& state) {
    return state.range(1) == 3 ? CipherPreset::SqlCipher3 : CipherPreset::SqlCipher4;
}

// The main window with the generated table's file open on the data tab.
struct OpenWindow {
    explicit OpenWindow(const QString& file, const QString& key) {
        fixture.openDatabase(file, key);
        showOnPage(fixture, 1);
    }
    TableGridView* grid() { return fixture.control<TableGridView>("DBGrid1"); }
    const TableDataset& data() { return fixture.main().tableDataset(); }
    // Selects the table and draws the grid: what the user waits for.
    void select() {
        fixture.selectTable(QStringLiteral("t"));
        grid()->viewport()->repaint();
    }
    // Leaves the table (selects the root node), closing its rows.
    void leave() { fixture.selectNode(fixture.tree()->topLevelItem(0)); }
    WindowFixture fixture;
};

void BM_BareFirst100Rows(benchmark::State& state) {
    const QString file = largeTableFile(rowsOf(state), keyOf(state), presetOf(state));
    SqliteLibrary library(QStringLiteral("libsqlite3.so.0"));
    std::uint64_t sink = 0;
    for (auto _ : state) {
        // The key is derived on every open, as the window does once per open.
        SqliteDatabase db(library.api(), benchTarget(file, keyOf(state)), SQLITE_OPEN_READONLY);
        stepEveryCell(db, "SELECT *, rowid FROM t ORDER BY rowid LIMIT 100", sink);
    }
    benchmark::DoNotOptimize(sink);
}

void BM_WindowFirstRows(benchmark::State& state) {
    OpenWindow w(largeTableFile(rowsOf(state), keyOf(state), presetOf(state)), keyOf(state));
    for (auto _ : state) {
        w.select();
        state.PauseTiming();
        w.leave();
        state.ResumeTiming();
    }
}

// Opening the file with its password (its format found, its key derived) until the table's first
// rows are drawn: what the user waits for after the password prompt.
void BM_WindowOpenFirstRows(benchmark::State& state) {
    const QString file = largeTableFile(rowsOf(state), keyOf(state), presetOf(state));
    OpenWindow w(file, keyOf(state));
    for (auto _ : state) {
        state.PauseTiming();
        w.fixture.trigger("N8");
        state.ResumeTiming();
        w.fixture.openDatabase(file, keyOf(state));
        w.select();
    }
}

void BM_BareRowidLoop(benchmark::State& state) {
    const QString file = largeTableFile(rowsOf(state), keyOf(state), presetOf(state));
    SqliteLibrary library(QStringLiteral("libsqlite3.so.0"));
    SqliteDatabase db(library.api(), benchTarget(file, keyOf(state)), SQLITE_OPEN_READONLY);
    std::uint64_t sink = 0;
    for (auto _ : state)
        stepEveryCell(db, "SELECT rowid FROM t ORDER BY rowid", sink);
    benchmark::DoNotOptimize(sink);
}

// The whole background count after a selection, as the window runs it.
void BM_WindowWholeCount(benchmark::State& state) {
    OpenWindow w(largeTableFile(rowsOf(state), keyOf(state), presetOf(state)), keyOf(state));
    double stall = 0;
    double added = 0;
    for (auto _ : state) {
        malloc_trim(0);
        const double before = residentBytes();
        w.select();
        stall = std::max(stall, longestStallMs([&] { return w.data().isComplete(); }));
        state.PauseTiming();
        added = std::max(added, residentBytes() - before);
        if (w.data().rowCount() != rowsOf(state))
            state.SkipWithError("the count is wrong");
        w.leave();
        state.ResumeTiming();
    }
    state.counters["longest_stall_ms"] = stall;
    state.counters["memory_added_MB"] = added / (1024.0 * 1024.0);
}

// Ctrl+End, then jumps to rows spread over the table, each drawn.
void BM_WindowJumps(benchmark::State& state) {
    OpenWindow w(largeTableFile(rowsOf(state), keyOf(state), presetOf(state)), keyOf(state));
    w.select();
    longestStallMs([&] { return w.data().isComplete(); });
    const std::int64_t rows = rowsOf(state);
    std::mt19937_64 random(7);
    double ctrlEndMs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        w.grid()->setCurrentSourceCell(0, 0);
        w.grid()->viewport()->repaint();
        state.ResumeTiming();
        QElapsedTimer clock;
        clock.start();
        QTest::keyClick(w.grid(), Qt::Key_End, Qt::ControlModifier);
        w.grid()->viewport()->repaint();
        ctrlEndMs = std::max(ctrlEndMs, static_cast<double>(clock.nsecsElapsed()) / 1e6);
        for (int i = 0; i < 10; ++i) {
            w.grid()->setCurrentSourceCell(static_cast<std::int64_t>(random() % rows), 0);
            w.grid()->viewport()->repaint();
        }
    }
    state.counters["ctrl_end_ms"] = ctrlEndMs;
    if (w.data().currentRow() < 0)
        state.SkipWithError("no current row");
}

void rowsAndKeys(benchmark::internal::Benchmark* b, bool largestOnly = false) {
    if (!largestOnly)
        b->Args({0, 0});
    b->Args({1, 0});
    b->ArgNames({"largest", "keyed"});
    b->Unit(benchmark::kMillisecond);
}

void keyed(benchmark::internal::Benchmark* b) {
    b->Args({1, 4});
    b->Args({1, 3});
    b->ArgNames({"largest", "keyed"});
    b->Unit(benchmark::kMillisecond);
}

BENCHMARK(BM_BareFirst100Rows)->Apply([](auto* b) { rowsAndKeys(b); });
BENCHMARK(BM_WindowFirstRows)->Apply([](auto* b) { rowsAndKeys(b); });
BENCHMARK(BM_BareRowidLoop)->Apply([](auto* b) { rowsAndKeys(b); }) -> Iterations(3);
BENCHMARK(BM_WindowWholeCount)->Apply([](auto* b) { rowsAndKeys(b); }) -> Iterations(3);
BENCHMARK(BM_WindowJumps)->Apply([](auto* b) { rowsAndKeys(b); }) -> Iterations(5);
BENCHMARK(BM_WindowOpenFirstRows)->Apply([](auto* b) { rowsAndKeys(b, true); });
BENCHMARK(BM_BareFirst100Rows)->Name("Keyed/BM_BareFirst100Rows")->Apply(keyed);
BENCHMARK(BM_WindowOpenFirstRows)->Name("Keyed/BM_WindowOpenFirstRows")->Apply(keyed);
BENCHMARK(BM_WindowFirstRows)->Name("Keyed/BM_WindowFirstRows")->Apply(keyed);
BENCHMARK(BM_BareRowidLoop)->Name("Keyed/BM_BareRowidLoop")->Apply(keyed)->Iterations(1);
BENCHMARK(BM_WindowWholeCount)->Name("Keyed/BM_WindowWholeCount")->Apply(keyed)->Iterations(1);

} // namespace

int main(int argc, char** argv) {
    return runWindowBenchmarks(argc, argv);
}
