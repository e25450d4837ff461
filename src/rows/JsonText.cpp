/*
 * Turns JSON text into a JsonNode tree and back, and makes a node from what a user typed.
 * JsonParser descends recursively over one view: value() picks a rule by the first character and
 * calls itself for children, and the rules share m_at as their position. A rule that fails returns
 * false straight up to document(), which drops the half-built tree, so no rule has to put m_at
 * back. write() walks such a tree the other way, and jsonScalar() uses the parser to tell whether
 * typed text is a literal.
 */
#include "rows/JsonText.h"

namespace {

class JsonParser {
public:
    // Keeps a view, not a copy, so the text must outlive the parser; the strings put in the tree
    // are copies of their own.
    explicit JsonParser(QStringView text) : m_text(text) {}

    std::optional<JsonNode> document() {
        JsonNode node;
        if (!value(node, 0))
            return std::nullopt;
        skipBlanks();
        // Text left after the value makes the whole input invalid: "1 2" stops at position 2 of 3
        // and is refused.
        if (m_at != m_text.size())
            return std::nullopt;
        return node;
    }

private:
    void skipBlanks() {
        while (m_at < m_text.size()) {
            const char16_t c = m_text[m_at].unicode();
            if (c != ' ' && c != '\t' && c != '\n' && c != '\r')
                return;
            ++m_at;
        }
    }
    // Skips blanks first, so they may stand before a bracket, comma or colon. They stay skipped
    // when the character is not there, as blanks mean nothing between tokens.
    bool take(char16_t c) {
        skipBlanks();
        if (m_at < m_text.size() && m_text[m_at] == c) {
            ++m_at;
            return true;
        }
        return false;
    }
    // Checks the word alone: "truex" passes here and is refused by the caller, which finds "x"
    // where a comma, a closing bracket or the end must stand.
    bool word(QLatin1StringView w) {
        if (!m_text.sliced(m_at).startsWith(w))
            return false;
        m_at += w.size();
        return true;
    }

    // `depth` is 0 for the outermost value and grows by one per container, which bounds the
    // recursion and its stack: a value at depth 256 is still read, one at 257 is refused.
    bool value(JsonNode& node, int depth) {
        skipBlanks();
        if (m_at >= m_text.size() || depth > kMaxJsonDepth)
            return false;
        const char16_t c = m_text[m_at].unicode();
        switch (c) {
        case '{':
            ++m_at;
            node.kind = JsonNode::Kind::Object;
            // The empty object is settled before the loop, because the loop demands a member first
            // and after each comma. For the same reason {"a":1,} fails: string() finds '}' instead
            // of a quote.
            if (take('}'))
                return true;
            do {
                JsonNode member;
                // string() skips no blanks itself.
                skipBlanks();
                if (!string(member.name) || !take(':') || !value(member, depth + 1))
                    return false;
                node.children.push_back(std::move(member));
            } while (take(','));
            return take('}');
        case '[':
            ++m_at;
            node.kind = JsonNode::Kind::Array;
            if (take(']'))
                return true;
            do {
                JsonNode element;
                if (!value(element, depth + 1))
                    return false;
                node.children.push_back(std::move(element));
            } while (take(','));
            return take(']');
        case '"':
            node.kind = JsonNode::Kind::String;
            return string(node.value);
        case 't':
            node.kind = JsonNode::Kind::True;
            return word(QLatin1StringView("true"));
        case 'f':
            node.kind = JsonNode::Kind::False;
            return word(QLatin1StringView("false"));
        case 'n':
            node.kind = JsonNode::Kind::Null;
            return word(QLatin1StringView("null"));
        // Whatever starts no other value is tried as a number, so a stray ']' or 'x' ends in
        // number() returning false.
        default:
            node.kind = JsonNode::Kind::Number;
            return number(node.value);
        }
    }

    // Needs at least one digit, which is what refuses "1." and "2e".
    bool digits() {
        const qsizetype start = m_at;
        while (m_at < m_text.size() && m_text[m_at] >= u'0' && m_text[m_at] <= u'9')
            ++m_at;
        return m_at > start;
    }
    bool at(char16_t c) const { return m_at < m_text.size() && m_text[m_at] == c; }

    // -? (0 | [1-9][0-9]*) (. [0-9]+)? ([eE] [+-]? [0-9]+)?
    bool number(QString& out) {
        const qsizetype start = m_at;
        if (at(u'-'))
            ++m_at;
        // A leading zero stands alone: in "01" the number ends after "0", and the caller refuses
        // the "1" that follows.
        if (at(u'0'))
            ++m_at;
        else if (!digits())
            return false;
        if (at(u'.')) {
            ++m_at;
            if (!digits())
                return false;
        }
        if (at(u'e') || at(u'E')) {
            ++m_at;
            if (at(u'+') || at(u'-'))
                ++m_at;
            if (!digits())
                return false;
        }
        // The number is kept as text and not converted, so "1.50", or more digits than a double
        // holds, is written back unchanged.
        out = m_text.sliced(start, m_at - start).toString();
        return true;
    }

    // Moves m_at only on success. Four digits give at most 0xFFFF, so the running value fits a
    // char16_t: "00e9" goes 0, 0, 14, 233.
    bool hex4(char16_t& out) {
        if (m_at + 4 > m_text.size())
            return false;
        // Four hex digits exactly: a number parser would also take a sign, blanks or "0x".
        out = 0;
        for (const QChar c : m_text.sliced(m_at, 4)) {
            const char16_t u = c.unicode();
            const int digit = u >= '0' && u <= '9'   ? u - '0'
                              : u >= 'a' && u <= 'f' ? u - 'a' + 10
                              : u >= 'A' && u <= 'F' ? u - 'A' + 10
                                                     : -1;
            if (digit < 0)
                return false;
            out = static_cast<char16_t>(out * 16 + digit);
        }
        m_at += 4;
        return true;
    }

