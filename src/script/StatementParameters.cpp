#include "script/StatementParameters.h"

#include "script/SqlLexer.h"

#include <QCoreApplication>

#include <algorithm>

QStringList statementParameters(QStringView statement) {
    QStringList names;
    // SQLite's numbering: a named parameter new to the statement and a bare "?" take the number
    // one past the largest so far; "?NNN" takes NNN, and is the parameter that already has that
    // number ("?05" is "?5"; after ":a" took 2, "?2" is ":a").
    std::map<QString, int> numbers;
    std::map<int, QString> named; // each number's parameter
    int largest = 0;
    SqlTokenReader reader(statement, LexState::Normal, SqlTokenReader::Keywords::Unmarked);
    for (SqlToken t{}; reader.next(t);) {
        if (t.kind != SqlTokenKind::Parameter)
            continue;
        QString name = statement.sliced(t.start, t.length).toString();
        int number = 0;
        if (name == QLatin1String("?")) {
            number = ++largest;
            name = QStringLiteral("?%1").arg(number);
        } else if (name.startsWith(QLatin1Char('?'))) {
            number = name.mid(1).toInt();
            largest = std::max(largest, number);
            if (const auto same = named.find(number); same != named.end())
                name = same->second;
            else if (number > 0) // as bound: see Statement::bindNamed()
                name = QStringLiteral("?%1").arg(number);
        } else if (const auto known = numbers.find(name); known != numbers.end()) {
            number = known->second;
        } else {
            number = numbers[name] = ++largest;
        }
        named.emplace(number, name);
        if (!names.contains(name))
            names << name;
    }
    return names;
}

QString collapseDoubleColons(const QString& text) {
    QString out;
    out.reserve(text.size());
    qsizetype copied = 0;
    SqlTokenReader reader(text, LexState::Normal, SqlTokenReader::Keywords::Unmarked);
    for (SqlToken t{}; reader.next(t);) {
        // A ":" token followed at once by another ":" (the lexer reads "::x" as ":" and ":x").
        if (t.kind == SqlTokenKind::Punct && t.length == 1 && text[t.start] == QLatin1Char(':') &&
            t.start + 1 < text.size() && text[t.start + 1] == QLatin1Char(':')) {
            out.append(QStringView(text).sliced(copied, t.start - copied));
            copied = t.start + 1;
        }
    }
    out.append(QStringView(text).sliced(copied));
    return out;
}

std::optional<CellValue> parameterValue(ParameterType type, const QString& typed, QString* why) {
    auto fail = [why](const char* text) -> std::optional<CellValue> {
        if (why)
            *why = QCoreApplication::translate("QueryParameters", text);
        return std::nullopt;
    };
    const QString trimmed = typed.trimmed();
    bool ok = false;
    switch (type) {
    case ParameterType::Text:
        return CellValue::fromText(typed);
    case ParameterType::Null:
        return CellValue::null();
    case ParameterType::Integer: {
        const qlonglong v = trimmed.toLongLong(&ok);
        if (!ok)
            return fail(trimmed.isEmpty() ? QT_TRANSLATE_NOOP("QueryParameters", "没有填写整数值")
                                          : QT_TRANSLATE_NOOP("QueryParameters", "不是整数"));
        return CellValue::fromInteger(v);
    }
    case ParameterType::Real: {
        const double v = trimmed.toDouble(&ok);
        if (!ok)
            return fail(trimmed.isEmpty() ? QT_TRANSLATE_NOOP("QueryParameters", "没有填写实数值")
                                          : QT_TRANSLATE_NOOP("QueryParameters", "不是实数"));
        return CellValue::fromReal(v);
    }
    case ParameterType::HexBlob: {
        QString digits = trimmed;
        if ((digits.startsWith(QLatin1String("X'")) || digits.startsWith(QLatin1String("x'"))) &&
            digits.endsWith(QLatin1Char('\'')) && digits.size() >= 3)
            digits = digits.mid(2, digits.size() - 3);
        digits.remove(QLatin1Char(' '));
        // ASCII only: a full-width digit (typed with a Chinese input method) is a digit to
        // QChar, but no hex digit to QByteArray::fromHex, which would drop it.
        for (const QChar c : digits)
            if (!(c >= QLatin1Char('0') && c <= QLatin1Char('9')) &&
                !(c.toLower() >= QLatin1Char('a') && c.toLower() <= QLatin1Char('f')))
                return fail(QT_TRANSLATE_NOOP("QueryParameters", "十六进制数字只能是 0-9 和 A-F"));
        if (digits.size() % 2 != 0)
            return fail(QT_TRANSLATE_NOOP("QueryParameters", "十六进制数字的个数应为偶数"));
        return CellValue::fromBlob(QByteArray::fromHex(digits.toLatin1()));
    }
    }
    return std::nullopt;
}
