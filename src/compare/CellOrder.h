#pragma once

#include "connection/ResultSet.h"
#include "connection/ValueOrder.h"

// How a comparison of two databases orders and matches the cells it reads: the same order that
// SQLite's ORDER BY gives each side, so that two streams read in key order can be merged.

// The encoding a database stores its text in: BINARY compares the bytes of that encoding, so
// that text of a UTF-16 file sorts otherwise than the same text of a UTF-8 one.
enum class TextEncoding16 { None, LittleEndian, BigEndian };

// Orders two cells as ORDER BY does in a file of `encoding` (compareValues() for a UTF-8 file;
// the cells' text is UTF-8 either way). Negative, zero or positive.
int compareCells(const CellView& a, const CellView& b, Collation collation,
                 TextEncoding16 encoding = TextEncoding16::None);

// Orders two cells by value and then by storage class, so that only cells holding the same
// value in the same class are equal (1 sorts before 1.0), text by BINARY: the order of
// "ORDER BY c COLLATE BINARY, typeof(c)".
int compareCellsExactly(const CellView& a, const CellView& b,
                        TextEncoding16 encoding = TextEncoding16::None);

// Whether two cells hold the same value in the same storage class: NULL and an empty text
// differ, 1 and 1.0 differ, text and blob with the same bytes differ, text compares byte for
// byte (GBK bytes too).
bool sameCell(const CellView& a, const CellView& b);

// The storage class as SQLite's typeof() names it: "null", "integer", "real", "text", "blob".
const char* storageClassName(CellValue::Type type);
