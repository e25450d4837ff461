/*
 * Gives access to a table's rows by shown position without holding them all. scan() builds an
 * index in slices, noting the first rowid of each block in m_firsts, and row() turns a position
 * into a block and reads that block into a shared cache when needed. Rows that were added, given
 * another rowid or edited out of the filter are pinned: held one by one at their shown place and
 * kept out of the scan, the block reads and the natural search. m_positions, m_firsts, m_cached
 * and the pin lists refer to each other by index, so they must change together.
 */
#include "rows/TableRows.h"

#include "connection/AppError.h"
#include "connection/Connection.h"
#include "connection/SqlText.h"
#include "connection/Statement.h"

#include <QStringList>

#include <algorithm>
#include <limits>

namespace {

// Rows the cache holds before it is emptied and filled again.
constexpr int kCachedTableRows = 64 * TableRows::kBlockRows;
// How many rows the scan reads between looks at the clock.
constexpr int kIndexRowsPerClockCheck = 256;

CellValue integerValue(std::int64_t v) {
    return CellValue::fromInteger(v);
}

} // namespace

TableRows::TableRows(Connection& db, const QString& table, const QString& rowidName,
                     RowFilter filter)
    : m_db(db), m_table(table), m_rowidName(rowidName), m_filter(std::move(filter)) {
    // A filter needs a rowid name, because filtered rows are scanned, read and searched by ranges
    // of rowids; the path without one reads by position and ignores m_filter.
    Q_ASSERT(m_filter.isEmpty() || !m_rowidName.isEmpty());
    // The columns come from the statement that reads a block; it is prepared, not run.
    Statement probe = m_db.prepare(selectSql());
    const int n = probe.columnCount();
    for (int i = 0; i < n; ++i)
        m_columns.push_back({probe.columnName(i), probe.columnDeclType(i)});
    // selectSql() puts the rowid after the table's own columns, so for a table of 3 columns n is 4
    // and the key column is 3. readWrittenRow() relies on it being last.
    if (!m_rowidName.isEmpty())
        m_keyColumn = n - 1;
    m_cache = ResultSet(m_columns);
    m_pinRows = ResultSet(m_columns);
}

QString TableRows::selectSql() const {
    QString sql = QStringLiteral("SELECT *");
    if (!m_rowidName.isEmpty())
        sql += QStringLiteral(", ") + m_rowidName + QStringLiteral(" AS rowid");
    return sql + QStringLiteral(" FROM ") + quoteIdentifier(m_table);
}

// m_firsts gets an entry only when the call returns true, which keeps it in step with
// m_positions.blocks: the same index gives a block's start and count in one and its first rowid in
// the other.
void TableRows::appendNatural(std::int64_t rowid) {
    if (m_positions.appendNatural(kBlockRows))
        m_firsts.push_back(rowid);
}

// Returns how many rows this call added to the index, not the total. Zero does not mean the end: a
// slice of a filtered scan may match nothing, so callers have to go by m_complete.
std::int64_t TableRows::scan(std::chrono::nanoseconds budget) {
    if (m_complete)
        return 0;
    const auto deadline = std::chrono::steady_clock::now() + budget;
    const std::int64_t before = m_positions.natural;
    // Without a rowid everything is counted in one statement, whatever the budget, and m_firsts
    // holds row offsets instead of rowids. If kBlockRows were 100, 250 rows would give blocks
    // starting at 0, 100 and 200, the last with 50 rows.
    if (m_rowidName.isEmpty()) {
        // Read by position: only the count is needed.
        const ResultSet count =
            m_db.fetch(QStringLiteral("SELECT count(*) FROM ") + quoteIdentifier(m_table));
        const std::int64_t rows = count.integer(0, 0);
        m_positions.blocks.clear(); // counted again whole when rows were added
        m_firsts.clear();
        m_cached.clear();
        for (std::int64_t start = 0; start < rows; start += kBlockRows) {
            m_positions.blocks.push_back({start, static_cast<std::uint32_t>(std::min<std::int64_t>(
                                                     kBlockRows, rows - start))});
            m_firsts.push_back(start);
        }
        m_positions.natural = rows;
        m_complete = true;
        return rows - before;
    }
    // The last block may grow in this slice: read while it was shorter, it is read again.
    if (!m_positions.blocks.empty() &&
        m_positions.blocks.back().count < static_cast<std::uint32_t>(kBlockRows))
        m_cached.erase(static_cast<std::int64_t>(m_firsts.size()) - 1);
    // Each slice is a statement of its own (or a few): between slices no read transaction stays
    // open, so writers (this program's and others') never wait behind the scan for long.
    if (!m_filter.isEmpty())
        scanFiltered(deadline);
    else
        scanRowids(deadline);
    return m_positions.natural - before;
}

