// Importing a CSV file of 1,000,000 rows x 5 columns into a table, in the slices the window runs
// it in, against the sqlite3 shell's ".import --csv" of the same file into the same schema and
// against a bare loop of prepared INSERTs of the same values; with the growth of the resident
// memory over the import, for the whole file and for a fifth of it.
#include "LargeTable.h"
#include "connection/Connection.h"
#include "connection/SqliteDatabase.h"
#include "connection/SqliteError.h"
#include "connection/SqliteLibrary.h"
#include "import/CsvImportJob.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <string>

namespace {

constexpr int kRows = 1'000'000;
const char kSchema[] = "CREATE TABLE t(id INTEGER, name TEXT, price REAL, qty INTEGER, note TEXT)";

using Clock = std::chrono::steady_clock;

double seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

// The fields of row `i`: a quoted note with a comma every tenth row, Chinese text, reals.
void rowFields(int i, std::string (&fields)[5]) {
    fields[0] = std::to_string(i);
    fields[1] = "商品 " + std::to_string(i % 9973);
    fields[2] = std::to_string(i % 1000) + "." + std::to_string(i % 100);
    fields[3] = std::to_string(i % 37);
    fields[4] = i % 10 == 0 ? "note, with \"quotes\" " + std::to_string(i) : "plain note";
}

// The CSV file of `rows` rows (with a header line), written once.
QString csvFile(int rows) {
    const QString file = benchDataFolder() + QStringLiteral("/import-%1.csv").arg(rows);
    if (QFile::exists(file))
        return file;
    QFile out(file);
    if (!out.open(QIODevice::WriteOnly))
        qFatal("cannot write %s", qPrintable(file));
    std::string buffer = "id,name,price,qty,note\r\n";
    std::string fields[5];
    for (int i = 1; i <= rows; ++i) {
        rowFields(i, fields);
        for (int c = 0; c < 5; ++c) {
            if (c > 0)
                buffer.push_back(',');
            if (fields[c].find_first_of(",\"") == std::string::npos) {
                buffer += fields[c];
                continue;
            }
            buffer.push_back('"');
            for (const char ch : fields[c]) {
                if (ch == '"')
                    buffer.push_back('"');
                buffer.push_back(ch);
            }
            buffer.push_back('"');
        }
        buffer += "\r\n";
        if (buffer.size() > (1 << 20)) {
            out.write(buffer.data(), qint64(buffer.size()));
            buffer.clear();
        }
    }
    out.write(buffer.data(), qint64(buffer.size()));
    return file;
}

// A fresh database holding the empty table.
QString emptyDatabase(const char* name) {
    const QString file = benchDataFolder() + QLatin1Char('/') + QLatin1String(name);
    QFile::remove(file);
    QFile::remove(file + QStringLiteral("-journal"));
    SqliteLibrary library(QStringLiteral("libsqlite3.so.0"));
    SqliteDatabase db(library.api(), file, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    checkSqlite(library.api(), db.handle(),
                library.api().exec(db.handle(), kSchema, nullptr, nullptr, nullptr));
    return file;
}

// The resident memory of the process now.
std::int64_t residentBytes() {
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> parts = statm.readAll().split(' ');
    return parts.size() > 1 ? parts[1].toLongLong() * sysconf(_SC_PAGESIZE) : 0;
}

// The sqlite3 shell's import of the file into the table, in its own process (its start-up, a
// few milliseconds, included).
double shellSeconds(const QString& csv) {
    static const QString shell = QStandardPaths::findExecutable(QStringLiteral("sqlite3"));
    if (shell.isEmpty())
        qFatal("the sqlite3 shell is not installed (apt package sqlite3)");
    const QString db = emptyDatabase("import-shell.sqb");
    QProcess p;
    const auto start = Clock::now();
    p.start(shell, {db, QStringLiteral(".import --csv --skip 1 %1 t").arg(csv)});
    if (!p.waitForFinished(-1) || p.exitCode() != 0)
        qFatal("sqlite3 failed: %s", p.readAllStandardError().constData());
    return seconds(Clock::now() - start);
}

// A bare loop of one prepared INSERT bound with the same texts, in one transaction.
double bareLoopSeconds() {
    const QString file = emptyDatabase("import-bare.sqb");
    SqliteLibrary library(QStringLiteral("libsqlite3.so.0"));
    const SqliteApi& api = library.api();
    SqliteDatabase db(api, file, SQLITE_OPEN_READWRITE);
    std::string fields[5];
    const auto start = Clock::now();
    api.exec(db.handle(), "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* stmt = nullptr;
    checkSqlite(api, db.handle(),
                api.prepare_v2(db.handle(), "INSERT INTO t VALUES(?,?,?,?,?)", -1, &stmt, nullptr));
    for (int i = 1; i <= kRows; ++i) {
        rowFields(i, fields);
        for (int c = 0; c < 5; ++c)
            api.bind_text(stmt, c + 1, fields[c].data(), int(fields[c].size()), SQLITE_TRANSIENT);
        api.step(stmt);
        api.reset(stmt);
    }
    api.finalize(stmt);
    api.exec(db.handle(), "COMMIT", nullptr, nullptr, nullptr);
    return seconds(Clock::now() - start);
}

struct Run {
    double seconds = 0;
    double growthMB = 0; // resident memory over the import, beyond where it started
};

// The import as the window drives it: 40 ms slices into the existing table.
Run importSeconds(const QString& csv, std::int64_t rows) {
    const QString file = emptyDatabase("import-ours.sqb");
    Connection db;
    db.setDatabase(file);
    db.open();
    const std::int64_t before = residentBytes();
    std::int64_t peak = before;
    const auto start = Clock::now();
    CsvImportJob job(db, csv, {{',', '"', CsvEncoding::Utf8}, true, true},
                     {QStringLiteral("t"), false, {}});
    while (!job.step(std::chrono::milliseconds(40)))
        peak = std::max(peak, residentBytes());
    const double took = seconds(Clock::now() - start);
    if (job.state() != CsvImportJob::State::Done || job.progress().rows != rows)
        qFatal("import failed: %s", qPrintable(job.error()));
    return {took, double(peak - before) / (1024.0 * 1024.0)};
}

void BM_ImportCsv(benchmark::State& state) {
    const QString csv = csvFile(kRows);
    const QString fifth = csvFile(kRows / 5);
    double best = 1e9, bestShell = 1e9, bestBare = 1e9, growth = 0, growthFifth = 0;
    for (auto _ : state) {
        // Interleaved, so that the machine's load falls on all three alike.
        bestShell = std::min(bestShell, shellSeconds(csv));
        const Run run = importSeconds(csv, kRows);
        best = std::min(best, run.seconds);
        growth = std::max(growth, run.growthMB);
        bestBare = std::min(bestBare, bareLoopSeconds());
        growthFifth = std::max(growthFifth, importSeconds(fifth, kRows / 5).growthMB);
    }
    state.counters["rows"] = kRows;
    state.counters["fileMB"] = double(QFile(csv).size()) / (1024.0 * 1024.0);
    state.counters["shellMs"] = bestShell * 1000;
    state.counters["bareLoopMs"] = bestBare * 1000;
    state.counters["bestVsShell"] = best / bestShell;
    state.counters["bestVsBareLoop"] = best / bestBare;
    state.counters["rssGrowthMB"] = growth;
    state.counters["rssGrowthFifthMB"] = growthFifth;
}

} // namespace

BENCHMARK(BM_ImportCsv)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

BENCHMARK_MAIN();
