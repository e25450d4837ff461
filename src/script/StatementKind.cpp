#include "script/StatementKind.h"

#include "script/SqlLexer.h"

#include <QCoreApplication>

#include <array>
#include <optional>
#include <vector>

namespace {

// The tokens of a text that mean something (no blanks, no comments).
std::vector<SqlToken> meaningful(QStringView text) {
    std::vector<SqlToken> out;
    for (const SqlToken& t : lexSql(text))
        if (t.kind != SqlTokenKind::Space && t.kind != SqlTokenKind::Comment)
            out.push_back(t);
    return out;
}

// A word of a statement, compared without regard to letter case and without a copy.
struct SqlWord {
    QStringView text;
    bool operator==(QLatin1StringView w) const {
        if (text.size() != w.size())
            return false;
        const auto upper = [](char16_t c) { return c >= u'a' && c <= u'z' ? c - 0x20 : c; };
        for (qsizetype i = 0; i < w.size(); ++i) {
            const char16_t c = text[i].unicode();
            if (c >= 0x80) // beyond ASCII: Qt's folding decides
                return text.compare(w, Qt::CaseInsensitive) == 0;
            if (upper(c) != upper(w[i].unicode()))
                return false;
        }
        return true;
    }
    bool operator!=(QLatin1StringView w) const { return !(*this == w); }
};

// Words of the meaningful tokens, upper case for keywords and bare words, as written for quoted
// names. The tokens are read only as far as they are asked for: most statements are decided by
// their first few words.
class Words {
public:
    // Keywords need no telling apart here: both are names and words alike.
    explicit Words(QStringView text)
        : m_text(text), m_reader(text, LexState::Normal, SqlTokenReader::Keywords::Unmarked) {}
    Words(QStringView text, std::vector<SqlToken> tokens)
        : m_text(text), m_reader(QStringView()), m_ended(true) {
        for (const SqlToken& t : tokens)
            m_tokens.push_back(t);
    }

    // Whether there is a token i.
    bool has(size_t i) {
        SqlToken t{};
        while (m_tokens.size() <= i && !m_ended) {
            if (!m_reader.next(t))
                m_ended = true;
            else if (t.kind != SqlTokenKind::Space && t.kind != SqlTokenKind::Comment)
                m_tokens.push_back(t);
        }
        return i < m_tokens.size();
    }
    // Whether token i is a name that passes `test`, given the text the name stands for (a copy
    // only when it is quoted).
    template <typename Test> bool nameIs(std::optional<size_t> i, Test test) {
        if (!i || !isName(*i))
            return false;
        return test(nameAt(*i));
    }

    // Keywords and bare words, punctuation and ";" (empty for other tokens), compared without
    // regard to letter case.
    SqlWord upper(size_t i) {
        if (!has(i))
            return {};
        const SqlToken& t = m_tokens[i];
        if (t.kind == SqlTokenKind::Keyword || t.kind == SqlTokenKind::Word ||
            t.kind == SqlTokenKind::Punct || t.kind == SqlTokenKind::Semicolon)
            return {m_text.mid(t.start, t.length)};
        return {};
    }
    bool isName(size_t i) {
        return has(i) && (m_tokens[i].kind == SqlTokenKind::Word ||
                          m_tokens[i].kind == SqlTokenKind::Keyword ||
                          m_tokens[i].kind == SqlTokenKind::QuotedName);
    }
    QString name(size_t i) { return has(i) ? tokenName(m_text, m_tokens[i]) : QString(); }

private:
    QStringView nameAt(size_t i) {
        const SqlToken& t = m_tokens[i];
        if (t.kind != SqlTokenKind::QuotedName)
            return m_text.mid(t.start, t.length);
        m_unquoted = tokenName(m_text, t);
        return m_unquoted;
    }

    // The tokens read so far; the first few kept in place (most statements need no more).
    class Tokens {
    public:
        size_t size() const { return m_size; }
        const SqlToken& operator[](size_t i) const {
            return i < kInPlace ? m_inPlace[i] : m_more[i - kInPlace];
        }
        void push_back(const SqlToken& t) {
            if (m_size < kInPlace)
                m_inPlace[m_size] = t;
            else
                m_more.push_back(t);
            ++m_size;
        }

    private:
        static constexpr size_t kInPlace = 12;
        std::array<SqlToken, kInPlace> m_inPlace{};
        std::vector<SqlToken> m_more;
        size_t m_size = 0;
    };

