#pragma once

#include <QByteArrayView>
#include <QString>

// Texts of the value panel that do not depend on a window.

// The first `maxBytes` bytes (at most) as a hex dump: 16 bytes a line, each line the offset in
// eight hex digits, the bytes in hex (a gap after the eighth) and the bytes as ASCII ("." for the
// others), lines ended by a line feed. O(maxBytes) for bytes of any length.
QString hexDump(QByteArrayView bytes, qsizetype maxBytes);

// "PNG", "JPEG", "GIF" or "BMP" when the bytes begin as a picture of that format does (only the
// signature is looked at); empty otherwise.
QString pictureFormat(QByteArrayView bytes);

// A size in bytes for people: "12 字节", "1,536 字节（1.5 KB）", "52,428,800 字节（50.0 MB）".
QString byteSizeText(qint64 bytes);
// A short size: "64 KB", "1.5 MB".
QString shortByteSize(qint64 bytes);
