// The page codec's bare scan: every page of the generated table read through the program's VFS,
// in the SQLCipher 4 and the SQLCipher 3 copy, against the same scan of the same copy through
// another SQLCipher-compatible implementation (better-sqlite3-multiple-ciphers, the Node.js addon
// that scripts/deps.sh test builds) and against the plain file, all in the same run. The key is
// derived before the scans, in both.
#include "BareStepLoop.h"
#include "LargeTable.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>

#include <benchmark/benchmark.h>

namespace {

const char kScan[] = "SELECT count(*), sum(length(c)), sum(length(d)), sum(e) FROM t";

CipherPreset presetOf(const benchmark::State& state) {
    return state.range(0) == 3 ? CipherPreset::SqlCipher3 : CipherPreset::SqlCipher4;
}

QString keyOf(const benchmark::State& state) {
    return state.range(0) ? QStringLiteral("bench") : QString();
}

void BM_CodecScan(benchmark::State& state) {
    const QString file = largeTableFile(largestBenchRows(), keyOf(state), presetOf(state));
    SqliteLibrary library(QStringLiteral("libsqlite3.so.0"));
    SqliteDatabase db(library.api(), benchTarget(file, keyOf(state)), SQLITE_OPEN_READONLY);
    std::uint64_t sink = 0;
    for (auto _ : state)
        stepEveryCell(db, kScan, sink);
    benchmark::DoNotOptimize(sink);
}

// The addon opens the copy, derives its key, scans once to warm as the codec's loop is warm, and
// then times the scans asked for; each one is reported as an iteration.
const char kAddonScan[] = R"js(
const Database = require('better-sqlite3-multiple-ciphers');
const db = new Database(process.env.FILE, {readonly: true});
db.pragma("cipher='sqlcipher'");
db.pragma('legacy=' + process.env.LEGACY);
db.pragma("key='bench'");
const scan = db.prepare(process.env.SQL).raw();
scan.all();
const times = [];
for (let i = 0; i < Number(process.env.TIMES); i++) {
  const t = process.hrtime.bigint();
  scan.all();
  times.push(Number(process.hrtime.bigint() - t) / 1e6);
}
process.stdout.write(times.join(' '));
)js";

void BM_AddonScan(benchmark::State& state) {
    const QString file = largeTableFile(largestBenchRows(), keyOf(state), presetOf(state));
    QProcess node;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("NODE_PATH"), QStringLiteral(WORKBENCH_NPM_MODULES));
    env.insert(QStringLiteral("FILE"), file);
    env.insert(QStringLiteral("LEGACY"), QString::number(state.range(0)));
    env.insert(QStringLiteral("SQL"), QString::fromLatin1(kScan));
    env.insert(QStringLiteral("TIMES"), QString::number(state.max_iterations));
    node.setProcessEnvironment(env);
    node.start(QStringLiteral("node"), {QStringLiteral("-e"), QString::fromLatin1(kAddonScan)});
    if (!node.waitForFinished(-1) || node.exitCode() != 0) {
        state.SkipWithError(node.readAllStandardError().constData());
        return;
    }
    const QStringList times =
        QString::fromUtf8(node.readAllStandardOutput()).split(QLatin1Char(' '));
    qsizetype i = 0;
    for (auto _ : state)
        state.SetIterationTime(times.value(i++).toDouble() / 1000);
}

} // namespace

// Plain, SQLCipher 4 and SQLCipher 3 through the codec; the two copies through the addon.
BENCHMARK(BM_CodecScan)
    ->Arg(0)
    ->Arg(4)
    ->Arg(3)
    ->ArgName("format")
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AddonScan)
    ->Arg(4)
    ->Arg(3)
    ->ArgName("format")
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
