/*
 * Gives a table's rows by shown position without holding them all: scan() walks the keys in order
 * and notes the first key of each block, and row() finds a position's block and reads it by key
 * range into a cache. Rows the view inserted or re-keyed are pins: held apart, shown where they
 * were put, and left out of the scan and the block reads. rowInserted(), rowUpdated() and
 * rowDeleted() bring positions and cache in step once the table has changed. find() searches block
 * ranges and pins separately and returns the earlier hit.
 */
#include "rows/KeyedRows.h"

#include "connection/AppError.h"
#include "connection/Connection.h"
#include "connection/SqlText.h"
#include "connection/Statement.h"

#include <QStringList>

#include <algorithm>

namespace {

// Rows the cache holds before it is emptied and filled again.
constexpr int kCachedKeyedRows = 64 * KeyedRows::kBlockRows;
// How many keys the scan reads between looks at the clock.
constexpr int kKeysPerClockCheck = 256;

bool sameKey(const std::vector<CellValue>& a, const std::vector<CellValue>& b) {
    return RowKey(a) == RowKey(b);
}

} // namespace

KeyedRows::KeyedRows(Connection& db, const QString& table, QStringList keyColumns, RowFilter filter)
    : m_db(db), m_table(table), m_keyNames(std::move(keyColumns)), m_filter(std::move(filter)) {
    Q_ASSERT(!m_keyNames.isEmpty());
    // The columns come from the statement that reads a block; it is prepared, not run.
    Statement probe = m_db.prepare(selectSql());
    const int n = probe.columnCount();
    for (int i = 0; i < n; ++i)
        m_columns.push_back({probe.columnName(i), probe.columnDeclType(i)});
    std::vector<ResultColumn> keys;
    for (const QString& k : m_keyNames) {
        int found = -1;
        // Case is ignored, as SQLite does for column names. The index found here lets rowUpdated()
        // and find() pick the key out of a full row.
        for (int i = 0; i < n && found < 0; ++i)
            if (m_columns[static_cast<size_t>(i)].name.compare(k, Qt::CaseInsensitive) == 0)
                found = i;
        if (found < 0)
            throw AppError(QStringLiteral("no such column: ") + k);
        m_keyColumns.push_back(found);
        keys.push_back(m_columns[static_cast<size_t>(found)]);
    }
    m_firstKeys = ResultSet(keys);
    m_cache = ResultSet(m_columns);
    m_pinRows = ResultSet(m_columns);
}

QString KeyedRows::selectSql() const {
    return QStringLiteral("SELECT * FROM ") + quoteIdentifier(m_table);
}

// For keys a and b this is the row value (a, b), each name quoted. SQLite compares row values from
// left to right, so (1, 9) < (2, 0), and a range over the tuple follows the order of ORDER BY
// keyList().
QString KeyedRows::keyTuple() const {
    QStringList names;
    for (const QString& k : m_keyNames)
        names << quoteIdentifier(k);
    return QLatin1Char('(') + names.join(QStringLiteral(", ")) + QLatin1Char(')');
}

// The same names without the brackets, as SELECT and ORDER BY take them.
QString KeyedRows::keyList() const {
    return keyTuple().mid(1).chopped(1);
}

// One mark per key column, (?, ?) for two, so a key's values must be bound in the order of
// m_keyNames.
QString KeyedRows::marks() const {
    QStringList m;
    for (qsizetype i = 0; i < m_keyNames.size(); ++i)
        m << QStringLiteral("?");
    return QLatin1Char('(') + m.join(QStringLiteral(", ")) + QLatin1Char(')');
}

// The key columns must stand side by side in the result, from column `from` on, in the order of
// m_keyNames.
std::vector<CellValue> KeyedRows::keyOf(const Statement& stmt, int from) const {
    std::vector<CellValue> key;
    for (qsizetype i = 0; i < m_keyNames.size(); ++i)
        key.push_back(stmt.value(from + static_cast<int>(i)));
    return key;
}

