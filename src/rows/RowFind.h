#pragma once

#include "rows/EditBuffer.h"
#include "rows/RowSource.h"

#include <QString>

#include <chrono>
#include <cstdint>
#include <optional>

// Finding rows among those a dataset shows: the first `sourceRows` rows of `source`, with the
// row being inserted standing among them where `cursor` holds it (it is not searched).

// Looks for the first shown row at or after `from` for which `match` holds, spending about
// `budget`: the row, or nothing with *next set to where to go on (the shown row count at the
// end). Throws AppError with SQLite's message.
std::optional<std::int64_t> findShownRow(RowSource& source, std::int64_t sourceRows,
                                         const EditBuffer& cursor, const RowFilter& match,
                                         std::int64_t from, std::chrono::nanoseconds budget,
                                         std::int64_t* next);

// The shown row that `byKey` names (keyMatch() of its key), looked for from the first row in
// steps of about `budget`; nothing when no row has it or the rows are still being read
// elsewhere. Throws AppError with SQLite's message.
std::optional<std::int64_t> findKeyedRow(RowSource& source, std::int64_t sourceRows,
                                         const EditBuffer& cursor, const RowFilter& byKey,
                                         std::chrono::nanoseconds budget);
