#include "columns/TypeChange.h"

#include "columns/SchemaNames.h"
#include "columns/TableSnapshot.h"
#include "connection/Connection.h"
#include "connection/ResultSet.h"
#include "connection/SqlText.h"

#include <QCoreApplication>

namespace {

bool has(const QString& upper, const char* word) {
    return upper.contains(QLatin1String(word));
}

// ASCII letters in upper case, everything else as it is (SQLite folds ASCII only).
QString asciiUpper(const QString& s) {
    QString out = s;
    for (QChar& c : out)
        if (c.unicode() >= u'a' && c.unicode() <= u'z')
            c = QChar(static_cast<char16_t>(c.unicode() - 32));
    return out;
}

// Per affinity: the storage class that it never changes, and the classes that count as
// converted, as SQL lists.
struct Classes {
    const char* word;     // the type that gives the affinity to the scratch column
    const char* native;   // values of this class stay as they are
    const char* accepted; // values that end in these classes have converted
};

Classes classesOf(Affinity a) {
    switch (a) {
    case Affinity::Integer:
        return {"INTEGER", "'integer'", "('integer')"};
    case Affinity::Real:
        return {"REAL", "'real'", "('real')"};
    case Affinity::Numeric:
        return {"NUMERIC", "'integer'", "('integer','real')"};
    case Affinity::Text:
    case Affinity::Blob:
        break;
    }
    return {"TEXT", "'text'", "('text')"};
}

// A value as SQL writes it, cut short for a message.
QString shortValue(const QString& literal) {
    constexpr qsizetype kMax = 40;
    return literal.size() <= kMax ? literal : literal.left(kMax) + QStringLiteral("…");
}

// Not converted: the new type's affinity left the value in a class it does not name.
QString unconvertedTest(const QString& accepted) {
    return QStringLiteral("typeof(v) NOT IN ") + accepted;
}

// Converted, but reading it back as the kind it was gives something else: a number that loses
// digits, a text whose spelling is not the number's own ('007', ' 12', '1.50'). A whole number
// in a REAL column reads back as itself ('12' is 12.0).
QString alteredTest(const QString& accepted) {
    return QStringLiteral("typeof(v) IN ") + accepted +
           QStringLiteral(" AND CASE typeof(o) WHEN 'integer' THEN CAST(v AS INTEGER) IS NOT o "
                          "WHEN 'real' THEN CAST(v AS REAL) IS NOT o "
                          "WHEN 'text' THEN CAST(v AS TEXT) IS NOT o AND (typeof(v) <> 'real' OR "
                          "CAST(CAST(v AS INTEGER) AS TEXT) IS NOT o) ELSE 0 END");
}

// The first row's old value (column 1 of `r`): "rowid 5 的 'abc'" for a row of a rowid table,
// "'abc'" for a table without rowid.
QString rowValue(const ResultSet& r) {
    const QString value = shortValue(r.text(0, 1));
    return r.isNull(0, 0) ? value
                          : QCoreApplication::translate("TypeChange", "rowid %1 的 %2")
                                .arg(r.text(0, 0), value);
}

} // namespace

Affinity affinityOfType(const QString& declaredType) {
    const QString t = asciiUpper(declaredType);
    if (has(t, "INT"))
        return Affinity::Integer;
    if (has(t, "CHAR") || has(t, "CLOB") || has(t, "TEXT"))
        return Affinity::Text;
    if (has(t, "BLOB") || t.trimmed().isEmpty())
        return Affinity::Blob;
    if (has(t, "REAL") || has(t, "FLOA") || has(t, "DOUB"))
        return Affinity::Real;
    return Affinity::Numeric;
}

TypeChangeSurvey::TypeChangeSurvey(Connection& db, QString table, QString column, QString newType,
                                   std::optional<bool> strict)
    : m_db(db), m_column(std::move(column)), m_newType(std::move(newType)) {
    const CreateTableText definition = storedDefinition(db, table);
    m_effect.strict = strict.value_or(definition.isStrict());
    const Affinity affinity = m_effect.strict && sameSqlName(m_newType.trimmed(), u"ANY")
                                  ? Affinity::Blob
                                  : affinityOfType(m_newType);
    if (affinity == Affinity::Blob)
        return; // nothing is converted: nothing to look at
    const QString t = QStringLiteral("main.") + quoteIdentifier(definition.tableName);
    m_progress.total = db.fetch(QStringLiteral("SELECT count(*) FROM ") + t).integer(0, 0);
    const QString key = definition.isWithoutRowid()
                            ? QString()
                            : rowidAlias(settableColumns(db, definition.tableName));
    const Classes classes = classesOf(affinity);
    m_accepted = QLatin1String(classes.accepted);
    const QString name = unusedName(db, Schema::Temp, QStringLiteral("type_change"));
    // k: the row, o: the value as it is, v: the value as the new type stores it.
    db.execute(QStringLiteral("CREATE TEMP TABLE ") + quoteIdentifier(name) +
               QStringLiteral("(k, o, v ") + QLatin1String(classes.word) + QLatin1Char(')'));
    m_scratch = QStringLiteral("temp.") + quoteIdentifier(name);
    const QString c = quoteIdentifier(m_column);
    const QString k = key.isEmpty() ? QStringLiteral("NULL") : quoteIdentifier(key);
    m_fill = QStringLiteral("INSERT INTO ") + m_scratch + QStringLiteral("(k, o, v) SELECT ") + k +
             QStringLiteral(", ") + c + QStringLiteral(", ") + c + QStringLiteral(" FROM ") + t;
    m_candidates = QStringLiteral("typeof(") + c + QStringLiteral(") NOT IN ('null', ") +
                   QLatin1String(classes.native) + QLatin1Char(')');
    m_slices.emplace(t, key.isEmpty() ? QString() : k);
}

