/*
 * Shows a table in a column's order by keeping just the sorted keys and fetching full rows by key
 * when a position is asked for. scan() has to be called repeatedly: it moves key batches from the
 * background reader into m_order, whose row number is the display position. row() and find() turn
 * a range of those positions into one statement and match its results back to positions through
 * keyBytes(), since SQLite returns them in an order of its own. m_pages holds row numbers of
 * m_cache, so dropCache() empties the two together.
 */
#include "rows/OrderedKeys.h"

#include "connection/AppError.h"
#include "connection/BackgroundRows.h"
#include "connection/Connection.h"
#include "connection/SqlText.h"
#include "connection/Statement.h"
#include "connection/TestSeam.h"
#include "rows/OrderPasses.h"

#include <QHash>
#include <QStringList>

#include <algorithm>
#include <cstring>

namespace {

// The keys wait for the view's scan in batches of at most about this many bytes.
constexpr size_t kKeyBufferBytes = 4 << 20;
// Rows the cache holds before it is emptied and filled again.
constexpr int kCachedPages = 64;

// The suffix goes on each name because DESC applies to a single ORDER BY term: names a and b with
// " DESC" give a DESC, b DESC, each name quoted.
QString namesSql(const QStringList& names, const QString& suffix = {}) {
    QStringList quoted;
    for (const QString& n : names)
        quoted << quoteIdentifier(n) + suffix;
    return quoted.join(QStringLiteral(", "));
}

void appendKeys(ResultSet& into, const ResultSet& keys) {
    for (std::int64_t r = 0; r < keys.rowCount(); ++r) {
        const std::int64_t at = into.appendNullRow();
        for (int c = 0; c < keys.columnCount(); ++c)
            into.setValue(at, c, keys.value(r, c));
    }
}

} // namespace

OrderedKeys::OrderedKeys(Connection& db, const QString& table, QStringList keyColumns,
                         const QString& column, bool descending, RowFilter filter)
    : m_db(db), m_table(table), m_keyNames(std::move(keyColumns)) {
    // The statement is never stepped; preparing it is enough to learn the result columns.
    Statement probe = m_db.prepare(QStringLiteral("SELECT * FROM ") + quoteIdentifier(m_table));
    const int n = probe.columnCount();
    for (int i = 0; i < n; ++i)
        m_columns.push_back({probe.columnName(i), probe.columnDeclType(i)});
    probe.finalize();
    std::vector<ResultColumn> keys;
    for (const QString& k : m_keyNames) {
        // SQLite ignores case in column names, so the key's spelling may differ from the table's.
        const auto it =
            std::find_if(m_columns.begin(), m_columns.end(), [&](const ResultColumn& c) {
                return c.name.compare(k, Qt::CaseInsensitive) == 0;
            });
        if (it == m_columns.end())
            throw AppError(QStringLiteral("no such column: ") + k);
        // The same key has two sets of column numbers. For a table (a, b, c) with key (c, a),
        // m_keyColumns is {2, 0} for full rows and m_orderColumns is {0, 1} for rows of m_order.
        m_keyColumns.push_back(static_cast<int>(it - m_columns.begin()));
        m_orderColumns.push_back(static_cast<int>(keys.size()));
        keys.push_back(*it);
    }
    m_order = ResultSet(keys);
    m_topKeys = ResultSet(keys);
    m_cache = ResultSet(m_columns);
    const QString direction = descending ? QStringLiteral(" DESC") : QString();
    QString sql = QStringLiteral("SELECT ") + namesSql(m_keyNames) + QStringLiteral(" FROM ") +
                  quoteIdentifier(m_table);
    if (!filter.isEmpty())
        sql += QStringLiteral(" WHERE ") + filter.sql;
    // The key is unique, so adding it leaves no ties open, and the top-N read and the whole read
    // agree on the first page while the table stays unchanged.
    sql += QStringLiteral(" ORDER BY ") + quoteIdentifier(column) + direction +
           QStringLiteral(", ") + namesSql(m_keyNames, direction);
    // SQLite sorts on the reader's thread; the window takes the keys as they come.
    m_reader = std::make_unique<BackgroundRows>(m_db, sql, kKeyBufferBytes, filter.params);
    // When an index already gives the order, the first keys need no sort to wait for and a second
    // reader would gain nothing.
    if (sqliteSortsFor(m_db, sql, filter.params)) {
        std::vector<CellValue> top = filter.params;
        top.push_back(CellValue::fromInteger(kPageRows));
        m_top = std::make_unique<BackgroundRows>(m_db, sql + QStringLiteral(" LIMIT ?"),
                                                 kKeyBufferBytes, top);
    }
}