void TableRows::scanRowids(std::chrono::steady_clock::time_point deadline) {
    std::vector<CellValue> params;
    QString sql = QStringLiteral("SELECT ") + m_rowidName + QStringLiteral(" FROM ") +
                  quoteIdentifier(m_table);
    // Continues after the last rowid read instead of using an offset, so rows deleted or inserted
    // before that point between slices do not shift the scan. The first slice has no lower bound
    // and so cannot miss a lowest rowid.
    if (m_scanStarted) {
        sql += QStringLiteral(" WHERE ") + m_rowidName + QStringLiteral(" > ?");
        params.push_back(integerValue(m_lastScanned));
    }
    m_scanStarted = true;
    sql += QStringLiteral(" ORDER BY ") + m_rowidName;
    Statement stmt = m_db.prepare(sql);
    stmt.bindAll(params);
    int sinceCheck = 0;
    bool more = true;
    while ((more = stmt.step())) {
        const std::int64_t rowid = stmt.integer(0);
        // Moved on for pinned rows as well: they are left out of the index, but the next slice
        // must still start after them.
        m_lastScanned = rowid;
        if (!isPinnedRowid(rowid))
            appendNatural(rowid);
        if (++sinceCheck == kIndexRowsPerClockCheck) {
            sinceCheck = 0;
            if (std::chrono::steady_clock::now() >= deadline)
                break;
        }
    }
    // `more` is false only when the statement ran out of rows. After a break at the deadline it is
    // still true, even if that was the last row; the next slice then finds nothing and completes
    // the index.
    if (!more)
        m_complete = true;
}

