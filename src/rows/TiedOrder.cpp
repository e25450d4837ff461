#include "rows/TiedOrder.h"

#include "connection/AppError.h"
#include "connection/SqliteDatabase.h"
#include "connection/SqliteLibrary.h"
#include "connection/Statement.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <optional>

namespace {

enum class Collation { Binary, NoCase, RTrim };

int sign(long long v) {
    return v < 0 ? -1 : v > 0 ? 1 : 0;
}

int compareBytes(QByteArrayView a, QByteArrayView b) {
    const size_t n = static_cast<size_t>(std::min(a.size(), b.size()));
    const int c = n ? std::memcmp(a.data(), b.data(), n) : 0;
    return c ? sign(c) : sign(a.size() - b.size());
}

// SQLite's NOCASE: ASCII letters folded, the compared prefix ending at a zero byte of the first.
int compareNoCase(QByteArrayView a, QByteArrayView b) {
    auto lower = [](unsigned char c) {
        return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c + 32) : c;
    };
    const qsizetype n = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < n; ++i) {
        const auto x = static_cast<unsigned char>(a[i]);
        const auto y = static_cast<unsigned char>(b[i]);
        if (x == 0 || lower(x) != lower(y)) {
            if (lower(x) != lower(y))
                return sign(lower(x) - lower(y));
            break; // two zero bytes: the lengths decide
        }
    }
    return sign(a.size() - b.size());
}

QByteArrayView withoutTrailingSpaces(QByteArrayView a) {
    while (!a.isEmpty() && a.back() == ' ')
        a.chop(1);
    return a;
}

// An integer against a real, exactly, as SQLite compares them.
int compareIntegerWithReal(std::int64_t i, double r) {
    const auto x = static_cast<long double>(i);
    const auto y = static_cast<long double>(r);
    return x < y ? -1 : x > y ? 1 : 0;
}

// How SQLite orders two values: NULL, numbers, texts by the collation, blobs by their bytes.
int compareValues(const CellView& a, const CellView& b, Collation collation) {
    using T = CellValue::Type;
    auto rank = [](T t) {
        switch (t) {
        case T::Null:
            return 0;
        case T::Integer:
        case T::Real:
            return 1;
        case T::Text:
            return 2;
        case T::Blob:
            return 3;
        }
        return 0;
    };
    if (rank(a.type) != rank(b.type))
        return sign(rank(a.type) - rank(b.type));
    switch (a.type) {
    case T::Null:
        return 0;
    case T::Integer:
    case T::Real: {
        if (a.type == T::Integer && b.type == T::Integer)
            return a.integer < b.integer ? -1 : a.integer > b.integer ? 1 : 0;
        if (a.type == T::Integer)
            return compareIntegerWithReal(a.integer, b.real);
        if (b.type == T::Integer)
            return -compareIntegerWithReal(b.integer, a.real);
        return a.real < b.real ? -1 : a.real > b.real ? 1 : 0;
    }
    case T::Text:
        switch (collation) {
        case Collation::Binary:
            return compareBytes(a.bytes, b.bytes);
        case Collation::NoCase:
            return compareNoCase(a.bytes, b.bytes);
        case Collation::RTrim:
            return compareBytes(withoutTrailingSpaces(a.bytes), withoutTrailingSpaces(b.bytes));
        }
        return 0;
    case T::Blob:
        return compareBytes(a.bytes, b.bytes);
    }
    return 0;
}

// The collation of `table`'s `column` when it is one of SQLite's own and the file's text is
// UTF-8 (as the values are read), or nothing.
std::optional<Collation> builtinCollation(SqliteDatabase& db, const QString& tableName,
                                          const QString& columnName) {
    if (db.scalar(QStringLiteral("PRAGMA encoding")) != QLatin1String("UTF-8"))
        return std::nullopt;
    const std::optional<QString> declared = db.declaredCollation(tableName, columnName);
    if (!declared)
        return std::nullopt;
    const QString& name = *declared;
    if (name.compare(QLatin1String("BINARY"), Qt::CaseInsensitive) == 0)
        return Collation::Binary;
    if (name.compare(QLatin1String("NOCASE"), Qt::CaseInsensitive) == 0)
        return Collation::NoCase;
    if (name.compare(QLatin1String("RTRIM"), Qt::CaseInsensitive) == 0)
        return Collation::RTrim;
    return std::nullopt;
}

