#include "columns/TypeChange.h"

#include "columns/SchemaNames.h"
#include "columns/TableSnapshot.h"
#include "connection/Connection.h"
#include "connection/ResultSet.h"
#include "connection/SqlText.h"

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

// Drops the scratch table however the survey ends.
class ScratchTable {
public:
    ScratchTable(Connection& db, const QString& name) : m_db(db), m_name(name) {}
    ~ScratchTable() {
        try {
            m_db.execute(QStringLiteral("DROP TABLE IF EXISTS temp.") + quoteIdentifier(m_name));
        } catch (const std::exception&) {
            // Nothing of the user's data is in it; the connection drops it when it closes.
        }
    }
    ScratchTable(const ScratchTable&) = delete;
    ScratchTable& operator=(const ScratchTable&) = delete;

private:
    Connection& m_db;
    QString m_name;
};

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

TypeChangeEffect typeChangeEffect(Connection& db, const QString& table, const QString& column,
                                  const QString& newType) {
    const CreateTableText definition = storedDefinition(db, table);
    TypeChangeEffect effect;
    effect.strict = definition.isStrict();
    const Affinity affinity = effect.strict && sameSqlName(newType.trimmed(), u"ANY")
                                  ? Affinity::Blob
                                  : affinityOfType(newType);
    if (affinity == Affinity::Blob)
        return effect; // nothing is converted

    const Classes classes = classesOf(affinity);
    const QString key = definition.isWithoutRowid()
                            ? QString()
                            : rowidAlias(settableColumns(db, definition.tableName));
    const QString scratch = unusedName(db, Schema::Temp, QStringLiteral("type_change"));
    const QString s = QStringLiteral("temp.") + quoteIdentifier(scratch);
    const QString c = quoteIdentifier(column);
    // k: the row, o: the value as it is, v: the value as the new type stores it.
    db.execute(QStringLiteral("CREATE TEMP TABLE ") + quoteIdentifier(scratch) +
               QStringLiteral("(k, o, v ") + QLatin1String(classes.word) + QLatin1Char(')'));
    const ScratchTable dropLater(db, scratch);
    db.execute(QStringLiteral("INSERT INTO ") + s + QStringLiteral("(k, o, v) SELECT ") +
               (key.isEmpty() ? QStringLiteral("NULL") : quoteIdentifier(key)) +
               QStringLiteral(", ") + c + QStringLiteral(", ") + c + QStringLiteral(" FROM main.") +
               quoteIdentifier(definition.tableName) + QStringLiteral(" WHERE typeof(") + c +
               QStringLiteral(") NOT IN ('null', ") + QLatin1String(classes.native) +
               QStringLiteral(")"));

    const QString unconverted =
        QStringLiteral("typeof(v) NOT IN ") + QLatin1String(classes.accepted);
    // Converted, but reading it back as the kind it was gives something else: a number that
    // loses digits, a text whose spelling is not the number's own ('007', ' 12', '1.50'). A
    // whole number in a REAL column reads back as itself ('12' is 12.0).
    const QString altered =
        QStringLiteral("typeof(v) IN ") + QLatin1String(classes.accepted) +
        QStringLiteral(" AND CASE typeof(o) WHEN 'integer' THEN CAST(v AS INTEGER) IS NOT o "
                       "WHEN 'real' THEN CAST(v AS REAL) IS NOT o "
                       "WHEN 'text' THEN CAST(v AS TEXT) IS NOT o AND (typeof(v) <> 'real' OR "
                       "CAST(CAST(v AS INTEGER) AS TEXT) IS NOT o) ELSE 0 END");
    const ResultSet counts = db.fetch(QStringLiteral("SELECT coalesce(sum(") + unconverted +
                                      QStringLiteral("), 0), coalesce(sum(") + altered +
                                      QStringLiteral("), 0) FROM ") + s);
    effect.unconverted = counts.integer(0, 0);
    effect.altered = counts.integer(0, 1);

    auto where = [&](const ResultSet& row) {
        return row.isNull(0, 0)
                   ? QString()
                   : QStringLiteral("rowid ") + row.text(0, 0) + QStringLiteral(" 的 ");
    };
    QStringList parts;
    if (effect.unconverted > 0) {
        const ResultSet first =
            db.fetch(QStringLiteral("SELECT k, quote(o) FROM ") + s + QStringLiteral(" WHERE ") +
                     unconverted + QStringLiteral(" ORDER BY rowid LIMIT 1"));
        parts << QStringLiteral("%1 个值不能转换为 %2，%3（例如 %4%5）")
                     .arg(effect.unconverted)
                     .arg(newType,
                          effect.strict ? QStringLiteral("STRICT 表将拒绝修改")
                                        : QStringLiteral("将按原样保存"),
                          where(first), shortValue(first.text(0, 1)));
    }
    if (effect.altered > 0) {
        const ResultSet first = db.fetch(QStringLiteral("SELECT k, quote(o), quote(v) FROM ") + s +
                                         QStringLiteral(" WHERE ") + altered +
                                         QStringLiteral(" ORDER BY rowid LIMIT 1"));
        parts << QStringLiteral("%1 个值转换后会改变（例如 %2%3 将变为 %4）")
                     .arg(effect.altered)
                     .arg(where(first), shortValue(first.text(0, 1)), shortValue(first.text(0, 2)));
    }
    if (!parts.isEmpty())
        effect.description = parts.join(QStringLiteral("；")) + QStringLiteral("。");
    return effect;
}
