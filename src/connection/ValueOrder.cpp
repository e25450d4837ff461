/*
 * Reproduces SQLite's ordering of values outside SQLite. compareValues() ranks both cells by type
 * first, and only cells of equal rank have their contents compared: numbers by exact value, text
 * under the given collation, blobs byte by byte. Results are -1, 0 or 1, so a comparison made with
 * swapped operands can simply be negated.
 */
#include "connection/ValueOrder.h"

#include <algorithm>
#include <cstring>

namespace {

int sign(long long v) {
    return v < 0 ? -1 : v > 0 ? 1 : 0;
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
        // Bytes after a shared zero byte are not looked at: "ab\0x" against "ab\0yz" stops at
        // index 2, and the lengths 4 and 5 give -1.
        if (x == 0 || lower(x) != lower(y)) {
            if (lower(x) != lower(y))
                return sign(lower(x) - lower(y));
            break; // two zero bytes: the lengths decide
        }
    }
    return sign(a.size() - b.size());
}

// Strips the space character only; tabs and other blanks still count in the comparison.
QByteArrayView withoutTrailingSpaces(QByteArrayView a) {
    while (!a.isEmpty() && a.back() == ' ')
        a.chop(1);
    return a;
}

// An integer against a real, exactly (no rounding of a large integer to a double).
int compareIntegerWithReal(std::int64_t i, double r) {
    // The bounds are -2^63 and 2^63, both exact as doubles. They are tested before the cast
    // because converting a double outside the 64-bit range is undefined.
    if (r < -9223372036854775808.0)
        return 1;
    if (r >= 9223372036854775808.0)
        return -1;
    const auto whole = static_cast<std::int64_t>(r); // towards zero
    if (i != whole)
        return i < whole ? -1 : 1;
    // Below 2^53 the whole part converts back exactly; above it every double is whole.
    const auto back = static_cast<double>(whole);
    // Equal whole parts leave the fraction to decide: for -3 against -3.5, whole is -3 and r lies
    // below -3.0, so the integer is the greater and the result is 1.
    return r > back ? -1 : (r < back ? 1 : 0);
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

int compareBytes(QByteArrayView a, QByteArrayView b) {
    const size_t n = static_cast<size_t>(std::min(a.size(), b.size()));
    // An empty view may hold a null pointer, which memcmp() must not be given even for zero bytes;
    // the lengths then decide.
    const int c = n ? std::memcmp(a.data(), b.data(), n) : 0;
    return c ? sign(c) : sign(a.size() - b.size());
}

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
    // Integer and Real share rank 1, so 2 and 2.0 compare equal. Past this test only those two
    // types can still differ between a and b.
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
        // Operands swapped, hence the minus: 2.5 against 2 asks for 2 against 2.5, gets -1 and
        // returns 1.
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
