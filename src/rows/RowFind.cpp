/*
 * Searches the rows as they are shown, where an EditBuffer may add a row being inserted, by
 * translating positions to the source's and back around RowSource::find().
 */
#include "rows/RowFind.h"

#include <algorithm>

std::optional<std::int64_t> findShownRow(RowSource& source, std::int64_t sourceRows,
                                         const EditBuffer& cursor, const RowFilter& match,
                                         std::int64_t from, std::chrono::nanoseconds budget,
                                         std::int64_t* next) {
    const std::int64_t shownRows = cursor.shownCount(sourceRows);
    *next = shownRows;
    std::int64_t start = std::max<std::int64_t>(from, 0);
    // The row being inserted has no place in the source yet, so the search begins after it.
    if (cursor.isInserting() && start == cursor.editRow())
        ++start;
    const std::int64_t sourceFrom = std::min(cursor.sourcePosition(start), sourceRows);
    std::int64_t sourceNext = 0;
    const std::optional<std::int64_t> found = source.find(match, sourceFrom, budget, &sourceNext);
    // The source may hold more rows than the caller counted; a hit among those is not shown yet
    // and counts as none.
    if (found && *found < sourceRows)
        return cursor.shownRow(*found);
    *next = sourceNext >= sourceRows ? shownRows : cursor.shownRow(sourceNext);
    return std::nullopt;
}

std::optional<std::int64_t> findKeyedRow(RowSource& source, std::int64_t sourceRows,
                                         const EditBuffer& cursor, const RowFilter& byKey,
                                         std::chrono::nanoseconds budget) {
    const std::int64_t shownRows = cursor.shownCount(sourceRows);
    std::int64_t next = 0;
    // The budget bounds each step, not the whole search, which goes on until a hit, the end, or a
    // step that does not advance.
    for (std::int64_t from = 0; from < shownRows; from = next) {
        if (const std::optional<std::int64_t> found =
                findShownRow(source, sourceRows, cursor, byKey, from, budget, &next))
            return found;
        if (next <= from)
            return std::nullopt; // rows still being read elsewhere
    }
    return std::nullopt;
}
