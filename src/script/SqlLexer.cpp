#include "script/SqlLexer.h"

#include <QSet>
#include <QStringList>

namespace {

bool lexWordStart(QChar c) {
    return c.isLetter() || c == QLatin1Char('_') || c.unicode() >= 0x80;
}
bool lexWordChar(QChar c) {
    return lexWordStart(c) || c.isDigit() || c == QLatin1Char('$');
}

// Where a token that closes with `close` ends (a doubled `close` stays inside), from `from`; the
// text's end when it stays open.
qsizetype closingAt(QStringView text, qsizetype from, QChar close, bool doubles, bool& closed) {
    qsizetype i = from;
    while (i < text.size()) {
        if (text[i] == close) {
            if (doubles && i + 1 < text.size() && text[i + 1] == close) {
                i += 2;
                continue;
            }
            closed = true;
            return i + 1;
        }
        ++i;
    }
    closed = false;
    return i;
}

const QSet<QString>& keywordSet() {
    static const QSet<QString> set = [] {
        QSet<QString> s;
        for (const QString& k : sqlKeywords())
            s.insert(k);
        return s;
    }();
    return set;
}

} // namespace

const QStringList& sqlKeywords() {
    static const QStringList list =
        QStringLiteral(
            "ABORT ACTION ADD AFTER ALL ALTER ALWAYS ANALYZE AND AS ASC ATTACH AUTOINCREMENT "
            "BEFORE "
            "BEGIN BETWEEN BY CASCADE CASE CAST CHECK COLLATE COLUMN COMMIT CONFLICT CONSTRAINT "
            "CREATE CROSS CURRENT CURRENT_DATE CURRENT_TIME CURRENT_TIMESTAMP DATABASE DEFAULT "
            "DEFERRABLE DEFERRED DELETE DESC DETACH DISTINCT DO DROP EACH ELSE END ESCAPE EXCEPT "
            "EXCLUDE EXCLUSIVE EXISTS EXPLAIN FAIL FILTER FIRST FOLLOWING FOR FOREIGN FROM FULL "
            "GENERATED GLOB GROUP GROUPS HAVING IF IGNORE IMMEDIATE IN INDEX INDEXED INITIALLY "
            "INNER "
            "INSERT INSTEAD INTERSECT INTO IS ISNULL JOIN KEY LAST LEFT LIKE LIMIT MATCH "
            "MATERIALIZED "
            "NATURAL NO NOT NOTHING NOTNULL NULL NULLS OF OFFSET ON OR ORDER OTHERS OUTER OVER "
            "PARTITION PLAN PRAGMA PRECEDING PRIMARY QUERY RAISE RANGE RECURSIVE REFERENCES REGEXP "
            "REINDEX RELEASE RENAME REPLACE RESTRICT RETURNING RIGHT ROLLBACK ROW ROWS SAVEPOINT "
            "SELECT SET TABLE TEMP TEMPORARY THEN TIES TO TRANSACTION TRIGGER UNBOUNDED UNION "
            "UNIQUE "
            "UPDATE USING VACUUM VALUES VIEW VIRTUAL WHEN WHERE WINDOW WITH WITHOUT")
            .split(QLatin1Char(' '));
    return list;
}

const QStringList& sqlFunctions() {
    static const QStringList list =
        QStringLiteral(
            "abs avg changes char coalesce count date datetime dense_rank first_value format glob "
            "group_concat hex ifnull iif instr json json_array json_array_length json_extract "
            "json_group_array json_group_object json_object json_type json_valid julianday lag "
            "last_insert_rowid last_value lead length like likelihood likely lower ltrim max min "
            "nth_value ntile nullif percent_rank printf quote random randomblob rank replace round "
            "row_number rtrim sign soundex sqlite_version strftime substr substring sum time total "
            "total_changes trim typeof unicode unixepoch unlikely upper zeroblob")
            .split(QLatin1Char(' '));
    return list;
}

bool isSqlKeyword(QStringView word) {
    return keywordSet().contains(word.toString().toUpper());
}

QString tokenName(QStringView text, const SqlToken& token) {
    const QStringView t = text.mid(token.start, token.length);
    if (token.kind != SqlTokenKind::QuotedName || t.isEmpty())
        return t.toString();
    const QChar open = t.front();
    const QChar close = open == QLatin1Char('[') ? QLatin1Char(']') : open;
    QStringView inner = t.mid(1);
    if (!inner.isEmpty() && inner.back() == close)
        inner.chop(1);
    QString name = inner.toString();
    if (open != QLatin1Char('['))
        name.replace(QString(2, close), QString(close));
    return name;
}

std::vector<SqlToken> lexSql(QStringView text) {
    LexState state = LexState::Normal;
    return lexSql(text, state);
}

