// A view's rows on the data tab through the real main window (offscreen): a view over the
// generated table of largestBenchRows() rows (10M unless WORKBENCH_BENCH_ROWS says otherwise),
// chosen on the 架构 tab and browsed, measured in turn with bare sqlite3_step loops over the same
// view within each iteration of the same run:
// - the first rows drawn after 浏览数据, against a bare SELECT * FROM v LIMIT 100;
// - the whole copy into the temporary store, against a bare CREATE TEMP TABLE ... AS SELECT of
//   the view (what one step would take), with the longest time the window's event loop waited
//   meanwhile;
// - the resident memory the copy added at its peak, beside the size of its temporary store;
// - leaving the view for the table, which drops the store (a stall of the window).
#include "BareStepLoop.h"
#include "LargeTable.h"
#include "WindowMeasures.h"
#include "app/MainForm.h"
#include "support/WindowFixture.h"
#include "grid/TableGridView.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTabWidget>
#include <QTest>
#include <QTreeWidget>

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <algorithm>
#include <cstdio>

namespace {

// The generated table's file with view v over all of its rows and columns (a copy, so that the
// table's own file stays as the other benchmarks made it).
QString viewFile() {
    const std::int64_t rows = largestBenchRows();
    const QString file =
        benchDataFolder() + QStringLiteral("/view-%1.sqb").arg(static_cast<long long>(rows));
    if (QFileInfo::exists(file))
        return file;
    const QString partial = file + QStringLiteral(".part");
    QFile::remove(partial);
    QFile::copy(largeTableFile(rows), partial);
    {
        Connection db;
        db.setDatabase(partial);
        db.execute(QStringLiteral("CREATE VIEW v AS SELECT id, a, b, c, d, e FROM t WHERE e >= 0"));
        db.close();
    }
    QFile::rename(partial, file);
    return file;
}

void BM_ViewOpen(benchmark::State& state) {
    const QString file = viewFile();
    const std::int64_t rows = largestBenchRows();
    WindowFixture fixture;
    fixture.openDatabase(file);
    fixture.main().resize(1100, 800);
    fixture.main().show();
    if (!QTest::qWaitForWindowExposed(&fixture.main()))
        std::fprintf(stderr, "the window did not show\n");
    auto* tabs = fixture.control<QTabWidget>("PageControl1");
    auto* objects = fixture.control<QTreeWidget>("SchemaObjects");
    auto* grid = fixture.control<TableGridView>("DBGrid1");
    const TableDataset& data = fixture.main().tableDataset();
    SqliteLibrary library(QStringLiteral("libsqlite3.so.0"));

    double windowFirst = 0, bareFirst = 0, windowCopy = 0, bareCopy = 0;
    double stall = 0, added = 0, store = 0, leave = 0;
    for (auto _ : state) {
        std::uint64_t sink = 0;
        {
            QElapsedTimer clock;
            clock.start();
            SqliteDatabase db(library.api(), file, SQLITE_OPEN_READONLY);
            stepEveryCell(db, "SELECT * FROM v LIMIT 100", sink);
            bareFirst += msSince(clock);
        }
        {
            SqliteDatabase db(library.api(), file, SQLITE_OPEN_READONLY);
            QElapsedTimer clock;
            clock.start();
            db.run(QStringLiteral("CREATE TEMP TABLE copied AS SELECT * FROM v"));
            bareCopy += msSince(clock);
        }
        benchmark::DoNotOptimize(sink);

        tabs->setCurrentWidget(fixture.control<QWidget>("SchemaTab"));
        objects->setCurrentItem(
            objects->findItems(QStringLiteral("v"), Qt::MatchExactly | Qt::MatchRecursive)
                .value(0));
        QCoreApplication::processEvents();
        malloc_trim(0);
        const double before = residentBytes();
        double peak = before;
        QElapsedTimer clock;
        clock.start();
        fixture.click("BrowseObject");
        while (data.rowCount() == 0)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        grid->viewport()->repaint();
        windowFirst += msSince(clock);
        stall = std::max(stall, longestStallMs([&] {
                             peak = std::max(peak, residentBytes());
                             return data.isComplete();
                         }));
        windowCopy += msSince(clock);
        added = std::max(added, peak - before);
        const ResultSet pages = fixture.main().connection().fetch(
            QStringLiteral("SELECT page_count * page_size FROM pragma_page_count('temp'), "
                           "pragma_page_size('temp')"));
        store = std::max(store, static_cast<double>(pages.integer(0, 0)));
        if (data.rowCount() != rows)
            state.SkipWithError("the view's rows are not all there");
        // Leaves the view for the table, which drops its store (outside the first rows' time).
        QElapsedTimer leaving;
        leaving.start();
        fixture.selectTable(QStringLiteral("t"));
        leave = std::max(leave, msSince(leaving));
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["first_rows_ms"] = windowFirst / n;
    state.counters["bare_limit100_ms"] = bareFirst / n;
    state.counters["first_rows_ratio_to_bare"] = windowFirst / bareFirst;
    state.counters["copy_ms"] = windowCopy / n;
    state.counters["bare_copy_ms"] = bareCopy / n;
    state.counters["copy_ratio_to_bare"] = windowCopy / bareCopy;
    state.counters["longest_stall_ms"] = stall;
    state.counters["memory_added_MB"] = added / (1024.0 * 1024.0);
    state.counters["temp_store_MB"] = store / (1024.0 * 1024.0);
    state.counters["leave_ms"] = leave;
    std::printf("first rows: %.1f ms, %.1fx a bare LIMIT 100 (%.2f ms); whole copy %.2fx a bare "
                "copy; longest stall %.0f ms; memory added %.1f MB beside a %.0f MB store; "
                "leaving the view (its store dropped) %.0f ms\n",
                windowFirst / n, windowFirst / bareFirst, bareFirst / n, windowCopy / bareCopy,
                stall, added / (1024.0 * 1024.0), store / (1024.0 * 1024.0), leave);
}

BENCHMARK(BM_ViewOpen)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

} // namespace

int main(int argc, char** argv) {
    return runWindowBenchmarks(argc, argv);
}