OrderedKeys::~OrderedKeys() = default;

// Positions below m_ordered come from the whole order; any above it are the provisional first
// page. With 256 provisional keys, a first batch of 100 overwrites positions 0 to 99, and keys are
// appended only from position 256 on.
void OrderedKeys::placeOrdered(const ResultSet& batch) {
    bool moved = false;
    for (std::int64_t r = 0; r < batch.rowCount(); ++r) {
        std::int64_t at = m_ordered;
        if (at < m_order.rowCount()) {
            // The first page may already stand there, read by the top-N read: the same keys,
            // unless the table changed between the two reads.
            moved = moved ||
                    keyBytes(m_order, at, m_orderColumns) != keyBytes(batch, r, m_orderColumns);
        } else {
            at = m_order.appendNullRow();
        }
        for (int c = 0; c < batch.columnCount(); ++c)
            m_order.setValue(at, c, batch.value(r, c));
        ++m_ordered;
    }
    // Cached pages were read by the provisional keys, so they may now show rows at the wrong
    // positions.
    if (moved)
        dropCache();
}

// Returns how many positions were added, so keys that merely replace provisional ones count as 0.
// The deadline is checked after a batch is placed, which lets even a tiny budget make progress
// when a batch is waiting.
std::int64_t OrderedKeys::scan(std::chrono::nanoseconds budget) {
    if (m_complete)
        return 0;
    const auto deadline = std::chrono::steady_clock::now() + budget;
    const std::int64_t before = m_order.rowCount();
    ResultSet batch;
    // Tests hold the whole order here, as if the sort took long.
    while (!TestSeam::holdWholeOrder) {
        if (!m_reader->take(batch)) {
            // Getting no batch may only mean that the sort is still running, so completion also
            // needs isDone().
            if (m_reader->isDone()) {
                if (const std::optional<QString> error = m_reader->error())
                    throw AppError(*error);
                m_complete = true;
                m_reader.reset();
            }
            break;
        }
        placeOrdered(batch);
        if (std::chrono::steady_clock::now() >= deadline)
            break;
    }
    // Once keys of the whole order are placed, the first page must not be appended any more: it
    // would land behind them and show its rows twice.
    if (m_top && (m_ordered > 0 || m_complete)) {
        m_top.reset(); // the whole order has caught up
    } else if (m_top) {
        // The first page's keys, gathered as they come and shown once read whole, until the
        // whole order comes (a failure shows with the whole order's).
        while (m_top->take(batch))
            appendKeys(m_topKeys, batch);
        if (m_top->isDone()) {
            // Here m_ordered is still 0, so these keys stand as provisional until placeOrdered()
            // goes over them.
            if (!m_top->error())
                appendKeys(m_order, m_topKeys);
            m_top.reset();
            m_topKeys.clearRows();
        }
    }
    // A page read while it was the last, still short, is read again with its new positions.
    if (m_order.rowCount() > before)
        m_pages.erase(before / kPageRows);
    return m_order.rowCount() - before;
}