// Row n of m_firstKeys belongs to block n.
std::vector<CellValue> KeyedRows::firstKey(std::int64_t block) const {
    std::vector<CellValue> key;
    for (int c = 0; c < m_firstKeys.columnCount(); ++c)
        key.push_back(m_firstKeys.value(block, c));
    return key;
}

// Counts one more row in key order. Only a row that opens a block has its key kept; that is enough
// for readBlock() to find the block again.
void KeyedRows::appendNatural(const std::vector<CellValue>& key) {
    if (!m_positions.appendNatural(kBlockRows))
        return;
    const std::int64_t row = m_firstKeys.appendNullRow();
    for (size_t c = 0; c < key.size(); ++c)
        m_firstKeys.setValue(row, static_cast<int>(c), key[c]);
}

// Goes on where the last slice stopped and returns how many rows it added. 0 does not mean the
// end: a slice may pass only keys that are pinned or do not match. m_complete tells the end.
std::int64_t KeyedRows::scan(std::chrono::nanoseconds budget) {
    if (m_complete)
        return 0;
    const auto deadline = std::chrono::steady_clock::now() + budget;
    const std::int64_t before = m_positions.natural;
    const std::vector<RowPositions::Block>& blocks = m_positions.blocks;
    // The last block may grow in this slice: read while it was shorter, it is read again.
    if (!blocks.empty() && blocks.back().count < static_cast<std::uint32_t>(kBlockRows))
        m_cached.erase(static_cast<std::int64_t>(blocks.size()) - 1);
    // Each slice is a statement of its own (or a few): between slices no read transaction stays
    // open.
    if (m_filter.isEmpty())
        scanKeys(deadline);
    else
        scanFiltered(deadline);
    return m_positions.natural - before;
}

void KeyedRows::scanKeys(std::chrono::steady_clock::time_point deadline) {
    QString sql =
        QStringLiteral("SELECT ") + keyList() + QStringLiteral(" FROM ") + quoteIdentifier(m_table);
    // Later slices continue after the last key read rather than at an OFFSET, so rows added or
    // removed before that key do not shift the starting point.
    if (m_scanStarted)
        sql += QStringLiteral(" WHERE ") + keyTuple() + QStringLiteral(" > ") + marks();
    sql += QStringLiteral(" ORDER BY ") + keyList();
    Statement stmt = m_db.prepare(sql);
    if (m_scanStarted)
        stmt.bindAll(m_lastKey);
    m_scanStarted = true;
    int sinceCheck = 0;
    bool more = true;
    while ((more = stmt.step())) {
        // Pinned keys move m_lastKey too: it marks what the scan has passed, and both upTo() and
        // the next slice go by it.
        m_lastKey = keyOf(stmt, 0);
        if (!isPinnedKey(m_lastKey))
            appendNatural(m_lastKey);
        // The clock is read once in 256 keys, so even a slice with no budget gets on by that many
        // keys, or to the end.
        if (++sinceCheck == kKeysPerClockCheck) {
            sinceCheck = 0;
            if (std::chrono::steady_clock::now() >= deadline)
                break;
        }
    }
    // `more` is still true when the deadline broke the loop; it is false only when step() ran out
    // of rows.
    if (!more)
        m_complete = true;
}

