#include "columns/CreateTableText.h"

#include "connection/SqlText.h"

#include <QStringList>

#include <algorithm>
#include <initializer_list>

namespace {

using Token = DefinitionToken;

bool isBlank(QChar c) {
    const char16_t u = c.unicode();
    return u == u' ' || u == u'\t' || u == u'\n' || u == u'\f' || u == u'\r';
}

bool isWordStart(QChar c) {
    const char16_t u = c.unicode();
    return (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || u == u'_' || u >= 0x80;
}

bool isWordChar(QChar c) {
    const char16_t u = c.unicode();
    return isWordStart(c) || (u >= u'0' && u <= u'9') || u == u'$';
}

bool isDigit(QChar c) {
    return c.unicode() >= u'0' && c.unicode() <= u'9';
}

// ASCII letters compared without regard to case, everything else exactly: SQLite's rule for
// identifiers and keywords.
bool asciiEqualNoCase(QStringView a, QStringView b) {
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        char16_t x = a[i].unicode();
        char16_t y = b[i].unicode();
        if (x >= u'A' && x <= u'Z')
            x = static_cast<char16_t>(x + 32);
        if (y >= u'A' && y <= u'Z')
            y = static_cast<char16_t>(y + 32);
        if (x != y)
            return false;
    }
    return true;
}

// Reads SQL tokens of one level: a parenthesised group is one token. Blanks and comments lie
// between tokens and are not returned.
class Scanner {
public:
    Scanner(const QString& s, qsizetype from, qsizetype to) : m_s(s), m_pos(from), m_end(to) {}

    qsizetype pos() const { return m_pos; }
    bool failed() const { return m_failed; }

    // Moves past blanks and comments. An unterminated block comment runs to the end.
    void skipGap() {
        while (m_pos < m_end) {
            const QChar c = m_s[m_pos];
            if (isBlank(c)) {
                ++m_pos;
            } else if (c == u'-' && m_pos + 1 < m_end && m_s[m_pos + 1] == u'-') {
                while (m_pos < m_end && m_s[m_pos] != u'\n')
                    ++m_pos;
            } else if (c == u'/' && m_pos + 1 < m_end && m_s[m_pos + 1] == u'*') {
                m_pos += 2;
                while (m_pos < m_end &&
                       !(m_s[m_pos] == u'*' && m_pos + 1 < m_end && m_s[m_pos + 1] == u'/'))
                    ++m_pos;
                m_pos = std::min(m_end, m_pos + 2);
            } else {
                return;
            }
        }
    }

    // The next token after the gap, or nothing at the end or after a fault (an unterminated
    // quote or group, a stray closing parenthesis).
    std::optional<Token> next() {
        skipGap();
        if (m_failed || m_pos >= m_end)
            return std::nullopt;
        Token t;
        t.begin = m_pos;
        const QChar c = m_s[m_pos];
        const char16_t u = c.unicode();
        if ((u == u'x' || u == u'X') && m_pos + 1 < m_end && m_s[m_pos + 1] == u'\'') {
            ++m_pos;
            if (!skipQuoted(u'\''))
                return fail();
            t.kind = Token::Blob;
        } else if (u == u'\'' || u == u'"' || u == u'`') {
            if (!skipQuoted(u))
                return fail();
            t.kind = u == u'\'' ? Token::String : Token::Identifier;
        } else if (u == u'[') {
            while (m_pos < m_end && m_s[m_pos] != u']')
                ++m_pos;
            if (m_pos >= m_end)
                return fail();
            ++m_pos;
            t.kind = Token::Identifier;
        } else if (isWordStart(c)) {
            while (m_pos < m_end && isWordChar(m_s[m_pos]))
                ++m_pos;
            t.kind = Token::Word;
        } else if (isDigit(c) || (u == u'.' && m_pos + 1 < m_end && isDigit(m_s[m_pos + 1]))) {
            skipNumber();
            t.kind = Token::Number;
        } else if (u == u'(') {
            if (!skipGroup())
                return fail();
            t.kind = Token::Group;
        } else if (u == u')') {
            return fail();
        } else {
            ++m_pos;
            t.kind = Token::Punct;
        }
        t.end = m_pos;
        return t;
    }

private:
    std::optional<Token> fail() {
        m_failed = true;
        return std::nullopt;
    }

