/*
 * Streams rowids from a statement sorted by value alone and restores the rowid order inside each
 * run of equal values before pushing them to the sink. Both factories return a closure that first
 * checks whether the column's collation can be reproduced here, and otherwise runs the fallback
 * before anything has been pushed. After that check, one stepping loop cuts the sorted rows into
 * runs and passes each run to a callback. One closure pushes runs at once, the other gathers them
 * first because its limit may have split the last one.
 */
#include "rows/TiedOrder.h"

#include "connection/AppError.h"
#include "connection/SqliteDatabase.h"
#include "connection/Statement.h"
#include "connection/ValueOrder.h"

#include <algorithm>
#include <functional>
#include <optional>

namespace {

// The collation of `table`'s `column` when it is one of SQLite's own and the file's text is
// UTF-8 (as the values are read), or nothing.
std::optional<Collation> builtinCollation(SqliteDatabase& db, const QString& tableName,
                                          const QString& columnName) {
    // compareValues() has to find the same ties as SQLite's sort did, so an encoding other than
    // UTF-8 yields nothing and leads to the fallback.
    if (db.scalar(QStringLiteral("PRAGMA encoding")) != QLatin1String("UTF-8"))
        return std::nullopt;
    const std::optional<QString> declared = db.declaredCollation(tableName, columnName);
    if (!declared)
        return std::nullopt;
    return collationNamed(*declared);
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
    // Holds the rowids of the current run alone, so memory grows with the longest run of equal
    // values, not with the table.
    std::vector<std::int64_t> rowids;
    CellView value;
    QByteArray valueBytes; // the value's bytes, copied
    // Ends a run: checks the order first, so a run that already arrives sorted costs one linear
    // pass. Does nothing for the empty run before the first row.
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
        // Equality follows the collation: under NOCASE, 'a' and 'A' form one run, and the value
        // handed on is that of its first row.
        if (first || compareValues(v, value, collation) != 0) {
            handOn();
            value = v;
            // The cell's bytes belong to the statement and last only until its next step, so the
            // run's value is pointed at a copy. The finished run must be handed on before this, as
            // its value uses the same buffer.
            valueBytes = v.bytes.toByteArray();
            value.bytes = valueBytes;
            first = false;
        }
        rowids.push_back(stmt.integer(0));
    }
    // No change of value follows the last run, so it is handed on here.
    handOn();
}

// Copies a cell with its bytes, so that the value outlives the statement's row and the buffer in
// readTies().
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
        // The limit is the last parameter of byValue, after the shared ones.
        params.push_back(CellValue::fromInteger(rows));
        stmt.bindAll(params);
        std::vector<std::vector<std::int64_t>> runs;
        CellValue lastValue;
        int read = 0;
        readTies(stmt, *collation, sql.descending, out,
                 [&](const std::vector<std::int64_t>& rowids, const CellView& value) {
                     // Runs are kept back rather than pushed, since whether the last one is
                     // complete is known only once the read count can be compared with the limit.
                     runs.push_back(rowids);
                     read += static_cast<int>(rowids.size());
                     lastValue = owned(value);
                 });
        // The limit may have cut the rows of the last value: they go, unless they are all there
        // is, when they are read again by rowid.
        if (read == rows && runs.size() > 1) {
            // With a limit of 5 and the values a, a, b, b, b, more rows of b may exist, and which
            // of them were read is arbitrary: the run of b goes and 2 rows are pushed. Fewer than
            // 5 rows read means the limit cut nothing, and every run stays.
            runs.pop_back();
        } else if (read == rows) {
            runs.clear();
            // One value filled the whole limit, so dropping its run would leave no rows. ofValue
            // picks its rows by rowid instead, which makes the choice definite.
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
