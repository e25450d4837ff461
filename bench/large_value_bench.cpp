// A large value loaded from a file with the value panel's 载入文件… and posted through the real
// main window (offscreen), against a bare sqlite3 UPDATE that binds the same bytes, in the same
// run. WORKBENCH_BENCH_BYTES sets the value's size (256 MB unless set). Printed:
// - post_stall_ms, bare_write_ms, stall_to_bare: the longest time the window's event loop could
//   not react while the row was posted, against the bare write (one call: all of it a stall);
// - shown_again_stall_ms: the longest stall after it, while the row is read back to be shown;
// - post_peak_added_to_value: the peak resident memory the post added, over the value's size
//   (the value is in memory already, loaded by the panel);
// - window_peak_added_to_value: the same from before the file was loaded until the row shows
//   again; bare_peak_added_to_value: the bare write's, from before its bytes were read.
#include "WindowMeasures.h"
#include "app/MainForm.h"
#include "connection/SqliteDatabase.h"
#include "connection/SqliteLibrary.h"
#include "support/WindowFixture.h"
#include "grid/DBNavigator.h"
#include "grid/TableGridView.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <benchmark/benchmark.h>

#include <cstdio>

namespace {

qint64 valueBytes() {
    const qint64 set = qEnvironmentVariableIntValue("WORKBENCH_BENCH_BYTES");
    return set > 0 ? set : qint64{256} * 1024 * 1024;
}

// The peak resident memory since the last resetPeak(), in bytes.
double peakBytes() {
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() * 1024.0;
    return 0;
}

void resetPeak() {
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    if (f.open(QIODevice::WriteOnly))
        f.write("5");
}

// A file of `size` bytes that read as no text, written a piece at a time.
void writeValueFile(const QString& name, qint64 size) {
    QFile out(name);
    if (!out.open(QIODevice::WriteOnly))
        return;
    QByteArray piece(1024 * 1024, Qt::Uninitialized);
    quint32 x = 7;
    for (qint64 done = 0; done < size; done += piece.size()) {
        for (char& b : piece) {
            x = x * 1664525u + 1013904223u;
            b = static_cast<char>(x >> 24);
        }
        out.write(piece.constData(), std::min<qint64>(piece.size(), size - done));
    }
}

void BM_LargeValuePost(benchmark::State& state) {
    const qint64 size = valueBytes();
    for (auto _ : state) {
        WindowFixture f;
        const QString file = f.dir.file(QStringLiteral("v.sqb"));
        const QString source = f.dir.file(QStringLiteral("value.bin"));
        runSql(file, QStringLiteral("CREATE TABLE t(id INTEGER PRIMARY KEY, name TEXT, data BLOB);"
                                    "INSERT INTO t(id, name) VALUES(1, 'a'), (2, 'b');"));
        writeValueFile(source, size);

        // Bare: the file's bytes read and bound to an UPDATE.
        double bareMs = 0;
        double barePeak = 0;
        {
            resetPeak();
            const double before = residentBytes();
            SqliteLibrary library(QStringLiteral("libsqlite3.so.0"));
            SqliteDatabase db(library.api(), file, SQLITE_OPEN_READWRITE);
            QFile in(source);
            in.open(QIODevice::ReadOnly);
            const CellValue value = CellValue::fromBlob(in.readAll());
            QElapsedTimer clock;
            clock.start();
            db.run(QStringLiteral("UPDATE t SET data = ? WHERE id = 2"),
                   std::vector<CellValue>{value});
            bareMs = static_cast<double>(clock.nsecsElapsed()) / 1e6;
            barePeak = peakBytes() - before;
        }

        f.main().show();
        if (!QTest::qWaitForWindowExposed(&f.main()))
            state.SkipWithError("the window did not show");
        f.openDatabase(file);
        f.selectTable(QStringLiteral("t"));
        f.control<QTabWidget>("PageControl1")->setCurrentIndex(1);
        auto* grid = f.control<TableGridView>("DBGrid1");
        grid->setCurrentSourceCell(0, 2);
        QCoreApplication::processEvents();
        resetPeak();
        const double beforeLoad = residentBytes();
        f.prompts.answerOpenAnyFile(source);
        f.click("ValueLoad");
        QCoreApplication::processEvents();
        resetPeak();
        const double beforePost = residentBytes();
        bool posted = false;
        QTimer::singleShot(0, [&] {
            f.click(f.navigator("DBNavigator1")->findChild<QToolButton*>("nbPost"));
            posted = true;
        });
        const double stall = longestStallMs([&] { return posted; });
        const double postPeak = peakBytes() - beforePost;
        // The row shows again: read back for the grid and the panel.
        const double shownStall = longestStallMs([&, n = 0]() mutable { return ++n > 20; });
        const double windowPeak = peakBytes() - beforeLoad;
        if (f.main().tableDataset().hasChanges() || !f.prompts.errors().isEmpty())
            state.SkipWithError("the value was not posted");
        const double mb = static_cast<double>(size);
        state.counters["value_mb"] = mb / (1024 * 1024);
        state.counters["post_stall_ms"] = stall;
        state.counters["bare_write_ms"] = bareMs;
        state.counters["stall_to_bare"] = bareMs > 0 ? stall / bareMs : 0;
        state.counters["shown_again_stall_ms"] = shownStall;
        state.counters["post_peak_added_to_value"] = postPeak / mb;
        state.counters["window_peak_added_to_value"] = windowPeak / mb;
        state.counters["bare_peak_added_to_value"] = barePeak / mb;
    }
}

} // namespace

BENCHMARK(BM_LargeValuePost)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

int main(int argc, char** argv) {
    return runWindowBenchmarks(argc, argv);
}
