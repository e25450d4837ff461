#pragma once

// Generated tables for the benchmarks: table t with an integer key and five columns, about 58
// bytes of values a row, made once beside the benchmark program and reused by later runs.
#include "cipher/CipherVfs.h"
#include "cipher/FileFormat.h"
#include "connection/Connection.h"
#include "connection/SqliteDatabase.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

// The folder beside the running benchmark program.
inline QString benchDataFolder() {
    const QString exe = QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget();
    const QString folder = QFileInfo(exe).absolutePath() + QStringLiteral("/bench-data");
    QDir().mkpath(folder);
    return folder;
}

// The rows of the largest table to measure: 10 million, or WORKBENCH_BENCH_ROWS (for example
// 100000000, which takes a few minutes to generate and about 6 GB of disk).
inline std::int64_t largestBenchRows() {
    const char* env = std::getenv("WORKBENCH_BENCH_ROWS");
    return env ? std::strtoll(env, nullptr, 10) : 10'000'000;
}

// A file holding table t(id INTEGER PRIMARY KEY, a INTEGER, b REAL, c TEXT, d TEXT, e INTEGER)
// with `rows` rows; encrypted with the key "bench" in the format of `preset` when `key` is not
// empty.
inline QString largeTableFile(std::int64_t rows, const QString& key = {},
                              CipherPreset preset = CipherPreset::SqlCipher4) {
    const QString format =
        preset == CipherPreset::SqlCipher3 ? QStringLiteral("-v3") : QStringLiteral("-v4");
    const QString file =
        benchDataFolder() +
        QStringLiteral("/t-%1%2.sqb").arg(rows).arg(key.isEmpty() ? QString() : format);
    if (QFileInfo::exists(file))
        return file;
    std::fprintf(stderr, "generating %lld rows in %s ...\n", static_cast<long long>(rows),
                 qPrintable(file));
    const QString partial = file + QStringLiteral(".part");
    QFile::remove(partial);
    {
        Connection db;
        db.setDatabase(partial);
        db.setPassword(key);
        db.setPreferredCipherSettings(CipherSettings::preset(preset));
        db.execute(QStringLiteral("PRAGMA journal_mode = OFF"));
        db.execute(QStringLiteral("PRAGMA synchronous = OFF"));
        db.execute(QStringLiteral("CREATE TABLE t(id INTEGER PRIMARY KEY, a INTEGER, b REAL, c "
                                  "TEXT, d TEXT, e INTEGER)"));
        db.execute(
            QStringLiteral("INSERT INTO t SELECT x, x * 7 % 100000, x * 0.25, "
                           "'customer-' || substr('00000000' || x, -8, 8), "
                           "substr('00000000000000000000' || (x * 13), -20, 20), x % 1000 "
                           "FROM (WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c "
                           "WHERE x < ") +
            QString::number(rows) + QStringLiteral(") SELECT x FROM c)"));
        db.close();
    }
    QFile::rename(partial, file);
    return file;
}

// The file with its key derived from `key` (none for a plain file), as a handle of its own opens
// it through the program's VFS.
inline DatabaseTarget benchTarget(const QString& file, const QString& key) {
    if (key.isEmpty())
        return {file, nullptr};
    const SecretBytes password = SecretBytes::fromText(key);
    const FileFormat format = findFileFormat(file, password.bytes());
    return {file, std::make_shared<const KeyRegistration>(format.key)};
}
