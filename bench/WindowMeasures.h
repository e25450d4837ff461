#pragma once

// What the window benchmarks share: the memory the process holds, the longest time the window's
// event loop could not react, medians of interleaved runs, showing the main window, and main().
#include "ProcessMemory.h"

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <vector>

// Runs the window's event loop until `done`, returning the longest wait between two ticks of a
// 1 ms timer (the longest the window could not react), in milliseconds.
template <typename Pred> double longestStallMs(Pred done) {
    QElapsedTimer sinceTick;
    sinceTick.start();
    double longest = 0;
    QTimer tick;
    tick.setInterval(1);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        longest = std::max(longest, static_cast<double>(sinceTick.nsecsElapsed()) / 1e6);
        sinceTick.restart();
    });
    tick.start();
    while (!done())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return std::max(longest, static_cast<double>(sinceTick.nsecsElapsed()) / 1e6);
}

// The median of `values`; 0 when there are none.
inline double medianOf(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

// Milliseconds since `clock` was started.
inline double msSince(const QElapsedTimer& clock) {
    return static_cast<double>(clock.nsecsElapsed()) / 1e6;
}

// Runs the window's event loop until `done`.
template <typename Pred> void processEventsUntil(Pred done) {
    while (!done())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

// Shows the fixture's main window at the size every window benchmark measures, on page `page` of
// its tabs (0 structure, 1 data, 2 query), and waits until it is drawn.
template <typename Fixture> void showOnPage(Fixture& fixture, int page) {
    fixture.main().resize(1100, 800);
    fixture.main().show();
    fixture.template control<QTabWidget>("PageControl1")->setCurrentIndex(page);
    if (!QTest::qWaitForWindowExposed(&fixture.main()))
        std::fprintf(stderr, "the window did not show\n");
    QCoreApplication::processEvents();
}

// Opens `file` (with `key`, when it has one) in the main window of `fixture` (a WindowFixture) and
// shows it on page `tab`, as showOnPage() does.
template <typename Fixture>
void showMainWindowOn(Fixture& fixture, const QString& file, int tab, const QString& key = {}) {
    fixture.openDatabase(file, key);
    showOnPage(fixture, tab);
}

// main() of a window benchmark: the benchmarks named on the command line, offscreen.
inline int runWindowBenchmarks(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