    QStringView m_text;
    SqlTokenReader m_reader;
    Tokens m_tokens;
    QString m_unquoted; // the last quoted name asked for
    bool m_ended = false;
};

// The pragma a PRAGMA statement names, lower case, with the index just past it; the schema
// prefix ("main.") skipped.
QString pragmaName(Words& w, size_t& at) {
    size_t i = 1;
    if (w.isName(i) && w.upper(i + 1) == QLatin1String(".") && w.isName(i + 2))
        i += 2;
    if (!w.isName(i))
        return {};
    at = i + 1;
    return w.name(i).toLower();
}

bool isSchemaTable(QStringView name) {
    const auto is = [&name](const char* n) {
        const QLatin1StringView table(n);
        return name.size() == table.size() && name.compare(table, Qt::CaseInsensitive) == 0;
    };
    return is("sqlite_master") || is("sqlite_schema") || is("sqlite_temp_master") ||
           is("sqlite_temp_schema");
}

// Where the table an INSERT, REPLACE, UPDATE or DELETE starting at token `i` writes is named
// (its schema prefix skipped); nothing when it is none of them.
std::optional<size_t> writtenTable(Words& w, size_t i) {
    const SqlWord verb = w.upper(i);
    size_t at = i + 1;
    if (verb == QLatin1String("INSERT") || verb == QLatin1String("REPLACE")) {
        while (w.has(at) && w.upper(at) != QLatin1String("INTO"))
            ++at;
        ++at;
    } else if (verb == QLatin1String("UPDATE")) {
        if (w.upper(at) == QLatin1String("OR"))
            at += 2;
    } else if (verb == QLatin1String("DELETE")) {
        if (w.upper(at) == QLatin1String("FROM"))
            ++at;
    } else {
        return std::nullopt;
    }
    if (w.isName(at) && w.upper(at + 1) == QLatin1String(".") && w.isName(at + 2))
        at += 2;
    return at;
}

} // namespace

StatementKind classifyStatement(const QString& statement) {
    StatementKind kind;
    Words w(statement);
    const SqlWord first = w.upper(0);
    if (first == QLatin1String("BEGIN") || first == QLatin1String("COMMIT") ||
        first == QLatin1String("END") || first == QLatin1String("ROLLBACK") ||
        first == QLatin1String("SAVEPOINT") || first == QLatin1String("RELEASE"))
        kind.transactionControl = true;
    else if (first == QLatin1String("VACUUM") || first == QLatin1String("ATTACH") ||
             first == QLatin1String("DETACH"))
        kind.outsideTransaction = true;
    else if (first == QLatin1String("EXPLAIN") || first == QLatin1String("SELECT") ||
             first == QLatin1String("VALUES"))
        kind.reads = true;
    kind.rollsBack = first == QLatin1String("ROLLBACK");

    if (first == QLatin1String("PRAGMA")) {
        size_t after = 0;
        const QString pragma = pragmaName(w, after);
        const bool sets =
            w.upper(after) == QLatin1String("=") || w.upper(after) == QLatin1String("(");
        if (pragma == QLatin1String("journal_mode") && sets)
            kind.outsideTransaction = true;
        if (pragma == QLatin1String("writable_schema") && sets)
            kind.danger = QCoreApplication::translate(
                "StatementKind",
                "PRAGMA writable_schema 让语句可以直接改写数据库的架构表 sqlite_master："
                "改错一处，这个数据库文件就可能再也打不开。");
        kind.reads = !sets;
    }
    // The statement that writes: the first verb at the top level (after a WITH clause).
    int depth = 0;
    for (size_t i = 0; w.has(i) && kind.danger.isEmpty(); ++i) {
        const SqlWord word = w.upper(i);
        if (word == QLatin1String("("))
            ++depth;
        else if (word == QLatin1String(")"))
            --depth;
        else if (depth == 0 && w.nameIs(writtenTable(w, i), isSchemaTable))
            kind.danger = QCoreApplication::translate(
                "StatementKind",
                "这条语句直接改写数据库的架构表 sqlite_master：改错一处，这个数据库文件就可能再也"
                "打不开。");
        // Only the first words decide: a trigger's body or a SELECT's subquery do not.
        if (depth == 0 && i > 0 && first != QLatin1String("WITH"))
            break;
    }
    if (first == QLatin1String("WITH")) {
        // WITH ... SELECT reads; WITH ... INSERT/UPDATE/DELETE writes.
        int d = 0;
        kind.reads = true;
        for (size_t i = 1; w.has(i); ++i) {
            const SqlWord word = w.upper(i);
            d += word == QLatin1String("(") ? 1 : word == QLatin1String(")") ? -1 : 0;
            if (d == 0 && (word == QLatin1String("INSERT") || word == QLatin1String("UPDATE") ||
                           word == QLatin1String("DELETE") || word == QLatin1String("REPLACE")))
                kind.reads = false;
        }
    }
    return kind;
}

bool setsKey(const QString& text) {
    // Every statement that sets a key spells "key" (in a pragma's name, or ATTACH's KEY): a text
    // without it, such as a long script of INSERTs, is not read token by token.
    if (!text.contains(QLatin1String("key"), Qt::CaseInsensitive))
        return false;
    const std::vector<SqlToken> tokens = meaningful(text);
    Words w(text, tokens);
    for (size_t i = 0; i < tokens.size(); ++i) {
        const SqlWord word = w.upper(i);
        if (word == QLatin1String("PRAGMA")) {
            Words rest{text,
                       std::vector<SqlToken>(tokens.begin() + static_cast<long>(i), tokens.end())};
            size_t after = 0;
            const QString pragma = pragmaName(rest, after);
            if (pragma == QLatin1String("key") || pragma == QLatin1String("rekey") ||
                pragma == QLatin1String("hexkey") || pragma == QLatin1String("hexrekey") ||
                pragma == QLatin1String("textkey") || pragma == QLatin1String("textrekey"))
                return true;
        } else if (word == QLatin1String("ATTACH")) {
            for (size_t j = i + 1; j < tokens.size() && w.upper(j) != QLatin1String(";"); ++j)
                if (w.upper(j) == QLatin1String("KEY"))
                    return true;
        }
    }
    return false;
}
