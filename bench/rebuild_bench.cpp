// Rebuilding a table of 1,000,000 rows x 6 columns with one column's type changed, against a bare
// INSERT INTO ... SELECT of the same rows into a new table, both in one transaction on a fresh
// copy of the same file. The job runs the way a window drives it: 50 ms slices.
#include "columns/TableRebuildJob.h"
#include "columns/TypeChange.h"
#include "connection/Connection.h"

#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>

namespace {

constexpr int kRows = 1000000;

QTemporaryDir& benchDir() {
    static QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/rebuild-bench-XXXXXX"));
    return dir;
}

// The pristine file: the table with an index, as a user's table might be.
const QString& pristineFile() {
    static const QString file = [] {
        const QString f = benchDir().filePath(QStringLiteral("pristine.sqb"));
        Connection db;
        db.setDatabase(f);
        db.execute(
            QStringLiteral("CREATE TABLE big(id INTEGER PRIMARY KEY, n INTEGER, r REAL, s STRING, "
                           "code VARCHAR(20), day DATE)"));
        db.execute(
            QStringLiteral(
                "INSERT INTO big SELECT x, x * 7 % 100000, x * 0.25, 'name' || x, "
                "'code-' || (x % 100000), date('2000-01-01', '+' || (x % 9000) || ' days') "
                "FROM (WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < ") +
            QString::number(kRows) + QStringLiteral(") SELECT x FROM c)"));
        db.execute(QStringLiteral("CREATE INDEX big_code ON big(code)"));
        db.close();
        return f;
    }();
    return file;
}

// A fresh copy of the pristine file, opened.
void freshCopy(Connection& db) {
    db.close();
    const QString f = benchDir().filePath(QStringLiteral("work.sqb"));
    QFile::remove(f);
    QFile::copy(pristineFile(), f);
    db.setDatabase(f);
    db.open();
}

// Times `statements`, run as one transaction on a fresh copy of the file each time.
void runOnFreshCopies(benchmark::State& state, const QStringList& statements) {
    Connection db;
    for (auto _ : state) {
        state.PauseTiming();
        freshCopy(db);
        state.ResumeTiming();
        db.execute(QStringLiteral("begin transaction"));
        for (const QString& sql : statements)
            db.execute(sql);
        db.execute(QStringLiteral("commit transaction"));
    }
    state.counters["rows"] = kRows;
}

const QString kNewTable = QStringLiteral(
    "CREATE TABLE new_big(id INTEGER PRIMARY KEY, n INTEGER, r REAL, s STRING, code VARCHAR(30), "
    "day DATE)");

// The bare copy: a new table and INSERT INTO ... SELECT of every row.
void BM_BareInsertSelect(benchmark::State& state) {
    runOnFreshCopies(state, {kNewTable, QStringLiteral("INSERT INTO new_big SELECT * FROM big")});
}

// SQLite's procedure written out by hand, for the same change: what the job adds to it (slices,
// checks) is the difference.
void BM_BareProcedure(benchmark::State& state) {
    runOnFreshCopies(state, {kNewTable, QStringLiteral("INSERT INTO new_big SELECT * FROM big"),
                             QStringLiteral("DROP TABLE big"),
                             QStringLiteral("ALTER TABLE new_big RENAME TO big"),
                             QStringLiteral("CREATE INDEX big_code ON big(code)")});
}

// The rebuild: code VARCHAR(20) becomes VARCHAR(30); rows copied in slices of the budget given
// (ms), the old table dropped, the new one renamed, its index built, the schema and the row count
// checked.
void BM_RebuildJob(benchmark::State& state) {
    Connection db;
    int steps = 0;
    for (auto _ : state) {
        state.PauseTiming();
        freshCopy(db);
        state.ResumeTiming();
        const ColumnValues was{QStringLiteral("code"), QStringLiteral("VARCHAR(20)"), QString(),
                               false};
        ColumnValues now = was;
        now.type = QStringLiteral("VARCHAR(30)");
        TableRebuildJob job(db, QStringLiteral("big"), QStringLiteral("code"),
                            ColumnChange{was, now});
        steps = 1;
        while (!job.step(std::chrono::milliseconds(state.range(0))))
            ++steps;
        if (job.state() != TableRebuildJob::State::Committed)
            state.SkipWithError(job.error().toUtf8().constData());
    }
    state.counters["rows"] = kRows;
    state.counters["steps"] = steps;
}

// The question asked before a type change: every value of the column looked at (s, text, going
// to INTEGER: each one kept unconverted).
void BM_TypeChangeSurvey(benchmark::State& state) {
    Connection db;
    freshCopy(db);
    std::int64_t unconverted = 0;
    for (auto _ : state)
        unconverted = typeChangeEffect(db, QStringLiteral("big"), QStringLiteral("s"),
                                       QStringLiteral("INTEGER"))
                          .unconverted;
    state.counters["unconverted"] = static_cast<double>(unconverted);
}

} // namespace

BENCHMARK(BM_BareInsertSelect)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_BareProcedure)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_RebuildJob)->Arg(50)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_TypeChangeSurvey)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

BENCHMARK_MAIN();