void TableRows::scanFiltered(std::chrono::steady_clock::time_point deadline) {
    // The rows are matched inside SQLite, a range of rowids at a time, so that rows that do not
    // match never leave it; the range widens while ranges run quickly and narrows when one takes
    // long, so that a slice ends on time however few rows match.
    const QString table = quoteIdentifier(m_table);
    // Each end has its own subquery, since SQLite can answer a lone min or max of the rowid with a
    // single lookup, but reads the whole table when both stand in one SELECT.
    const ResultSet ends = m_db.fetch(QStringLiteral("SELECT (SELECT min(%1) FROM %2), "
                                                     "(SELECT max(%1) FROM %2)")
                                          .arg(m_rowidName, table));
    if (ends.type(0, 1) == CellValue::Type::Null) {
        m_complete = true; // no rows
        return;
    }
    // Read anew in each slice, so rows appended while the scan is under way are still covered.
    const std::int64_t last = ends.integer(0, 1);
    if (!m_scanStarted) {
        m_scanStarted = true;
        const std::int64_t first = ends.integer(0, 0);
        if (first == std::numeric_limits<std::int64_t>::min()) {
            // No rowid lies below the first one: it is read on its own.
            std::vector<CellValue> params{integerValue(first)};
            const QString sql = QStringLiteral("SELECT 1 FROM ") + table +
                                QStringLiteral(" WHERE ") + m_rowidName + QStringLiteral(" = ?") +
                                filterSql(m_filter, params);
            if (m_db.fetch(sql, params).rowCount() > 0 && !isPinnedRowid(first))
                appendNatural(first);
            m_lastScanned = first;
        } else {
            // m_lastScanned is an exclusive lower bound: with a first rowid of 5 it becomes 4 and
            // the first range asks for rowids above 4. The lowest 64-bit value has no such
            // predecessor, hence the branch above.
            m_lastScanned = first - 1;
        }
    }
    if (m_lastScanned >= last) {
        m_complete = true;
        return;
    }
    // The two zeros hold the places of the range's bounds and are overwritten for each range.
    // filterSql() appends the filter's parameters behind them, matching the order of the marks in
    // the statement.
    std::vector<CellValue> params{integerValue(0), integerValue(0)};
    const QString sql = QStringLiteral("SELECT ") + m_rowidName + QStringLiteral(" FROM ") + table +
                        QStringLiteral(" WHERE ") + m_rowidName + QStringLiteral(" > ? AND ") +
                        m_rowidName + QStringLiteral(" <= ?") + filterSql(m_filter, params) +
                        QStringLiteral(" ORDER BY ") + m_rowidName;
    Statement stmt = m_db.prepare(sql);
    constexpr auto kQuick = std::chrono::milliseconds(2);
    constexpr auto kLong = std::chrono::milliseconds(8);
    constexpr std::int64_t kNarrowest = 256;
    // At least one range is read, however short the budget.
    for (bool first = true; m_lastScanned < last; first = false) {
        const auto start = std::chrono::steady_clock::now();
        if (!first && start >= deadline)
            break;
        // The distance is taken unsigned because it can exceed a signed 64-bit value: from -9e18
        // to 9e18 it is 1.8e19. The sum in the next line is then used only when it stays below
        // `last`, so it cannot overflow.
        const bool lastRange =
            static_cast<std::uint64_t>(last) - static_cast<std::uint64_t>(m_lastScanned) <=
            static_cast<std::uint64_t>(m_rangeWidth);
        const std::int64_t end = lastRange ? last : m_lastScanned + m_rangeWidth;
        params[0] = integerValue(m_lastScanned);
        params[1] = integerValue(end);
        stmt.reset();
        stmt.bindAll(params);
        while (stmt.step()) {
            const std::int64_t rowid = stmt.integer(0);
            if (!isPinnedRowid(rowid))
                appendNatural(rowid);
        }
        // The whole range is done even if no row in it matched; otherwise a stretch without
        // matches would be read again and again.
        m_lastScanned = end;
        const auto took = std::chrono::steady_clock::now() - start;
        // A range that took 1 ms doubles the width, one of 5 ms keeps it and one of 10 ms halves
        // it. The upper limit keeps the doubled width within 64 bits. The width is a member, so
        // the next slice starts with what this one learned.
        if (took < kQuick && m_rangeWidth < (std::int64_t{1} << 62))
            m_rangeWidth *= 2;
        else if (took > kLong && m_rangeWidth > kNarrowest)
            m_rangeWidth /= 2;
    }
    if (m_lastScanned >= last)
        m_complete = true;
}

void TableRows::scanToEnd() {
    while (!m_complete)
        scan(std::chrono::seconds(1));
}

bool TableRows::isPinnedRowid(std::int64_t rowid) const {
    return std::find(m_pinRowids.begin(), m_pinRowids.end(), rowid) != m_pinRowids.end();
}

// Both ends are inclusive. With pins 7 and 900 and the range 1 to 500 only 7 is listed. The
// numbers are written into the text rather than bound, so callers need not fit them into their
// parameter order.
QString TableRows::excludedPins(std::int64_t from, std::int64_t to) const {
    QStringList ids;
    for (const std::int64_t rowid : m_pinRowids)
        if (rowid >= from && rowid <= to)
            ids << QString::number(rowid);
    if (ids.isEmpty())
        return {};
    return QStringLiteral(" AND ") + m_rowidName + QStringLiteral(" NOT IN (") +
           ids.join(QLatin1Char(',')) + QLatin1Char(')');
}

