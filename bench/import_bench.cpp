// Importing a CSV file of 1,000,000 rows x 5 columns into a table, in the slices the window runs
// it in, against the sqlite3 shell's ".import --csv" of the same file into the same schema and
// against a bare loop of prepared INSERTs of the same values; with the growth of the resident
// memory over the import, for the whole file and for a fifth of it. And files with one huge field
// (BM_ImportHugeField).
#include "LargeTable.h"
#include "ProcessMemory.h"
#include "connection/Connection.h"
#include "connection/SqliteDatabase.h"
#include "connection/SqliteError.h"
#include "connection/SqliteLibrary.h"
#include "import/CsvImportJob.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <algorithm>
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
QString emptyDatabase(const char* name, const char* schema = kSchema) {
    const QString file = benchDataFolder() + QLatin1Char('/') + QLatin1String(name);
    QFile::remove(file);
    QFile::remove(file + QStringLiteral("-journal"));
    SqliteLibrary library(QStringLiteral("libsqlite3.so.0"));
    SqliteDatabase db(library.api(), file, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    checkSqlite(library.api(), db.handle(),
                library.api().exec(db.handle(), schema, nullptr, nullptr, nullptr));
    return file;
}

// The sqlite3 shell's import of the file into the table, in its own process (its start-up, a
// few milliseconds, included). A failing import is fatal unless `mayFail`.
double shellSeconds(const QString& csv, bool mayFail = false, const char* schema = kSchema) {
    static const QString shell = QStandardPaths::findExecutable(QStringLiteral("sqlite3"));
    if (shell.isEmpty())
        qFatal("the sqlite3 shell is not installed (apt package sqlite3)");
    const QString db = emptyDatabase("import-shell.sqb", schema);
    QProcess p;
    const auto start = Clock::now();
    p.start(shell, {db, QStringLiteral(".import --csv --skip 1 %1 t").arg(csv)});
    if (!p.waitForFinished(-1) || (p.exitCode() != 0 && !mayFail))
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
    const double before = residentBytes();
    double peak = before;
    const auto start = Clock::now();
    CsvImportJob job(db, csv, {{',', '"', CsvEncoding::Utf8}, true, true},
                     {QStringLiteral("t"), false, {}});
    while (!job.step(std::chrono::milliseconds(40)))
        peak = std::max(peak, residentBytes());
    const double took = seconds(Clock::now() - start);
    if (job.state() != CsvImportJob::State::Done || job.progress().rows != rows)
        qFatal("import failed: %s", qPrintable(job.error()));
    return {took, (peak - before) / (1024.0 * 1024.0)};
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

// The table of the files with one huge field.
const char kFieldSchema[] = "CREATE TABLE t(t TEXT, n INTEGER)";

// A CSV file whose second line is one quoted field of about `bytes` bytes (lines of text with
// doubled quotes in them), then a short line; written once.
QString hugeFieldFile(std::int64_t bytes) {
    const QString file = benchDataFolder() + QStringLiteral("/huge-field-%1.csv").arg(bytes);
    if (QFile::exists(file))
        return file;
    QFile out(file);
    if (!out.open(QIODevice::WriteOnly))
        qFatal("cannot write %s", qPrintable(file));
    const std::string line = "长字段 \"\"quoted\"\" 0123456789\n";
    std::string piece;
    while (piece.size() < (4u << 20))
        piece += line;
    out.write("t,n\n\"");
    // Whole lines: a piece never ends between the two quotes of a pair.
    for (std::int64_t left = bytes / qint64(line.size()) * qint64(line.size()); left > 0;) {
        const qint64 n = std::min<qint64>(left, qint64(piece.size()));
        out.write(piece.data(), n);
        left -= n;
    }
    out.write("\",1\n2,3\n");
    return file;
}

// The largest resident memory of the shell processes run so far, in bytes.
double shellPeakBytes() {
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    return double(usage.ru_maxrss) * 1024.0;
}

// A bare INSERT of one text of `bytes` bytes held in memory, bound without a copy: time and the
// resident memory it adds at its highest.
Run bareFieldInsert(std::int64_t bytes) {
    const QString file = emptyDatabase("import-bare-field.sqb", kFieldSchema);
    SqliteLibrary library(QStringLiteral("libsqlite3.so.0"));
    const SqliteApi& api = library.api();
    SqliteDatabase db(api, file, SQLITE_OPEN_READWRITE);
    resetPeakResident();
    const double before = residentBytes();
    const auto start = Clock::now();
    const std::string text(size_t(bytes), 'x');
    sqlite3_stmt* stmt = nullptr;
    checkSqlite(api, db.handle(),
                api.prepare_v2(db.handle(), "INSERT INTO t VALUES(?, 1)", -1, &stmt, nullptr));
    api.bind_text(stmt, 1, text.data(), int(text.size()), SQLITE_STATIC);
    if (api.step(stmt) != SQLITE_DONE)
        qFatal("bare insert failed");
    api.finalize(stmt);
    return {seconds(Clock::now() - start), (peakResidentBytes() - before) / (1024.0 * 1024.0)};
}

struct FieldRun {
    Run run;
    double longestStepMs = 0;
    CsvImportJob::State state = CsvImportJob::State::Ready;
    QString error;
};

// The import of a huge-field file into a new table as the window drives it (40 ms slices).
FieldRun importField(const QString& csv) {
    const QString file = emptyDatabase("import-field.sqb", "CREATE TABLE other(x)");
    Connection db;
    db.setDatabase(file);
    db.open();
    resetPeakResident();
    const double before = residentBytes();
    FieldRun out;
    const auto start = Clock::now();
    CsvImportJob job(db, csv, {{',', '"', CsvEncoding::Utf8}, true, true},
                     {QStringLiteral("t"), true, {{"t", "TEXT"}, {"n", "INTEGER"}}});
    for (bool ended = false; !ended;) {
        const auto stepStart = Clock::now();
        ended = job.step(std::chrono::milliseconds(40));
        out.longestStepMs = std::max(out.longestStepMs, seconds(Clock::now() - stepStart) * 1000);
    }
    out.run = {seconds(Clock::now() - start), (peakResidentBytes() - before) / (1024.0 * 1024.0)};
    out.state = job.state();
    out.error = job.error();
    return out;
}

// The import dialog's preview of a file with a field of 2 GB on its second line, and the import
// refusing that field (longer than SQLite takes) with its line and size, against the sqlite3
// shell's ".import" of the same file; and a field of 256 MB imported whole, against a bare
// INSERT of the same text from memory. With the longest slice (the longest the window could not
// react) and the highest memory each adds.
void BM_ImportHugeField(benchmark::State& state) {
    constexpr std::int64_t kRefused = std::int64_t(2) << 30;
    constexpr std::int64_t kStreamed = std::int64_t(256) << 20;
    const QString refused = hugeFieldFile(kRefused);
    const QString streamed = hugeFieldFile(kStreamed);
    for (auto _ : state) {
        resetPeakResident();
        double before = residentBytes();
        auto start = Clock::now();
        const CsvSample sample = sampleCsvFile(refused, {{0, '"', CsvEncoding::Auto}, true, true});
        const double previewSeconds = seconds(Clock::now() - start);
        const double previewMB = (peakResidentBytes() - before) / (1024.0 * 1024.0);
        if (sample.rows.size() != 1 || !sample.rows[0].fields[0].cut)
            qFatal("the preview did not cut the field");

        const double shell = shellSeconds(refused, true, kFieldSchema);
        const FieldRun refusal = importField(refused);
        if (refusal.state != CsvImportJob::State::Failed ||
            !refusal.error.contains(QStringLiteral("超过了 SQLite 的上限")))
            qFatal("the field was not refused: %s", qPrintable(refusal.error));

        const FieldRun whole = importField(streamed);
        if (whole.state != CsvImportJob::State::Done)
            qFatal("import failed: %s", qPrintable(whole.error));
        const Run bare = bareFieldInsert(kStreamed);

        state.counters["previewMs"] = previewSeconds * 1000;
        state.counters["previewVsShell"] = previewSeconds / shell;
        state.counters["previewPeakMB"] = previewMB;
        state.counters["refusedMs"] = refusal.run.seconds * 1000;
        state.counters["refusedVsShell"] = refusal.run.seconds / shell;
        state.counters["refusedLongestSliceMs"] = refusal.longestStepMs;
        state.counters["refusedPeakMB"] = refusal.run.growthMB;
        state.counters["shellPeakMB"] = shellPeakBytes() / (1024.0 * 1024.0);
        state.counters["field256MBms"] = whole.run.seconds * 1000;
        state.counters["field256MBvsBareInsert"] = whole.run.seconds / bare.seconds;
        state.counters["field256MBlongestSliceMs"] = whole.longestStepMs;
        state.counters["field256MBpeakMB"] = whole.run.growthMB;
        state.counters["bareInsertPeakMB"] = bare.growthMB;
    }
}

} // namespace

BENCHMARK(BM_ImportCsv)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_ImportHugeField)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

BENCHMARK_MAIN();