    // At an opening quote: moves past the closing one (a doubled quote stays inside).
    bool skipQuoted(char16_t q) {
        ++m_pos;
        while (m_pos < m_end) {
            if (m_s[m_pos] == q) {
                if (m_pos + 1 < m_end && m_s[m_pos + 1] == q) {
                    m_pos += 2;
                    continue;
                }
                ++m_pos;
                return true;
            }
            ++m_pos;
        }
        return false;
    }

    void skipNumber() {
        if (m_s[m_pos] == u'0' && m_pos + 1 < m_end &&
            (m_s[m_pos + 1] == u'x' || m_s[m_pos + 1] == u'X')) {
            m_pos += 2;
            while (m_pos < m_end && isWordChar(m_s[m_pos]))
                ++m_pos;
            return;
        }
        while (m_pos < m_end && isDigit(m_s[m_pos]))
            ++m_pos;
        if (m_pos < m_end && m_s[m_pos] == u'.') {
            ++m_pos;
            while (m_pos < m_end && isDigit(m_s[m_pos]))
                ++m_pos;
        }
        if (m_pos < m_end && (m_s[m_pos] == u'e' || m_s[m_pos] == u'E')) {
            qsizetype p = m_pos + 1;
            if (p < m_end && (m_s[p] == u'+' || m_s[p] == u'-'))
                ++p;
            if (p < m_end && isDigit(m_s[p])) {
                m_pos = p;
                while (m_pos < m_end && isDigit(m_s[m_pos]))
                    ++m_pos;
            }
        }
        // Letters glued to a number belong to it, as SQLite reads them (and then refuses).
        while (m_pos < m_end && isWordChar(m_s[m_pos]))
            ++m_pos;
    }

    // At "(": moves past the matching ")".
    bool skipGroup() {
        ++m_pos;
        int depth = 1;
        while (true) {
            skipGap();
            if (m_pos >= m_end)
                return false;
            const char16_t u = m_s[m_pos].unicode();
            if (u == u'\'' || u == u'"' || u == u'`') {
                if (!skipQuoted(u))
                    return false;
            } else if (u == u'[') {
                while (m_pos < m_end && m_s[m_pos] != u']')
                    ++m_pos;
                if (m_pos >= m_end)
                    return false;
                ++m_pos;
            } else if (u == u'(') {
                ++depth;
                ++m_pos;
            } else if (u == u')') {
                ++m_pos;
                if (--depth == 0)
                    return true;
            } else {
                ++m_pos;
            }
        }
    }

    const QString& m_s;
    qsizetype m_pos;
    qsizetype m_end;
    bool m_failed = false;
};

class ElementParser {
public:
    ElementParser(const QString& s, const std::vector<Token>& tokens) : m_s(s), m_t(tokens) {}

    QStringView at(size_t i) const {
        return QStringView(m_s).mid(m_t[i].begin, m_t[i].end - m_t[i].begin);
    }
    bool isWord(size_t i, const char16_t* keyword) const {
        return i < m_t.size() && m_t[i].kind == Token::Word &&
               asciiEqualNoCase(at(i), QStringView(keyword));
    }
    bool isWordIn(size_t i, std::initializer_list<const char16_t*> keywords) const {
        for (const char16_t* k : keywords)
            if (isWord(i, k))
                return true;
        return false;
    }
    QString span(qsizetype from, qsizetype to) const { return m_s.mid(from, to - from); }

    bool startsTableConstraint() const {
        return isWordIn(0, {u"CONSTRAINT", u"PRIMARY", u"UNIQUE", u"CHECK", u"FOREIGN"});
    }

    bool isConstraintStart(size_t i) const {
        return isWordIn(i, {u"CONSTRAINT", u"PRIMARY", u"NOT", u"NULL", u"UNIQUE", u"CHECK",
                            u"DEFAULT", u"COLLATE", u"REFERENCES", u"GENERATED", u"AS"});
    }

    // Whether token i begins the next constraint, given the kind of the one being read.
    bool beginsNext(size_t i, ColumnConstraint::Kind current) const {
        if (!isConstraintStart(i))
            return false;
        if (current == ColumnConstraint::References) {
            if (isWord(i, u"NOT") && isWord(i + 1, u"DEFERRABLE"))
                return false;
            if (isWordIn(i, {u"NULL", u"DEFAULT"}) && i > 0 && isWord(i - 1, u"SET"))
                return false;
        }
        return true;
    }

