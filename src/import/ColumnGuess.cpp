#include "import/ColumnGuess.h"

#include <QRegularExpression>

#include <charconv>
#include <cstdint>

namespace {

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// Skips a run of digits from `at`; returns how many there were.
size_t skipDigits(std::string_view text, size_t& at) {
    const size_t start = at;
    while (at < text.size() && isDigit(text[at]))
        ++at;
    return at - start;
}

} // namespace

QString typeName(GuessedType type) {
    switch (type) {
    case GuessedType::Integer:
        return QStringLiteral("INTEGER");
    case GuessedType::Real:
        return QStringLiteral("REAL");
    case GuessedType::Text:
        break;
    }
    return QStringLiteral("TEXT");
}

bool isPlainTypeName(const QString& type) {
    static const QRegularExpression plain(
        QStringLiteral(R"(^\s*([A-Za-z_][A-Za-z0-9_]*(\s+[A-Za-z_][A-Za-z0-9_]*)*)"
                       R"((\s*\(\s*[+-]?\d+\s*(,\s*[+-]?\d+\s*)?\))?)?\s*$)"));
    return plain.match(type).hasMatch();
}

GuessedType numberKindOf(std::string_view text) {
    size_t at = 0;
    if (at < text.size() && text[at] == '-')
        ++at;
    const size_t digitsAt = at;
    const size_t whole = skipDigits(text, at);
    if (whole == 0 || (whole > 1 && text[digitsAt] == '0'))
        return GuessedType::Text;
    if (at == text.size()) {
        std::int64_t value = 0;
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
        // Too large for 64 bits: SQLite keeps it as a real.
        return error == std::errc() ? GuessedType::Integer : GuessedType::Real;
    }
    if (text[at] == '.') {
        ++at;
        if (skipDigits(text, at) == 0)
            return GuessedType::Text;
    }
    if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
        ++at;
        if (at < text.size() && (text[at] == '+' || text[at] == '-'))
            ++at;
        if (skipDigits(text, at) == 0)
            return GuessedType::Text;
    }
    return at == text.size() ? GuessedType::Real : GuessedType::Text;
}

void ColumnTypeGuess::add(const CsvRecord& record) {
    if (m_seen.size() < record.fields.size())
        m_seen.resize(record.fields.size());
    for (size_t i = 0; i < record.fields.size(); ++i) {
        const CsvRecord::Field& field = record.fields[i];
        if (field.cut || field.spilled) { // longer than any number
            m_seen[i].text = true;
            continue;
        }
        const std::string_view text = record.text(i);
        if (text.empty())
            continue;
        switch (numberKindOf(text)) {
        case GuessedType::Integer:
            m_seen[i].integer = true;
            break;
        case GuessedType::Real:
            m_seen[i].real = true;
            break;
        case GuessedType::Text:
            m_seen[i].text = true;
            break;
        }
    }
}

std::vector<GuessedType> ColumnTypeGuess::types() const {
    std::vector<GuessedType> types;
    types.reserve(m_seen.size());
    for (const Seen& s : m_seen)
        types.push_back(s.text || (!s.integer && !s.real) ? GuessedType::Text
                        : s.real                          ? GuessedType::Real
                                                          : GuessedType::Integer);
    return types;
}

QStringList columnNamesOf(const CsvRecord* header, qsizetype count) {
    QStringList names;
    for (qsizetype i = 0; i < count; ++i) {
        QString name;
        if (header && static_cast<size_t>(i) < header->fields.size()) {
            const std::string_view text = header->text(static_cast<size_t>(i));
            name = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())).trimmed();
        }
        if (name.isEmpty())
            name = QStringLiteral("field%1").arg(i + 1);
        const QString base = name;
        for (int n = 2; names.contains(name, Qt::CaseInsensitive); ++n)
            name = base + QStringLiteral("_%1").arg(n);
        names << name;
    }
    return names;
}
