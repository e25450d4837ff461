#include "export/ExportText.h"

#include "connection/SqlText.h"
#include "connection/SqliteText.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string_view>

namespace {

using Type = CellValue::Type;

std::string_view viewOf(QByteArrayView bytes) {
    return {bytes.data(), static_cast<size_t>(bytes.size())};
}

void appendHex(std::string& out, std::string_view bytes) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    const size_t start = out.size();
    out.resize(start + 2 * bytes.size());
    char* p = out.data() + start;
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        *p++ = kDigits[b >> 4];
        *p++ = kDigits[b & 0xF];
    }
}

void appendInteger(std::string& out, std::int64_t value) {
    char buffer[24];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
    out.append(buffer, end);
}

// The shortest text that reads back as the same double, with ".0" where it would read as an
// integer ("2.0", "1.0e+20", "-0.0") as SQLite writes reals; "Inf" and "-Inf" for the
// infinities.
void appendReal(std::string& out, double value) {
    if (std::isinf(value)) {
        out.append(value > 0 ? "Inf" : "-Inf");
        return;
    }
    char buffer[40];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
    const std::string_view text(buffer, static_cast<size_t>(end - buffer));
    if (text.find('.') != std::string_view::npos || std::isnan(value)) {
        out.append(text);
        return;
    }
    const size_t exponent = std::min(text.find('e'), text.size());
    out.append(text.substr(0, exponent)).append(".0").append(text.substr(exponent));
}

// A real as a literal that SQL and JSON readers read back: the infinities as 1e999 and -1e999
// (read as infinity, which neither can write otherwise), a NaN (SQLite holds none: it stores
// NULL for one) as `nan`.
void appendRealLiteral(std::string& out, double value, const char* nan) {
    if (std::isnan(value))
        out.append(nan);
    else if (std::isinf(value))
        out.append(value > 0 ? "1e999" : "-1e999");
    else
        appendReal(out, value);
}

// Appends `text` between `quote` characters, every `quote` inside doubled.
void appendQuoted(std::string& out, std::string_view text, char quote) {
    out.push_back(quote);
    for (size_t at; (at = text.find(quote)) != std::string_view::npos;) {
        out.append(text.substr(0, at + 1)).push_back(quote);
        text.remove_prefix(at + 1);
    }
    out.append(text).push_back(quote);
}

// A valid UTF-8 text as an SQL literal. Readers that convert line ends (CR LF to LF) would change a
// CR inside a literal, so every run of CRs is written as char(13, ...) joined to the pieces
// around it: 'a'||char(13)||'b'.
void appendSqlText(std::string& out, std::string_view text) {
    if (text.find('\r') == std::string_view::npos) {
        appendQuoted(out, text, '\'');
        return;
    }
    for (bool first = true; !text.empty(); first = false) {
        if (!first)
            out.append("||");
        if (text.front() == '\r') {
            out.append("char(13");
            for (text.remove_prefix(1); !text.empty() && text.front() == '\r';
                 text.remove_prefix(1))
                out.append(",13");
            out.push_back(')');
        } else {
            const size_t end = std::min(text.find('\r'), text.size());
            appendQuoted(out, text.substr(0, end), '\'');
            text.remove_prefix(end);
        }
    }
}

// Whether a CSV field holding this character is quoted.
bool needsQuotes(char c) {
    return c == ',' || c == '"' || c == '\r' || c == '\n';
}

void appendCsvText(std::string& out, std::string_view text) {
    if (text.empty()) {
        out.append("\"\"");
        return;
    }
    // One pass tells both whether the field is quoted and whether it is plain ASCII.
    bool quoted = false;
    unsigned char high = 0;
    for (const char c : text) {
        quoted |= needsQuotes(c);
        high |= static_cast<unsigned char>(c);
    }
    const QByteArrayView bytes(text.data(), static_cast<qsizetype>(text.size()));
    if ((high & 0x80) != 0 && !bytes.isValidUtf8()) {
        // Text in a legacy code page (GBK) is written as it reads, in UTF-8 like the rest.
        const QByteArray utf8 = readableText(bytes).text.toUtf8();
        appendCsvText(out, std::string_view(utf8.constData(), static_cast<size_t>(utf8.size())));
        return;
    }
    if (quoted)
        appendQuoted(out, text, '"');
    else
        out.append(text);
}

// Appends `text`, valid UTF-8, as a JSON string.
void appendJsonString(std::string& out, std::string_view text) {
    static constexpr char kDigits[] = "0123456789abcdef";
    out.push_back('"');
    size_t plain = 0; // the start of the bytes not appended yet
    for (size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c >= 0x20 && c != '"' && c != '\\')
            continue;
        out.append(text.substr(plain, i - plain));
        plain = i + 1;
        switch (c) {
        case '"':
            out.append("\\\"");
            break;
        case '\\':
            out.append("\\\\");
            break;
        case '\n':
            out.append("\\n");
            break;
        case '\r':
            out.append("\\r");
            break;
        case '\t':
            out.append("\\t");
            break;
        default: {
            const char escape[] = {'\\', 'u', '0', '0', kDigits[c >> 4], kDigits[c & 0xF]};
            out.append(escape, sizeof escape);
        }
        }
    }
    out.append(text.substr(plain)).push_back('"');
}

