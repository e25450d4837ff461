// Exporting a table of 1,000,000 rows x 6 columns to CSV and to SQL, in the slices the window
// runs it in, against a bare sqlite3_step loop that reads every column of the same rows.
#include "BareStepLoop.h"
#include "LargeTable.h"
#include "connection/Connection.h"
#include "connection/SqliteLibrary.h"
#include "export/ExportJob.h"
#include "export/TableExport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <benchmark/benchmark.h>

#include <chrono>

namespace {

constexpr int kRows = 1'000'000;
const char kSelect[] = "SELECT id, a, b, c, d, e FROM t ORDER BY rowid";

using Clock = std::chrono::steady_clock;

double seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

// The bare loop's time over the rows, measured once per process (best of three): the export's
// figures are given against it.
double bareLoopSeconds() {
    static const double best = [] {
        SqliteLibrary library(QStringLiteral("libsqlite3.so.0"));
        SqliteDatabase db(library.api(), largeTableFile(kRows), SQLITE_OPEN_READONLY);
        std::uint64_t sink = 0;
        double fastest = 1e9;
        for (int i = 0; i < 3; ++i) {
            const auto start = Clock::now();
            stepEveryCell(db, kSelect, sink);
            fastest = std::min(fastest, seconds(Clock::now() - start));
        }
        benchmark::DoNotOptimize(sink);
        return fastest;
    }();
    return best;
}

// The export as the window drives it: 40 ms slices, the file written beside the target and
// renamed over it at the end.
void exportTable(benchmark::State& state, ExportFormat format) {
    const double bare = bareLoopSeconds();
    const QString source = largeTableFile(kRows);
    const QString target = QFileInfo(source).absolutePath() +
                           (format == ExportFormat::Csv ? QStringLiteral("/export_bench.csv")
                                                        : QStringLiteral("/export_bench.sql"));
    Connection db;
    db.setDatabase(source);
    double best = 1e9;
    std::int64_t slices = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        ExportJob job(std::make_unique<TableExportSource>(db, QStringLiteral("t"),
                                                          TableExportSource::Columns::All),
                      format, target);
        slices = 1;
        while (!job.step(std::chrono::milliseconds(40)))
            ++slices;
        best = std::min(best, seconds(Clock::now() - start));
        if (job.state() != ExportJob::State::Done || job.progress().written != kRows)
            state.SkipWithError(qPrintable(job.error()));
    }
    state.counters["rows"] = kRows;
    state.counters["fileMB"] = static_cast<double>(QFileInfo(target).size()) / (1024.0 * 1024.0);
    state.counters["slices"] = static_cast<double>(slices);
    state.counters["bareLoopMs"] = bare * 1000;
    state.counters["bestVsBareLoop"] = best / bare;
    QFile::remove(target);
}

void BM_ExportCsv(benchmark::State& state) {
    exportTable(state, ExportFormat::Csv);
}

void BM_ExportSql(benchmark::State& state) {
    exportTable(state, ExportFormat::Sql);
}

} // namespace

BENCHMARK(BM_ExportCsv)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_ExportSql)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

BENCHMARK_MAIN();
