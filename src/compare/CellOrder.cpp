#include "compare/CellOrder.h"

#include <algorithm>
#include <cstring>

namespace {

int sign(std::int64_t v) {
    return v < 0 ? -1 : (v > 0 ? 1 : 0);
}

// NULL, numbers, text, blobs: the order of SQLite's storage classes.
int classRank(CellValue::Type t) {
    switch (t) {
    case CellValue::Type::Null:
        return 0;
    case CellValue::Type::Integer:
    case CellValue::Type::Real:
        return 1;
    case CellValue::Type::Text:
        return 2;
    case CellValue::Type::Blob:
        return 3;
    }
    return 0;
}

// An integer against a real, exactly (no rounding of a large integer to a double).
int compareIntegerReal(std::int64_t i, double r) {
    if (r < -9223372036854775808.0)
        return 1;
    if (r >= 9223372036854775808.0)
        return -1;
    const auto whole = static_cast<std::int64_t>(r); // towards zero
    if (i != whole)
        return i < whole ? -1 : 1;
    // Below 2^53 the whole part converts back exactly; above it every double is whole.
    const auto back = static_cast<double>(whole);
    return r > back ? -1 : (r < back ? 1 : 0);
}

int compareNumbers(const CellView& a, const CellView& b) {
    using T = CellValue::Type;
    if (a.type == T::Integer && b.type == T::Integer)
        return a.integer < b.integer ? -1 : (a.integer > b.integer ? 1 : 0);
    if (a.type == T::Real && b.type == T::Real)
        return a.real < b.real ? -1 : (a.real > b.real ? 1 : 0);
    if (a.type == T::Integer)
        return compareIntegerReal(a.integer, b.real);
    return -compareIntegerReal(b.integer, a.real);
}

int compareBytes(QByteArrayView a, QByteArrayView b) {
    const qsizetype n = std::min(a.size(), b.size());
    const int c = n > 0 ? std::memcmp(a.data(), b.data(), size_t(n)) : 0;
    return c != 0 ? (c < 0 ? -1 : 1) : sign(a.size() - b.size());
}

// SQLite's NOCASE: ASCII letters folded, nothing else.
int compareNoCase(QByteArrayView a, QByteArrayView b) {
    auto fold = [](char c) {
        return static_cast<unsigned char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    };
    const qsizetype n = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < n; ++i) {
        const unsigned char x = fold(a[i]);
        const unsigned char y = fold(b[i]);
        if (x != y)
            return x < y ? -1 : 1;
    }
    return sign(a.size() - b.size());
}

QByteArrayView withoutTrailingSpaces(QByteArrayView s) {
    qsizetype n = s.size();
    while (n > 0 && s[n - 1] == ' ')
        --n;
    return s.first(n);
}

// UTF-8 text compared as the bytes of its UTF-16 form in the given byte order.
int compareUtf16(QByteArrayView a, QByteArrayView b, TextEncoding16 encoding) {
    const QString x = QString::fromUtf8(a);
    const QString y = QString::fromUtf8(b);
    const qsizetype n = std::min(x.size(), y.size());
    for (qsizetype i = 0; i < n; ++i) {
        char16_t p = x[i].unicode();
        char16_t q = y[i].unicode();
        if (p == q)
            continue;
        if (encoding == TextEncoding16::LittleEndian) {
            p = static_cast<char16_t>((p << 8) | (p >> 8));
            q = static_cast<char16_t>((q << 8) | (q >> 8));
        }
        return p < q ? -1 : 1;
    }
    return sign(x.size() - y.size());
}

int compareText(QByteArrayView a, QByteArrayView b, Collation collation,
                TextEncoding16 encoding) {
    switch (collation) {
    case Collation::NoCase:
        return compareNoCase(a, b);
    case Collation::RTrim:
        return compareBytes(withoutTrailingSpaces(a), withoutTrailingSpaces(b));
    case Collation::Binary:
        break;
    }
    // Only BINARY follows the file's encoding: SQLite hands the others UTF-8.
    return encoding == TextEncoding16::None ? compareBytes(a, b) : compareUtf16(a, b, encoding);
}

} // namespace

std::optional<Collation> collationNamed(const QString& name) {
    if (name.compare(QLatin1String("BINARY"), Qt::CaseInsensitive) == 0)
        return Collation::Binary;
    if (name.compare(QLatin1String("NOCASE"), Qt::CaseInsensitive) == 0)
        return Collation::NoCase;
    if (name.compare(QLatin1String("RTRIM"), Qt::CaseInsensitive) == 0)
        return Collation::RTrim;
    return std::nullopt;
}

int compareCells(const CellView& a, const CellView& b, Collation collation,
                 TextEncoding16 encoding) {
    const int ra = classRank(a.type);
    const int rb = classRank(b.type);
    if (ra != rb)
        return ra < rb ? -1 : 1;
    switch (ra) {
    case 1:
        return compareNumbers(a, b);
    case 2:
        return compareText(a.bytes, b.bytes, collation, encoding);
    case 3:
        return compareBytes(a.bytes, b.bytes);
    default:
        return 0;
    }
}

int compareCellsExactly(const CellView& a, const CellView& b, TextEncoding16 encoding) {
    const int c = compareCells(a, b, Collation::Binary, encoding);
    if (c != 0 || a.type == b.type)
        return c;
    // Equal numbers of two classes: typeof() sorts "integer" before "real".
    return a.type == CellValue::Type::Integer ? -1 : 1;
}

bool sameCell(const CellView& a, const CellView& b) {
    if (a.type != b.type)
        return false;
    switch (a.type) {
    case CellValue::Type::Null:
        return true;
    case CellValue::Type::Integer:
        return a.integer == b.integer;
    case CellValue::Type::Real:
        return a.real == b.real;
    case CellValue::Type::Text:
    case CellValue::Type::Blob:
        return compareBytes(a.bytes, b.bytes) == 0;
    }
    return false;
}

const char* storageClassName(CellValue::Type type) {
    switch (type) {
    case CellValue::Type::Null:
        return "null";
    case CellValue::Type::Integer:
        return "integer";
    case CellValue::Type::Real:
        return "real";
    case CellValue::Type::Text:
        return "text";
    case CellValue::Type::Blob:
        return "blob";
    }
    return "null";
}
