// A table dropped through the real main window (offscreen) while another connection holds the
// write lock, until the busy timeout gives up: the longest time the window's event loop could not
// react meanwhile, against a bare statement of the same run that waits for the same lock with
// SQLite's sleeping wait (the whole wait is one stall there).
#include "WindowMeasures.h"
#include "app/MainForm.h"
#include "connection/Connection.h"
#include "connection/SqliteDatabase.h"
#include "connection/Transaction.h"
#include "support/WindowFixture.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTest>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <optional>

namespace {

constexpr int kTimeoutMs = 1000;

// A file with two tables, another connection holding its write lock while it lives.
struct LockedFile {
    explicit LockedFile(const QString& path) : file(path) {
        runSql(file, QStringLiteral("CREATE TABLE IF NOT EXISTS a(x); "
                                    "CREATE TABLE IF NOT EXISTS keep(y);"));
        other.setDatabase(file);
        held.emplace(other);
        other.execute(QStringLiteral("INSERT INTO keep VALUES (1)"));
    }
    QString file;
    Connection other;
    std::optional<Transaction> held;
};

double bareWaitMs(const QString& file) {
    SqliteLibrary library(QStringLiteral("libsqlite3.so.0"));
    SqliteDatabase db(library.api(), file, SQLITE_OPEN_READWRITE);
    BusyWait wait;
    wait.timeoutMs = kTimeoutMs;
    db.waitWhenBusy(wait);
    QElapsedTimer clock;
    clock.start();
    try {
        db.run(QStringLiteral("INSERT INTO keep VALUES (2)"));
    } catch (const AppError&) {
        // "database is locked": the wait ran to its end
    }
    return static_cast<double>(clock.nsecsElapsed()) / 1e6;
}

void BM_LockWaitWindowStall(benchmark::State& state) {
    double stall = 0;
    double bare = 0;
    for (auto _ : state) {
        WindowFixture f;
        LockedFile locked(f.dir.file(QStringLiteral("l.sqb")));
        bare = bareWaitMs(locked.file);

        f.main().show();
        if (!QTest::qWaitForWindowExposed(&f.main()))
            state.SkipWithError("the window did not show");
        f.openDatabase(locked.file);
        f.selectTable(QStringLiteral("a"));
        f.main().connection().setBusyTimeout(kTimeoutMs);

        // The longest gap between two ticks of a 1 ms timer while the command waits.
        QElapsedTimer sinceTick;
        double longest = 0;
        QTimer tick;
        tick.setInterval(1);
        QObject::connect(&tick, &QTimer::timeout, [&] {
            longest = std::max(longest, static_cast<double>(sinceTick.nsecsElapsed()) / 1e6);
            sinceTick.restart();
        });
        f.prompts.answerConfirm(true);
        tick.start();
        sinceTick.start();
        f.trigger("N7");
        longest = std::max(longest, static_cast<double>(sinceTick.nsecsElapsed()) / 1e6);
        tick.stop();
        stall = longest;
    }
    state.counters["longest_stall_ms"] = stall;
    state.counters["bare_wait_ms"] = bare;
    state.counters["ratio_to_bare"] = bare > 0 ? stall / bare : 0;
}

} // namespace

BENCHMARK(BM_LockWaitWindowStall)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

int main(int argc, char** argv) {
    return runWindowBenchmarks(argc, argv);
}