void TableRows::readBlock(std::int64_t block) {
    const RowPositions::Block& b = m_positions.blocks[static_cast<size_t>(block)];
    const std::int64_t first = m_firsts[static_cast<size_t>(block)];
    // The entries of m_cached point at row numbers in m_cache, so both are emptied together. A
    // RowRef handed out earlier holds such a row number too and must not be used after another
    // block may have been read.
    if (m_cache.rowCount() + static_cast<std::int64_t>(b.count) > kCachedTableRows) {
        m_cache.clearRows();
        m_cached.clear();
    }
    const std::int64_t firstRow = m_cache.rowCount();
    if (m_rowidName.isEmpty()) {
        Statement stmt = m_db.prepare(selectSql() + QStringLiteral(" LIMIT ? OFFSET ?"));
        stmt.bind(1, integerValue(b.count));
        stmt.bind(2, integerValue(first));
        while (stmt.step())
            stmt.appendRowTo(m_cache);
    } else {
        const std::int64_t from = first;
        const std::int64_t to = blockEnd(block);
        std::vector<CellValue> params{integerValue(from), integerValue(to)};
        const QString sql = selectSql() + QStringLiteral(" WHERE ") + m_rowidName +
                            QStringLiteral(" >= ? AND ") + m_rowidName + QStringLiteral(" <= ?") +
                            filterSql(m_filter, params) + excludedPins(from, to) +
                            QStringLiteral(" ORDER BY ") + m_rowidName + QStringLiteral(" LIMIT ?");
        // Added after the filter's parameters because LIMIT is the last mark. The limit keeps the
        // block at its indexed size when other programs have inserted rows within its rowid range.
        params.push_back(integerValue(b.count));
        Statement stmt = m_db.prepare(sql);
        stmt.bindAll(params);
        while (stmt.step())
            stmt.appendRowTo(m_cache);
    }
    // Keeps the number of rows actually read, which may be below b.count when rows have gone since
    // the scan; row() returns an empty RowRef for the difference.
    m_cached[block] = {firstRow, m_cache.rowCount() - firstRow};
}

RowRef TableRows::row(std::int64_t pos) {
    if (pos < 0 || pos >= rowCount())
        throw rowOutOfRange(pos, rowCount());
    std::int64_t natural = 0;
    // A pin is answered from m_pinRows by its index. For any other position `natural` receives the
    // row's place among the unpinned rows, and the block and offset below are worked out from
    // that, not from pos.
    const std::int64_t pin = m_positions.pinAt(pos, &natural);
    if (pin >= 0) {
        if (m_pinGone[static_cast<size_t>(pin)])
            return {};
        return {&m_pinRows, pin};
    }
    const std::int64_t block = m_positions.blockOfNatural(natural);
    auto it = m_cached.find(block);
    if (it == m_cached.end()) {
        readBlock(block);
        it = m_cached.find(block);
    }
    const std::int64_t offset = natural - m_positions.blocks[static_cast<size_t>(block)].start;
    if (offset >= it->second.rows)
        return {}; // deleted by another program since the index counted it
    return {&m_cache, it->second.firstRow + offset};
}

bool TableRows::isCached(std::int64_t pos) const {
    std::int64_t natural = 0;
    if (m_positions.pinAt(pos, &natural) >= 0)
        return true;
    return m_cached.count(m_positions.blockOfNatural(natural)) > 0;
}

void TableRows::pin(std::int64_t pos, std::int64_t rowid,
                    const std::vector<WrittenValue>& written) {
    // The index k is the pin's place in all the lists: its rowid, its gone mark and its row in
    // m_pinRows are inserted at k, and unpin() removes them the same way. readPin() needs all
    // three in place.
    const size_t k = m_positions.insertPin(pos);
    m_pinRowids.insert(m_pinRowids.begin() + static_cast<std::ptrdiff_t>(k), rowid);
    m_pinGone.insert(m_pinGone.begin() + static_cast<std::ptrdiff_t>(k), false);
    m_pinRows.insertNullRow(static_cast<std::int64_t>(k));
    readPin(k, written);
    // The pinned rowid may lie in a cached block's range, which must now leave it out.
    m_cache.clearRows();
    m_cached.clear();
}

void TableRows::unpin(size_t pin) {
    m_positions.erasePin(pin);
    m_pinRowids.erase(m_pinRowids.begin() + static_cast<std::ptrdiff_t>(pin));
    m_pinGone.erase(m_pinGone.begin() + static_cast<std::ptrdiff_t>(pin));
    m_pinRows.removeRow(static_cast<std::int64_t>(pin));
}

