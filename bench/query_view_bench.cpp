// The query tab through the real main window (offscreen): `SELECT * FROM t` over a generated table
// of 1M rows and of largestBenchRows() rows (10M unless WORKBENCH_BENCH_ROWS says otherwise),
// against bare sqlite3_step loops over the same rows, run before each iteration so that every
// ratio compares medians of interleaved runs:
// - first rows drawn after "执行", against a bare SELECT * FROM t LIMIT 100, with the time the grid
//   takes to draw the same rows again and the time the click itself took (the statement prepared
//   and started);
// - the whole result read and kept until the outcome line tells its rows, against a bare loop
//   that reads every cell of the same SELECT, with the memory the result added and the highest
//   memory meanwhile (rows past the result's memory budget go to a temporary file), and in a
//   second run the longest time the window's event loop waited meanwhile.
#include "BareStepLoop.h"
#include "LargeTable.h"
#include "WindowMeasures.h"
#include "app/LongOperation.h"
#include "app/MainForm.h"
#include "support/WindowFixture.h"
#include "rows/RowWindow.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

const char kSelect[] = "SELECT * FROM t";
const char kFirstRows[] = "SELECT * FROM t LIMIT 100";

std::int64_t rowsOf(const benchmark::State& state) {
    return state.range(0) == 0 ? 1'000'000 : largestBenchRows();
}

// The main window with the generated table's file open on the query tab, and a bare handle on
// the same file for the baselines.
struct QueryWindow {
    explicit QueryWindow(const QString& file)
        : library(QStringLiteral("libsqlite3.so.0")),
          bareDb(library.api(), file, SQLITE_OPEN_READONLY) {
        showMainWindowOn(fixture, file, 2);
    }
    QTableView* grid() { return fixture.grid("DBGrid2"); }
    bool running() { return fixture.main().findChild<LongOperation*>()->isRunning(); }
    QString outcome() { return fixture.control<QLabel>("QueryOutcome")->text(); }
    // Types the SELECT and presses "执行".
    void execute() {
        fixture.control<QPlainTextEdit>("SqlMemo")->setPlainText(QString::fromLatin1(kSelect));
        fixture.button("QueryBySql")->click();
    }
    // Stops the statement and waits until it has ended.
    void stop() {
        fixture.main().findChild<LongOperation*>()->stop();
        processEventsUntil([&] { return !running(); });
    }
    // Milliseconds of a bare loop over `sql`; `rows` is set to the rows it gave.
    double bareMs(const char* sql, std::int64_t& rows) {
        QElapsedTimer clock;
        clock.start();
        rows = stepEveryCell(bareDb, sql, sink);
        return msSince(clock);
    }
    WindowFixture fixture;
    SqliteLibrary library;
    SqliteDatabase bareDb;
    std::uint64_t sink = 0;
};

// From "执行" until the first rows are drawn; the statement is stopped after each.
void BM_QueryTabFirstRows(benchmark::State& state) {
    QueryWindow w(largeTableFile(rowsOf(state)));
    std::vector<double> bare;
    std::vector<double> first;
    std::vector<double> repaint;
    std::vector<double> click;
    bool wrong = false;
    QElapsedTimer clock;
    for (auto _ : state) {
        state.PauseTiming();
        std::int64_t bareRows = 0;
        bare.push_back(w.bareMs(kFirstRows, bareRows));
        wrong = wrong || bareRows != 100;
        state.ResumeTiming();
        clock.start();
        w.execute();
        click.push_back(msSince(clock));
        while (w.grid()->model()->rowCount() == 0 && w.running())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        w.grid()->viewport()->repaint();
        first.push_back(msSince(clock));
        state.PauseTiming();
        wrong = wrong || w.grid()->model()->rowCount() == 0;
        // What drawing the same rows again takes: the part of the first rows that is the grid's.
        clock.start();
        w.grid()->viewport()->repaint();
        repaint.push_back(msSince(clock));
        w.stop();
        state.ResumeTiming();
    }
    if (wrong)
        state.SkipWithError("no rows came");
    benchmark::DoNotOptimize(w.sink);
    state.counters["first_ms"] = medianOf(first);
    state.counters["bare_limit_ms"] = medianOf(bare);
    state.counters["first_ratio"] = medianOf(first) / medianOf(bare);
    state.counters["repaint_ms"] = medianOf(repaint);
    state.counters["click_ms"] = medianOf(click);
}

// From "执行" until the statement's last row is read and kept, the outcome line shown and the
// window drawn. With the second argument 1 the event loop is probed every millisecond for its
// longest stall; the probe keeps the window's thread busy, so the time without it (0) is the
// time the user waits.
void BM_QueryTabWholeResult(benchmark::State& state) {
    const bool probe = state.range(1) != 0;
    const std::int64_t rows = rowsOf(state);
    QueryWindow w(largeTableFile(rows));
    std::vector<double> bare;
    std::vector<double> whole;
    double stall = 0;
    double added = 0;
    double peak = 0;
    bool incomplete = false;
    const QString done = QStringLiteral("返回 %1 行").arg(rows);
    QElapsedTimer clock;
    for (auto _ : state) {
        state.PauseTiming();
        std::int64_t bareRows = 0;
        bare.push_back(w.bareMs(kSelect, bareRows));
        incomplete = incomplete || bareRows != rows;
        // The previous result goes first, so that memory counts one result.
        w.fixture.runQuery(QStringLiteral("SELECT 1"));
        malloc_trim(0);
        const double before = residentBytes();
        const bool peakKnown = resetPeakResident();
        state.ResumeTiming();
        clock.start();
        w.execute();
        if (probe)
            stall = std::max(stall, longestStallMs([&] { return !w.running(); }));
        while (w.running())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        w.grid()->viewport()->repaint();
        whole.push_back(msSince(clock));
        state.PauseTiming();
        added = std::max(added, residentBytes() - before);
        if (peakKnown)
            peak = std::max(peak, peakResidentBytes() - before);
        const auto* model = qobject_cast<const WindowedTableModel*>(w.grid()->model());
        incomplete =
            incomplete || !model || model->totalRows() != rows || !w.outcome().startsWith(done);
        state.ResumeTiming();
    }
    if (incomplete)
        state.SkipWithError("the result is incomplete");
    benchmark::DoNotOptimize(w.sink);
    if (probe)
        state.counters["longest_stall_ms"] = stall;
    state.counters["memory_added_MB"] = added / (1024.0 * 1024.0);
    state.counters["peak_added_MB"] = peak / (1024.0 * 1024.0);
    state.counters["bare_loop_ms"] = medianOf(bare);
    state.counters["whole_ms"] = medianOf(whole);
    state.counters["vs_bare_loop"] = medianOf(whole) / medianOf(bare);
}

} // namespace

BENCHMARK(BM_QueryTabFirstRows)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(5);
BENCHMARK(BM_QueryTabWholeResult)
    ->ArgsProduct({{0, 1}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

int main(int argc, char** argv) {
    return runWindowBenchmarks(argc, argv);
}
