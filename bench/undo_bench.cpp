// Undo of a paste of 200,000 cells (N rows x 2 columns over the rows of a table) in the real window
// (offscreen): Ctrl+V, then 编辑 / 撤销 and 重做, each to the end of the window's long operation.
// Printed: the undo's and the redo's time against the paste's (the target is at most 2), and
// against a bare loop of prepared UPDATEs of the same rows in one transaction; the longest the
// window could not react during the undo; the memory the undo adds at its highest; and the room
// the change takes in the history's temporary store. WORKBENCH_BENCH_PASTE_ROWS sets N (100,000
// at first).
//
// Undo of a CSV import of M rows into a table that exists (BM_UndoOfACsvImport), the jobs run in
// slices as the window runs them: the undo's time against the import's (recorded), the import
// recorded against the same import unrecorded, and the memory the undo adds at its highest.
// WORKBENCH_BENCH_IMPORT_ROWS sets M (1,000,000 at first).
#include "BareStepLoop.h"
#include "WindowMeasures.h"
#include "app/LongOperation.h"
#include "grid/TableGridView.h"
#include "import/CsvImportJob.h"
#include "rows/ChangeReplay.h"
#include "support/WindowFixture.h"

#include <QAction>
#include <QClipboard>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QSettings>
#include <QTest>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>