std::vector<SqlToken> lexSql(QStringView text, LexState& state) {
    std::vector<SqlToken> out;
    qsizetype i = 0;
    const qsizetype n = text.size();
    auto push = [&](SqlTokenKind kind, qsizetype start, qsizetype end) {
        out.push_back({kind, start, end - start});
        i = end;
    };
    // A token carried over from the previous text.
    bool closed = true;
    switch (state) {
    case LexState::Normal:
        break;
    case LexState::BlockComment: {
        const qsizetype end = text.indexOf(u"*/");
        closed = end >= 0;
        push(SqlTokenKind::Comment, 0, closed ? end + 2 : n);
        break;
    }
    case LexState::String:
        push(SqlTokenKind::String, 0, closingAt(text, 0, QLatin1Char('\''), true, closed));
        break;
    case LexState::DoubleQuoted:
        push(SqlTokenKind::QuotedName, 0, closingAt(text, 0, QLatin1Char('"'), true, closed));
        break;
    case LexState::Backquoted:
        push(SqlTokenKind::QuotedName, 0, closingAt(text, 0, QLatin1Char('`'), true, closed));
        break;
    case LexState::Bracketed:
        push(SqlTokenKind::QuotedName, 0, closingAt(text, 0, QLatin1Char(']'), false, closed));
        break;
    }
    if (!closed)
        return out;
    state = LexState::Normal;
    while (i < n) {
        const qsizetype s = i;
        const QChar c = text[i];
        const QChar next = i + 1 < n ? text[i + 1] : QChar();
        if (c.isSpace()) {
            while (i < n && text[i].isSpace())
                ++i;
            push(SqlTokenKind::Space, s, i);
        } else if (c == QLatin1Char('-') && next == QLatin1Char('-')) {
            const qsizetype end = text.indexOf(QLatin1Char('\n'), s);
            push(SqlTokenKind::Comment, s, end < 0 ? n : end);
        } else if (c == QLatin1Char('/') && next == QLatin1Char('*')) {
            const qsizetype end = text.indexOf(u"*/", s + 2);
            if (end < 0)
                state = LexState::BlockComment;
            push(SqlTokenKind::Comment, s, end < 0 ? n : end + 2);
        } else if (c == QLatin1Char('\'') || c == QLatin1Char('"') || c == QLatin1Char('`') ||
                   c == QLatin1Char('[')) {
            const QChar close = c == QLatin1Char('[') ? QLatin1Char(']') : c;
            const qsizetype end = closingAt(text, s + 1, close, c != QLatin1Char('['), closed);
            if (!closed)
                state = c == QLatin1Char('\'')  ? LexState::String
                        : c == QLatin1Char('"') ? LexState::DoubleQuoted
                        : c == QLatin1Char('`') ? LexState::Backquoted
                                                : LexState::Bracketed;
            push(c == QLatin1Char('\'') ? SqlTokenKind::String : SqlTokenKind::QuotedName, s, end);
        } else if ((c == QLatin1Char('x') || c == QLatin1Char('X')) && next == QLatin1Char('\'')) {
            const qsizetype end = closingAt(text, s + 2, QLatin1Char('\''), false, closed);
            if (!closed)
                state = LexState::String;
            push(SqlTokenKind::Blob, s, end);
        } else if (c.isDigit() || (c == QLatin1Char('.') && next.isDigit())) {
            ++i;
            while (i < n &&
                   (text[i].isLetterOrNumber() || text[i] == QLatin1Char('.') ||
                    ((text[i] == QLatin1Char('+') || text[i] == QLatin1Char('-')) &&
                     (text[i - 1] == QLatin1Char('e') || text[i - 1] == QLatin1Char('E')))))
                ++i;
            push(SqlTokenKind::Number, s, i);
        } else if (lexWordStart(c)) {
            while (i < n && lexWordChar(text[i]))
                ++i;
            push(isSqlKeyword(text.mid(s, i - s)) ? SqlTokenKind::Keyword : SqlTokenKind::Word, s,
                 i);
        } else if (c == QLatin1Char('?')) {
            ++i;
            while (i < n && text[i].isDigit())
                ++i;
            push(SqlTokenKind::Parameter, s, i);
        } else if ((c == QLatin1Char(':') || c == QLatin1Char('@') || c == QLatin1Char('$')) &&
                   lexWordChar(next)) {
            ++i;
            while (i < n && lexWordChar(text[i]))
                ++i;
            push(SqlTokenKind::Parameter, s, i);
        } else if (c == QLatin1Char(';')) {
            push(SqlTokenKind::Semicolon, s, s + 1);
        } else {
            push(SqlTokenKind::Punct, s, s + 1);
        }
    }
    return out;
}