void TableRows::readPin(size_t pin, const std::vector<WrittenValue>& written) {
    // Written values are tried first, to spare reading long ones back. The filter is not applied
    // (false), because a pinned row is shown whether or not it matches.
    if (!written.empty() && readWrittenRow(m_pinRowids[pin], written, false, m_pinRows,
                                           static_cast<std::int64_t>(pin))) {
        m_pinGone[pin] = false;
        return;
    }
    Statement stmt = m_db.prepare(selectSql() + QStringLiteral(" WHERE ") + m_rowidName +
                                  QStringLiteral(" = ?"));
    stmt.bind(1, integerValue(m_pinRowids[pin]));
    const bool found = stmt.step();
    // A row that is not found keeps its pin, with nulls in every column, so positions do not
    // shift; row() reports it as empty.
    m_pinGone[pin] = !found;
    for (int c = 0; c < static_cast<int>(m_columns.size()); ++c)
        m_pinRows.setValue(static_cast<std::int64_t>(pin), c,
                           found ? stmt.value(c) : CellValue::null());
}

bool TableRows::readWrittenRow(std::int64_t rowid, const std::vector<WrittenValue>& written,
                               bool filtered, ResultSet& into, std::int64_t at) {
    // The written values can be reused only when the row can be found by its rowid. A false from
    // this method means the caller has to read the row in full.
    if (m_keyColumn < 0)
        return false;
    // A written value is read as its type only: SQLite then never loads its bytes.
    std::vector<const WrittenValue*> byColumn(m_columns.size(), nullptr);
    // The key column is never taken from `written`, so the rowid always comes from the table. If a
    // column is given twice, the last value counts.
    for (const WrittenValue& w : written)
        if (w.column >= 0 && w.column < m_keyColumn)
            byColumn[static_cast<size_t>(w.column)] = &w;
    QStringList list;
    for (int c = 0; c < m_keyColumn; ++c) {
        const QString name = quoteIdentifier(m_columns[static_cast<size_t>(c)].name);
        list << (byColumn[static_cast<size_t>(c)] ? QStringLiteral("typeof(%1)").arg(name) : name);
    }
    list << m_rowidName + QStringLiteral(" AS rowid");
    std::vector<CellValue> params{integerValue(rowid)};
    QString sql = QStringLiteral("SELECT ") + list.join(QStringLiteral(", ")) +
                  QStringLiteral(" FROM ") + quoteIdentifier(m_table) + QStringLiteral(" WHERE ") +
                  m_rowidName + QStringLiteral(" = ?");
    // For a row shown under the filter, one that no longer matches must count as not found, so
    // that rowUpdatedWith() goes on to rowUpdated(), which pins it.
    if (filtered)
        sql += filterSql(m_filter, params);
    Statement stmt = m_db.prepare(sql);
    stmt.bindAll(params);
    if (!stmt.step())
        return false;
    // Collected first and copied at the end, so a false return leaves `into` as it was.
    std::vector<CellValue> values;
    for (int c = 0; c < static_cast<int>(m_columns.size()); ++c) {
        CellValue v = stmt.value(c);
        // For these columns v holds the answer of typeof(). Column affinity may have converted
        // what was written: "12" put into an INTEGER column is stored as an integer, so the
        // written bytes no longer describe it and the method gives up.
        if (const WrittenValue* w = byColumn[static_cast<size_t>(c)]) {
            if (v.bytes == "text")
                v = {CellValue::Type::Text, 0, 0, w->value.bytes};
            else if (v.bytes == "blob")
                v = CellValue::fromBlob(w->value.bytes);
            else
                return false;
        }
        values.push_back(std::move(v));
    }
    for (int c = 0; c < static_cast<int>(values.size()); ++c)
        into.setValue(at, c, values[static_cast<size_t>(c)]);
    return true;
}

void TableRows::rowInsertedWith(std::int64_t pos, const RowKey& key,
                                const std::vector<WrittenValue>& written) {
    // pos may equal rowCount(), which adds the row at the end.
    Q_ASSERT(pos >= 0 && pos <= rowCount());
    pin(pos, key.rowid, written);
}