    std::optional<ColumnDefinition> column() const {
        const size_t n = m_t.size();
        if (n == 0 || startsTableConstraint())
            return std::nullopt;
        const Token::Kind k0 = m_t[0].kind;
        if (k0 != Token::Word && k0 != Token::Identifier && k0 != Token::String)
            return std::nullopt;
        ColumnDefinition col;
        col.nameText = at(0).toString();
        col.name = unquoteIdentifier(col.nameText);

        size_t j = 1;
        while (j < n) {
            const Token::Kind k = m_t[j].kind;
            if (k == Token::Identifier || k == Token::String) {
                ++j;
            } else if (k == Token::Word && !isConstraintStart(j) &&
                       !(isWord(j, u"GENERATED") && isWord(j + 1, u"ALWAYS"))) {
                ++j;
            } else {
                break;
            }
        }
        if (j > 1 && j < n && m_t[j].kind == Token::Group)
            ++j;
        if (j > 1) {
            col.typeGap = span(m_t[0].end, m_t[1].begin);
            col.typeText = span(m_t[1].begin, m_t[j - 1].end);
        }

        qsizetype prevEnd = m_t[j - 1].end;
        while (j < n) {
            const size_t start = j;
            if (isWord(j, u"CONSTRAINT"))
                j = std::min(n, j + 2);
            ColumnConstraint c;
            if (j < n) {
                if (isWord(j, u"PRIMARY")) {
                    c.kind = ColumnConstraint::PrimaryKey;
                    ++j;
                } else if (isWord(j, u"NOT")) {
                    c.kind = ColumnConstraint::NotNull;
                    ++j;
                    if (isWord(j, u"NULL"))
                        ++j;
                } else if (isWord(j, u"NULL")) {
                    c.kind = ColumnConstraint::Null;
                    ++j;
                } else if (isWord(j, u"UNIQUE")) {
                    c.kind = ColumnConstraint::Unique;
                    ++j;
                } else if (isWord(j, u"CHECK")) {
                    c.kind = ColumnConstraint::Check;
                    ++j;
                } else if (isWord(j, u"DEFAULT")) {
                    c.kind = ColumnConstraint::Default;
                    ++j;
                    if (j < n && m_t[j].kind == Token::Punct && (at(j) == u"+" || at(j) == u"-"))
                        ++j;
                    if (j < n)
                        ++j; // the value, whatever word it is (NULL, CURRENT_TIME, ...)
                } else if (isWord(j, u"COLLATE")) {
                    c.kind = ColumnConstraint::Collate;
                    ++j;
                } else if (isWord(j, u"REFERENCES")) {
                    c.kind = ColumnConstraint::References;
                    ++j;
                } else if (isWord(j, u"GENERATED") || isWord(j, u"AS")) {
                    c.kind = ColumnConstraint::Generated;
                    if (isWord(j, u"GENERATED"))
                        ++j;
                    if (isWord(j, u"ALWAYS"))
                        ++j;
                    if (isWord(j, u"AS"))
                        ++j;
                } else {
                    c.kind = ColumnConstraint::Other;
                    ++j;
                }
            }
            while (j < n && !beginsNext(j, c.kind))
                ++j;
            c.gap = span(prevEnd, m_t[start].begin);
            c.text = span(m_t[start].begin, m_t[j - 1].end);
            prevEnd = m_t[j - 1].end;
            col.constraints.push_back(std::move(c));
        }
        return col;
    }

private:
    const QString& m_s;
    const std::vector<Token>& m_t;
};

} // namespace

QString ColumnDefinition::constraintsText() const {
    QString out;
    for (const ColumnConstraint& c : constraints)
        out += c.gap + c.text;
    return out;
}

QString ColumnDefinition::text() const {
    return nameText + typeGap + typeText + constraintsText();
}

QString TableElement::text() const {
    return lead + (column ? column->text() : core) + trail;
}

QString CreateTableText::text() const {
    QStringList parts;
    for (const TableElement& e : elements)
        parts << e.text();
    return head + QLatin1Char('(') + parts.join(QLatin1Char(',')) + QLatin1Char(')') + tail;
}