    // Expects m_at on the opening quote and leaves it after the closing one. A missing closing
    // quote, a raw character below 0x20 and an unknown escape are refused.
    bool string(QString& out) {
        if (!at(u'"'))
            return false;
        ++m_at;
        out.clear();
        while (m_at < m_text.size()) {
            const QChar c = m_text[m_at++];
            if (c == u'"')
                return true;
            if (c.unicode() < 0x20)
                return false;
            if (c != u'\\') {
                out.append(c);
                continue;
            }
            if (m_at >= m_text.size())
                return false;
            const char16_t e = m_text[m_at++].unicode();
            switch (e) {
            case '"':
            case '\\':
            case '/':
                out.append(QChar(e));
                break;
            case 'b':
                out.append(u'\b');
                break;
            case 'f':
                out.append(u'\f');
                break;
            case 'n':
                out.append(u'\n');
                break;
            case 'r':
                out.append(u'\r');
                break;
            case 't':
                out.append(u'\t');
                break;
            case 'u': {
                char16_t unit = 0;
                if (!hex4(unit))
                    return false;
                out.append(QChar(unit)); // a surrogate pair comes as two escapes
                break;
            }
            default:
                return false;
            }
        }
        return false;
    }

    QStringView m_text;
    qsizetype m_at = 0;
};

// Parsing the result gives the same characters, though not always the same text: '/' is written
// bare even if it was read escaped.
void appendString(QString& out, const QString& s) {
    out.append(u'"');
    for (qsizetype i = 0; i < s.size(); ++i) {
        const QChar c = s[i];
        // A surrogate without its other half (read from a \u escape) stays an escape: as a
        // character it has no UTF-8 and would be lost when the text is stored.
        if (c.isSurrogate()) {
            if (c.isHighSurrogate() && i + 1 < s.size() && s[i + 1].isLowSurrogate()) {
                // Both halves go out together, and ++i steps over the second, which would
                // otherwise be met alone in the next round and escaped.
                out.append(c).append(s[++i]);
            } else {
                out.append(QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0')));
            }
            continue;
        }
        switch (c.unicode()) {
        case '"':
            out.append(QLatin1StringView("\\\""));
            break;
        case '\\':
            out.append(QLatin1StringView("\\\\"));
            break;
        case '\n':
            out.append(QLatin1StringView("\\n"));
            break;
        case '\r':
            out.append(QLatin1StringView("\\r"));
            break;
        case '\t':
            out.append(QLatin1StringView("\\t"));
            break;
        case '\b':
            out.append(QLatin1StringView("\\b"));
            break;
        case '\f':
            out.append(QLatin1StringView("\\f"));
            break;
        default:
            if (c.unicode() < 0x20)
                out.append(QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0')));
            else
                out.append(c);
        }
    }
    out.append(u'"');
}

// `level` is the depth of `node` itself: its children are indented by 2 * (level + 1) blanks, its
// closing bracket by 2 * level. The opening bracket goes wherever `out` ends, as the caller has
// indented that line.
void write(QString& out, const JsonNode& node, bool indented, int level) {
    switch (node.kind) {
    case JsonNode::Kind::Null:
        out.append(QLatin1StringView("null"));
        return;
    case JsonNode::Kind::False:
        out.append(QLatin1StringView("false"));
        return;
    case JsonNode::Kind::True:
        out.append(QLatin1StringView("true"));
        return;
    case JsonNode::Kind::Number:
        out.append(node.value);
        return;
    case JsonNode::Kind::String:
        appendString(out, node.value);
        return;
    case JsonNode::Kind::Array:
    case JsonNode::Kind::Object:
        break;
    }
    const bool object = node.kind == JsonNode::Kind::Object;
    out.append(object ? u'{' : u'[');
    for (size_t i = 0; i < node.children.size(); ++i) {
        if (i > 0)
            out.append(u',');
        if (indented)
            out.append(u'\n').append(QString(2 * (level + 1), u' '));
        const JsonNode& child = node.children[i];
        if (object) {
            appendString(out, child.name);
            out.append(indented ? QLatin1StringView(": ") : QLatin1StringView(":"));
        }
        write(out, child, indented, level + 1);
    }
    // An empty container stays on one line as {} or [].
    if (indented && !node.children.empty())
        out.append(u'\n').append(QString(2 * level, u' '));
    out.append(object ? u'}' : u']');
}

} // namespace

std::optional<JsonNode> parseJson(QStringView text) {
    return JsonParser(text).document();
}

QString writeJson(const JsonNode& node, bool indented) {
    QString out;
    write(out, node, indented, 0);
    return out;
}

// Kinds other than String act alike: typed over a number, "12" gives the number 12, "true" gives
// true and "abc" the string abc.
JsonNode jsonScalar(JsonNode::Kind kind, const QString& typed) {
    JsonNode node;
    node.kind = JsonNode::Kind::String;
    node.value = typed;
    if (kind == JsonNode::Kind::String)
        return node;
    // Text that parses as a container or a quoted string is not taken apart: [1] or "x" becomes a
    // string of just those characters, quotes included.
    if (const std::optional<JsonNode> literal = parseJson(typed);
        literal && !literal->isContainer() && literal->kind != JsonNode::Kind::String)
        return *literal;
    return node;
}
