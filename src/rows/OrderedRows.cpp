/*
 * Keeps a table's sort order as an array of rowids filled by background reads, and fetches whole
 * rows only for the pages asked for. Repeated scan() calls move rowids into m_order until the
 * reader is done; row() turns a position into a page, and readPage() turns that page's rowids into
 * rows of m_cache. Edits change m_order by position and drop the cached pages they make stale.
 * find() asks SQLite about runs of rowids and picks the first hit in view order.
 */
#include "rows/OrderedRows.h"

#include "connection/AppError.h"
#include "connection/BackgroundIntegers.h"
#include "connection/Connection.h"
#include "connection/SqlText.h"
#include "connection/Statement.h"
#include "connection/TestSeam.h"
#include "rows/OrderPasses.h"
#include "rows/TiedOrder.h"

#include <QStringList>

#include <algorithm>
#include <atomic>

namespace {

constexpr int kCachedPageRows = 64 * OrderedRows::kPageRows;

} // namespace

OrderedRows::OrderedRows(Connection& db, const QString& table, const QString& rowidName,
                         const QString& column, bool descending, RowFilter filter)
    : m_db(db), m_table(table), m_rowidName(rowidName), m_filter(std::move(filter)) {
    Statement probe = m_db.prepare(selectSql());
    for (int i = 0; i < probe.columnCount(); ++i)
        m_columns.push_back({probe.columnName(i), probe.columnDeclType(i)});
    // selectSql() puts the rowid after the table's own columns, so the key is the last one: a
    // table of three columns has its key at index 3.
    m_keyColumn = static_cast<int>(m_columns.size()) - 1;
    m_cache = ResultSet(m_columns);
    const OrderPassSql sql = orderPassSql(m_table, m_rowidName, quoteIdentifier(column), descending,
                                          m_filter.sql, m_filter.params);
    // A statement that does not compile fails here, not later on the reading thread.
    if (const std::optional<QString> error = m_db.compileError(sql.first))
        throw AppError(*error);
    // One reader is enough without a sort; m_top stays null, which tells scan() that no separate
    // first page is on its way.
    if (!sqliteSortsFor(m_db, sql.whole, sql.params)) {
        m_reader = std::make_unique<BackgroundIntegers>(m_db, sql.whole, sql.params);
        return;
    }
    std::vector<CellValue> top = sql.params;
    top.push_back(CellValue::fromInteger(kPageRows));
    m_top = std::make_unique<BackgroundIntegers>(
        m_db,
        firstRowsByValue({{sql.params, m_table, column, descending}, sql.firstByValue, sql.ofValue},
                         kPageRows, BackgroundIntegers::firstColumnOf(sql.first, top)));
    // An encrypted file sorts as a plain one does: SQLite's temporary files are encrypted too.
    m_reader = std::make_unique<BackgroundIntegers>(
        m_db, rowidOrderedTies({{sql.params, m_table, column, descending}, sql.byValue, {}},
                               BackgroundIntegers::firstColumnOf(sql.whole, sql.params)));
}

OrderedRows::~OrderedRows() = default;

QString OrderedRows::selectSql() const {
    return QStringLiteral("SELECT *, ") + m_rowidName + QStringLiteral(" AS rowid FROM ") +
           quoteIdentifier(m_table);
}

// Positions below m_order.size() are overwritten and later ones appended, so the whole order can
// run over a first page already shown. With 256 rowids placed by the top read and m_ordered at 0,
// the first 256 replace those and the 257th is pushed.
void OrderedRows::placeOrdered(const std::vector<std::int64_t>& rowids) {
    bool moved = false;
    for (const std::int64_t rowid : rowids) {
        // The first page may already stand there, read by the top-N read: the same rows, unless
        // the table changed between the two reads.
        if (m_ordered < m_order.size()) {
            // Compared before the slot is overwritten; one difference is enough, since the cached
            // rows were fetched under the old rowids.
            moved = moved || rowidAt(static_cast<std::int64_t>(m_ordered)) != rowid;
            m_order.set(m_ordered, static_cast<std::uint64_t>(rowid), SlotArray::fits(rowid));
        } else {
            m_order.push_back(static_cast<std::uint64_t>(rowid), SlotArray::fits(rowid));
        }
        ++m_ordered;
    }
    if (moved)
        dropCache();
}

