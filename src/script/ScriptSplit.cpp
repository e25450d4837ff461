#include "script/ScriptSplit.h"

#include "script/SqlLexer.h"

#include <QByteArray>

#include <algorithm>
#include <cstring>

QString ScriptStatement::firstLine() const {
    const qsizetype nl = text.indexOf(QLatin1Char('\n'));
    return (nl < 0 ? text : text.left(nl)).trimmed();
}

namespace {

// Where the first token of `text` (not a blank, comment or lone ";") lies in [from, to); `to`
// when none.
qsizetype firstToken(const QString& text, qsizetype from, qsizetype to) {
    SqlTokenReader reader(QStringView(text).mid(from, to - from), LexState::Normal,
                          SqlTokenReader::Keywords::Unmarked);
    SqlToken t{};
    while (reader.next(t))
        if (t.kind != SqlTokenKind::Space && t.kind != SqlTokenKind::Comment &&
            t.kind != SqlTokenKind::Semicolon)
            return from + t.start;
    return to;
}

} // namespace

std::vector<ScriptStatement> splitStatements(const QString& script, const CompleteCheck& complete) {
    std::vector<ScriptStatement> out;
    QByteArray utf8 = script.toUtf8();
    qsizetype pieceByte = 0; // where the current piece starts, in bytes and in UTF-16 units
    qsizetype pieceChar = 0;
    qsizetype chars = 0; // UTF-16 units before the byte `counted` (below)
    int line = 1;
    int pieceLine = 1;
    auto addPiece = [&](qsizetype endChar) {
        const qsizetype first = firstToken(script, pieceChar, endChar);
        if (first < endChar) {
            ScriptStatement s;
            s.start = first;
            s.end = endChar;
            s.text = script.mid(first, endChar - first);
            s.line =
                pieceLine +
                static_cast<int>(
                    QStringView(script).mid(pieceChar, first - pieceChar).count(QLatin1Char('\n')));
            out.push_back(std::move(s));
        }
    };
    char* bytes = utf8.data();
    const qsizetype size = utf8.size();
    out.reserve(static_cast<size_t>(std::count(bytes, bytes + size, ';')) + 1);
    // From one ";" to the next: count the lines and the UTF-16 units of the bytes passed (one per
    // character, two for a character beyond the BMP).
    qsizetype counted = 0;
    auto countUpTo = [&](qsizetype end) {
        qsizetype units = 0;
        int lines = 0;
        for (qsizetype b = counted; b < end; ++b) {
            const auto byte = static_cast<unsigned char>(bytes[b]);
            units += ((byte & 0xC0) != 0x80) + (byte >= 0xF0);
            lines += byte == '\n';
        }
        chars += units;
        line += lines;
        counted = end;
    };
    for (qsizetype b = 0; b < size; ++b) {
        const void* semicolon = std::memchr(bytes + b, ';', static_cast<size_t>(size - b));
        if (!semicolon)
            break;
        b = static_cast<const char*>(semicolon) - bytes;
        countUpTo(b + 1);
        // Cut the text after this ";" for a moment, and ask SQLite whether the piece is whole.
        const bool atEnd = b + 1 == size;
        char saved = 0;
        if (!atEnd) {
            saved = bytes[b + 1];
            bytes[b + 1] = '\0';
        }
        const bool whole = complete(bytes + pieceByte);
        if (!atEnd)
            bytes[b + 1] = saved;
        if (!whole)
            continue;
        addPiece(chars);
        pieceByte = b + 1;
        pieceChar = chars;
        pieceLine = line;
    }
    addPiece(script.size());
    return out;
}

int statementAt(const std::vector<ScriptStatement>& statements, qsizetype pos) {
    int found = -1;
    for (size_t i = 0; i < statements.size(); ++i) {
        if (statements[i].start > pos)
            break;
        found = static_cast<int>(i);
    }
    return found;
}
