#include "connection/SqlText.h"

QString quoteIdentifier(const QString& name) {
    QString out = name;
    out.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + out + QLatin1Char('"');
}

QString quoteLiteral(const QString& text) {
    QString out = text;
    out.replace(QLatin1Char('\''), QLatin1String("''"));
    return QLatin1Char('\'') + out + QLatin1Char('\'');
}

namespace {
bool endsMarker(QChar c) {
    return c == QLatin1Char(' ') || c == QLatin1Char('\r') || c == QLatin1Char('\n') ||
           c == QLatin1Char(',') || c == QLatin1Char(';') || c == QLatin1Char(')');
}
} // namespace

QString rewriteParameterMarkers(const QString& sql) {
    if (!sql.contains(QLatin1Char(':')))
        return sql; // nothing to rewrite: the text is shared, not copied
    QString out;
    out.reserve(sql.size());
    QChar quote; // the open quote character, or null outside quotes
    const qsizetype n = sql.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = sql[i];
        if (!quote.isNull()) {
            out += c;
            if (c == quote)
                quote = QChar();
            continue;
        }
        if (c == QLatin1Char('\'') || c == QLatin1Char('"') || c == QLatin1Char('`')) {
            quote = c;
            out += c;
        } else if (c == QLatin1Char(':')) {
            if (i + 1 < n && sql[i + 1] == QLatin1Char(':')) {
                out += c;
                ++i;
            } else {
                while (i + 1 < n && !endsMarker(sql[i + 1]))
                    ++i;
                out += QLatin1String("''");
            }
        } else {
            out += c;
        }
    }
    return out;
}