namespace {

int pasteRows() {
    const char* env = std::getenv("WORKBENCH_BENCH_PASTE_ROWS");
    return env ? std::atoi(env) : 100000;
}

QString contents(const QString& file) {
    return selectRows(file,
                      QStringLiteral("SELECT count(*), sum(length(a)), sum(b), max(a) FROM t"))
        .join(QLatin1Char(' '));
}

// The same number of rows written by a bare loop of UPDATEs in one transaction.
double bareUpdateMs(const QString& file, int rows) {
    SqliteLibrary library(QStringLiteral("libsqlite3.so.0"));
    const SqliteApi& api = library.api();
    SqliteDatabase db(api, file, SQLITE_OPEN_READWRITE);
    QElapsedTimer clock;
    clock.start();
    api.exec(db.handle(), "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* stmt = nullptr;
    checkSqlite(api, db.handle(),
                api.prepare_v2(db.handle(), "UPDATE t SET a = a, b = b WHERE rowid = ?", -1, &stmt,
                               nullptr));
    for (int i = 0; i < rows; ++i) {
        api.bind_int64(stmt, 1, i + 1);
        api.step(stmt);
        api.reset(stmt);
    }
    api.finalize(stmt);
    api.exec(db.handle(), "COMMIT", nullptr, nullptr, nullptr);
    return msSince(clock);
}

void BM_UndoOfAPaste(benchmark::State& state) {
    const int rows = pasteRows();
    TempDir dir;
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir.path());
    const QString file = dir.file(QStringLiteral("undo.sqb"));
    runSql(file, QStringLiteral("CREATE TABLE t(id INTEGER PRIMARY KEY, a TEXT, b INTEGER);"
                                "WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM c "
                                "WHERE i < %1) INSERT INTO t SELECT i, 'row ' || i, i FROM c;")
                     .arg(rows));
    const QString original = contents(file);
    WindowFixture fixture;
    showMainWindowOn(fixture, file, 1);
    fixture.selectTable(QStringLiteral("t"));
    auto* grid = fixture.control<TableGridView>("DBGrid1");
    auto* operation = fixture.main().findChild<LongOperation*>();
    QAction* undo = fixture.action("UndoChange");
    QAction* redo = fixture.action("RedoChange");
    // Runs `start` and the event loop until the long operation it began has ended; the longest
    // stall meanwhile goes to `stall`.
    const auto timed = [&](const std::function<void()>& start, double* stall = nullptr) {
        QElapsedTimer clock;
        clock.start();
        bool started = false;
        const double longest = longestStallMs([&] {
            if (!started) {
                started = true;
                start();
            }
            return !operation->isRunning();
        });
        if (stall)
            *stall = longest;
        return msSince(clock);
    };
    std::vector<double> pasted, undone, redone, bare, stalls, peaks, stored;
    int round = 0;
    for (auto _ : state) {
        ++round;
        bare.push_back(bareUpdateMs(file, rows));
        QString text;
        for (int i = 0; i < rows; ++i)
            text += QStringLiteral("pasted %1 %2\t%3\n").arg(round).arg(i).arg(i * 3 + round);
        QGuiApplication::clipboard()->setText(text);
        grid->setCurrentSourceCell(0, 1);
        grid->setFocus();
        QCoreApplication::processEvents();
        pasted.push_back(timed([&] { QTest::keyClick(grid, Qt::Key_V, Qt::ControlModifier); }));
        const QString after = contents(file);
        const ChangeHistory& history = fixture.main().changeHistory();
        stored.push_back(history.nextUndo() ? history.nextUndo()->bytes / (1024.0 * 1024.0) : 0);

        resetPeakResident();
        const double before = residentBytes();
        double stall = 0;
        undone.push_back(timed([&] { undo->trigger(); }, &stall));
        stalls.push_back(stall);
        peaks.push_back((peakResidentBytes() - before) / (1024.0 * 1024.0));
        if (contents(file) != original)
            std::fprintf(stderr, "the undo did not give the rows back: %s\n",
                         qPrintable(fixture.main().statusText()));
        redone.push_back(timed([&] { redo->trigger(); }));
        if (contents(file) != after)
            std::fprintf(stderr, "the redo did not write the paste again: %s\n",
                         qPrintable(fixture.main().statusText()));
        timed([&] { undo->trigger(); }); // the table as it was for the next round
    }
    state.counters["cells"] = 2.0 * rows;
    state.counters["pasteMs"] = medianOf(pasted);
    state.counters["undoMs"] = medianOf(undone);
    state.counters["undoToPaste"] = medianOf(undone) / medianOf(pasted);
    state.counters["redoToPaste"] = medianOf(redone) / medianOf(pasted);
    state.counters["bareUpdateMs"] = medianOf(bare);
    state.counters["undoToBare"] = medianOf(undone) / medianOf(bare);
    state.counters["undoLongestStallMs"] = medianOf(stalls);
    state.counters["undoPeakAddedMB"] = medianOf(peaks);
    state.counters["historyStoreMB"] = medianOf(stored);
    if (medianOf(undone) > 2 * medianOf(pasted))
        std::fprintf(stderr, "the undo took more than twice the paste's time\n");
}

BENCHMARK(BM_UndoOfAPaste)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

int importRows() {
    const char* env = std::getenv("WORKBENCH_BENCH_IMPORT_ROWS");
    return env ? std::atoi(env) : 1000000;
}

// Imports `csv` into t of a new file (recorded into `history` when given); the job's time.
double importMs(Connection& db, const QString& csv, ChangeHistory* history) {
    QElapsedTimer clock;
    clock.start();
    ChangeHistory::Recording recording(history, QStringLiteral("t"), ChangeEntry::Kind::Import);
    CsvImportJob job(db, csv, CsvImportOptions{}, CsvImportTarget{QStringLiteral("t"), false, {}});
    job.runToEnd(std::chrono::milliseconds(40));
    if (job.state() != CsvImportJob::State::Done)
        std::fprintf(stderr, "the import failed: %s\n", qPrintable(job.error()));
    recording.commit(QStringLiteral("import"), job.progress().rows);
    return msSince(clock);
}

void BM_UndoOfACsvImport(benchmark::State& state) {
    const int rows = importRows();
    TempDir dir;
    const QString csv = dir.file(QStringLiteral("rows.csv"));
    {
        QFile out(csv);
        if (!out.open(QIODevice::WriteOnly))
            std::fprintf(stderr, "cannot write the CSV file\n");
        QByteArray text = "id,name,price\n";
        for (int i = 1; i <= rows; ++i)
            text += QByteArray::number(i) + ",name " + QByteArray::number(i) + ',' +
                    QByteArray::number(i % 1000) + ".25\n";
        out.write(text);
    }
    std::vector<double> plain, recorded, undone, peaks;
    int round = 0;
    for (auto _ : state) {
        ++round;
        for (const bool record : {false, true}) {
            const QString file =
                dir.file(QStringLiteral("import-%1-%2.sqb").arg(round).arg(record));
            runSql(file, QStringLiteral("CREATE TABLE t(id INTEGER, name TEXT, price REAL);"
                                        "INSERT INTO t VALUES(0, 'before', 0)"));
            Connection db;
            db.setDatabase(file);
            db.open();
            ChangeHistory history(db);
            if (!record) {
                plain.push_back(importMs(db, csv, nullptr));
                continue;
            }
            recorded.push_back(importMs(db, csv, &history));
            resetPeakResident();
            const double before = residentBytes();
            QElapsedTimer clock;
            clock.start();
            ChangeReplayJob undo(history, ChangeReplayJob::Direction::Undo, 1);
            undo.runToEnd(std::chrono::milliseconds(40));
            undone.push_back(msSince(clock));
            peaks.push_back((peakResidentBytes() - before) / (1024.0 * 1024.0));
            if (undo.state() != ChangeReplayJob::State::Done ||
                selectRows(file, QStringLiteral("SELECT count(*) FROM t")) !=
                    QStringList{QStringLiteral("1")})
                std::fprintf(stderr, "the undo did not take the rows out: %s\n",
                             qPrintable(undo.error()));
        }
    }
    state.counters["rows"] = rows;
    state.counters["importMs"] = medianOf(recorded);
    state.counters["undoMs"] = medianOf(undone);
    state.counters["undoToImport"] = medianOf(undone) / medianOf(recorded);
    state.counters["recordedToUnrecorded"] = medianOf(recorded) / medianOf(plain);
    state.counters["undoPeakAddedMB"] = medianOf(peaks);
    if (medianOf(undone) > 2 * medianOf(recorded))
        std::fprintf(stderr, "the undo took more than twice the import's time\n");
}

BENCHMARK(BM_UndoOfACsvImport)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    return runWindowBenchmarks(argc, argv);
}