void KeyedRows::scanFiltered(std::chrono::steady_clock::time_point deadline) {
    // The rows are matched inside SQLite a window of keys at a time, so that rows that do not
    // match never leave it; the window widens while windows run quickly and narrows when one
    // takes long, so that a slice ends on time however few rows match.
    constexpr auto kQuick = std::chrono::milliseconds(2);
    constexpr auto kLong = std::chrono::milliseconds(8);
    constexpr std::int64_t kNarrowest = 256;
    const QString table = quoteIdentifier(m_table);
    const QString order = QStringLiteral(" ORDER BY ") + keyList();
    const QString after = keyTuple() + QStringLiteral(" > ") + marks();
    // The first window runs whatever the clock says, so that each call makes progress.
    for (bool first = true; !m_complete; first = false) {
        const auto start = std::chrono::steady_clock::now();
        if (!first && start >= deadline)
            break;
        // The window ends at the key m_windowRows keys on (none: it runs to the end).
        std::vector<CellValue> params = m_scanStarted ? m_lastKey : std::vector<CellValue>{};
        // OFFSET skips all but the last key of the window: for 256 rows, OFFSET 255 lands on the
        // 256th key after m_lastKey. The value is pushed last because its mark comes last.
        params.push_back(CellValue::fromInteger(m_windowRows - 1));
        Statement endStmt =
            m_db.prepare(QStringLiteral("SELECT ") + keyList() + QStringLiteral(" FROM ") + table +
                         (m_scanStarted ? QStringLiteral(" WHERE ") + after : QString()) + order +
                         QStringLiteral(" LIMIT 1 OFFSET ?"));
        endStmt.bindAll(params);
        const bool bounded = endStmt.step();
        const std::vector<CellValue> end = bounded ? keyOf(endStmt, 0) : std::vector<CellValue>{};
        endStmt.finalize();

        // Gathered anew in the order of this statement's marks: lower bound, upper bound, then the
        // filter's own values.
        params = m_scanStarted ? m_lastKey : std::vector<CellValue>{};
        QString sql = QStringLiteral("SELECT ") + keyList() + QStringLiteral(" FROM ") + table +
                      QStringLiteral(" WHERE 1");
        if (m_scanStarted)
            sql += QStringLiteral(" AND ") + after;
        if (bounded) {
            sql += QStringLiteral(" AND ") + keyTuple() + QStringLiteral(" <= ") + marks();
            params.insert(params.end(), end.begin(), end.end());
        }
        sql += filterSql(m_filter, params) + order;
        Statement stmt = m_db.prepare(sql);
        stmt.bindAll(params);
        while (stmt.step()) {
            const std::vector<CellValue> key = keyOf(stmt, 0);
            if (!isPinnedKey(key))
                appendNatural(key);
        }
        m_scanStarted = true;
        if (!bounded) {
            m_complete = true;
            break;
        }
        // The window counts as passed even if nothing in it matched, so the next one starts after
        // it.
        m_lastKey = end;
        const auto took = std::chrono::steady_clock::now() - start;
        // A window that took 1 ms doubles the next, one of 10 ms halves it, and one between 2 and
        // 8 ms leaves the size alone. The upper limit keeps the doubling from overflowing.
        if (took < kQuick && m_windowRows < (std::int64_t{1} << 40))
            m_windowRows *= 2;
        else if (took > kLong && m_windowRows > kNarrowest)
            m_windowRows /= 2;
    }
}

// A pinned row is already shown at its pin; counted among the scanned rows as well, it would show
// twice.
bool KeyedRows::isPinnedKey(const std::vector<CellValue>& key) const {
    return std::any_of(m_pinKeys.begin(), m_pinKeys.end(),
                       [&](const std::vector<CellValue>& p) { return sameKey(p, key); });
}

// Returns a condition to append after "WHERE 1" and adds its values to `params`. The helpers below
// work the same way, so they can be chained.
QString KeyedRows::atOrAfter(const std::vector<CellValue>& key,
                             std::vector<CellValue>& params) const {
    params.insert(params.end(), key.begin(), key.end());
    return QStringLiteral(" AND ") + keyTuple() + QStringLiteral(" >= ") + marks();
}