int CreateTableText::findColumn(const QString& column) const {
    for (size_t i = 0; i < elements.size(); ++i)
        if (elements[i].column && asciiEqualNoCase(elements[i].column->name, column))
            return static_cast<int>(i);
    return -1;
}

bool CreateTableText::isWithoutRowid() const {
    const QStringList words = identifiersIn(tail);
    for (qsizetype i = 0; i + 1 < words.size(); ++i)
        if (sameSqlName(words[i], u"WITHOUT") && sameSqlName(words[i + 1], u"ROWID"))
            return true;
    return false;
}

bool CreateTableText::isStrict() const {
    const QStringList words = identifiersIn(tail);
    return std::any_of(words.begin(), words.end(),
                       [](const QString& w) { return sameSqlName(w, u"STRICT"); });
}

CreateTableText CreateTableText::named(const QString& name) const {
    CreateTableText out = *this;
    const QString quoted = quoteIdentifier(name);
    out.head = head.left(nameBegin) + quoted + head.mid(nameEnd);
    out.tableName = name;
    out.nameEnd = nameBegin + quoted.size();
    return out;
}

int CreateTableText::columnCount() const {
    int n = 0;
    for (const TableElement& e : elements)
        n += e.column ? 1 : 0;
    return n;
}

QString unquoteIdentifier(const QString& token) {
    if (token.size() < 2)
        return token;
    const QChar first = token.front();
    const QChar last = token.back();
    if (first == u'[' && last == u']')
        return token.mid(1, token.size() - 2);
    if ((first == u'"' || first == u'`' || first == u'\'') && last == first) {
        QString inner = token.mid(1, token.size() - 2);
        inner.replace(QString(2, first), QString(first));
        return inner;
    }
    return token;
}

std::optional<CreateTableText> splitCreateTable(const QString& sql) {
    const qsizetype size = sql.size();
    Scanner head(sql, 0, size);
    auto word = [&](const char16_t* keyword) {
        const std::optional<Token> t = head.next();
        return t && t->kind == Token::Word &&
               asciiEqualNoCase(QStringView(sql).mid(t->begin, t->end - t->begin),
                                QStringView(keyword));
    };
    if (!word(u"CREATE"))
        return std::nullopt;
    // CREATE [TEMP | TEMPORARY] TABLE [IF NOT EXISTS] [schema .] name (
    std::optional<Token> t = head.next();
    auto is = [&](const std::optional<Token>& tok, const char16_t* keyword) {
        return tok && tok->kind == Token::Word &&
               asciiEqualNoCase(QStringView(sql).mid(tok->begin, tok->end - tok->begin),
                                QStringView(keyword));
    };
    if (is(t, u"TEMP") || is(t, u"TEMPORARY"))
        t = head.next();
    if (!is(t, u"TABLE"))
        return std::nullopt;
    t = head.next();
    if (is(t, u"IF")) {
        if (!word(u"NOT") || !word(u"EXISTS"))
            return std::nullopt;
        t = head.next();
    }
    auto isName = [](const std::optional<Token>& tok) {
        return tok && (tok->kind == Token::Word || tok->kind == Token::Identifier ||
                       tok->kind == Token::String);
    };
    if (!isName(t))
        return std::nullopt;
    Token name = *t;
    const qsizetype nameBegin = t->begin;
    t = head.next();
    if (t && t->kind == Token::Punct && sql[t->begin] == u'.') {
        t = head.next();
        if (!isName(t))
            return std::nullopt;
        name = *t;
        t = head.next();
    }
    if (!t || t->kind != Token::Group)
        return std::nullopt;

    CreateTableText out;
    out.head = sql.left(t->begin);
    out.tableName = unquoteIdentifier(sql.mid(name.begin, name.end - name.begin));
    out.nameBegin = nameBegin;
    out.nameEnd = name.end;
    out.tail = sql.mid(t->end);
    const qsizetype bodyBegin = t->begin + 1;
    const qsizetype bodyEnd = t->end - 1;

    // The body's tokens, cut into elements at the top-level commas.
    Scanner body(sql, bodyBegin, bodyEnd);
    std::vector<std::vector<Token>> groups(1);
    std::vector<qsizetype> commas;
    while (std::optional<Token> tok = body.next()) {
        if (tok->kind == Token::Punct && sql[tok->begin] == u',') {
            commas.push_back(tok->begin);
            groups.emplace_back();
        } else {
            groups.back().push_back(*tok);
        }
    }
    if (body.failed())
        return std::nullopt;

    bool tableConstraints = false;
    for (size_t i = 0; i < groups.size(); ++i) {
        const qsizetype from = i == 0 ? bodyBegin : commas[i - 1] + 1;
        const qsizetype to = i < commas.size() ? commas[i] : bodyEnd;
        const std::vector<Token>& tokens = groups[i];
        TableElement e;
        if (tokens.empty()) {
            e.lead = sql.mid(from, to - from);
        } else {
            e.lead = sql.mid(from, tokens.front().begin - from);
            e.core = sql.mid(tokens.front().begin, tokens.back().end - tokens.front().begin);
            e.trail = sql.mid(tokens.back().end, to - tokens.back().end);
            const ElementParser parser(sql, tokens);
            if (parser.startsTableConstraint())
                tableConstraints = true;
            if (!tableConstraints)
                e.column = parser.column();
        }
        out.elements.push_back(std::move(e));
    }
    return out;
}

