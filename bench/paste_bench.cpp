// Ctrl+V of a block of N rows x 2 columns over the existing rows of a table, in the data grid of
// the real window (offscreen), against a bare loop of prepared UPDATEs of the same rows in one
// transaction: the time to the end of the paste, the longest the window could not react, and the
// memory it adds at its highest. WORKBENCH_BENCH_PASTE_ROWS sets N (100,000 at first).
#include "BareStepLoop.h"
#include "WindowMeasures.h"
#include "app/LongOperation.h"
#include "grid/TableGridView.h"
#include "support/WindowFixture.h"

#include <QClipboard>
#include <QElapsedTimer>
#include <QFile>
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

// A table t(id, a, b) of `rows` rows.
void makeTable(const QString& file, int rows) {
    runSql(file, QStringLiteral("CREATE TABLE t(id INTEGER PRIMARY KEY, a TEXT, b INTEGER);"
                                "WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM c "
                                "WHERE i < %1) INSERT INTO t SELECT i, 'row ' || i, i FROM c;")
                     .arg(rows));
}

// The clipboard's block: `rows` lines of two fields.
QString block(int rows, int round) {
    QString text;
    for (int i = 0; i < rows; ++i)
        text += QStringLiteral("pasted %1 %2\t%3\n").arg(round).arg(i).arg(i * 2 + round);
    return text;
}

// The same values written by a bare loop of UPDATEs in one transaction.
double bareUpdateMs(const QString& file, int rows, int round) {
    SqliteLibrary library(QStringLiteral("libsqlite3.so.0"));
    const SqliteApi& api = library.api();
    SqliteDatabase db(api, file, SQLITE_OPEN_READWRITE);
    std::vector<QByteArray> texts;
    for (int i = 0; i < rows; ++i)
        texts.push_back(QStringLiteral("bare %1 %2").arg(round).arg(i).toUtf8());
    QElapsedTimer clock;
    clock.start();
    api.exec(db.handle(), "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* stmt = nullptr;
    checkSqlite(api, db.handle(),
                api.prepare_v2(db.handle(), "UPDATE t SET a = ?, b = ? WHERE rowid = ?", -1, &stmt,
                               nullptr));
    for (int i = 0; i < rows; ++i) {
        const QByteArray& a = texts[size_t(i)];
        api.bind_text(stmt, 1, a.constData(), int(a.size()), SQLITE_STATIC);
        api.bind_int64(stmt, 2, i * 2 + round);
        api.bind_int64(stmt, 3, i + 1);
        api.step(stmt);
        api.reset(stmt);
    }
    api.finalize(stmt);
    api.exec(db.handle(), "COMMIT", nullptr, nullptr, nullptr);
    return msSince(clock);
}

void BM_PasteRowsOverTable(benchmark::State& state) {
    const int rows = pasteRows();
    TempDir dir;
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir.path());
    const QString file = dir.file(QStringLiteral("paste.sqb"));
    makeTable(file, rows);
    // The bare loop writes a copy of its own: written in the window's file, its rows would have
    // changed since the window read them, and the paste would rightly refuse them.
    const QString bareFile = dir.file(QStringLiteral("bare.sqb"));
    QFile::copy(file, bareFile);
    WindowFixture fixture;
    showMainWindowOn(fixture, file, 1);
    fixture.selectTable(QStringLiteral("t"));
    auto* grid = fixture.control<TableGridView>("DBGrid1");
    auto* operation = fixture.main().findChild<LongOperation*>();
    std::vector<double> took, stalls, bare, peaks;
    int round = 0;
    for (auto _ : state) {
        ++round;
        bare.push_back(bareUpdateMs(bareFile, rows, round));
        QGuiApplication::clipboard()->setText(block(rows, round));
        grid->setCurrentSourceCell(0, 1);
        grid->setFocus();
        QCoreApplication::processEvents();
        resetPeakResident();
        const double before = residentBytes();
        QElapsedTimer clock;
        clock.start();
        // The paste begins at the key and ends when the window's long operation does.
        bool keyed = false;
        stalls.push_back(longestStallMs([&] {
            if (!keyed) {
                keyed = true;
                QTest::keyClick(grid, Qt::Key_V, Qt::ControlModifier);
            }
            return !operation->isRunning();
        }));
        took.push_back(msSince(clock));
        peaks.push_back((peakResidentBytes() - before) / (1024.0 * 1024.0));
        const QString status = fixture.main().statusText();
        const QStringList last =
            selectRows(file, QStringLiteral("SELECT a, b FROM t WHERE id = %1").arg(rows));
        if (!status.startsWith(QStringLiteral("已粘贴")) ||
            last != QStringList{QStringLiteral("pasted %1 %2|%3")
                                    .arg(round)
                                    .arg(rows - 1)
                                    .arg((rows - 1) * 2 + round)}) {
            std::fprintf(stderr, "the paste did not end as pasted: %s (%s)\n", qPrintable(status),
                         qPrintable(last.join(QLatin1Char(' '))));
            state.SkipWithError("the paste did not end as pasted");
            return;
        }
    }
    state.counters["rows"] = rows;
    state.counters["pasteMs"] = medianOf(took);
    state.counters["bareUpdateMs"] = medianOf(bare);
    state.counters["pasteToBare"] = medianOf(took) / medianOf(bare);
    state.counters["longestStallMs"] = medianOf(stalls);
    state.counters["peakMB"] = medianOf(peaks);
}

BENCHMARK(BM_PasteRowsOverTable)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    return runWindowBenchmarks(argc, argv);
}
