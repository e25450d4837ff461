#include "app/SqlHighlighter.h"

#include "script/SqlLexer.h"

#include <QColor>
#include <QTextCharFormat>

namespace {

QTextCharFormat sqlFormat(const char* colour, bool bold = false, bool italic = false) {
    QTextCharFormat f;
    f.setForeground(QColor(QLatin1String(colour)));
    if (bold)
        f.setFontWeight(QFont::Bold);
    f.setFontItalic(italic);
    return f;
}

} // namespace

SqlHighlighter::SqlHighlighter(QTextDocument* document) : QSyntaxHighlighter(document) {}

void SqlHighlighter::highlightBlock(const QString& text) {
    static const QTextCharFormat keyword = sqlFormat("#0033b3", true);
    static const QTextCharFormat string = sqlFormat("#067d17");
    static const QTextCharFormat name = sqlFormat("#871094");
    static const QTextCharFormat number = sqlFormat("#1750eb");
    static const QTextCharFormat comment = sqlFormat("#8c8c8c", false, true);
    static const QTextCharFormat parameter = sqlFormat("#b35900", true);
    const int previous = previousBlockState();
    auto state = static_cast<LexState>(previous < 0 ? 0 : previous);
    for (const SqlToken& t : lexSql(text, state)) {
        const QTextCharFormat* f = nullptr;
        switch (t.kind) {
        case SqlTokenKind::Keyword:
            f = &keyword;
            break;
        case SqlTokenKind::String:
        case SqlTokenKind::Blob:
            f = &string;
            break;
        case SqlTokenKind::QuotedName:
            f = &name;
            break;
        case SqlTokenKind::Number:
            f = &number;
            break;
        case SqlTokenKind::Comment:
            f = &comment;
            break;
        case SqlTokenKind::Parameter:
            f = &parameter;
            break;
        default:
            break;
        }
        if (f)
            setFormat(static_cast<int>(t.start), static_cast<int>(t.length), *f);
    }
    setCurrentBlockState(static_cast<int>(state));
}