namespace {
void collectIdentifiers(const QString& sql, qsizetype from, qsizetype to, QStringList& out) {
    Scanner scan(sql, from, to);
    while (const std::optional<Token> t = scan.next()) {
        if (t->kind == Token::Word || t->kind == Token::Identifier)
            out << unquoteIdentifier(sql.mid(t->begin, t->end - t->begin));
        else if (t->kind == Token::Group)
            collectIdentifiers(sql, t->begin + 1, t->end - 1, out);
    }
}
} // namespace

QStringList identifiersIn(const QString& sql) {
    QStringList out;
    collectIdentifiers(sql, 0, sql.size(), out);
    return out;
}

bool sameSqlName(QStringView a, QStringView b) {
    return asciiEqualNoCase(a, b);
}

std::optional<std::vector<DefinitionToken>> sqlTokens(const QString& sql, qsizetype from,
                                                      qsizetype to) {
    Scanner scan(sql, from, std::min(to, sql.size()));
    std::vector<DefinitionToken> out;
    while (const std::optional<Token> t = scan.next())
        out.push_back(*t);
    if (scan.failed())
        return std::nullopt;
    return out;
}

namespace {
struct Edit {
    qsizetype begin;
    qsizetype end;
    QString text;
};

void collectRenames(const QString& sql, qsizetype from, qsizetype to,
                    const std::function<std::optional<QString>(const QString&)>& newName,
                    std::vector<Edit>& edits) {
    const std::optional<std::vector<DefinitionToken>> tokens = sqlTokens(sql, from, to);
    if (!tokens)
        return;
    const std::vector<DefinitionToken>& t = *tokens;
    auto text = [&](size_t i) { return QStringView(sql).mid(t[i].begin, t[i].end - t[i].begin); };
    for (size_t i = 0; i < t.size(); ++i) {
        if (t[i].kind == DefinitionToken::Group) {
            collectRenames(sql, t[i].begin + 1, t[i].end - 1, newName, edits);
            continue;
        }
        if (t[i].kind != DefinitionToken::Word && t[i].kind != DefinitionToken::Identifier)
            continue;
        // A function's name, a qualified name's second part and a collation are no columns.
        const bool call = i + 1 < t.size() && t[i + 1].kind == DefinitionToken::Group;
        const bool afterDot =
            i > 0 && t[i - 1].kind == DefinitionToken::Punct && text(i - 1) == u".";
        const bool collation = i > 0 && t[i - 1].kind == DefinitionToken::Word &&
                               asciiEqualNoCase(text(i - 1), u"COLLATE");
        if (call || afterDot || collation)
            continue;
        if (const std::optional<QString> name = newName(unquoteIdentifier(text(i).toString())))
            edits.push_back({t[i].begin, t[i].end, quoteIdentifier(*name)});
    }
}
} // namespace

QString renameIdentifiers(const QString& sql,
                          const std::function<std::optional<QString>(const QString&)>& newName) {
    std::vector<Edit> edits;
    collectRenames(sql, 0, sql.size(), newName, edits);
    std::sort(edits.begin(), edits.end(),
              [](const Edit& a, const Edit& b) { return a.begin > b.begin; });
    QString out = sql;
    for (const Edit& e : edits)
        out.replace(e.begin, e.end - e.begin, e.text);
    return out;
}
