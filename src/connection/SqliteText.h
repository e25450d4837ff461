#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

#include <cstdint>

// Text as SQLite holds it: bytes meant to be UTF-8 that need not be. Files written by older tools
// on Chinese systems hold names and values in the system code page (GBK). Such bytes travel
// through the program unchanged: SQLite's text is decoded with every byte that is not part of
// valid UTF-8 kept as an escape (the code unit U+DC00 + byte, 0x80..0xFF giving U+DC80..U+DCFF),
// and SQL text and bound text are encoded back to the same bytes. What a person reads is made by
// readableText() and readableName().

// SQLite's bytes as text: UTF-8, each byte outside a valid UTF-8 sequence kept as an escape, so
// that encodeSqliteText() gives the same bytes back. Never throws.
QString decodeSqliteText(QByteArrayView bytes);
// The bytes SQLite is given for a text: UTF-8, each escape (a U+DC80..U+DCFF code unit that is
// not the second half of a surrogate pair) becoming the byte it stands for. Never throws.
QByteArray encodeSqliteText(QStringView text);

// How the bytes of a stored text read.
enum class TextEncoding : std::uint8_t {
    Utf8,    // valid UTF-8
    Gb18030, // not UTF-8, but GB18030 (a superset of GBK) without a single error
    Invalid  // neither: shown as UTF-8 with U+FFFD for each bad sequence
};

struct ReadableText {
    QString text;
    TextEncoding encoding = TextEncoding::Utf8;
};

// The bytes of a stored text as a person reads them: UTF-8 when they are valid UTF-8, else
// GB18030 when they decode without an error, else UTF-8 with replacement characters. Never throws.
ReadableText readableText(QByteArrayView bytes);
// The same for the first `maxBytes` bytes of a text, which may end inside a character: the cut
// character is left out, and only those bytes are read (O(maxBytes) for a text of any length).
// `cut` is set to whether anything was left out.
ReadableText readablePrefix(QByteArrayView bytes, qsizetype maxBytes, bool* cut = nullptr);

// A name (table, column) from SQLite as a person reads it: the name itself unless it holds
// escapes, else its bytes read by readableText(). Never throws.
QString readableName(const QString& name);
