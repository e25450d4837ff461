#include "script/SqlCompletion.h"

#include "script/SqlLexer.h"

#include <QSet>

#include <algorithm>

namespace {

bool isNameChar(QChar c) {
    return c.isLetterOrNumber() || c == QLatin1Char('_') || c.unicode() >= 0x80;
}

// The table names of the schema that `name` stands for in `text`: the table itself, or the table
// an alias was given to ("FROM orders o", "JOIN orders AS o").
QString resolveTable(const QString& text, const QString& name, const QStringList& tables) {
    for (const QString& t : tables)
        if (t.compare(name, Qt::CaseInsensitive) == 0)
            return t;
    // The meaningful tokens three at a time ("orders AS o", "orders o"), read without keeping
    // them: the text may be a long script.
    SqlTokenReader reader(text);
    auto next = [&reader](SqlToken& t) {
        while (reader.next(t))
            if (t.kind != SqlTokenKind::Space && t.kind != SqlTokenKind::Comment)
                return true;
        return false;
    };
    const auto isName = [](const SqlToken& t) {
        return t.kind == SqlTokenKind::Word || t.kind == SqlTokenKind::QuotedName;
    };
    SqlToken window[3]{};
    int have = 0;
    while (have < 3 && next(window[have]))
        ++have;
    while (have >= 2) {
        const SqlToken& table = window[0];
        size_t a = 1;
        if (window[1].kind == SqlTokenKind::Keyword &&
            QStringView(text)
                    .mid(window[1].start, window[1].length)
                    .compare(u"AS", Qt::CaseInsensitive) == 0)
            ++a;
        if (isName(table) && static_cast<int>(a) < have && isName(window[a]) &&
            tokenName(text, window[a]).compare(name, Qt::CaseInsensitive) == 0) {
            const QString tableName = tokenName(text, table);
            for (const QString& t : tables)
                if (t.compare(tableName, Qt::CaseInsensitive) == 0)
                    return t;
        }
        window[0] = window[1];
        window[1] = window[2];
        if (have == 3 && !next(window[2]))
            --have;
        else if (have < 3)
            --have;
    }
    return {};
}

} // namespace

CompletionPlace completionPlace(const QString& text, qsizetype cursor) {
    CompletionPlace place;
    qsizetype s = std::clamp<qsizetype>(cursor, 0, text.size());
    const qsizetype end = s;
    while (s > 0 && isNameChar(text[s - 1]))
        --s;
    place.start = s;
    place.prefix = text.mid(s, end - s);
    if (s > 0 && text[s - 1] == QLatin1Char('.')) {
        qsizetype q = s - 1;
        if (q > 0 && (text[q - 1] == QLatin1Char('"') || text[q - 1] == QLatin1Char(']') ||
                      text[q - 1] == QLatin1Char('`'))) {
            const QChar close = text[q - 1];
            const QChar open = close == QLatin1Char(']') ? QLatin1Char('[') : close;
            const qsizetype o = text.lastIndexOf(open, q - 2);
            if (o >= 0)
                place.qualifier = text.mid(o + 1, q - 2 - o);
        } else {
            qsizetype b = q;
            while (b > 0 && isNameChar(text[b - 1]))
                --b;
            place.qualifier = text.mid(b, q - b);
        }
    }
    return place;
}

QStringList completionWords(const QString& text, const CompletionPlace& place,
                            const CompletionSchema& schema) {
    QStringList words;
    if (!place.qualifier.isEmpty()) {
        const QString table = resolveTable(text, place.qualifier, schema.tables);
        if (!table.isEmpty() && schema.columnsOf)
            words = schema.columnsOf(table);
    } else {
        words << sqlKeywords() << sqlFunctions() << schema.tables;
        // The columns of every table the text names.
        QSet<QString> named;
        SqlTokenReader reader(text);
        for (SqlToken t{}; reader.next(t);)
            if (t.kind == SqlTokenKind::Word || t.kind == SqlTokenKind::QuotedName)
                named.insert(tokenName(text, t).toLower());
        for (const QString& table : schema.tables)
            if (named.contains(table.toLower()) && schema.columnsOf)
                words << schema.columnsOf(table);
    }
    std::sort(words.begin(), words.end(), [](const QString& a, const QString& b) {
        const int c = a.compare(b, Qt::CaseInsensitive);
        return c != 0 ? c < 0 : a < b;
    });
    words.erase(std::unique(words.begin(), words.end()), words.end());
    return words;
}