void TableRows::rowUpdatedWith(std::int64_t pos, const RowKey& key,
                               const std::vector<WrittenValue>& written) {
    const std::int64_t rowid = key.rowid;
    if (written.empty()) {
        rowUpdated(pos, rowid);
        return;
    }
    std::int64_t natural = 0;
    const std::int64_t p = m_positions.pinAt(pos, &natural);
    if (p >= 0) {
        // The edit may have changed the rowid, and readPin() looks the row up by this entry, so it
        // is set first.
        m_pinRowids[static_cast<size_t>(p)] = rowid;
        readPin(static_cast<size_t>(p), written);
        return;
    }
    // A cached row that keeps its rowid is read again in place; anything else as without the
    // written values.
    const std::int64_t block = m_positions.blockOfNatural(natural);
    const auto it = m_cached.find(block);
    if (it != m_cached.end()) {
        const std::int64_t offset = natural - m_positions.blocks[static_cast<size_t>(block)].start;
        const std::int64_t at = it->second.firstRow + offset;
        // The order of the tests matters: the offset must lie within the rows read before `at` is
        // used, and the rowid must match before the cached row is overwritten.
        if (offset < it->second.rows && m_cache.integer(at, m_keyColumn) == rowid &&
            readWrittenRow(rowid, written, true, m_cache, at))
            return;
    }
    rowUpdated(pos, rowid);
}

void TableRows::rowInserted(std::int64_t pos, const RowKey& key) {
    Q_ASSERT(pos >= 0 && pos <= rowCount());
    pin(pos, key.rowid);
}

void TableRows::rowUpdated(std::int64_t pos, const RowKey& key) {
    const std::int64_t rowid = key.rowid;
    std::int64_t natural = 0;
    const std::int64_t p = m_positions.pinAt(pos, &natural);
    if (p >= 0) {
        m_pinRowids[static_cast<size_t>(p)] = rowid;
        readPin(static_cast<size_t>(p));
        return;
    }
    const std::int64_t block = m_positions.blockOfNatural(natural);
    const RowRef current = row(pos);
    // The row still held for this position shows the rowid from before the edit, or the block is
    // read now if it was not cached. A different rowid means the row has moved to another place in
    // rowid order.
    const bool rekeyed =
        current && m_keyColumn >= 0 && current.rows->integer(current.row, m_keyColumn) != rowid;
    if (!rekeyed) {
        // A row the edit took out of the filter stays where it stood until the rows are read
        // again, as an added row does: its block read anew would leave it out and shift the rows
        // after it.
        if (!m_filter.isEmpty() && !matchesFilter(rowid)) {
            // Taken out and pinned at the same position, the row keeps its place: after deleting
            // position 5 the old row 6 stands at 5, and the pin moves it back to 6. rowCount()
            // ends up unchanged.
            rowDeleted(pos);
            pin(pos, rowid);
            return;
        }
        // Only the map entry goes. The block is read again on the next access, appended to
        // m_cache, whose old rows stay unused until the cache is emptied.
        m_cached.erase(block);
        return;
    }
    rowDeleted(pos);
    pin(pos, rowid);
}

bool TableRows::matchesFilter(std::int64_t rowid) const {
    std::vector<CellValue> params{integerValue(rowid)};
    const QString sql = QStringLiteral("SELECT 1 FROM ") + quoteIdentifier(m_table) +
                        QStringLiteral(" WHERE ") + m_rowidName + QStringLiteral(" = ?") +
                        filterSql(m_filter, params);
    Statement stmt = m_db.prepare(sql);
    stmt.bindAll(params);
    return stmt.step();
}

void TableRows::rowDeleted(std::int64_t pos) {
    std::int64_t natural = 0;
    const std::int64_t p = m_positions.pinAt(pos, &natural);
    if (p >= 0) {
        unpin(static_cast<size_t>(p));
        return;
    }
    // naturalDeleted() takes the row out of the index and returns the block to forget. Other
    // cached blocks stay usable, since they are looked up by block number and offset, not by
    // position.
    m_cached.erase(m_positions.naturalDeleted(natural));
}