// The upper end of block `last`. An inner block ends just before the next one's first key, so
// neighbouring ranges neither overlap nor leave a gap.
QString KeyedRows::upTo(std::int64_t last, std::vector<CellValue>& params) const {
    if (last + 1 < static_cast<std::int64_t>(m_positions.blocks.size())) {
        const std::vector<CellValue> next = firstKey(last + 1);
        params.insert(params.end(), next.begin(), next.end());
        return QStringLiteral(" AND ") + keyTuple() + QStringLiteral(" < ") + marks();
    }
    // After a complete scan the last block is open at the top, and with an empty m_lastKey there
    // is no key to stop at.
    if (m_complete || m_lastKey.empty())
        return {};
    // The last block holds what the scan has passed, no more.
    params.insert(params.end(), m_lastKey.begin(), m_lastKey.end());
    return QStringLiteral(" AND ") + keyTuple() + QStringLiteral(" <= ") + marks();
}

// Without pins there must be no condition at all, as VALUES needs at least one row. Two pins on a
// two-column key give NOT IN (VALUES (?, ?), (?, ?)).
QString KeyedRows::excludedPins(std::vector<CellValue>& params) const {
    if (m_pinKeys.empty())
        return {};
    QStringList rows;
    for (const std::vector<CellValue>& key : m_pinKeys) {
        rows << marks();
        params.insert(params.end(), key.begin(), key.end());
    }
    return QStringLiteral(" AND ") + keyTuple() + QStringLiteral(" NOT IN (VALUES ") +
           rows.join(QStringLiteral(", ")) + QLatin1Char(')');
}

// The brackets hold a filter such as x OR y together; without them AND would bind tighter and let
// rows from outside the key range through.
QString KeyedRows::filterSql(const RowFilter& filter, std::vector<CellValue>& params) const {
    if (filter.isEmpty())
        return {};
    params.insert(params.end(), filter.params.begin(), filter.params.end());
    return QStringLiteral(" AND (") + filter.sql + QLatin1Char(')');
}

void KeyedRows::readBlock(std::int64_t block) {
    const RowPositions::Block& b = m_positions.blocks[static_cast<size_t>(block)];
    // The cache grows until the next block would not fit and is then emptied whole. A RowRef
    // handed out earlier holds a row number in m_cache, so it must not be used after that.
    if (m_cache.rowCount() + static_cast<std::int64_t>(b.count) > kCachedKeyedRows) {
        m_cache.clearRows();
        m_cached.clear();
    }
    const std::int64_t firstRow = m_cache.rowCount();
    std::vector<CellValue> params;
    // Each piece appends its parameters in the order of its marks: one statement each, since
    // the operands of a + are evaluated in no set order.
    QString sql = selectSql() + QStringLiteral(" WHERE 1") + atOrAfter(firstKey(block), params);
    sql += upTo(block, params);
    sql += filterSql(m_filter, params);
    sql += excludedPins(params);
    sql += QStringLiteral(" ORDER BY ") + keyList() + QStringLiteral(" LIMIT ?");
    // Rows that others have since added to the range cannot make the block longer than the index
    // counted it.
    params.push_back(CellValue::fromInteger(b.count));
    Statement stmt = m_db.prepare(sql);
    stmt.bindAll(params);
    while (stmt.step())
        stmt.appendRowTo(m_cache);
    // Notes the rows really read, which can be fewer than b.count; row() checks its offset against
    // this number.
    m_cached[block] = {firstRow, m_cache.rowCount() - firstRow};
}

// pinAt() gives a pin's index or, for any other row, a negative number and the row's place in key
// order in `natural`. An empty RowRef means that the position is still counted but its row was not
// found in the table.
RowRef KeyedRows::row(std::int64_t pos) {
    if (pos < 0 || pos >= rowCount())
        throw rowOutOfRange(pos, rowCount());
    std::int64_t natural = 0;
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
        // Looked up again, since `it` was the end before the block was read.
        it = m_cached.find(block);
    }
    // With a block that starts at 1000 and is cached from row 300 on, place 1007 has offset 7 and
    // is row 307 of m_cache.
    const std::int64_t offset = natural - m_positions.blocks[static_cast<size_t>(block)].start;
    if (offset >= it->second.rows)
        return {}; // deleted by another program since the index counted it
    return {&m_cache, it->second.firstRow + offset};
}

