#include "export/ExportText.h"

#include "connection/SqlText.h"

#include <charconv>
#include <cmath>

namespace {

using Type = CellValue::Type;

void appendHex(QByteArray& out, QByteArrayView bytes) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    const qsizetype start = out.size();
    out.resize(start + 2 * bytes.size());
    char* p = out.data() + start;
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        *p++ = kDigits[b >> 4];
        *p++ = kDigits[b & 0xF];
    }
}

void appendInteger(QByteArray& out, std::int64_t value) {
    char buffer[24];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
    out.append(buffer, end - buffer);
}

// Whether a CSV field of these bytes must be quoted.
bool needsQuotes(QByteArrayView text) {
    for (const char c : text)
        if (c == ',' || c == '"' || c == '\r' || c == '\n')
            return true;
    return false;
}

// Appends `text` between `quote` characters, every `quote` inside doubled.
void appendQuoted(QByteArray& out, QByteArrayView text, char quote) {
    out.append(quote);
    qsizetype from = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == quote) {
            out.append(text.sliced(from, i + 1 - from));
            out.append(quote);
            from = i + 1;
        }
    }
    out.append(text.sliced(from));
    out.append(quote);
}

void appendCsvText(QByteArray& out, QByteArrayView text) {
    if (text.isEmpty())
        out.append("\"\"");
    else if (needsQuotes(text))
        appendQuoted(out, text, '"');
    else
        out.append(text);
}

} // namespace

QByteArray realText(double value) {
    if (std::isinf(value))
        return value > 0 ? QByteArrayLiteral("Inf") : QByteArrayLiteral("-Inf");
    char buffer[40];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
    QByteArray text(buffer, end - buffer);
    if (text.contains('.') || std::isnan(value))
        return text;
    const qsizetype exponent = text.indexOf('e');
    if (exponent < 0)
        text.append(".0");
    else
        text.insert(exponent, ".0");
    return text;
}

void appendCsvField(QByteArray& out, const CellView& cell) {
    switch (cell.type) {
    case Type::Null:
        return;
    case Type::Integer:
        appendInteger(out, cell.integer);
        return;
    case Type::Real:
        out.append(realText(cell.real));
        return;
    case Type::Text:
        appendCsvText(out, cell.bytes);
        return;
    case Type::Blob:
        appendHex(out, cell.bytes);
        return;
    }
}

void appendCsvRecord(QByteArray& out, const QStringList& fields) {
    for (qsizetype i = 0; i < fields.size(); ++i) {
        if (i > 0)
            out.append(',');
        appendCsvText(out, fields[i].toUtf8());
    }
    out.append("\r\n");
}

void appendSqlValue(QByteArray& out, const CellView& cell) {
    switch (cell.type) {
    case Type::Null:
        out.append("NULL");
        return;
    case Type::Integer:
        appendInteger(out, cell.integer);
        return;
    case Type::Real:
        // SQLite reads 1e999 as the infinity it cannot write otherwise; it holds no NaN (it
        // stores NULL for one).
        if (std::isnan(cell.real))
            out.append("NULL");
        else if (std::isinf(cell.real))
            out.append(cell.real > 0 ? "1e999" : "-1e999");
        else
            out.append(realText(cell.real));
        return;
    case Type::Text:
        if (cell.bytes.isValidUtf8() && !cell.bytes.contains('\0')) {
            appendQuoted(out, cell.bytes, '\'');
            return;
        }
        out.append("CAST(X'");
        appendHex(out, cell.bytes);
        out.append("' AS TEXT)");
        return;
    case Type::Blob:
        out.append("X'");
        appendHex(out, cell.bytes);
        out.append('\'');
        return;
    }
}

QByteArray insertPrefix(const QString& table, const QStringList& columns) {
    QStringList quoted;
    for (const QString& c : columns)
        quoted << quoteIdentifier(c);
    return (QStringLiteral("INSERT INTO ") + quoteIdentifier(table) + QLatin1Char('(') +
            quoted.join(QLatin1Char(',')) + QStringLiteral(") VALUES("))
        .toUtf8();
}