std::int64_t TableRows::blockEnd(std::int64_t block) const {
    // The end is inclusive: with first rowids 1 and 300, block 0 ends at 299. The last block is
    // open-ended once the scan is complete; before that it stops at m_lastScanned, as rows beyond
    // it are not indexed.
    if (static_cast<size_t>(block) + 1 < m_firsts.size())
        return m_firsts[static_cast<size_t>(block) + 1] - 1;
    return m_complete ? std::numeric_limits<std::int64_t>::max() : m_lastScanned;
}

QString TableRows::filterSql(const RowFilter& filter, std::vector<CellValue>& params) const {
    // The result starts with AND, so it has to follow another condition. The parentheses keep an
    // OR inside the filter from escaping the rowid range. Call it in the order the marks appear in
    // the statement, since it appends to params.
    if (filter.isEmpty())
        return {};
    params.insert(params.end(), filter.params.begin(), filter.params.end());
    return QStringLiteral(" AND (") + filter.sql + QLatin1Char(')');
}

std::optional<std::int64_t> TableRows::find(const RowFilter& match, std::int64_t from,
                                            std::chrono::nanoseconds budget, std::int64_t* next) {
    const std::optional<std::int64_t> natural = findNatural(match, from, budget, next);
    // A row the view added or re-keyed that stands before the natural match (or before where
    // the search stopped) comes first. It is shown whatever the view's filter, so only `match`
    // decides.
    const std::int64_t end = natural ? *natural : *next;
    // Only pins from `from` up to that end are candidates. Later ones lose to the natural match
    // or, when time ran out, are left to the call that continues at *next.
    QStringList ids;
    for (size_t i = 0; i < m_pinRowids.size(); ++i) {
        const std::int64_t at = m_positions.pinPosition(i);
        if (at >= from && at < end && !m_pinGone[i])
            ids << QString::number(m_pinRowids[i]);
    }
    if (ids.isEmpty())
        return natural;
    std::vector<CellValue> params;
    const QString sql = QStringLiteral("SELECT ") + m_rowidName + QStringLiteral(" FROM ") +
                        quoteIdentifier(m_table) + QStringLiteral(" WHERE ") + m_rowidName +
                        QStringLiteral(" IN (") + ids.join(QLatin1Char(',')) + QLatin1Char(')') +
                        filterSql(match, params);
    const ResultSet found = m_db.fetch(sql, params);
    std::optional<std::int64_t> first;
    // The rows do not come back in shown order, so the lowest position is picked. With a natural
    // match at 40 and matching pins at 12 and 30 the result is 12.
    for (std::int64_t r = 0; r < found.rowCount(); ++r) {
        const std::int64_t rowid = found.integer(r, 0);
        for (size_t i = 0; i < m_pinRowids.size(); ++i) {
            const std::int64_t at = m_positions.pinPosition(i);
            if (m_pinRowids[i] == rowid && at >= from && at < end && (!first || at < *first))
                first = at;
        }
    }
    return first ? first : natural;
}

