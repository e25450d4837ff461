#pragma once

#include "connection/ResultSet.h"

#include <cstdint>
#include <vector>

// How one row of a table is named for reading and writing it: by its rowid, or, in a table
// without rowid, by the values of its primary key in the key's order. The checked writes and the
// row sources address rows by it.
struct RowKey {
    std::int64_t rowid = 0;
    std::vector<CellValue> values; // a table without rowid: its key's values; else empty

    RowKey() = default;
    // A rowid names a row of a table with rowids.
    RowKey(std::int64_t id) : rowid(id) {} // NOLINT(google-explicit-constructor)
    explicit RowKey(std::vector<CellValue> keyValues) : values(std::move(keyValues)) {}

    bool byValues() const { return !values.empty(); }
    // The same row: the same rowid, or the same key values, type and bytes.
    bool operator==(const RowKey& other) const;
};
