#pragma once

// What the window benchmarks measure beside time: the memory the process holds and the longest
// time the window's event loop could not react.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTimer>

#include <algorithm>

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
