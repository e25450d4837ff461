#pragma once

// What the window benchmarks share: the memory the process holds, the longest time the window's
// event loop could not react, medians of interleaved runs, showing the main window, and main().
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

// The resident memory of this process, in bytes.
inline double residentBytes() {
    QFile f(QStringLiteral("/proc/self/statm"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = f.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toDouble() * 4096.0 : 0;
}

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

// Runs the window's event loop until `done`.
template <typename Pred> void waitUntil(Pred done) {
    while (!done())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

// The milliseconds since `clock` started.
inline double elapsedMs(const QElapsedTimer& clock) {
    return static_cast<double>(clock.nsecsElapsed()) / 1e6;
}

// The median of `v` (0 when empty).
inline double median(std::vector<double> v) {
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Shows the fixture's main window at the size every window benchmark measures, on page `page` of
// its tabs, and waits until it is drawn.
template <typename Fixture> void showOnPage(Fixture& fixture, int page) {
    fixture.main().resize(1100, 800);
    fixture.main().show();
    fixture.template control<QTabWidget>("PageControl1")->setCurrentIndex(page);
    if (!QTest::qWaitForWindowExposed(&fixture.main()))
        std::fprintf(stderr, "the window did not show\n");
    QCoreApplication::processEvents();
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
