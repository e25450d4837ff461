#pragma once

#include <climits>
#include <cstdint>

// The count that picks a translation's plural form (tr()'s third argument, so that English says
// "1 row" and "2 rows"); counts past int all take the form of many.
inline int pluralCount(std::int64_t n) {
    return n > INT_MAX ? INT_MAX : static_cast<int>(n);
}