// Needs at least one position, as an empty VALUES list is not valid SQL. For positions 256 to 512
// and a key of two columns it writes 256 tuples and appends 512 values, in the order of the marks.
QString OrderedKeys::keysAt(std::int64_t first, std::int64_t end,
                            std::vector<CellValue>& params) const {
    QStringList marks;
    for (qsizetype i = 0; i < m_keyNames.size(); ++i)
        marks << QStringLiteral("?");
    const QString tuple = QLatin1Char('(') + marks.join(QStringLiteral(", ")) + QLatin1Char(')');
    QStringList rows;
    for (std::int64_t pos = first; pos < end; ++pos) {
        rows << tuple;
        for (int c = 0; c < m_order.columnCount(); ++c)
            params.push_back(m_order.value(pos, c));
    }
    return QLatin1Char('(') + namesSql(m_keyNames) + QStringLiteral(") IN (VALUES ") +
           rows.join(QStringLiteral(", ")) + QLatin1Char(')');
}

QByteArray OrderedKeys::keyBytes(const ResultSet& rows, std::int64_t row,
                                 const std::vector<int>& cols) const {
    QByteArray out;
    for (int c : cols) {
        const CellView v = rows.cell(row, c);
        // The type comes first so that the integer 1 and the text "1" stay different keys.
        out += static_cast<char>(v.type);
        switch (v.type) {
        case CellValue::Type::Integer:
            out += QByteArray::number(static_cast<qlonglong>(v.integer));
            break;
        case CellValue::Type::Real: {
            char raw[sizeof(double)];
            // The raw bits keep a real exact, where printed digits could round two values into
            // one.
            std::memcpy(raw, &v.real, sizeof raw);
            out += QByteArray(raw, sizeof raw);
            break;
        }
        default:
            // The length keeps neighbouring columns apart even when a value contains zero bytes:
            // "ab" is stored as 2:ab.
            out += QByteArray::number(v.bytes.size()) + ':' + v.bytes.toByteArray();
            break;
        }
        out += '\0';
    }
    return out;
}

void OrderedKeys::readPage(std::int64_t page) {
    // Pages only append to m_cache, and an erased page leaves its rows behind, so space is
    // regained by emptying everything at once, after 64 pages or at most 16384 positions.
    if (static_cast<std::int64_t>(m_pages.size()) >= kCachedPages)
        dropCache();
    const std::int64_t first = page * kPageRows;
    const std::int64_t end = std::min(first + kPageRows, rowCount());
    // The text first, then the parameters it appended: an argument list is evaluated in no set
    // order.
    std::vector<CellValue> params;
    const QString sql = QStringLiteral("SELECT * FROM ") + quoteIdentifier(m_table) +
                        QStringLiteral(" WHERE ") + keysAt(first, end, params);
    const ResultSet rows = m_db.fetch(sql, params);
    // m_cache has the columns seen at construction; a table altered since then stops here instead
    // of filling the wrong columns.
    if (rows.columnCount() != m_cache.columnCount())
        throw columnsChanged(rows.columnCount(), m_cache.columnCount());
    // The rows come in key order; they are placed by their keys.
    QHash<QByteArray, std::int64_t> byKey;
    for (std::int64_t r = 0; r < rows.rowCount(); ++r)
        byKey.insert(keyBytes(rows, r, m_keyColumns), r);
    std::vector<std::int64_t> where;
    where.reserve(static_cast<size_t>(end - first));
    for (std::int64_t pos = first; pos < end; ++pos) {
        const auto it = byKey.constFind(keyBytes(m_order, pos, m_orderColumns));
        // The -1 holds the place of a row that no longer exists under its key, so that entry i
        // still stands for position first + i.
        if (it == byKey.constEnd()) {
            where.push_back(-1);
            continue;
        }
        const std::int64_t at = m_cache.appendNullRow();
        for (int c = 0; c < rows.columnCount(); ++c)
            m_cache.setValue(at, c, rows.value(it.value(), c));
        where.push_back(at);
    }
    // Stored last, so a read that throws leaves no half-filled page to be found later.
    m_pages[page] = std::move(where);
}

