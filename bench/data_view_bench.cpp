// Opening a table of 1,000,000 rows x 6 columns into the table dataset and its grid model,
// against a bare sqlite3_step loop over the same SELECT through the same loaded library.
#include "BareStepLoop.h"
#include "connection/Connection.h"
#include "connection/SqlText.h"
#include "connection/SqliteLibrary.h"
#include "views/TableDataset.h"
#include "views/TableGridModel.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <algorithm>
#include <random>

namespace {

constexpr int kRows = 1000000;

const QString& benchFile() {
    static QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/data-view-bench-XXXXXX"));
    static const QString file = [] {
        const QString f = dir.filePath(QStringLiteral("big.sqb"));
        Connection db;
        db.setDatabase(f);
        db.execute(
            QStringLiteral("CREATE TABLE big(id INTEGER PRIMARY KEY, n INTEGER, r REAL, s STRING, "
                           "code VARCHAR(20), day DATE)"));
        db.execute(QStringLiteral(
                       "INSERT INTO big SELECT x, x * 7 % 100000, x * 0.25, 'name' || x, "
                       "'code-' || (x % 100000), date('2000-01-01', '+' || (x % 9000) || ' days') "
                       "FROM (WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c "
                       "WHERE x < ") +
                   QString::number(kRows) + QStringLiteral(") SELECT x FROM c)"));
        db.close();
        return f;
    }();
    return file;
}

const QString kSelect =
    QStringLiteral("SELECT *, rowid AS rowid FROM ") + quoteIdentifier(QStringLiteral("big"));

// The bare loop: every column of every row read through the API, nothing kept.
void BM_BareStepLoop(benchmark::State& state) {
    SqliteLibrary library(QStringLiteral("libsqlite3.so.0"));
    SqliteDatabase db(library.api(), benchFile(), SQLITE_OPEN_READONLY);
    const QByteArray sql = kSelect.toUtf8();
    std::uint64_t sum = 0;
    for (auto _ : state) {
        if (stepEveryCell(db, sql.constData(), sum) != kRows)
            state.SkipWithError("wrong row count");
    }
    benchmark::DoNotOptimize(sum);
    state.counters["rows"] = kRows;
}

// Bytes of the values of the open dataset: 8 per number, the length of each text, for the six
// columns and the rowid key.
double valueBytes(const QString& file) {
    Connection db;
    db.setDatabase(file);
    const ResultSet r =
        db.fetch(QStringLiteral("SELECT sum(length(CAST(s AS BLOB)) + length(CAST(code AS BLOB)) + "
                                "length(CAST(day AS BLOB))) FROM big"));
    return static_cast<double>(r.integer(0, 0)) + 4.0 * 8.0 * kRows; // id, n, r, rowid
}

// Resident bytes of the process.
double residentBytes() {
    QFile f(QStringLiteral("/proc/self/statm"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = f.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toDouble() * 4096.0 : 0;
}

// Memory added by the open, three ways: heap bytes (mallinfo2; later blocks of a large result
// are mapped outside the heap), resident bytes of the process, and the bytes the dataset holds.
void BM_DatasetOpen(benchmark::State& state) {
    Connection db;
    db.setDatabase(benchFile());
    db.open();
    TableDataset dataset(db);
    TableGridModel model(dataset);
    dataset.setTableName(QStringLiteral("big"));
    double heap = 0;
    double resident = 0;
    for (auto _ : state) {
        state.PauseTiming();
        dataset.close();
        malloc_trim(0);
        const double heapBefore = static_cast<double>(mallinfo2().uordblks);
        const double residentBefore = residentBytes();
        state.ResumeTiming();
        dataset.open();
        state.PauseTiming();
        heap = static_cast<double>(mallinfo2().uordblks) - heapBefore;
        resident = residentBytes() - residentBefore;
        benchmark::DoNotOptimize(model.rowCount());
        state.ResumeTiming();
    }
    const double values = valueBytes(benchFile());
    const double held = static_cast<double>(dataset.memoryUsage());
    state.counters["rows"] = model.rowCount();
    state.counters["value_MB"] = values / 1e6;
    state.counters["heap_MB"] = heap / 1e6;
    state.counters["resident_MB"] = resident / 1e6;
    state.counters["held_MB"] = held / 1e6;
    state.counters["memory_ratio"] = std::max(resident, held) / values;
}

// Any cell's text, on random rows: independent of the row's position.
void BM_CellData(benchmark::State& state) {
    Connection db;
    db.setDatabase(benchFile());
    db.open();
    TableDataset dataset(db);
    TableGridModel model(dataset);
    dataset.setTableName(QStringLiteral("big"));
    dataset.open();
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> row(0, model.rowCount() - 1);
    std::uniform_int_distribution<int> col(0, model.columnCount() - 1);
    for (auto _ : state) {
        const QVariant v = model.data(model.index(row(rng), col(rng)));
        benchmark::DoNotOptimize(v);
    }
}

} // namespace

BENCHMARK(BM_BareStepLoop)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_DatasetOpen)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_CellData);

BENCHMARK_MAIN();