// Appends any text as a JSON string: text that is not UTF-8 (GBK) is written as it reads.
void appendJsonText(std::string& out, std::string_view text) {
    unsigned char high = 0;
    for (const char c : text)
        high |= static_cast<unsigned char>(c);
    const QByteArrayView bytes(text.data(), static_cast<qsizetype>(text.size()));
    if ((high & 0x80) != 0 && !bytes.isValidUtf8()) {
        const QByteArray utf8 = readableText(bytes).text.toUtf8();
        appendJsonString(out, viewOf(utf8));
        return;
    }
    appendJsonString(out, text);
}

void appendBase64(std::string& out, std::string_view bytes) {
    static constexpr char kAlphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    const size_t start = out.size();
    out.resize(start + (bytes.size() + 2) / 3 * 4);
    char* p = out.data() + start;
    const auto* b = reinterpret_cast<const unsigned char*>(bytes.data());
    size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        const unsigned v = (unsigned{b[i]} << 16) | (unsigned{b[i + 1]} << 8) | b[i + 2];
        *p++ = kAlphabet[v >> 18];
        *p++ = kAlphabet[(v >> 12) & 63];
        *p++ = kAlphabet[(v >> 6) & 63];
        *p++ = kAlphabet[v & 63];
    }
    if (const size_t left = bytes.size() - i; left > 0) {
        const unsigned v = (unsigned{b[i]} << 16) | (left == 2 ? unsigned{b[i + 1]} << 8 : 0u);
        *p++ = kAlphabet[v >> 18];
        *p++ = kAlphabet[(v >> 12) & 63];
        *p++ = left == 2 ? kAlphabet[(v >> 6) & 63] : '=';
        *p++ = '=';
    }
}

} // namespace

void appendCsvField(std::string& out, const CellView& cell) {
    switch (cell.type) {
    case Type::Null:
        return;
    case Type::Integer:
        appendInteger(out, cell.integer);
        return;
    case Type::Real:
        appendReal(out, cell.real);
        return;
    case Type::Text:
        appendCsvText(out, viewOf(cell.bytes));
        return;
    case Type::Blob:
        appendHex(out, viewOf(cell.bytes));
        return;
    }
}

void appendCsvRecord(std::string& out, const QStringList& fields) {
    for (qsizetype i = 0; i < fields.size(); ++i) {
        if (i > 0)
            out.push_back(',');
        appendCsvText(out, readableName(fields[i]).toStdString());
    }
    out.append("\r\n");
}

void appendSqlValue(std::string& out, const CellView& cell) {
    switch (cell.type) {
    case Type::Null:
        out.append("NULL");
        return;
    case Type::Integer:
        appendInteger(out, cell.integer);
        return;
    case Type::Real:
        appendRealLiteral(out, cell.real, "NULL");
        return;
    case Type::Text:
        if (cell.bytes.isValidUtf8() && !cell.bytes.contains('\0')) {
            appendSqlText(out, viewOf(cell.bytes));
            return;
        }
        out.append("CAST(X'");
        appendHex(out, viewOf(cell.bytes));
        out.append("' AS TEXT)");
        return;
    case Type::Blob:
        out.append("X'");
        appendHex(out, viewOf(cell.bytes));
        out.push_back('\'');
        return;
    }
}

std::string insertPrefix(const QString& table, const QStringList& columns) {
    QStringList quoted;
    for (const QString& c : columns)
        quoted << quoteIdentifier(c);
    return encodeSqliteText(QStringLiteral("INSERT INTO ") + quoteIdentifier(table) +
                            QLatin1Char('(') + quoted.join(QLatin1Char(',')) +
                            QStringLiteral(") VALUES("))
        .toStdString();
}

void appendJsonValue(std::string& out, const CellView& cell) {
    switch (cell.type) {
    case Type::Null:
        out.append("null");
        return;
    case Type::Integer:
        appendInteger(out, cell.integer);
        return;
    case Type::Real:
        appendRealLiteral(out, cell.real, "null");
        return;
    case Type::Text:
        appendJsonText(out, viewOf(cell.bytes));
        return;
    case Type::Blob:
        out.push_back('"');
        appendBase64(out, viewOf(cell.bytes));
        out.push_back('"');
        return;
    }
}

std::vector<std::string> jsonKeys(const QStringList& columns) {
    std::vector<std::string> keys;
    keys.reserve(static_cast<size_t>(columns.size()));
    for (const QString& name : columns) {
        std::string key(keys.empty() ? "{" : ",");
        const QByteArray utf8 = readableName(name).toUtf8();
        appendJsonString(key, viewOf(utf8));
        key.push_back(':');
        keys.push_back(std::move(key));
    }
    return keys;
}
