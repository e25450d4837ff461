#include "tabledef/FieldLength.h"

#include <limits>

#include <QCoreApplication>

std::optional<int> parseFieldLength(const QString& text) {
    const QString digits = text.trimmed();
    if (digits.isEmpty())
        return std::nullopt;
    qint64 value = 0;
    for (QChar c : digits) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return std::nullopt;
        value = value * 10 + (c.unicode() - u'0');
        if (value > std::numeric_limits<int>::max())
            return std::nullopt;
    }
    if (value < 1)
        return std::nullopt;
    return static_cast<int>(value);
}

QString invalidIntegerMessage(const QString& text) {
    return QCoreApplication::translate("FieldLength", "'%1' is not a valid integer value")
        .arg(text);
}