// Tells whether row() can answer without running a statement; for pins it can, as m_pinRows holds
// their cells.
bool KeyedRows::isCached(std::int64_t pos) const {
    std::int64_t natural = 0;
    if (m_positions.pinAt(pos, &natural) >= 0)
        return true;
    return m_cached.count(m_positions.blockOfNatural(natural)) > 0;
}

// The pins live in four lists that share one index: m_positions, m_pinKeys, m_pinGone and
// m_pinRows. Each gets its entry at `k` before readPin() fills it in.
void KeyedRows::pin(std::int64_t pos, const std::vector<CellValue>& key) {
    const size_t k = m_positions.insertPin(pos);
    m_pinKeys.insert(m_pinKeys.begin() + static_cast<std::ptrdiff_t>(k), key);
    m_pinGone.insert(m_pinGone.begin() + static_cast<std::ptrdiff_t>(k), false);
    m_pinRows.insertNullRow(static_cast<std::int64_t>(k));
    readPin(k);
    // The pinned key may lie in a cached block's range, which must now leave it out.
    dropCache();
}

// The cached blocks may stay: they were read without this key, and rowDeleted() calls this for a
// row that has left the table.
void KeyedRows::unpin(size_t pin) {
    m_positions.erasePin(pin);
    m_pinKeys.erase(m_pinKeys.begin() + static_cast<std::ptrdiff_t>(pin));
    m_pinGone.erase(m_pinGone.begin() + static_cast<std::ptrdiff_t>(pin));
    m_pinRows.removeRow(static_cast<std::int64_t>(pin));
}

// If no row has the key, the pin keeps its place, marked gone and with null cells, so the
// positions after it do not shift.
void KeyedRows::readPin(size_t pin) {
    const RowFilter match = keyMatch(RowKey(m_pinKeys[pin]), QString(), m_keyNames);
    Statement stmt = m_db.prepare(selectSql() + QStringLiteral(" WHERE ") + match.sql);
    stmt.bindAll(match.params);
    const bool found = stmt.step();
    m_pinGone[pin] = !found;
    for (int c = 0; c < static_cast<int>(m_columns.size()); ++c)
        m_pinRows.setValue(static_cast<std::int64_t>(pin), c,
                           found ? stmt.value(c) : CellValue::null());
}

// The row must already be in the table, since pin() reads it back. `pos` may equal rowCount(),
// which puts it after the last row.
void KeyedRows::rowInserted(std::int64_t pos, const RowKey& key) {
    Q_ASSERT(pos >= 0 && pos <= rowCount());
    pin(pos, key.values);
}

void KeyedRows::rowUpdated(std::int64_t pos, const RowKey& key) {
    std::int64_t natural = 0;
    const std::int64_t p = m_positions.pinAt(pos, &natural);
    if (p >= 0) {
        // A pin stays where it is whatever its new key; only its key and cells are renewed.
        m_pinKeys[static_cast<size_t>(p)] = key.values;
        readPin(static_cast<size_t>(p));
        return;
    }
    const std::int64_t block = m_positions.blockOfNatural(natural);
    const RowRef current = row(pos);
    std::vector<CellValue> was;
    if (current)
        for (int c : m_keyColumns)
            was.push_back(current.rows->value(current.row, c));
    if (!current || sameKey(was, key.values)) {
        // A row the edit took out of the filter stays where it stood until the rows are read
        // again (its block read anew would leave it out and shift the rows after it).
        if (!m_filter.isEmpty() && !matchesFilter(key.values)) {
            rowDeleted(pos);
            pin(pos, key.values);
            return;
        }
        // With the same key the positions hold and only the cells are out of date, so dropping
        // this one block is enough; row() reads it again when asked.
        m_cached.erase(block);
        return;
    }
    // A new key would sort the row elsewhere. Moving it from the key order to a pin keeps the row
    // count and its place: key 3 changed to 900 at position 7 still shows at 7. The deletion must
    // come first, because after pin() the position would name the new pin.
    rowDeleted(pos);
    pin(pos, key.values);
}