std::int64_t OrderedRows::scan(std::chrono::nanoseconds) {
    if (m_complete)
        return 0;
    const std::int64_t before = rowCount();
    // Tests hold the whole order here, as if the sort took long.
    const bool held = TestSeam::holdWholeOrder;
    // Done is asked before taking: nothing read after this is lost.
    const bool done = !held && m_reader->isDone();
    m_taken.clear();
    if (!held)
        m_reader->take(m_taken);
    placeOrdered(m_taken);
    // Once the whole order has given a rowid, or has ended, the first page is no longer wanted:
    // appending it now would put its rows after those already placed.
    if (m_top && (m_ordered > 0 || done)) {
        m_top.reset(); // the whole order has caught up
    } else if (m_top) {
        // The first page, once read whole, until the whole order comes (a failure shows with
        // the whole order's).
        const bool topDone = m_top->isDone();
        m_top->take(m_topRows);
        if (topDone) {
            for (const std::int64_t rowid : m_topRows)
                m_order.push_back(static_cast<std::uint64_t>(rowid), SlotArray::fits(rowid));
            m_top.reset();
        }
    }
    // A page read while it was short (the first page may end inside one) is read again once
    // rows have come after it.
    if (rowCount() > before && before % kPageRows != 0)
        m_pages.erase(before / kPageRows);
    // The error is raised only after the rowids that came before it are placed, and m_complete
    // then stays false.
    if (done) {
        if (const std::optional<QString> error = m_reader->error())
            throw AppError(*error);
        m_complete = true;
        m_reader.reset();
    }
    return rowCount() - before;
}

// Fetches a page's rows with one statement and records in m_pages where each landed in m_cache.
// The filter is not applied again, so a row whose values no longer satisfy it keeps its place.
void OrderedRows::readPage(std::int64_t page) {
    const std::int64_t first = page * kPageRows;
    const std::int64_t end = std::min<std::int64_t>(first + kPageRows, rowCount());
    // At most 64 * 256 = 16384 rows are held. A RowRef from an earlier row() call refers to
    // m_cache by index, so it must not be kept across a call that can read a page.
    if (m_cache.rowCount() + (end - first) > kCachedPageRows) {
        m_cache.clearRows();
        m_pages.clear();
    }
    std::vector<CellValue> params;
    QStringList marks;
    for (std::int64_t pos = first; pos < end; ++pos) {
        params.push_back(CellValue::fromInteger(rowidAt(pos)));
        marks << QStringLiteral("?");
    }
    // The rows come in rowid order; they are placed by their rowids.
    const ResultSet rows =
        m_db.fetch(selectSql() + QStringLiteral(" WHERE ") + m_rowidName + QStringLiteral(" IN (") +
                       marks.join(QLatin1Char(',')) + QLatin1Char(')'),
                   params);
    if (rows.columnCount() != m_cache.columnCount())
        throw columnsChanged(rows.columnCount(), m_cache.columnCount());
    std::unordered_map<std::int64_t, std::int64_t> byRowid;
    for (std::int64_t r = 0; r < rows.rowCount(); ++r)
        byRowid.emplace(rows.integer(r, m_keyColumn), r);
    std::vector<std::int64_t> where;
    where.reserve(static_cast<size_t>(end - first));
    // A rowid that did not come back gets -1 and the others keep their place: rowids 7, 9, 4 with
    // 9 deleted give, in an empty cache, the entries 0, -1, 1.
    for (std::int64_t pos = first; pos < end; ++pos) {
        const auto it = byRowid.find(rowidAt(pos));
        if (it == byRowid.end()) {
            where.push_back(-1);
            continue;
        }
        const std::int64_t at = m_cache.appendNullRow();
        for (int c = 0; c < rows.columnCount(); ++c)
            m_cache.setValue(at, c, rows.value(it->second, c));
        where.push_back(at);
    }
    m_pages[page] = std::move(where);
}

RowRef OrderedRows::row(std::int64_t pos) {
    if (pos < 0 || pos >= rowCount())
        throw rowOutOfRange(pos, rowCount());
    // Position 600 lies on page 2, which starts at 512, so its entry is number 88.
    const std::int64_t page = pos / kPageRows;
    auto it = m_pages.find(page);
    if (it == m_pages.end()) {
        readPage(page);
        // Looked up again because readPage() changes m_pages, so the old iterator cannot be used.
        it = m_pages.find(page);
    }
    const std::int64_t at = it->second[static_cast<size_t>(pos - page * kPageRows)];
    if (at < 0)
        return {};
    return {&m_cache, at};
}

