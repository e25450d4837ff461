#include "script/ScriptSplit.h"

#include "script/SqlLexer.h"

#include <QByteArray>

QString ScriptStatement::firstLine() const {
    const qsizetype nl = text.indexOf(QLatin1Char('\n'));
    return (nl < 0 ? text : text.left(nl)).trimmed();
}

namespace {

// Where the first token of `text` (not a blank, comment or lone ";") lies in [from, to); `to`
// when none.
qsizetype firstToken(const QString& text, qsizetype from, qsizetype to) {
    const QStringView piece = QStringView(text).mid(from, to - from);
    for (const SqlToken& t : lexSql(piece))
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
    qsizetype chars = 0; // UTF-16 units before byte b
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
    for (qsizetype b = 0; b < utf8.size(); ++b) {
        const auto byte = static_cast<unsigned char>(utf8[b]);
        // Count UTF-16 units: one per character, two for a character beyond the BMP.
        if ((byte & 0xC0) != 0x80)
            chars += byte >= 0xF0 ? 2 : 1;
        if (byte == '\n') {
            ++line;
            continue;
        }
        if (byte != ';')
            continue;
        // Cut the text after this ";" for a moment, and ask SQLite whether the piece is whole.
        const bool atEnd = b + 1 == utf8.size();
        char saved = 0;
        if (!atEnd) {
            saved = utf8[b + 1];
            utf8[b + 1] = '\0';
        }
        const bool whole = complete(utf8.constData() + pieceByte);
        if (!atEnd)
            utf8[b + 1] = saved;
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
