#include "rows/RowFilters.h"

#include "connection/AppError.h"
#include "connection/SqlText.h"

#include <QCoreApplication>

#include <algorithm>
#include <cmath>

namespace {

// The operators a typed comparison may start with, longest first.
const char* const kOperators[] = {"<>", "!=", ">=", "<=", "=", "<", ">"};

// A typed value: quoted text, a number, or text. A number keeps the text it was typed as.
struct TypedValue {
    CellValue value;
    QString typed; // a number as typed; empty otherwise
};

TypedValue typedValue(const QString& text) {
    if (text.size() >= 2) {
        const QChar q = text.front();
        if ((q == QLatin1Char('\'') || q == QLatin1Char('"')) && text.back() == q) {
            QString inner = text.mid(1, text.size() - 2);
            inner.replace(QString(2, q), QString(q));
            return {CellValue::fromText(inner), {}};
        }
    }
    bool ok = false;
    const qlonglong integer = text.toLongLong(&ok);
    if (ok)
        return {CellValue::fromInteger(integer), text};
    // "nan" reads as a double, but SQLite binds NULL for one: it stays a text.
    const double real = text.toDouble(&ok);
    if (ok && !std::isnan(real))
        return {CellValue::fromReal(real), text};
    return {CellValue::fromText(text), {}};
}

// Joins one condition per column with OR.
RowFilter anyColumn(const QStringList& columns, const QString& condition,
                    const std::vector<CellValue>& params) {
    RowFilter filter;
    QStringList parts;
    for (const QString& c : columns) {
        QString part = condition;
        part.replace(QStringLiteral("%COLUMN%"), quoteIdentifier(c));
        parts << part;
        filter.params.insert(filter.params.end(), params.begin(), params.end());
    }
    filter.sql = parts.join(QStringLiteral(" OR "));
    return filter;
}

} // namespace

RowFilter containsFilter(const QStringList& columns, const QString& text) {
    if (text.isEmpty() || columns.isEmpty())
        return {};
    // Both read a cell as its text (a number as written, a blob's bytes). Where case cannot
    // matter (no ASCII letter), instr() finds the text faster than LIKE.
    const bool cased = std::any_of(text.begin(), text.end(), [](QChar c) {
        return (c >= QLatin1Char('a') && c <= QLatin1Char('z')) ||
               (c >= QLatin1Char('A') && c <= QLatin1Char('Z'));
    });
    if (!cased)
        return anyColumn(columns, QStringLiteral("instr(%COLUMN%, ?) > 0"),
                         {CellValue::fromText(text)});
    QString pattern = text;
    pattern.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    pattern.replace(QLatin1Char('%'), QStringLiteral("\\%"));
    pattern.replace(QLatin1Char('_'), QStringLiteral("\\_"));
    return anyColumn(columns, QStringLiteral("%COLUMN% LIKE ? ESCAPE '\\'"),
                     {CellValue::fromText(QLatin1Char('%') + pattern + QLatin1Char('%'))});
}

RowFilter parseRowFilter(const QString& typed, const QStringList& columns) {
    const QString text = typed.trimmed();
    if (columns.isEmpty())
        return {};
    if (text.isEmpty()) // nothing but spaces: the cells that contain them
        return containsFilter(columns, typed);
    for (const char* op : kOperators) {
        const QLatin1String symbol(op);
        if (!text.startsWith(symbol))
            continue;
        const QString value = text.mid(symbol.size()).trimmed();
        if (value.isEmpty())
            throw AppError(
                QCoreApplication::translate("RowFilters", "比较“%1”缺少要比较的值").arg(text));
        const QString sqlOp =
            symbol == QLatin1String("!=") ? QStringLiteral("<>") : QString(symbol);
        if (value.compare(QLatin1String("NULL"), Qt::CaseInsensitive) == 0) {
            if (sqlOp == QLatin1String("="))
                return anyColumn(columns, QStringLiteral("%COLUMN% IS NULL"), {});
            if (sqlOp == QLatin1String("<>"))
                return anyColumn(columns, QStringLiteral("%COLUMN% IS NOT NULL"), {});
            throw AppError(QCoreApplication::translate("RowFilters", "NULL 只能用 = 或 <> 比较"));
        }
        const TypedValue v = typedValue(value);
        const bool equality = sqlOp == QLatin1String("=") || sqlOp == QLatin1String("<>");
        if (!equality || v.typed.isEmpty())
            return anyColumn(columns, QStringLiteral("%COLUMN% ") + sqlOp + QStringLiteral(" ?"),
                             {v.value});
        // A typed number equals a stored text when the texts are equal (the column's own
        // conversion and collation apply, so a number column still takes '007' as 7), and a
        // stored number when the numbers are equal.
        const QString equal = QStringLiteral("(%COLUMN% = ? OR (typeof(%COLUMN%) IN "
                                             "('integer', 'real') AND %COLUMN% = ?))");
        return anyColumn(columns,
                         sqlOp == QLatin1String("=")
                             ? equal
                             : QStringLiteral("(%COLUMN% IS NOT NULL AND NOT ") + equal +
                                   QLatin1Char(')'),
                         {CellValue::fromText(v.typed), v.value});
    }
    return containsFilter(columns, text);
}
