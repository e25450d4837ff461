/*
 * Orders and matches single cells by value and storage class. Ordering is left to compareValues(),
 * except for BINARY text in a UTF-16 file, which is converted from UTF-8 and compared in that
 * file's byte order. The exact order adds the storage class as a tie-break. The equality test
 * takes no encoding, because it checks the class first and then the value itself.
 */
#include "compare/CellOrder.h"

#include <algorithm>

namespace {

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
        // The low byte comes first in a little-endian file, so it must weigh more: U+0100 is
        // stored as 00 01 and U+0041 as 41 00, and after the swap 0x0001 < 0x4100 puts U+0100
        // first.
        if (encoding == TextEncoding16::LittleEndian) {
            p = static_cast<char16_t>((p << 8) | (p >> 8));
            q = static_cast<char16_t>((q << 8) | (q >> 8));
        }
        return p < q ? -1 : 1;
    }
    // All shared units are equal here, so a text that is a prefix of the other sorts before it.
    return x.size() < y.size() ? -1 : (x.size() > y.size() ? 1 : 0);
}

} // namespace

int compareCells(const CellView& a, const CellView& b, Collation collation,
                 TextEncoding16 encoding) {
    // Only BINARY follows the file's encoding: SQLite hands the others UTF-8.
    if (encoding == TextEncoding16::None || collation != Collation::Binary ||
        a.type != CellValue::Type::Text || b.type != CellValue::Type::Text)
        return compareValues(a, b, collation);
    return compareUtf16(a.bytes, b.bytes, encoding);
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
    // Unlike SQL's =, two NULLs match.
    case CellValue::Type::Null:
        return true;
    case CellValue::Type::Integer:
        return a.integer == b.integer;
    case CellValue::Type::Real:
        // Compared as numbers, not bits: 0.0 matches -0.0.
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
