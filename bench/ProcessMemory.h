#pragma once

// The memory this process holds, as the benchmarks measure it (Linux /proc).
#include <QByteArray>
#include <QFile>
#include <QList>

// The resident memory of this process, in bytes.
inline double residentBytes() {
    QFile f(QStringLiteral("/proc/self/statm"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = f.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toDouble() * 4096.0 : 0;
}

// Resets the highest resident memory of this process (peakResidentBytes()) to what it holds now.
// False when the system does not allow it; the peak then counts from the program's start.
inline bool resetPeakResident() {
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    return f.open(QIODevice::WriteOnly) && f.write("5") == 1;
}

// The highest resident memory of this process since resetPeakResident(), in bytes.
inline double peakResidentBytes() {
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() * 1024.0;
    return 0;
}
