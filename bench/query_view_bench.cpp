// The query tab through the real main window (offscreen): `SELECT * FROM t` over a generated table
// of 1M rows and of largestBenchRows() rows (10M unless WORKBENCH_BENCH_ROWS says otherwise),
// against bare sqlite3_step loops over the same rows in the same run:
// - first rows drawn after "执行", against a bare SELECT ... LIMIT 100 of the same rows;
// - the whole result read and kept, against a bare loop that reads every cell of the same SELECT
//   (also run before each iteration, so that the ratio compares medians of interleaved runs),
//   with the memory the result added (rows past the result's memory budget go to a temporary
//   file), and in a second run the longest time the window's event loop waited meanwhile.
#include "BareStepLoop.h"
#include "LargeTable.h"
#include "WindowMeasures.h"
#include "app/LongOperation.h"
#include "app/MainForm.h"
#include "support/WindowFixture.h"
#include "views/RowWindow.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QTimer>

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

const char kSelect[] = "SELECT * FROM t";

std::int64_t rowsOf(const benchmark::State& state) {
    return state.range(0) == 0 ? 1'000'000 : largestBenchRows();
}

// The main window with the generated table's file open on the query tab, the SELECT typed.
struct QueryWindow {
    explicit QueryWindow(const QString& file) {
        fixture.openDatabase(file);
        fixture.main().resize(1100, 800);
        fixture.main().show();
        fixture.control<QTabWidget>("PageControl1")->setCurrentIndex(2);
        if (!QTest::qWaitForWindowExposed(&fixture.main()))
            std::fprintf(stderr, "the window did not show\n");
        QCoreApplication::processEvents();
    }
    QTableView* grid() { return fixture.grid("DBGrid2"); }
    bool running() { return fixture.main().findChild<LongOperation*>()->isRunning(); }
    // Types the SELECT and presses "执行".
    void execute() {
        fixture.control<QPlainTextEdit>("SqlMemo")->setPlainText(QString::fromLatin1(kSelect));
        fixture.button("QueryBySql")->click();
    }
    // Stops the statement and waits until it has ended.
    void stop() {
        fixture.main().findChild<LongOperation*>()->stop();
        while (running())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    WindowFixture fixture;
};

// The bare loop over `sql` on the generated table, which must give `rows` rows.
void bareLoop(benchmark::State& state, const char* sql, std::int64_t rows) {
    const QString file = largeTableFile(rowsOf(state));
    SqliteLibrary library(QStringLiteral("libsqlite3.so.0"));
    SqliteDatabase db(library.api(), file, SQLITE_OPEN_READONLY);
    std::uint64_t sink = 0;
    for (auto _ : state)
        if (stepEveryCell(db, sql, sink) != rows)
            state.SkipWithError("wrong row count");
    benchmark::DoNotOptimize(sink);
}

void BM_BareFirst100Rows(benchmark::State& state) {
    bareLoop(state, "SELECT * FROM t LIMIT 100", 100);
}

// From "执行" until the first rows are drawn; the statement is stopped after each.
void BM_QueryTabFirstRows(benchmark::State& state) {
    QueryWindow w(largeTableFile(rowsOf(state)));
    bool noRows = false;
    for (auto _ : state) {
        w.execute();
        while (w.grid()->model()->rowCount() == 0 && w.running())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        w.grid()->viewport()->repaint();
        state.PauseTiming();
        noRows = noRows || w.grid()->model()->rowCount() == 0;
        w.stop();
        state.ResumeTiming();
    }
    if (noRows)
        state.SkipWithError("no rows came");
}

void BM_BareSelectAll(benchmark::State& state) {
    bareLoop(state, kSelect, rowsOf(state));
}

// From "执行" until the statement's last row is read and kept, the window drawn. With the second
// argument 1 the event loop is probed every millisecond for its longest stall; the probe keeps
// the window's thread busy, so the time without it (0) is the time the user waits.
void BM_QueryTabWholeResult(benchmark::State& state) {
    const bool probe = state.range(1) != 0;
    const QString file = largeTableFile(rowsOf(state));
    QueryWindow w(file);
    SqliteLibrary library(QStringLiteral("libsqlite3.so.0"));
    SqliteDatabase bareDb(library.api(), file, SQLITE_OPEN_READONLY);
    std::uint64_t sink = 0;
    std::vector<double> bare;
    std::vector<double> whole;
    double stall = 0;
    double added = 0;
    bool incomplete = false;
    QElapsedTimer clock;
    for (auto _ : state) {
        state.PauseTiming();
        clock.start();
        incomplete = incomplete || stepEveryCell(bareDb, kSelect, sink) != rowsOf(state);
        bare.push_back(static_cast<double>(clock.nsecsElapsed()) / 1e6);
        // The previous result goes first, so that memory counts one result.
        w.fixture.runQuery(QStringLiteral("SELECT 1"));
        malloc_trim(0);
        const double before = residentBytes();
        state.ResumeTiming();
        clock.start();
        w.execute();
        if (probe)
            stall = std::max(stall, longestStallMs([&] { return !w.running(); }));
        while (w.running())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        w.grid()->viewport()->repaint();
        whole.push_back(static_cast<double>(clock.nsecsElapsed()) / 1e6);
        state.PauseTiming();
        added = std::max(added, residentBytes() - before);
        const auto* model = qobject_cast<const WindowedTableModel*>(w.grid()->model());
        incomplete = incomplete || !model || model->totalRows() != rowsOf(state);
        state.ResumeTiming();
    }
    if (incomplete)
        state.SkipWithError("the result is incomplete");
    benchmark::DoNotOptimize(sink);
    if (probe)
        state.counters["longest_stall_ms"] = stall;
    state.counters["memory_added_MB"] = added / (1024.0 * 1024.0);
    state.counters["bare_loop_ms"] = median(bare);
    state.counters["whole_ms"] = median(whole);
    state.counters["vs_bare_loop"] = median(whole) / median(bare);
}

void sizes(benchmark::internal::Benchmark* b) {
    b->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
}

} // namespace

BENCHMARK(BM_BareFirst100Rows)->Apply(sizes);
BENCHMARK(BM_QueryTabFirstRows)->Apply(sizes)->Iterations(5);
BENCHMARK(BM_BareSelectAll)->Apply(sizes)->Iterations(3);
BENCHMARK(BM_QueryTabWholeResult)
    ->ArgsProduct({{0, 1}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
