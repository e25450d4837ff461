// A script of 100,000 single-row INSERTs run by the query tab's "执行全部" through the real main
// window (offscreen), against the sqlite3 shell running the same file and against a bare
// sqlite3_exec() of the same text, measured in turn within each iteration of the same run.
// Counters: the time of each, and the window's ratio to each. Two scripts: one that holds its
// own BEGIN/COMMIT (run as written by all three), and one without (the window runs it in one
// transaction; the shell and the bare loop get it between BEGIN and COMMIT, which is what the
// window does).
// The shell is the sqlite3 program on PATH (Debian's `sqlite3` package).
#include "WindowMeasures.h"
#include "app/LongOperation.h"
#include "app/MainForm.h"
#include "connection/SqliteDatabase.h"
#include "connection/SqliteLibrary.h"
#include "support/WindowFixture.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

#include <benchmark/benchmark.h>

#include <cstdio>

namespace {

constexpr int kInserts = 100'000;

// The script: the table made afresh, then the INSERTs, each on a line of its own.
QString insertScript(bool ownTransaction) {
    QString s = QStringLiteral("DROP TABLE IF EXISTS t;\nCREATE TABLE t(a INTEGER, b TEXT);\n");
    if (ownTransaction)
        s += QStringLiteral("BEGIN;\n");
    for (int i = 0; i < kInserts; ++i)
        s += QStringLiteral("INSERT INTO t VALUES(%1, 'row %1');\n").arg(i);
    if (ownTransaction)
        s += QStringLiteral("COMMIT;\n");
    return s;
}

// The same work as one transaction, for the shell and the bare loop.
QString wrapped(const QString& script, bool ownTransaction) {
    return ownTransaction ? script
                          : QStringLiteral("BEGIN;\n") + script + QStringLiteral("COMMIT;\n");
}

double shellMs(const QString& db, const QString& scriptFile) {
    QFile::remove(db);
    QProcess shell;
    shell.setStandardInputFile(scriptFile);
    QElapsedTimer clock;
    clock.start();
    shell.start(QStringLiteral("sqlite3"), {QStringLiteral("-bail"), db});
    if (!shell.waitForFinished(600000) || shell.exitCode() != 0)
        return -1;
    return static_cast<double>(clock.nsecsElapsed()) / 1e6;
}

double bareMs(const QString& db, const QByteArray& script) {
    QFile::remove(db);
    SqliteLibrary library(QStringLiteral("libsqlite3.so.0"));
    SqliteDatabase handle(library.api(), db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    QElapsedTimer clock;
    clock.start();
    if (library.api().exec(handle.handle(), script.constData(), nullptr, nullptr, nullptr) != 0)
        return -1;
    return static_cast<double>(clock.nsecsElapsed()) / 1e6;
}

void BM_RunAllInserts(benchmark::State& state) {
    const bool own = state.range(0) != 0;
    WindowFixture f;
    const QString windowDb = f.dir.file(QStringLiteral("window.sqb"));
    const QString script = insertScript(own);
    const QString scriptFile = f.dir.file(QStringLiteral("script.sql"));
    {
        QFile out(scriptFile);
        if (!out.open(QIODevice::WriteOnly))
            state.SkipWithError("cannot write the script");
        out.write(wrapped(script, own).toUtf8());
    }
    const QByteArray bareScript = wrapped(script, own).toUtf8();
    f.openDatabase(windowDb);
    f.main().show();
    f.control<QTabWidget>("PageControl1")->setCurrentIndex(2);
    auto* memo = f.control<QPlainTextEdit>("SqlMemo");
    memo->setPlainText(script);
    const LongOperation* operation = f.main().findChild<LongOperation*>();
    double windowTotal = 0, shellTotal = 0, bareTotal = 0;
    bool failed = false;
    for (auto _ : state) {
        // In turn: the shell, the bare loop, the window.
        const double shell = shellMs(f.dir.file(QStringLiteral("shell.sqb")), scriptFile);
        const double bare = bareMs(f.dir.file(QStringLiteral("bare.sqb")), bareScript);
        QElapsedTimer clock;
        clock.start();
        f.button("QueryRunAll")->click();
        while (operation->isRunning())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        const double window = static_cast<double>(clock.nsecsElapsed()) / 1e6;
        const QString outcome = f.control<QLabel>("QueryOutcome")->text();
        failed =
            failed || shell < 0 || bare < 0 ||
            !outcome.startsWith(QStringLiteral("执行了 %1 条语句").arg(kInserts + (own ? 4 : 2)));
        state.SetIterationTime(window / 1000.0);
        windowTotal += window;
        shellTotal += shell;
        bareTotal += bare;
    }
    if (failed)
        state.SkipWithError("a run failed (is the sqlite3 shell installed?)");
    const double n = static_cast<double>(state.iterations());
    state.counters["window_ms"] = windowTotal / n;
    state.counters["shell_ms"] = shellTotal / n;
    state.counters["bare_exec_ms"] = bareTotal / n;
    state.counters["ratio_to_shell"] = windowTotal / shellTotal;
    state.counters["ratio_to_bare_exec"] = windowTotal / bareTotal;
}

} // namespace

BENCHMARK(BM_RunAllInserts)
    ->ArgName("own_transaction")
    ->Arg(1)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(5);

int main(int argc, char** argv) {
    return runWindowBenchmarks(argc, argv);
}