RowRef OrderedKeys::row(std::int64_t pos) {
    if (pos < 0 || pos >= rowCount())
        throw rowOutOfRange(pos, rowCount());
    const std::int64_t page = pos / kPageRows;
    auto it = m_pages.find(page);
    // A page read while it was the last can be short. If page 1 was read with 300 rows known it
    // has 44 entries, and position 310, entry 54, makes it be read again.
    if (it == m_pages.end() ||
        pos - page * kPageRows >= static_cast<std::int64_t>(it->second.size())) {
        readPage(page);
        it = m_pages.find(page);
    }
    const std::int64_t at = it->second[static_cast<size_t>(pos - page * kPageRows)];
    if (at < 0)
        return {};
    // The reference names a row of m_cache, so it holds only until the cache is next emptied,
    // which a later row() can do.
    return {&m_cache, at};
}

bool OrderedKeys::isCached(std::int64_t pos) const {
    return m_pages.count(pos / kPageRows) > 0;
}

// The key's values must come in key order, the column order of m_order.
void OrderedKeys::setKey(std::int64_t pos, const RowKey& key) {
    for (size_t c = 0; c < key.values.size(); ++c)
        m_order.setValue(pos, static_cast<int>(c), key.values[c]);
}

void OrderedKeys::rowInserted(std::int64_t pos, const RowKey& key) {
    m_order.insertNullRow(pos);
    setKey(pos, key);
    dropCache(); // later positions moved
}

// The row keeps its position even if its ordering value changed, so other pages stay valid and
// only its own is read again.
void OrderedKeys::rowUpdated(std::int64_t pos, const RowKey& key) {
    setKey(pos, key);
    m_pages.erase(pos / kPageRows);
}

void OrderedKeys::rowDeleted(std::int64_t pos) {
    m_order.removeRow(pos);
    dropCache();
}

void OrderedKeys::dropCache() {
    m_cache.clearRows();
    m_pages.clear();
}

// On nullopt, next tells where to go on; when it equals rowCount() the search has reached the end.
// An empty match accepts the first row that still exists.
std::optional<std::int64_t> OrderedKeys::find(const RowFilter& match, std::int64_t from,
                                              std::chrono::nanoseconds budget, std::int64_t* next) {
    // The rows of a run of positions are matched by one statement; the first match in the
    // view's order wins.
    constexpr std::int64_t kRun = 256;
    const auto deadline = std::chrono::steady_clock::now() + budget;
    *next = rowCount();
    while (from < rowCount()) {
        const std::int64_t end = std::min(from + kRun, rowCount());
        std::vector<CellValue> params;
        QString sql = QStringLiteral("SELECT ") + namesSql(m_keyNames) + QStringLiteral(" FROM ") +
                      quoteIdentifier(m_table) + QStringLiteral(" WHERE ") +
                      keysAt(from, end, params);
        if (!match.isEmpty()) {
            sql += QStringLiteral(" AND (") + match.sql + QLatin1Char(')');
            // These values follow those of keysAt(), as their marks come later in the text.
            params.insert(params.end(), match.params.begin(), match.params.end());
        }
        const ResultSet found = m_db.fetch(sql, params);
        if (found.rowCount() > 0) {
            std::vector<int> all(static_cast<size_t>(found.columnCount()));
            for (size_t c = 0; c < all.size(); ++c)
                all[c] = static_cast<int>(c);
            QHash<QByteArray, bool> hits;
            for (std::int64_t r = 0; r < found.rowCount(); ++r)
                hits.insert(keyBytes(found, r, all), true);
            // Going through the positions, not the results, makes the earliest match in display
            // order win.
            for (std::int64_t pos = from; pos < end; ++pos)
                if (hits.contains(keyBytes(m_order, pos, m_orderColumns)))
                    return pos;
        }
        from = end;
        // Checked after a full run, so each unsuccessful call still moves from forward by up to
        // 256 positions.
        if (std::chrono::steady_clock::now() >= deadline) {
            *next = from;
            return std::nullopt;
        }
    }
    return std::nullopt;
}

// An estimate that charges each page as full, 256 * 8 + 32 = 2080 bytes, even when it is short.
size_t OrderedKeys::memoryUsage() const {
    return m_order.memoryUsage() + m_cache.memoryUsage() +
           m_pages.size() * (kPageRows * sizeof(std::int64_t) + 32);
}