bool OrderedRows::isCached(std::int64_t pos) const {
    return m_pages.count(pos / kPageRows) > 0;
}

// The new slot shifts the positions after it; m_ordered is not moved along, so this belongs after
// the whole order has been placed.
void OrderedRows::rowInserted(std::int64_t pos, const RowKey& key) {
    const std::int64_t rowid = key.rowid;
    m_order.insertZero(static_cast<size_t>(pos));
    m_order.set(static_cast<size_t>(pos), static_cast<std::uint64_t>(rowid),
                SlotArray::fits(rowid));
    dropCache(); // later positions moved
}

// The edit may have changed the rowid, so the slot is rewritten, but no position moves and only
// this row's page is dropped. The page's old rows stay in m_cache, unreachable, until the cache is
// next emptied.
void OrderedRows::rowUpdated(std::int64_t pos, const RowKey& key) {
    const std::int64_t rowid = key.rowid;
    m_order.set(static_cast<size_t>(pos), static_cast<std::uint64_t>(rowid),
                SlotArray::fits(rowid));
    m_pages.erase(pos / kPageRows);
}

void OrderedRows::rowDeleted(std::int64_t pos) {
    m_order.erase(static_cast<size_t>(pos));
    dropCache();
}

void OrderedRows::dropCache() {
    m_cache.clearRows();
    m_pages.clear();
}

// Returns the first matching position at or after from, which must not be negative. Without a
// match, *next tells where to resume: rowCount() when everything was searched, an earlier position
// when the time ran out first.
std::optional<std::int64_t> OrderedRows::find(const RowFilter& match, std::int64_t from,
                                              std::chrono::nanoseconds budget, std::int64_t* next) {
    // The rows of a run of positions are matched by one statement; the first match in the
    // view's order wins.
    constexpr std::int64_t kRun = 512;
    const auto deadline = std::chrono::steady_clock::now() + budget;
    *next = rowCount();
    while (from < rowCount()) {
        const std::int64_t end = std::min(from + kRun, rowCount());
        std::vector<CellValue> params;
        QStringList marks;
        for (std::int64_t pos = from; pos < end; ++pos) {
            params.push_back(CellValue::fromInteger(rowidAt(pos)));
            marks << QStringLiteral("?");
        }
        QString sql = QStringLiteral("SELECT ") + m_rowidName + QStringLiteral(" FROM ") +
                      quoteIdentifier(m_table) + QStringLiteral(" WHERE ") + m_rowidName +
                      QStringLiteral(" IN (") + marks.join(QLatin1Char(',')) + QLatin1Char(')');
        // The condition may join its parts with OR, hence the brackets: without them an OR part
        // could match rows outside this run. Its values are bound after the rowids, in the order
        // of the marks.
        if (!match.isEmpty()) {
            sql += QStringLiteral(" AND (") + match.sql + QLatin1Char(')');
            params.insert(params.end(), match.params.begin(), match.params.end());
        }
        const ResultSet found = m_db.fetch(sql, params);
        if (found.rowCount() > 0) {
            std::vector<std::int64_t> hits;
            for (std::int64_t r = 0; r < found.rowCount(); ++r)
                hits.push_back(found.integer(r, 0));
            // SQLite's order is not the view's, so the hits only serve as a set to test against;
            // binary_search needs them sorted.
            std::sort(hits.begin(), hits.end());
            for (std::int64_t pos = from; pos < end; ++pos)
                if (std::binary_search(hits.begin(), hits.end(), rowidAt(pos)))
                    return pos;
        }
        from = end;
        // Looked at after a run, not before one, so even a budget of zero advances by up to 512
        // positions and a caller that loops makes progress.
        if (std::chrono::steady_clock::now() >= deadline) {
            *next = from;
            return std::nullopt;
        }
    }
    return std::nullopt;
}

size_t OrderedRows::memoryUsage() const {
    return m_order.capacityBytes() + m_cache.memoryUsage() +
           m_pages.size() * kPageRows * sizeof(std::int64_t);
}
