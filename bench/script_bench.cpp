// A script of single-row INSERTs run by the query tab's "执行全部" through the real main window
// (offscreen), against the sqlite3 shell running the same file and against a bare
// sqlite3_exec() of the same text, measured in turn within each iteration of the same run.
//
// The same work on all three: a script that holds its own BEGIN/COMMIT runs as written by all
// of them; a script without one runs in one transaction in the window, so the shell's file and
// the bare loop's text get BEGIN and COMMIT around it.
//
// Counters: the mean time of each, the window's ratio to each (of the means, and of the fastest
// iterations, which the machine's load disturbs least), the window's time per statement (100,000
// and 10,000 statements: a cost that grows faster than the script shows as a higher ratio for
// the larger one), and the window's longest stall during the run (the click included), in ms.
// Once per benchmark, the editor: taking the script's text (highlighting it), one key typed at its
// top, and the completion popup (Ctrl+Space) at its end, as ratios to the shell's mean time.
// The shell is the sqlite3 program on PATH (Debian's `sqlite3` package).
#include "WindowMeasures.h"
#include "app/LongOperation.h"
#include "app/MainForm.h"
#include "app/SqlEditor.h"
#include "connection/SqliteDatabase.h"
#include "connection/SqliteLibrary.h"
#include "support/WindowFixture.h"

#include "WindowMeasures.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCompleter>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>

namespace {

// The script: the table made afresh, then the INSERTs, each on a line of its own.
QString insertScript(bool ownTransaction, int inserts) {
    QString s = QStringLiteral("DROP TABLE IF EXISTS t;\nCREATE TABLE t(a INTEGER, b TEXT);\n");
    if (ownTransaction)
        s += QStringLiteral("BEGIN;\n");
    for (int i = 0; i < inserts; ++i)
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
    const int inserts = static_cast<int>(state.range(1));
    WindowFixture f;
    const QString windowDb = f.dir.file(QStringLiteral("window.sqb"));
    const QString script = insertScript(own, inserts);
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
    auto* editor = f.control<SqlEditor>("SqlMemo");
    QPlainTextEdit* memo = editor;
    QElapsedTimer editorClock;
    editorClock.start();
    memo->setPlainText(script);
    QCoreApplication::processEvents();
    const double setTextMs = static_cast<double>(editorClock.nsecsElapsed()) / 1e6;
    // A key typed at the top, and taken back.
    memo->setFocus();
    memo->moveCursor(QTextCursor::Start);
    editorClock.restart();
    QTest::keyClick(memo, Qt::Key_X);
    QCoreApplication::processEvents();
    const double keyMs = static_cast<double>(editorClock.nsecsElapsed()) / 1e6;
    QTest::keyClick(memo, Qt::Key_Backspace);
    // The completion popup, which reads the whole text for the tables it names.
    memo->moveCursor(QTextCursor::End);
    editorClock.restart();
    QTest::keyClick(memo, Qt::Key_Space, Qt::ControlModifier);
    QCoreApplication::processEvents();
    const double completeMs = static_cast<double>(editorClock.nsecsElapsed()) / 1e6;
    const bool popupShown = editor->completer()->popup()->isVisible();
    editor->completer()->popup()->hide();
    const LongOperation* operation = f.main().findChild<LongOperation*>();
    double windowTotal = 0, shellTotal = 0, bareTotal = 0;
    double windowBest = 1e300, shellBest = 1e300, bareBest = 1e300, stall = 0;
    bool failed = false;
    for (auto _ : state) {
        // In turn: the shell, the bare loop, the window.
        const double shell = shellMs(f.dir.file(QStringLiteral("shell.sqb")), scriptFile);
        const double bare = bareMs(f.dir.file(QStringLiteral("bare.sqb")), bareScript);
        QElapsedTimer clock;
        clock.start();
        f.button("QueryRunAll")->click();
        const double clickMs = static_cast<double>(clock.nsecsElapsed()) / 1e6;
        const double waitMs = longestStallMs([operation] { return !operation->isRunning(); });
        const double window = static_cast<double>(clock.nsecsElapsed()) / 1e6;
        stall = std::max({stall, clickMs, waitMs});
        const QString outcome = f.control<QLabel>("QueryOutcome")->text();
        failed =
            failed || shell < 0 || bare < 0 || !popupShown ||
            !outcome.startsWith(QStringLiteral("执行了 %1 条语句").arg(inserts + (own ? 4 : 2)));
        state.SetIterationTime(window / 1000.0);
        windowTotal += window;
        shellTotal += shell;
        bareTotal += bare;
        windowBest = std::min(windowBest, window);
        shellBest = std::min(shellBest, shell);
        bareBest = std::min(bareBest, bare);
    }
    if (failed)
        state.SkipWithError("a run failed (is the sqlite3 shell installed?)");
    const double n = static_cast<double>(state.iterations());
    state.counters["window_ms"] = windowTotal / n;
    state.counters["shell_ms"] = shellTotal / n;
    state.counters["bare_exec_ms"] = bareTotal / n;
    state.counters["ratio_to_shell"] = windowTotal / shellTotal;
    state.counters["ratio_to_bare_exec"] = windowTotal / bareTotal;
    state.counters["best_ratio_to_shell"] = windowBest / shellBest;
    state.counters["best_ratio_to_bare_exec"] = windowBest / bareBest;
    state.counters["window_us_per_statement"] = windowTotal / n * 1000.0 / inserts;
    state.counters["longest_stall_ms"] = stall;
    state.counters["editor_set_text_ratio_to_shell"] = setTextMs / (shellTotal / n);
    state.counters["editor_key_ratio_to_shell"] = keyMs / (shellTotal / n);
    state.counters["editor_complete_ratio_to_shell"] = completeMs / (shellTotal / n);
}

} // namespace

BENCHMARK(BM_RunAllInserts)
    ->ArgNames({"own_transaction", "statements"})
    ->Args({1, 100'000})
    ->Args({0, 100'000})
    ->Args({0, 10'000})
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(5);

int main(int argc, char** argv) {
    return runWindowBenchmarks(argc, argv);
}
