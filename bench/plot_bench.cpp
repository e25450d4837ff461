// The chart dock through the real main window (offscreen) over the generated table of
// largestBenchRows() rows (10M unless WORKBENCH_BENCH_ROWS says otherwise): 视图 / 图表 shown
// with table t selected, X the row number and Y column b, measured with bare sqlite3_step loops
// over the same rows within each iteration of the same run:
// - the first points drawn, against a bare SELECT b FROM t LIMIT 2000 (the first batch's rows);
// - the whole sample (100,000 points, every 100th row of 10M) drawn, against a bare loop that
//   steps every row of SELECT b FROM t and reads every 100th, with the longest time the window's
//   event loop waited meanwhile.
#include "BareStepLoop.h"
#include "LargeTable.h"
#include "WindowMeasures.h"
#include "app/MainForm.h"
#include "app/PlotDock.h"
#include "support/WindowFixture.h"

#include <QApplication>
#include <QChartView>
#include <QElapsedTimer>
#include <QTest>

#include <benchmark/benchmark.h>

#include <cstdio>

namespace {

// Steps every row of `sql` and reads the first column of every `step`-th, as the sample does.
std::int64_t bareSample(SqliteDatabase& db, const char* sql, std::int64_t step, double& sink) {
    const SqliteApi& api = db.api();
    sqlite3_stmt* stmt = nullptr;
    checkSqlite(api, db.handle(), api.prepare_v2(db.handle(), sql, -1, &stmt, nullptr));
    std::int64_t row = 0;
    while (api.step(stmt) == SQLITE_ROW) {
        if (row % step == 0)
            sink += api.column_double(stmt, 0);
        ++row;
    }
    api.finalize(stmt);
    return row;
}

void BM_PlotTable(benchmark::State& state) {
    const std::int64_t rows = largestBenchRows();
    const QString file = largeTableFile(rows);
    WindowFixture fixture;
    fixture.openDatabase(file);
    fixture.main().resize(1400, 900);
    fixture.main().show();
    if (!QTest::qWaitForWindowExposed(&fixture.main()))
        std::fprintf(stderr, "the window did not show\n");
    fixture.selectTable(QStringLiteral("t"));
    auto* dock = fixture.control<PlotDock>("PlotDock");
    SqliteLibrary library(QStringLiteral("libsqlite3.so.0"));
    const std::int64_t step = plotStep(rows, PlotDock::kDefaultMaxPoints);

    double first = 0, bareFirst = 0, whole = 0, bareWhole = 0, stall = 0;
    std::int64_t points = 0;
    for (auto _ : state) {
        double sink = 0;
        {
            QElapsedTimer clock;
            clock.start();
            SqliteDatabase db(library.api(), file, SQLITE_OPEN_READONLY);
            bareSample(db, "SELECT b FROM t LIMIT 2000", 1, sink);
            bareFirst += msSince(clock);
        }
        {
            QElapsedTimer clock;
            clock.start();
            SqliteDatabase db(library.api(), file, SQLITE_OPEN_READONLY);
            if (bareSample(db, "SELECT b FROM t", step, sink) != rows)
                state.SkipWithError("the bare loop did not read every row");
            bareWhole += msSince(clock);
        }
        benchmark::DoNotOptimize(sink);
        if (dock->isVisible())
            fixture.trigger("ShowPlot"); // hidden: shown again, it reads anew
        QCoreApplication::processEvents();
        QElapsedTimer clock;
        clock.start();
        fixture.trigger("ShowPlot");
        processEventsUntil([&] { return dock->pointsDrawn() > 0; });
        dock->chartView()->viewport()->repaint();
        first += msSince(clock);
        stall = std::max(stall, longestStallMs([&] { return !dock->isReading(); }));
        dock->chartView()->viewport()->repaint();
        whole += msSince(clock);
        points = dock->pointsDrawn();
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["rows"] = static_cast<double>(rows);
    state.counters["points"] = static_cast<double>(points);
    state.counters["first_points_ms"] = first / n;
    state.counters["bare_first_ms"] = bareFirst / n;
    state.counters["first_points_ratio_to_bare"] = first / bareFirst;
    state.counters["whole_sample_ms"] = whole / n;
    state.counters["bare_sample_ms"] = bareWhole / n;
    state.counters["whole_sample_ratio_to_bare"] = whole / bareWhole;
    state.counters["longest_stall_ms"] = stall;
    std::printf("first points %.0f ms (%.1fx a bare LIMIT 2000); whole sample of %lld points "
                "%.0f ms, %.2fx a bare sampling loop (%.0f ms); longest stall %.0f ms\n",
                first / n, first / bareFirst, static_cast<long long>(points), whole / n,
                whole / bareWhole, bareWhole / n, stall);
}

BENCHMARK(BM_PlotTable)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace

int main(int argc, char** argv) {
    return runWindowBenchmarks(argc, argv);
}
