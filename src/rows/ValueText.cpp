/*
 * Turns raw bytes and byte counts into display text: a hex dump, the name of a picture format and
 * sizes for people. The functions keep no state; the long size text builds on the short one.
 */
#include "rows/ValueText.h"

#include <QCoreApplication>
#include <QLocale>

#include <algorithm>

QString hexDump(QByteArrayView bytes, qsizetype maxBytes) {
    static const char kDigits[] = "0123456789ABCDEF";
    const qsizetype n = std::min(bytes.size(), maxBytes);
    QString out;
    // A line takes 77 characters at most: 10 for the offset, 48 for the hex, 2 for the gaps, 16
    // for the ASCII and the line feed.
    out.reserve((n / 16 + 1) * 78);
    for (qsizetype line = 0; line < n; line += 16) {
        out += QStringLiteral("%1  ").arg(line, 8, 16, QLatin1Char('0')).toUpper();
        const qsizetype end = std::min(line + 16, n);
        // Runs over all 16 columns even on a short last line, where blanks keep the ASCII part
        // aligned.
        for (qsizetype i = line; i < line + 16; ++i) {
            if (i < end) {
                // Without the unsigned cast, a byte from 0x80 up could be negative where char is
                // signed, and would index outside kDigits.
                const auto b = static_cast<unsigned char>(bytes[i]);
                out += QLatin1Char(kDigits[b >> 4]);
                out += QLatin1Char(kDigits[b & 0xF]);
                out += QLatin1Char(' ');
            } else {
                out += QLatin1String("   ");
            }
            if (i == line + 7)
                out += QLatin1Char(' ');
        }
        out += QLatin1Char(' ');
        for (qsizetype i = line; i < end; ++i) {
            const auto b = static_cast<unsigned char>(bytes[i]);
            out += b >= 0x20 && b < 0x7F ? QLatin1Char(static_cast<char>(b)) : QLatin1Char('.');
        }
        out += QLatin1Char('\n');
    }
    return out;
}

QString pictureFormat(QByteArrayView bytes) {
    if (bytes.startsWith(QByteArrayView("\x89PNG\r\n\x1A\n")))
        return QStringLiteral("PNG");
    if (bytes.startsWith(QByteArrayView("\xFF\xD8\xFF")))
        return QStringLiteral("JPEG");
    if (bytes.startsWith(QByteArrayView("GIF87a")) || bytes.startsWith(QByteArrayView("GIF89a")))
        return QStringLiteral("GIF");
    // Two letters are a weak signature that plain text can share, so a minimum length is asked for
    // as well.
    if (bytes.size() > 26 && bytes.startsWith(QByteArrayView("BM")))
        return QStringLiteral("BMP");
    return {};
}

QString shortByteSize(qint64 bytes) {
    const QLocale english(QLocale::English);
    if (bytes < 1024)
        return QStringLiteral("%1 B").arg(bytes);
    // Whole kilobytes drop the decimal: 65536 gives "64 KB", 1536 gives "1.5 KB", and 1025 gives
    // "1.0 KB".
    if (bytes < 1024 * 1024)
        return english.toString(static_cast<double>(bytes) / 1024, 'f', bytes % 1024 ? 1 : 0) +
               QStringLiteral(" KB");
    return english.toString(static_cast<double>(bytes) / (1024 * 1024), 'f', 1) +
           QStringLiteral(" MB");
}

QString byteSizeText(qint64 bytes) {
    const QString exact = QLocale(QLocale::English).toString(bytes);
    // Below 1024 the short form would only repeat the exact count.
    if (bytes < 1024)
        return QCoreApplication::translate("ValueText", "%1 字节").arg(exact);
    return QCoreApplication::translate("ValueText", "%1 字节（%2）")
        .arg(exact, shortByteSize(bytes));
}
