// Exporting table t (1M rows, and largestBenchRows() rows) through the real main window
// (offscreen): the table selected in the tree and its count read, then 文件 / 导出 / 表数据为 CSV
// (and 为 SQL) with the file name answered, until the status bar tells the rows written. Against,
// in the same run and interleaved with it:
// - the sqlite3 shell writing the same CSV: sqlite3 -csv -header FILE 'SELECT * FROM t' > out.csv
// - the sqlite3 shell writing the table as SQL: sqlite3 FILE '.dump t' > out.sql
// - a bare sqlite3_step loop that reads every column of the same rows.
// Each iteration runs all five once; the figures are medians, each export's as a ratio to the
// shell's and to the bare loop's of the same run.
#include "BareStepLoop.h"
#include "LargeTable.h"
#include "WindowMeasures.h"
#include "app/LongOperation.h"
#include "app/MainForm.h"
#include "support/WindowFixture.h"
#include "rows/TableDataset.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include <benchmark/benchmark.h>

#include <vector>

namespace {

const char kSelect[] = "SELECT * FROM t";

// The sqlite3 shell run with `arguments`, its output going to `target`.
bool runShell(const QString& shell, const QStringList& arguments, const QString& target) {
    QProcess p;
    p.setStandardOutputFile(target);
    p.start(shell, arguments);
    return p.waitForFinished(-1) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// The main window with the generated table's file open and table t selected, its count read.
struct ExportWindow {
    explicit ExportWindow(const QString& file) {
        showMainWindowOn(fixture, file, 1);
        fixture.selectTable(QStringLiteral("t"));
        processEventsUntil([&] { return fixture.main().tableDataset().isComplete(); });
    }
    // Exports the table through the menu command `action` to `target`; true when the status
    // bar then tells that `rows` rows were written to it.
    bool exportTo(const char* action, const QString& target, std::int64_t rows) {
        fixture.prompts.answerSaveFile(target);
        fixture.trigger(action);
        const LongOperation* operation = fixture.main().findChild<LongOperation*>();
        processEventsUntil([&] { return !operation->isRunning(); });
        return fixture.main().statusText() ==
               QStringLiteral("已导出 %1 行到 %2").arg(formatCount(rows), target);
    }
    WindowFixture fixture;
};

void BM_WindowExport(benchmark::State& state) {
    const std::int64_t rows = state.range(0) == 0 ? 1'000'000 : largestBenchRows();
    const QString shell = QStandardPaths::findExecutable(QStringLiteral("sqlite3"));
    if (shell.isEmpty()) {
        state.SkipWithError("the sqlite3 shell is not installed (Debian package sqlite3)");
        return;
    }
    const QString file = largeTableFile(rows);
    const QString folder = QFileInfo(file).absolutePath();
    const QString csv = folder + QStringLiteral("/export_window_bench.csv");
    const QString sql = folder + QStringLiteral("/export_window_bench.sql");
    SqliteLibrary library(QStringLiteral("libsqlite3.so.0"));
    SqliteDatabase bareDb(library.api(), file, SQLITE_OPEN_READONLY);
    ExportWindow w(file);
    std::uint64_t sink = 0;
    bool failed = false;
    std::vector<double> bare, shellCsv, ourCsv, shellSql, ourSql;
    const auto timed = [&](std::vector<double>& into, const auto& work) {
        QElapsedTimer clock;
        clock.start();
        failed = !work() || failed;
        into.push_back(msSince(clock));
    };
    for (auto _ : state) {
        timed(bare, [&] { return stepEveryCell(bareDb, kSelect, sink) == rows; });
        timed(shellCsv, [&] {
            return runShell(shell,
                            {QStringLiteral("-csv"), QStringLiteral("-header"), file,
                             QString::fromLatin1(kSelect)},
                            csv);
        });
        QFile::remove(csv);
        timed(ourCsv, [&] { return w.exportTo("ExportTableCsv", csv, rows); });
        timed(shellSql, [&] { return runShell(shell, {file, QStringLiteral(".dump t")}, sql); });
        QFile::remove(sql);
        timed(ourSql, [&] { return w.exportTo("ExportTableSql", sql, rows); });
    }
    benchmark::DoNotOptimize(sink);
    if (failed || !w.fixture.prompts.unexpected.isEmpty())
        state.SkipWithError("an export or the shell failed");
    state.counters["bare_loop_ms"] = medianOf(bare);
    state.counters["shell_csv_ms"] = medianOf(shellCsv);
    state.counters["csv_ms"] = medianOf(ourCsv);
    state.counters["shell_dump_ms"] = medianOf(shellSql);
    state.counters["sql_ms"] = medianOf(ourSql);
    state.counters["csv_vs_shell"] = medianOf(ourCsv) / medianOf(shellCsv);
    state.counters["csv_vs_bare_loop"] = medianOf(ourCsv) / medianOf(bare);
    state.counters["sql_vs_shell_dump"] = medianOf(ourSql) / medianOf(shellSql);
    state.counters["sql_vs_bare_loop"] = medianOf(ourSql) / medianOf(bare);
    QFile::remove(csv);
    QFile::remove(sql);
}

} // namespace

BENCHMARK(BM_WindowExport)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->UseRealTime();

int main(int argc, char** argv) {
    return runWindowBenchmarks(argc, argv);
}
