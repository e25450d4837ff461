// Exporting table t (1M rows, and largestBenchRows() rows) to CSV, to SQL and to JSON (an array,
// and one object per line), in the slices the window runs it in, against, in the same run and
// interleaved with it:
// - the sqlite3 shell writing the same CSV: sqlite3 -csv -header FILE 'SELECT * FROM t' > out.csv
// - the sqlite3 shell writing the table as SQL: sqlite3 FILE '.dump t' > out.sql
// - a bare sqlite3_step loop that reads every column of the same rows.
// Each iteration runs all seven once; the figures are medians, each export's as a ratio to the
// shell's and to the bare loop's of the same run, and each JSON export's to our CSV export's.
#include "BareStepLoop.h"
#include "LargeTable.h"
#include "connection/Connection.h"
#include "connection/SqliteLibrary.h"
#include "export/ExportJob.h"
#include "export/TableExport.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <vector>

namespace {

const char kSelect[] = "SELECT * FROM t";

using Clock = std::chrono::steady_clock;

double secondsOf(const std::function<bool()>& work, bool& failed) {
    const auto start = Clock::now();
    failed = !work() || failed;
    return std::chrono::duration<double>(Clock::now() - start).count();
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// The export as the window drives it: 40 ms slices, the file written beside the target and
// renamed over it at the end.
bool exportTable(Connection& db, ExportFormat format, const QString& target, std::int64_t rows) {
    ExportJob job(std::make_unique<TableExportSource>(db, QStringLiteral("t"),
                                                      TableExportSource::Columns::All),
                  format, target);
    while (!job.step(std::chrono::milliseconds(40))) {
    }
    return job.state() == ExportJob::State::Done && job.progress().written == rows;
}

// The sqlite3 shell run on `file` with `arguments`, its output going to `target`.
bool runShell(const QString& shell, QStringList arguments, const QString& target) {
    QProcess p;
    p.setStandardOutputFile(target);
    p.start(shell, arguments);
    return p.waitForFinished(-1) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

void BM_Export(benchmark::State& state) {
    const std::int64_t rows = state.range(0) == 0 ? 1'000'000 : largestBenchRows();
    const QString shell = QStandardPaths::findExecutable(QStringLiteral("sqlite3"));
    if (shell.isEmpty()) {
        state.SkipWithError("the sqlite3 shell is not installed (Debian package sqlite3)");
        return;
    }
    const QString file = largeTableFile(rows);
    const QString folder = QFileInfo(file).absolutePath();
    const QString csv = folder + QStringLiteral("/export_bench.csv");
    const QString sql = folder + QStringLiteral("/export_bench.sql");
    const QString json = folder + QStringLiteral("/export_bench.json");
    SqliteLibrary library(QStringLiteral("libsqlite3.so.0"));
    SqliteDatabase bareDb(library.api(), file, SQLITE_OPEN_READONLY);
    Connection db;
    db.setDatabase(file);
    std::uint64_t sink = 0;
    bool failed = false;
    std::vector<double> bare, shellCsv, ourCsv, shellSql, ourSql, ourJson, ourJsonLines;
    for (auto _ : state) {
        bare.push_back(
            secondsOf([&] { return stepEveryCell(bareDb, kSelect, sink) == rows; }, failed));
        shellCsv.push_back(secondsOf(
            [&] {
                return runShell(shell,
                                {QStringLiteral("-csv"), QStringLiteral("-header"), file,
                                 QString::fromLatin1(kSelect)},
                                csv);
            },
            failed));
        ourCsv.push_back(
            secondsOf([&] { return exportTable(db, ExportFormat::Csv, csv, rows); }, failed));
        shellSql.push_back(secondsOf(
            [&] {
                return runShell(shell, {file, QStringLiteral(".dump t")}, sql);
            },
            failed));
        ourSql.push_back(
            secondsOf([&] { return exportTable(db, ExportFormat::Sql, sql, rows); }, failed));
        ourJson.push_back(
            secondsOf([&] { return exportTable(db, ExportFormat::Json, json, rows); }, failed));
        ourJsonLines.push_back(secondsOf(
            [&] { return exportTable(db, ExportFormat::JsonLines, json, rows); }, failed));
    }
    benchmark::DoNotOptimize(sink);
    if (failed)
        state.SkipWithError("an export or the shell failed");
    state.counters["rows"] = static_cast<double>(rows);
    state.counters["bareLoopMs"] = median(bare) * 1000;
    state.counters["shellCsvMs"] = median(shellCsv) * 1000;
    state.counters["csvMs"] = median(ourCsv) * 1000;
    state.counters["shellSqlMs"] = median(shellSql) * 1000;
    state.counters["sqlMs"] = median(ourSql) * 1000;
    state.counters["csvVsShell"] = median(ourCsv) / median(shellCsv);
    state.counters["csvVsBareLoop"] = median(ourCsv) / median(bare);
    state.counters["sqlVsShellDump"] = median(ourSql) / median(shellSql);
    state.counters["sqlVsBareLoop"] = median(ourSql) / median(bare);
    state.counters["jsonMs"] = median(ourJson) * 1000;
    state.counters["jsonVsCsv"] = median(ourJson) / median(ourCsv);
    state.counters["jsonLinesVsCsv"] = median(ourJsonLines) / median(ourCsv);
    state.counters["jsonVsBareLoop"] = median(ourJson) / median(bare);
    QFile::remove(json);
    QFile::remove(csv);
    QFile::remove(sql);
}

} // namespace

BENCHMARK(BM_Export)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

BENCHMARK_MAIN();