TypeChangeSurvey::~TypeChangeSurvey() {
    if (m_scratch.isEmpty())
        return;
    try {
        m_db.execute(QStringLiteral("DROP TABLE IF EXISTS ") + m_scratch);
    } catch (const std::exception&) {
        // Nothing of the user's data is in it; the connection drops it when it closes.
    }
}

bool TypeChangeSurvey::step(std::chrono::nanoseconds budget) {
    using SurveyClock = std::chrono::steady_clock;
    const SurveyClock::time_point start = SurveyClock::now();
    const std::chrono::nanoseconds target = RowSlices::targetFor(budget);
    while (m_slices) {
        const SurveyClock::time_point sliceStart = SurveyClock::now();
        const std::optional<RowSlices::Slice> slice = m_slices->next(m_db);
        if (!slice) {
            m_slices.reset();
            m_progress.looked = m_progress.total;
            break;
        }
        m_db.execute(m_fill +
                         (slice->where.isEmpty() ? QStringLiteral(" WHERE ")
                                                 : slice->where + QStringLiteral(" AND ")) +
                         m_candidates,
                     slice->bounds);
        const QString unconverted = unconvertedTest(m_accepted);
        const QString altered = alteredTest(m_accepted);
        const ResultSet counts = m_db.fetch(QStringLiteral("SELECT coalesce(sum(") + unconverted +
                                            QStringLiteral("), 0), coalesce(sum(") + altered +
                                            QStringLiteral("), 0) FROM ") + m_scratch);
        if (counts.integer(0, 0) > 0 && m_firstUnconverted.isEmpty()) {
            const ResultSet r = m_db.fetch(QStringLiteral("SELECT k, quote(o) FROM ") + m_scratch +
                                           QStringLiteral(" WHERE ") + unconverted +
                                           QStringLiteral(" ORDER BY rowid LIMIT 1"));
            m_firstUnconverted = rowValue(r);
        }
        if (counts.integer(0, 1) > 0 && m_firstAltered.isEmpty()) {
            const ResultSet r = m_db.fetch(QStringLiteral("SELECT k, quote(o), quote(v) FROM ") +
                                           m_scratch + QStringLiteral(" WHERE ") + altered +
                                           QStringLiteral(" ORDER BY rowid LIMIT 1"));
            m_firstAltered = QCoreApplication::translate("TypeChange", "%1 将变为 %2")
                                 .arg(rowValue(r), shortValue(r.text(0, 2)));
        }
        m_effect.unconverted += counts.integer(0, 0);
        m_effect.altered += counts.integer(0, 1);
        m_db.execute(QStringLiteral("DELETE FROM ") + m_scratch);
        m_progress.looked = slice->rows > 0
                                ? std::min(m_progress.total, m_progress.looked + slice->rows)
                                : m_progress.total;
        m_slices->tune(SurveyClock::now() - sliceStart, target);
        if (SurveyClock::now() - start >= budget)
            break;
    }
    return !m_slices;
}

TypeChangeEffect TypeChangeSurvey::effect() const {
    TypeChangeEffect out = m_effect;
    QStringList parts;
    if (out.unconverted > 0)
        parts << QCoreApplication::translate("TypeChange", "%1 个值不能转换为 %2，%3（例如 %4）")
                     .arg(QString::number(out.unconverted), m_newType,
                          out.strict
                              ? QCoreApplication::translate("TypeChange", "STRICT 表将拒绝修改")
                              : QCoreApplication::translate("TypeChange", "将按原样保存"),
                          m_firstUnconverted);
    if (out.altered > 0)
        parts << QCoreApplication::translate("TypeChange", "%1 个值转换后会改变（例如 %2）")
                     .arg(QString::number(out.altered), m_firstAltered);
    if (parts.size() == 2)
        out.description =
            QCoreApplication::translate("TypeChange", "%1；%2。").arg(parts[0], parts[1]);
    else if (parts.size() == 1)
        out.description = QCoreApplication::translate("TypeChange", "%1。").arg(parts[0]);
    return out;
}

TypeChangeEffect typeChangeEffect(Connection& db, const QString& table, const QString& column,
                                  const QString& newType) {
    TypeChangeSurvey survey(db, table, column, newType);
    while (!survey.step(std::chrono::nanoseconds::max())) {
    }
    return survey.effect();
}
