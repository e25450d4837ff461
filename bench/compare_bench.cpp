// Comparing two databases: table t of largestBenchRows() rows (10 million unless set) against a
// copy of it that differs in 1% of its rows (0.5% changed, 0.25% deleted, 0.25% added), against,
// in the same run and interleaved with it:
// - sqldiff --primarykey FIRST SECOND > out.sql (Debian's sqlite3-tools), which finds the same
//   differences and writes them as SQL;
// - a bare sqlite3_step loop that reads every cell of both tables.
// Measured: the comparison as the window runs it (both schemas, then every table's rows counted,
// on a thread of its own), and the script of the same pair; each as a ratio to sqldiff's time
// and to the bare loop's, with the highest memory each added. The figures are medians.
#include "BareStepLoop.h"
#include "LargeTable.h"
#include "ProcessMemory.h"
#include "compare/DatabaseCompare.h"
#include "connection/Connection.h"
#include "connection/SqliteLibrary.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <thread>
#include <vector>

namespace {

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

// The copy of `first` that differs from it in 1% of its rows, made once beside it.
QString differingCopy(const QString& first, std::int64_t rows) {
    const QString file = QString(first).replace(QStringLiteral(".sqb"), QStringLiteral("-1pc.sqb"));
    if (QFile::exists(file))
        return file;
    const QString partial = file + QStringLiteral(".part");
    QFile::remove(partial);
    QFile::copy(first, partial);
    {
        Connection db;
        db.setDatabase(partial);
        db.execute(QStringLiteral("PRAGMA journal_mode = OFF"));
        db.execute(QStringLiteral("UPDATE t SET a = a + 1, c = c || '!' WHERE id % 200 = 0"));
        db.execute(QStringLiteral("DELETE FROM t WHERE id % 400 = 1"));
        db.execute(QStringLiteral("INSERT INTO t SELECT id + ") + QString::number(rows) +
                   QStringLiteral(", a, b, c, d, e FROM t WHERE id % 400 = 2"));
        db.close();
    }
    QFile::rename(partial, file);
    return file;
}

// Runs a task of `compare` to its end; false when it failed.
bool finish(DatabaseCompare& compare) {
    while (compare.isRunning())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return !compare.error();
}

void BM_Compare(benchmark::State& state) {
    const std::int64_t rows = state.range(0) == 0 ? 1'000'000 : largestBenchRows();
    const QString sqldiff = QStandardPaths::findExecutable(QStringLiteral("sqldiff"));
    if (sqldiff.isEmpty()) {
        state.SkipWithError("sqldiff is not installed (Debian package sqlite3-tools)");
        return;
    }
    const QString a = largeTableFile(rows);
    const QString b = differingCopy(a, rows);
    const QString out = a + QStringLiteral(".diff.sql");
    SqliteLibrary library(QStringLiteral("libsqlite3.so.0"));
    SqliteDatabase bareA(library.api(), a, SQLITE_OPEN_READONLY);
    SqliteDatabase bareB(library.api(), b, SQLITE_OPEN_READONLY);
    Connection first;
    first.setDatabase(a);
    Connection second;
    second.setDatabase(b);
    std::uint64_t sink = 0;
    bool failed = false;
    std::vector<double> bare, baseline, compared, scripted, compareMemory, scriptMemory;
    std::int64_t differences = 0;
    for (auto _ : state) {
        bare.push_back(secondsOf(
            [&] {
                return stepEveryCell(bareA, "SELECT * FROM t", sink) > 0 &&
                       stepEveryCell(bareB, "SELECT * FROM t", sink) > 0;
            },
            failed));
        baseline.push_back(secondsOf(
            [&] {
                QProcess p;
                p.setStandardOutputFile(out);
                p.start(sqldiff, {QStringLiteral("--primarykey"), a, b});
                return p.waitForFinished(-1) && p.exitCode() == 0;
            },
            failed));
        {
            DatabaseCompare compare(first, second);
            resetPeakResident();
            const double before = residentBytes();
            compared.push_back(secondsOf(
                [&] {
                    compare.startComparison();
                    return finish(compare);
                },
                failed));
            compareMemory.push_back(peakResidentBytes() - before);
            differences = 0;
            for (const TableRowCounts& t : compare.counts())
                differences += t.onlyFirst + t.onlySecond + t.changed;
        }
        {
            DatabaseCompare compare(first, second);
            resetPeakResident();
            const double before = residentBytes();
            scripted.push_back(secondsOf(
                [&] {
                    compare.startScript();
                    return finish(compare) && !compare.takeScript().empty();
                },
                failed));
            scriptMemory.push_back(peakResidentBytes() - before);
        }
    }
    benchmark::DoNotOptimize(sink);
    QFile::remove(out);
    if (failed)
        state.SkipWithError("a comparison or sqldiff failed");
    state.counters["rows"] = static_cast<double>(rows);
    state.counters["differences"] = static_cast<double>(differences);
    state.counters["bareLoopMs"] = median(bare) * 1000;
    state.counters["sqldiffMs"] = median(baseline) * 1000;
    state.counters["compareMs"] = median(compared) * 1000;
    state.counters["scriptMs"] = median(scripted) * 1000;
    state.counters["compareVsSqldiff"] = median(compared) / median(baseline);
    state.counters["scriptVsSqldiff"] = median(scripted) / median(baseline);
    state.counters["compareVsBareLoop"] = median(compared) / median(bare);
    state.counters["compareAddedMB"] = median(compareMemory) / (1 << 20);
    state.counters["scriptAddedMB"] = median(scriptMemory) / (1 << 20);
}

} // namespace

BENCHMARK(BM_Compare)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

BENCHMARK_MAIN();
