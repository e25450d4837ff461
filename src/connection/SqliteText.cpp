#include "connection/SqliteText.h"

#include <QStringDecoder>

namespace {

constexpr char16_t kEscapeBase = 0xDC00;

bool isEscape(QStringView text, qsizetype i) {
    const char16_t c = text[i].unicode();
    return c >= 0xDC80 && c <= 0xDCFF && !(i > 0 && text[i - 1].isHighSurrogate());
}

// The length of the valid UTF-8 sequence of a non-ASCII character at `p` (n bytes left), or 0
// when the bytes there are no such sequence (RFC 3629: no overlong forms, no surrogates, nothing
// above U+10FFFF).
qsizetype sequenceLength(const unsigned char* p, qsizetype n) {
    const unsigned char b = p[0];
    qsizetype len = 0;
    unsigned char lo = 0x80;
    unsigned char hi = 0xBF;
    if (b >= 0xC2 && b <= 0xDF) {
        len = 2;
    } else if (b == 0xE0) {
        len = 3;
        lo = 0xA0;
    } else if ((b >= 0xE1 && b <= 0xEC) || b == 0xEE || b == 0xEF) {
        len = 3;
    } else if (b == 0xED) {
        len = 3;
        hi = 0x9F;
    } else if (b == 0xF0) {
        len = 4;
        lo = 0x90;
    } else if (b >= 0xF1 && b <= 0xF3) {
        len = 4;
    } else if (b == 0xF4) {
        len = 4;
        hi = 0x8F;
    } else {
        return 0;
    }
    if (n < len || p[1] < lo || p[1] > hi)
        return 0;
    for (qsizetype k = 2; k < len; ++k)
        if ((p[k] & 0xC0) != 0x80)
            return 0;
    return len;
}

// GB18030 without a single error; `whole`: an incomplete character at the end is an error too
// (else it is left out, as the rest of a cut text).
bool decodeGb18030(QByteArrayView bytes, bool whole, QString* out) {
    QStringDecoder decoder("GB18030", whole ? QStringConverter::Flag::Stateless
                                            : QStringConverter::Flag::Default);
    if (!decoder.isValid())
        return false;
    *out = decoder.decode(bytes);
    return !decoder.hasError();
}

} // namespace

QString decodeSqliteText(QByteArrayView bytes) {
    if (bytes.isValidUtf8())
        return QString::fromUtf8(bytes);
    QString out;
    out.reserve(bytes.size());
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const qsizetype n = bytes.size();
    qsizetype run = 0; // start of the valid bytes not yet appended
    qsizetype i = 0;
    while (i < n) {
        if (p[i] < 0x80) {
            ++i;
            continue;
        }
        const qsizetype len = sequenceLength(p + i, n - i);
        if (len > 0) {
            i += len;
            continue;
        }
        out += QString::fromUtf8(bytes.sliced(run, i - run));
        out += QChar(static_cast<char16_t>(kEscapeBase + p[i]));
        run = ++i;
    }
    out += QString::fromUtf8(bytes.sliced(run));
    return out;
}

QByteArray encodeSqliteText(QStringView text) {
    const qsizetype n = text.size();
    qsizetype first = 0;
    while (first < n && !isEscape(text, first))
        ++first;
    if (first == n)
        return text.toUtf8();
    QByteArray out;
    out.reserve(n * 2);
    qsizetype run = 0;
    for (qsizetype i = first; i < n; ++i) {
        if (!isEscape(text, i))
            continue;
        out += text.sliced(run, i - run).toUtf8();
        out += static_cast<char>(text[i].unicode() - kEscapeBase);
        run = i + 1;
    }
    out += text.sliced(run).toUtf8();
    return out;
}

ReadableText readableText(QByteArrayView bytes) {
    if (bytes.isValidUtf8())
        return {QString::fromUtf8(bytes), TextEncoding::Utf8};
    QString text;
    if (decodeGb18030(bytes, true, &text))
        return {text, TextEncoding::Gb18030};
    return {QString::fromUtf8(bytes), TextEncoding::Invalid};
}

ReadableText readablePrefix(QByteArrayView bytes, qsizetype maxBytes, bool* cut) {
    const bool isCut = bytes.size() > maxBytes;
    if (cut)
        *cut = isCut;
    if (!isCut)
        return readableText(bytes);
    // A UTF-8 character cut at the end is left out: the first byte left out must begin one.
    qsizetype end = maxBytes;
    while (end > 0 && end > maxBytes - 4 && (static_cast<unsigned char>(bytes[end]) & 0xC0) == 0x80)
        --end;
    const QByteArrayView utf8 = bytes.first(end);
    if (utf8.isValidUtf8())
        return {QString::fromUtf8(utf8), TextEncoding::Utf8};
    QString text;
    if (decodeGb18030(bytes.first(maxBytes), false, &text))
        return {text, TextEncoding::Gb18030};
    return {QString::fromUtf8(utf8), TextEncoding::Invalid};
}

QString readableName(const QString& name) {
    for (qsizetype i = 0; i < name.size(); ++i)
        if (isEscape(name, i))
            return readableText(encodeSqliteText(name)).text;
    return name;
}