[[noreturn]] void interrupted() {
    throw AppError(QStringLiteral("interrupted"));
}

// Steps `stmt` (the rowid, then the value, in the order of the value) to its end, handing
// `tied` the rowids of each run of equal values in rowid order (descending when `descending`),
// with that value.
template <typename Tied>
void readTies(Statement& stmt, Collation collation, bool descending,
              const BackgroundIntegers::Sink& out, Tied tied) {
    std::vector<std::int64_t> rowids;
    CellView value;
    QByteArray valueBytes; // the value's bytes, copied
    auto handOn = [&] {
        if (descending) {
            if (!std::is_sorted(rowids.begin(), rowids.end(), std::greater<>()))
                std::sort(rowids.begin(), rowids.end(), std::greater<>());
        } else if (!std::is_sorted(rowids.begin(), rowids.end())) {
            std::sort(rowids.begin(), rowids.end());
        }
        if (!rowids.empty())
            tied(rowids, value);
        rowids.clear();
    };
    bool first = true;
    while (stmt.step()) {
        if (out.stopping())
            interrupted();
        const CellView v = stmt.cell(1);
        if (first || compareValues(v, value, collation) != 0) {
            handOn();
            value = v;
            valueBytes = v.bytes.toByteArray();
            value.bytes = valueBytes;
            first = false;
        }
        rowids.push_back(stmt.integer(0));
    }
    handOn();
}

CellValue owned(const CellView& v) {
    switch (v.type) {
    case CellValue::Type::Integer:
        return CellValue::fromInteger(v.integer);
    case CellValue::Type::Real:
        return CellValue::fromReal(v.real);
    case CellValue::Type::Text:
        return {CellValue::Type::Text, 0, 0, v.bytes.toByteArray()};
    case CellValue::Type::Blob:
        return CellValue::fromBlob(v.bytes.toByteArray());
    case CellValue::Type::Null:
        break;
    }
    return {};
}

} // namespace

BackgroundIntegers::Work rowidOrderedTies(TiedOrderSql sql, BackgroundIntegers::Work fallback) {
    return [sql = std::move(sql), fallback = std::move(fallback)](SqliteDatabase& db,
                                                                  BackgroundIntegers::Sink& out) {
        const std::optional<Collation> collation = builtinCollation(db, sql.table, sql.column);
        if (!collation) {
            fallback(db, out);
            return;
        }
        Statement stmt = db.prepare(sql.byValue);
        stmt.bindAll(sql.params);
        readTies(stmt, *collation, sql.descending, out,
                 [&out](const std::vector<std::int64_t>& rowids, const CellView&) {
                     for (const std::int64_t rowid : rowids)
                         out.push(rowid);
                 });
    };
}

BackgroundIntegers::Work firstRowsByValue(TiedOrderSql sql, int rows,
                                          BackgroundIntegers::Work fallback) {
    return [sql = std::move(sql), rows,
            fallback = std::move(fallback)](SqliteDatabase& db, BackgroundIntegers::Sink& out) {
        const std::optional<Collation> collation = builtinCollation(db, sql.table, sql.column);
        if (!collation) {
            fallback(db, out);
            return;
        }
        Statement stmt = db.prepare(sql.byValue);
        std::vector<CellValue> params = sql.params;
        params.push_back(CellValue::fromInteger(rows));
        stmt.bindAll(params);
        std::vector<std::vector<std::int64_t>> runs;
        CellValue lastValue;
        int read = 0;
        readTies(stmt, *collation, sql.descending, out,
                 [&](const std::vector<std::int64_t>& rowids, const CellView& value) {
                     runs.push_back(rowids);
                     read += static_cast<int>(rowids.size());
                     lastValue = owned(value);
                 });
        // The limit may have cut the rows of the last value: they go, unless they are all there
        // is, when they are read again by rowid.
        if (read == rows && runs.size() > 1) {
            runs.pop_back();
        } else if (read == rows) {
            runs.clear();
            Statement ofValue = db.prepare(sql.ofValue);
            params = sql.params;
            params.push_back(lastValue);
            params.push_back(CellValue::fromInteger(rows));
            ofValue.bindAll(params);
            runs.emplace_back();
            while (ofValue.step())
                runs.back().push_back(ofValue.integer(0));
        }
        for (const std::vector<std::int64_t>& run : runs)
            for (const std::int64_t rowid : run)
                out.push(rowid);
    };
}