std::optional<std::int64_t> TableRows::findNatural(const RowFilter& match, std::int64_t from,
                                                   std::chrono::nanoseconds budget,
                                                   std::int64_t* next) {
    // Blocks are searched a run at a time, each run a statement of its own bounded by rowids,
    // so that a search where nothing matches still ends each call on time.
    constexpr int kBlocksPerRun = 64;
    const auto deadline = std::chrono::steady_clock::now() + budget;
    *next = rowCount();
    // *next stays at rowCount() unless time runs out below; with an empty result, that tells the
    // caller there is nothing left to search.
    if (m_rowidName.isEmpty() || from >= rowCount())
        return std::nullopt;
    std::int64_t natural = 0;
    while (from < rowCount() && m_positions.pinAt(from, &natural) >= 0)
        ++from; // rows the view added are not searched
    if (from >= rowCount())
        return std::nullopt;
    std::int64_t block = m_positions.blockOfNatural(natural);
    // The search starts at the row at `from`, within its block.
    const RowRef start = row(from);
    // If the row at `from` is gone, the search falls back to the first rowid of its block, which
    // may bring up a match slightly before `from`.
    std::int64_t lowest =
        start ? start.rows->integer(start.row, m_keyColumn) : m_firsts[static_cast<size_t>(block)];
    while (block < static_cast<std::int64_t>(m_firsts.size())) {
        // `last` is inclusive: of 100 blocks the first run covers 0 to 63 and the next 64 to 99.
        const std::int64_t last =
            std::min<std::int64_t>(block + kBlocksPerRun,
                                   static_cast<std::int64_t>(m_firsts.size())) -
            1;
        std::vector<CellValue> params{integerValue(lowest), integerValue(blockEnd(last))};
        // The two filters append their parameters in the order of their marks: one statement
        // each, since the operands of a + are evaluated in no set order.
        QString sql = QStringLiteral("SELECT ") + m_rowidName + QStringLiteral(" FROM ") +
                      quoteIdentifier(m_table) + QStringLiteral(" WHERE ") + m_rowidName +
                      QStringLiteral(" >= ? AND ") + m_rowidName + QStringLiteral(" <= ?") +
                      filterSql(m_filter, params);
        sql += filterSql(match, params);
        sql += excludedPins(lowest, blockEnd(last)) + QStringLiteral(" ORDER BY ") + m_rowidName +
               QStringLiteral(" LIMIT 1");
        const ResultSet found = m_db.fetch(sql, params);
        if (found.rowCount() > 0) {
            const std::int64_t rowid = found.integer(0, 0);
            // Its position: the rows of its block before it.
            std::int64_t k = block;
            // Finds the block whose first rowid is the highest one not above the match. Rows
            // before the match in that block are then counted in SQL, with the same filter and
            // excluded pins as the index, so no block has to be loaded.
            while (k < last && m_firsts[static_cast<size_t>(k) + 1] <= rowid)
                ++k;
            std::vector<CellValue> countParams{integerValue(m_firsts[static_cast<size_t>(k)]),
                                               integerValue(rowid)};
            const QString count = QStringLiteral("SELECT count(*) FROM ") +
                                  quoteIdentifier(m_table) + QStringLiteral(" WHERE ") +
                                  m_rowidName + QStringLiteral(" >= ? AND ") + m_rowidName +
                                  QStringLiteral(" < ?") + filterSql(m_filter, countParams) +
                                  excludedPins(m_firsts[static_cast<size_t>(k)], rowid);
            const std::int64_t before = m_db.fetch(count, countParams).integer(0, 0);
            // With a block starting at 512 and 10 rows before the match, the natural position is
            // 522. Rows inserted by other programs since the scan could make the count exceed the
            // block, so it is capped; shownPosition() then allows for the pins.
            const std::int64_t at =
                m_positions.blocks[static_cast<size_t>(k)].start +
                std::min<std::int64_t>(before, m_positions.blocks[static_cast<size_t>(k)].count);
            return m_positions.shownPosition(std::min(at, m_positions.natural - 1));
        }
        block = last + 1;
        if (block < static_cast<std::int64_t>(m_firsts.size()))
            lowest = m_firsts[static_cast<size_t>(block)];
        // Looked at only after a whole run, so each call gets at least one run further. *next
        // becomes the shown position of the first block not yet searched.
        if (std::chrono::steady_clock::now() >= deadline) {
            *next = block < static_cast<std::int64_t>(m_firsts.size())
                        ? m_positions.shownPosition(
                              m_positions.blocks[static_cast<size_t>(block)].start)
                        : rowCount();
            return std::nullopt;
        }
    }
    return std::nullopt;
}

void TableRows::dropCache() {
    // The index and the pins stay, so positions remain valid and blocks are read again as they are
    // asked for.
    m_cache.clearRows();
    m_cached.clear();
}

size_t TableRows::memoryUsage() const {
    // An estimate: the vectors count by capacity, since that is what they have allocated, and the
    // map by a rough size per entry.
    return m_positions.blocks.capacity() * sizeof(RowPositions::Block) +
           m_firsts.capacity() * sizeof(std::int64_t) + m_cache.memoryUsage() +
           m_pinRows.memoryUsage() + m_cached.size() * (sizeof(CachedBlock) + 32);
}
