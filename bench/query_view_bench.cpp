// The query tab's cost: a SELECT of 1,000,000 rows x 6 columns run through the query (every row
// kept in memory) and shown by the grid's model, against a bare sqlite3_step loop that reads
// every column of the same SELECT through the same loaded library.
#include "BareStepLoop.h"
#include "connection/Connection.h"
#include "connection/Query.h"
#include "connection/ResultSet.h"
#include "connection/SqliteLibrary.h"
#include "views/ResultGridModel.h"

#include <QDir>
#include <QFile>
#include <benchmark/benchmark.h>

namespace {

constexpr int kRows = 1000000;
const char kSelect[] = "SELECT id, qty, price, name, note, flag FROM items";

// The fixture file, built once per process.
const QString& fixture() {
    static const QString path = [] {
        const QString file = QDir::tempPath() + QStringLiteral("/query_view_bench.sqb");
        QFile::remove(file);
        Connection db;
        db.setDatabase(file);
        db.open();
        db.execute(QStringLiteral("CREATE TABLE items(id INTEGER PRIMARY KEY, qty INTEGER, "
                                  "price REAL, name VARCHAR(40), note TEXT, flag INTEGER)"));
        db.execute(
            QStringLiteral(
                "WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM c WHERE i < %1) "
                "INSERT INTO items SELECT i, i % 1000, i * 0.25, 'item ' || i, "
                "'note number ' || (i % 97), i % 2 FROM c")
                .arg(kRows));
        db.close();
        return file;
    }();
    return path;
}

void BM_BareStepLoop(benchmark::State& state) {
    SqliteLibrary library(QStringLiteral("libsqlite3.so.0"));
    SqliteDatabase db(library.api(), fixture(), SQLITE_OPEN_READONLY);
    std::uint64_t sink = 0;
    for (auto _ : state) {
        if (stepEveryCell(db, kSelect, sink) != kRows)
            state.SkipWithError("wrong row count");
    }
    benchmark::DoNotOptimize(sink);
    state.counters["rows"] = kRows;
}

void BM_QueryAndGridModel(benchmark::State& state) {
    Connection db;
    db.setDatabase(fixture());
    Query query(db);
    query.setSql(QString::fromLatin1(kSelect));
    ResultGridModel model(query);
    size_t memory = 0;
    for (auto _ : state) {
        query.execSql();
        // What the grid reads to show its first screen.
        int shown = 0;
        for (int r = 0; r < 30; ++r)
            for (int c = 0; c < model.columnCount(); ++c)
                shown += model.index(r, c).data().toString().size();
        benchmark::DoNotOptimize(shown);
        if (model.rowCount() != kRows)
            state.SkipWithError("wrong row count");
        memory = query.result().memoryUsage();
    }
    state.counters["rows"] = kRows;
    state.counters["resultMB"] = static_cast<double>(memory) / (1024.0 * 1024.0);
}

} // namespace

BENCHMARK(BM_BareStepLoop)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_QueryAndGridModel)->Unit(benchmark::kMillisecond)->Iterations(3);

BENCHMARK_MAIN();