// Looks up the one row by key and filter together; the filter's values follow the key's, as their
// marks do.
bool KeyedRows::matchesFilter(const std::vector<CellValue>& key) const {
    const RowFilter match = keyMatch(RowKey(key), QString(), m_keyNames);
    std::vector<CellValue> params = match.params;
    Statement stmt = m_db.prepare(QStringLiteral("SELECT 1 FROM ") + quoteIdentifier(m_table) +
                                  QStringLiteral(" WHERE ") + match.sql +
                                  filterSql(m_filter, params));
    stmt.bindAll(params);
    return stmt.step();
}

void KeyedRows::rowDeleted(std::int64_t pos) {
    std::int64_t natural = 0;
    const std::int64_t p = m_positions.pinAt(pos, &natural);
    if (p >= 0) {
        unpin(static_cast<size_t>(p));
        return;
    }
    // The block that lost the row is dropped from the cache. Its entry in m_firstKeys stays even
    // if it was this row's key: it serves as a range bound, which no row has to match.
    m_cached.erase(m_positions.naturalDeleted(natural));
}

// Returns the first matching position from `from` on. If the budget runs out first, the result can
// be empty with *next below rowCount(), and the caller goes on from there.
std::optional<std::int64_t> KeyedRows::find(const RowFilter& match, std::int64_t from,
                                            std::chrono::nanoseconds budget, std::int64_t* next) {
    constexpr int kBlocksPerRun = 64;
    const auto deadline = std::chrono::steady_clock::now() + budget;
    *next = rowCount();
    std::optional<std::int64_t> natural;
    std::int64_t end = rowCount(); // where the natural rows' search stopped
    std::int64_t at = 0;
    std::int64_t start = from;
    // Leaves in `at` the place in key order of the first row that is not a pin. If pins reach to
    // the end, the range search is skipped.
    while (start < rowCount() && m_positions.pinAt(start, &at) >= 0)
        ++start; // rows the view added are searched below
    if (start < rowCount()) {
        std::int64_t block = m_positions.blockOfNatural(at);
        // The search starts at the row at `start`, within its block.
        const RowRef first = row(start);
        std::vector<CellValue> lowest;
        if (first)
            for (int c : m_keyColumns)
                lowest.push_back(first.rows->value(first.row, c));
        else
            lowest = firstKey(block);
        const QString order = QStringLiteral(" ORDER BY ") + keyList();
        while (block < static_cast<std::int64_t>(m_positions.blocks.size()) && !natural) {
            // A run covers up to 64 blocks: from block 10 of 100 it takes 10 to 73, and the next
            // run starts at 74.
            const std::int64_t last =
                std::min<std::int64_t>(block + kBlocksPerRun,
                                       static_cast<std::int64_t>(m_positions.blocks.size())) -
                1;
            std::vector<CellValue> params;
            QString sql = QStringLiteral("SELECT ") + keyList() + QStringLiteral(" FROM ") +
                          quoteIdentifier(m_table) + QStringLiteral(" WHERE 1") +
                          atOrAfter(lowest, params);
            sql += upTo(last, params);
            sql += filterSql(m_filter, params);
            sql += filterSql(match, params);
            sql += excludedPins(params);
            sql += order + QStringLiteral(" LIMIT 1");
            Statement stmt = m_db.prepare(sql);
            stmt.bindAll(params);
            if (stmt.step()) {
                const std::vector<CellValue> found = keyOf(stmt, 0);
                stmt.finalize();
                // Its position: the rows from the start of its run's first block up to it.
                std::vector<CellValue> countParams = firstKey(block);
                countParams.insert(countParams.end(), found.begin(), found.end());
                // Counts the rows as the blocks do, so the view's filter and the excluded pins
                // apply but `match` does not. In a run that starts at 1000, a match with 37 such
                // rows before it stands at 1037.
                QString count = QStringLiteral("SELECT count(*) FROM ") + quoteIdentifier(m_table) +
                                QStringLiteral(" WHERE ") + keyTuple() + QStringLiteral(" >= ") +
                                marks() + QStringLiteral(" AND ") + keyTuple() +
                                QStringLiteral(" < ") + marks();
                count += filterSql(m_filter, countParams);
                count += excludedPins(countParams);
                const std::int64_t before = m_db.fetch(count, countParams).integer(0, 0);
                // Rows others added since the scan can raise the count, so it is capped at the
                // last known row. shownPosition() then allows for the pins.
                const std::int64_t pos =
                    std::min(m_positions.blocks[static_cast<size_t>(block)].start + before,
                             m_positions.natural - 1);
                natural = m_positions.shownPosition(pos);
                break;
            }
            block = last + 1;
            if (block < static_cast<std::int64_t>(m_positions.blocks.size()))
                lowest = firstKey(block);
            // Checked only between runs, so a call that has blocks to search gets through at least
            // one run. It stops at a block border, whose shown position becomes *next.
            if (std::chrono::steady_clock::now() >= deadline) {
                end = block < static_cast<std::int64_t>(m_positions.blocks.size())
                          ? m_positions.shownPosition(
                                m_positions.blocks[static_cast<size_t>(block)].start)
                          : rowCount();
                *next = end;
                break;
            }
        }
    }
    if (natural)
        end = *natural;
    // A row the view added or re-keyed that stands before the natural match (or before where
    // the search stopped) comes first; it is shown whatever the view's filter.
    std::vector<CellValue> params;
    QStringList keys;
    for (size_t i = 0; i < m_pinKeys.size(); ++i) {
        const std::int64_t pinAtPos = m_positions.pinPosition(i);
        if (pinAtPos >= from && pinAtPos < end && !m_pinGone[i]) {
            keys << marks();
            params.insert(params.end(), m_pinKeys[i].begin(), m_pinKeys[i].end());
        }
    }
    // No pin stands in the range, and an empty VALUES list would not be valid SQL.
    if (keys.isEmpty())
        return natural;
    const QString sql = QStringLiteral("SELECT ") + keyList() + QStringLiteral(" FROM ") +
                        quoteIdentifier(m_table) + QStringLiteral(" WHERE ") + keyTuple() +
                        QStringLiteral(" IN (VALUES ") + keys.join(QStringLiteral(", ")) +
                        QLatin1Char(')') + filterSql(match, params);
    const ResultSet found = m_db.fetch(sql, params);
    std::optional<std::int64_t> first;
    // The rows come in no set order, so each key is traced back to its pin and the lowest position
    // kept: hits at 9 and 4 give 4.
    for (std::int64_t r = 0; r < found.rowCount(); ++r) {
        std::vector<CellValue> key;
        for (int c = 0; c < found.columnCount(); ++c)
            key.push_back(found.value(r, c));
        for (size_t i = 0; i < m_pinKeys.size(); ++i) {
            const std::int64_t pinAtPos = m_positions.pinPosition(i);
            if (sameKey(m_pinKeys[i], key) && pinAtPos >= from && pinAtPos < end &&
                (!first || pinAtPos < *first))
                first = pinAtPos;
        }
    }
    // A pin found here lies before `end`, and so before the natural match if there is one.
    return first ? first : natural;
}

// Both go together, because m_cached holds row numbers into m_cache. The pins and the block index
// stay.
void KeyedRows::dropCache() {
    m_cache.clearRows();
    m_cached.clear();
}

// An estimate from the larger stores; the block index counts by capacity, since reserved space is
// held too.
size_t KeyedRows::memoryUsage() const {
    return m_positions.blocks.capacity() * sizeof(RowPositions::Block) + m_firstKeys.memoryUsage() +
           m_cache.memoryUsage() + m_pinRows.memoryUsage() +
           m_cached.size() * (sizeof(CachedBlock) + 32);
}
