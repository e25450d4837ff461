#include "script/SqlLexer.h"

#include <QStringList>

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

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

// A hash of a word's upper-case bytes, for the keyword table.
constexpr std::uint32_t wordHash(std::string_view w) {
    std::uint32_t h = 2166136261u; // FNV-1a
    for (const char c : w)
        h = (h ^ static_cast<unsigned char>(c)) * 16777619u;
    return h;
}

// The keywords in an open-addressed table (a lookup allocates nothing).
class KeywordTable {
public:
    KeywordTable() {
        m_words.reserve(static_cast<size_t>(sqlKeywords().size()));
        for (const QString& k : sqlKeywords())
            m_words.push_back(k.toStdString());
        for (const std::string& w : m_words) {
            std::uint32_t at = wordHash(w) & kMask;
            while (!m_slots[at].empty())
                at = (at + 1) & kMask;
            m_slots[at] = w;
        }
    }
    bool contains(std::string_view w) const {
        for (std::uint32_t at = wordHash(w) & kMask; !m_slots[at].empty(); at = (at + 1) & kMask)
            if (m_slots[at] == w)
                return true;
        return false;
    }

private:
    static constexpr std::uint32_t kMask = 1023; // well over the keywords' number
    std::vector<std::string> m_words;
    std::array<std::string_view, kMask + 1> m_slots{};
};

const KeywordTable& keywordTable() {
    static const KeywordTable table;
    return table;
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
    // The longest keyword has 17 letters; keywords are plain ASCII.
    constexpr qsizetype kLongest = 17;
    if (word.isEmpty() || word.size() > kLongest)
        return false;
    char upper[kLongest];
    for (qsizetype i = 0; i < word.size(); ++i) {
        const char16_t c = word[i].unicode();
        if (c >= 0x80)
            return false;
        upper[i] = static_cast<char>(c >= u'a' && c <= u'z' ? c - (u'a' - u'A') : c);
    }
    const std::string_view key(upper, static_cast<size_t>(word.size()));
    return keywordTable().contains(key);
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

SqlTokenReader::SqlTokenReader(QStringView text, LexState state, Keywords keywords)
    : m_text(text), m_state(state), m_carried(state == LexState::Normal),
      m_markKeywords(keywords == Keywords::Marked) {}

bool SqlTokenReader::next(SqlToken& token) {
    const QStringView text = m_text;
    const qsizetype n = text.size();
    auto push = [&](SqlTokenKind kind, qsizetype start, qsizetype end) {
        token = {kind, start, end - start};
        m_i = end;
        return true;
    };
    bool closed = true;
    if (!m_carried) {
        // A token carried over from the previous text; when it stays open, it is the whole text.
        m_carried = true;
        qsizetype end = n;
        SqlTokenKind kind = SqlTokenKind::QuotedName;
        switch (m_state) {
        case LexState::Normal:
            break;
        case LexState::BlockComment: {
            const qsizetype close = text.indexOf(u"*/");
            closed = close >= 0;
            end = closed ? close + 2 : n;
            kind = SqlTokenKind::Comment;
            break;
        }
        case LexState::String:
            end = closingAt(text, 0, QLatin1Char('\''), true, closed);
            kind = SqlTokenKind::String;
            break;
        case LexState::DoubleQuoted:
            end = closingAt(text, 0, QLatin1Char('"'), true, closed);
            break;
        case LexState::Backquoted:
            end = closingAt(text, 0, QLatin1Char('`'), true, closed);
            break;
        case LexState::Bracketed:
            end = closingAt(text, 0, QLatin1Char(']'), false, closed);
            break;
        }
        if (closed)
            m_state = LexState::Normal;
        else
            m_ended = true;
        return push(kind, 0, end);
    }
    if (m_ended || m_i >= n)
        return false;
    qsizetype i = m_i;
    const qsizetype s = i;
    const QChar c = text[i];
    const QChar next = i + 1 < n ? text[i + 1] : QChar();
    if (c.isSpace()) {
        while (i < n && text[i].isSpace())
            ++i;
        return push(SqlTokenKind::Space, s, i);
    }
    if (c == QLatin1Char('-') && next == QLatin1Char('-')) {
        const qsizetype end = text.indexOf(QLatin1Char('\n'), s);
        return push(SqlTokenKind::Comment, s, end < 0 ? n : end);
    }
    if (c == QLatin1Char('/') && next == QLatin1Char('*')) {
        const qsizetype end = text.indexOf(u"*/", s + 2);
        if (end < 0)
            m_state = LexState::BlockComment;
        return push(SqlTokenKind::Comment, s, end < 0 ? n : end + 2);
    }
    if (c == QLatin1Char('\'') || c == QLatin1Char('"') || c == QLatin1Char('`') ||
        c == QLatin1Char('[')) {
        const QChar close = c == QLatin1Char('[') ? QLatin1Char(']') : c;
        const qsizetype end = closingAt(text, s + 1, close, c != QLatin1Char('['), closed);
        if (!closed)
            m_state = c == QLatin1Char('\'')  ? LexState::String
                      : c == QLatin1Char('"') ? LexState::DoubleQuoted
                      : c == QLatin1Char('`') ? LexState::Backquoted
                                              : LexState::Bracketed;
        return push(c == QLatin1Char('\'') ? SqlTokenKind::String : SqlTokenKind::QuotedName, s,
                    end);
    }
    if ((c == QLatin1Char('x') || c == QLatin1Char('X')) && next == QLatin1Char('\'')) {
        const qsizetype end = closingAt(text, s + 2, QLatin1Char('\''), false, closed);
        if (!closed)
            m_state = LexState::String;
        return push(SqlTokenKind::Blob, s, end);
    }
    if (c.isDigit() || (c == QLatin1Char('.') && next.isDigit())) {
        ++i;
        while (i < n && (text[i].isLetterOrNumber() || text[i] == QLatin1Char('.') ||
                         ((text[i] == QLatin1Char('+') || text[i] == QLatin1Char('-')) &&
                          (text[i - 1] == QLatin1Char('e') || text[i - 1] == QLatin1Char('E')))))
            ++i;
        return push(SqlTokenKind::Number, s, i);
    }
    if (lexWordStart(c)) {
        while (i < n && lexWordChar(text[i]))
            ++i;
        return push(m_markKeywords && isSqlKeyword(text.mid(s, i - s)) ? SqlTokenKind::Keyword
                                                                       : SqlTokenKind::Word,
                    s, i);
    }
    if (c == QLatin1Char('?')) {
        ++i;
        while (i < n && text[i].isDigit())
            ++i;
        return push(SqlTokenKind::Parameter, s, i);
    }
    if ((c == QLatin1Char(':') || c == QLatin1Char('@') || c == QLatin1Char('$')) &&
        lexWordChar(next)) {
        ++i;
        while (i < n && lexWordChar(text[i]))
            ++i;
        return push(SqlTokenKind::Parameter, s, i);
    }
    return push(c == QLatin1Char(';') ? SqlTokenKind::Semicolon : SqlTokenKind::Punct, s, s + 1);
}

std::vector<SqlToken> lexSql(QStringView text, LexState& state) {
    std::vector<SqlToken> out;
    SqlTokenReader reader(text, state);
    SqlToken t{};
    while (reader.next(t))
        out.push_back(t);
    state = reader.state();
    return out;
}
