#pragma once

#include "connection/ResultSet.h"

#include <QString>

#include <optional>

// How SQLite orders values, for code that merges or sorts what it read in SQLite's order.

// SQLite's built-in collations (a file that names another cannot be read without it).
enum class Collation { Binary, NoCase, RTrim };
// The collation called `name` (letter case ignored); nothing for any other name.
std::optional<Collation> collationNamed(const QString& name);

// Orders two values as ORDER BY does: NULL first, then numbers by value (an integer against a
// real exactly), text (UTF-8) by `collation`, blobs by their bytes. Negative, zero or positive.
int compareValues(const CellView& a, const CellView& b, Collation collation);
// Bytes as memcmp() and then the length order them (BINARY).
int compareBytes(QByteArrayView a, QByteArrayView b);
