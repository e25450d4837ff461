#include "rows/RowKey.h"

#include "rows/RowSource.h"

#include "connection/SqlText.h"

namespace {

// Whether two values are the same: the same type and the same number or bytes.
bool identicalValues(const CellValue& a, const CellValue& b) {
    if (a.type != b.type)
        return false;
    switch (a.type) {
    case CellValue::Type::Null:
        return true;
    case CellValue::Type::Integer:
        return a.integer == b.integer;
    case CellValue::Type::Real:
        return a.real == b.real;
    default:
        return a.bytes == b.bytes;
    }
}

} // namespace

bool RowKey::operator==(const RowKey& other) const {
    if (byValues() != other.byValues())
        return false;
    if (!byValues())
        return rowid == other.rowid;
    if (values.size() != other.values.size())
        return false;
    for (size_t i = 0; i < values.size(); ++i)
        if (!identicalValues(values[i], other.values[i]))
            return false;
    return true;
}

RowFilter keyMatch(const RowKey& key, const QString& rowidName, const QStringList& keyColumns) {
    if (keyColumns.isEmpty())
        return {rowidName + QStringLiteral(" = ?"), {CellValue::fromInteger(key.rowid)}};
    // A key without its values (a row not read) names no row.
    if (key.values.size() != static_cast<size_t>(keyColumns.size()))
        return {QStringLiteral("0"), {}};
    QStringList terms;
    for (qsizetype i = 0; i < keyColumns.size(); ++i)
        terms << quoteIdentifier(keyColumns[i]) + QStringLiteral(" = ?");
    return {terms.join(QStringLiteral(" AND ")), key.values};
}
