/*
 * Runs a comparison of two databases as one background task at a time, and hands the results over
 * to the owner's thread. Each start function ends the previous task, clears old results and
 * launches run(), which opens a read transaction on both handles and then compares all tables,
 * lists one page or writes the script. compareRows() reports differences to a RowDifferences
 * object: Counter tallies them, Pager keeps a slice. Two mutexes split the shared state: m_mutex
 * covers progress and results, m_workMutex the pointer to the running task. The schema members are
 * instead published through the atomic m_schemaReady.
 */
#include "compare/DatabaseCompare.h"

#include "columns/CreateTableText.h"
#include "compare/CompareScript.h"
#include "compare/RowCompare.h"
#include "connection/AppError.h"
#include "connection/Connection.h"
#include "connection/SqlText.h"
#include "connection/SqliteDatabase.h"
#include "connection/SqliteLibrary.h"
#include "connection/Statement.h"
#include "connection/TestSeam.h"

#include <QCoreApplication>

#include <chrono>
#include <thread>

namespace {

// Values listed of a long text or blob: its first bytes (the list shows no more).
constexpr qsizetype kListedBytes = 4096;

CellValue copyOf(const CellView& v) {
    CellValue c;
    c.type = v.type;
    c.integer = v.integer;
    c.real = v.real;
    // Makes a deep copy, so the value outlives the row it was read from. A text of 10000 bytes
    // keeps its first 4096, and nothing in the result marks the cut.
    c.bytes = QByteArray(v.bytes.data(), std::min(v.bytes.size(), kListedBytes));
    return c;
}

std::vector<CellValue> copyOf(std::span<const CellView> values) {
    std::vector<CellValue> out;
    out.reserve(values.size());
    for (const CellView& v : values)
        out.push_back(copyOf(v));
    return out;
}

// Counts what a merge finds.
class Counter : public RowDifferences {
public:
    explicit Counter(TableRowCounts& counts) : m_counts(counts) {}
    // Returning true lets the merge go on. Counter returns it from every callback, so its totals
    // cover the whole table.
    bool onlyFirst(const RowView&) override {
        ++m_counts.onlyFirst;
        return true;
    }
    bool onlySecond(const RowView&) override {
        ++m_counts.onlySecond;
        return true;
    }
    bool changed(const RowView&, const RowView&, const std::vector<bool>&) override {
        ++m_counts.changed;
        return true;
    }
    bool same(const RowView&, const RowView&) override {
        ++m_counts.same;
        return true;
    }

private:
    TableRowCounts& m_counts;
};

// Keeps a page of what a merge finds.
class Pager : public RowDifferences {
public:
    Pager(DifferencePage& page, std::int64_t skip, int count, bool rowid)
        : m_page(page), m_skip(skip), m_count(count), m_rowid(rowid) {}
    bool onlyFirst(const RowView& row) override {
        return keep(DifferentRow::Kind::OnlyFirst, &row, nullptr, nullptr);
    }
    bool onlySecond(const RowView& row) override {
        return keep(DifferentRow::Kind::OnlySecond, nullptr, &row, nullptr);
    }
    bool changed(const RowView& first, const RowView& second,
                 const std::vector<bool>& changed) override {
        return keep(DifferentRow::Kind::Changed, &first, &second, &changed);
    }

private:
    bool keep(DifferentRow::Kind kind, const RowView* first, const RowView* second,
              const std::vector<bool>* changed) {
        // Equal rows do not come here, so skip and count are measured in differences, in the order
        // the merge reports them.
        if (m_skip > 0) {
            --m_skip;
            return true;
        }
        // With skip 100 and count 50, differences 1 to 100 are passed over, 101 to 150 are kept,
        // and the 151st only sets `more` and stops the merge. Exactly 150 differences therefore
        // leave `more` false.
        if (int(m_page.rows.size()) >= m_count) {
            m_page.more = true;
            return false;
        }
        DifferentRow row;
        row.kind = kind;
        if (first)
            row.first = copyOf(first->values);
        if (second)
            row.second = copyOf(second->values);
        // Rows matched by rowid carry the same one on both sides, so either side will do; the
        // second serves when the first file has no such row.
        if (m_rowid)
            row.rowid = first ? first->rowid : second->rowid;
        if (changed)
            row.changed = *changed;
        m_page.rows.push_back(std::move(row));
        return true;
    }
    DifferencePage& m_page;
    std::int64_t m_skip;
    int m_count;
    bool m_rowid;
};

// Reads both schemas and compares them, with the defaults worked out.
SchemaComparison readAndCompare(SqliteDatabase& first, SqliteDatabase& second, DatabaseShape& fa,
                                DatabaseShape& fb) {
    fa = readDatabaseShape(first);
    fb = readDatabaseShape(second);
    SchemaComparison comparison = compareSchemas(fa, fb);
    // Must come after compareSchemas(), which supplies the columns, and before rows are compared.
    // The second file's handle is used because the defaults are written for that file's library.
    resolveDefaults(second, comparison);
    return comparison;
}

// One read transaction per handle, so that every table is read as of one moment.
void beginReading(SqliteDatabase& db) {
    db.run(QStringLiteral("BEGIN"));
    // BEGIN alone is deferred in SQLite and takes no snapshot; this first read does. Without it,
    // each file's view would be fixed only by some later query.
    db.scalar(QStringLiteral("SELECT count(*) FROM main.sqlite_master"));
}

} // namespace

void resolveDefaults(SqliteDatabase& engine, SchemaComparison& comparison) {
    std::unique_ptr<SqliteDatabase> scratch;
    for (TableComparison& t : comparison.tables)
        for (ComparedColumn& c : t.columns) {
            // Only a column missing from the first file, with a default and no result yet, needs
            // work. One without a default is left as it is.
            if (!c.first.isEmpty() || c.firstValue || c.firstUnknown || !c.defaultSql)
                continue;
            try {
                if (!scratch)
                    scratch = engine.openAnother(QStringLiteral(":memory:"),
                                                 SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
                // One scratch database serves all columns, so the table of the previous column, or
                // of a failed attempt, has to go first.
                scratch->run(QStringLiteral("DROP TABLE IF EXISTS d"));
                // The parentheses let an expression stand as the default as well as a literal. The
                // declared type matters: with TEXT a default of 5 is stored as the text '5', with
                // INTEGER a default of '7' becomes the number 7.
                scratch->run(QStringLiteral("CREATE TABLE d(c ") + c.secondType +
                             QStringLiteral(" DEFAULT (") + *c.defaultSql + QStringLiteral("))"));
                scratch->run(QStringLiteral("INSERT INTO d DEFAULT VALUES"));
                const ResultSet value = scratch->fetch(QStringLiteral("SELECT c FROM d"));
                c.firstValue = CellValue::null();
                if (value.rowCount() > 0) {
                    const CellView v = value.cell(0, 0);
                    // Copied in full, unlike copyOf(), because this value stands in for the column
                    // in the first file's rows and is not just for display.
                    c.firstValue = CellValue{v.type, v.integer, v.real,
                                             QByteArray(v.bytes.data(), v.bytes.size())};
                }
            } catch (const AppError&) {
                // A failure concerns this column alone and the loop goes on. If opening the
                // scratch database failed, the pointer is still null and the next column tries
                // again.
                c.firstUnknown = true;
            }
        }
}

DatabaseCompare::DatabaseCompare(Connection& first, Connection& second)
    : m_first(first), m_second(second) {
    // Called on the thread of the statement that has to wait, which may not be the owner's.
    m_first.addOwnReader(this, [this] {
        // Held until stop() has returned, so endWork() cannot take the task away in between. A
        // task that has already finished is not marked as yielded.
        const std::lock_guard lock(m_workMutex);
        if (!m_work || m_work->finished())
            return;
        m_yielded = true;
        m_work->stop();
    });
}

DatabaseCompare::~DatabaseCompare() {
    // The callback goes first, so it can no longer be registered for this object once the members
    // are destroyed.
    m_first.removeOwnReader(this);
    endWork();
}

void DatabaseCompare::endWork() {
    std::unique_ptr<BackgroundWork> ended;
    {
        const std::lock_guard lock(m_workMutex);
        // Only the move happens under the lock. Waiting for the thread while holding it would make
        // the reader callback wait as well; now the callback finds a null pointer and returns.
        ended = std::move(m_work);
    }
    ended.reset(); // stops the task and waits for its thread
}

void DatabaseCompare::startComparison() {
    start(Task::Comparison);
}

void DatabaseCompare::startListing(const QString& table, std::int64_t skip, int count) {
    // The running task may be reading the m_list members without a lock, so it has to end before
    // they change. The second endWork() in start() then finds nothing to do.
    endWork();
    m_listTable = table;
    m_listSkip = skip;
    m_listCount = count;
    start(Task::Listing);
}

void DatabaseCompare::startScript() {
    start(Task::Script);
}

void DatabaseCompare::start(Task task) {
    // Comes before the resets, or the old thread could still write its progress and results over
    // the cleared values.
    endWork();
    m_yielded = false;
    m_rows = 0;
    // A listing or a script leaves the schema and counts of the last comparison available.
    if (task == Task::Comparison)
        m_schemaReady = false;
    {
        const std::lock_guard lock(m_mutex);
        m_table.clear();
        m_tablesDone = 0;
        m_tableCount = 0;
        if (task == Task::Comparison)
            m_counts.clear();
        m_page = {};
        m_script.clear();
    }
    auto work = std::make_unique<BackgroundWork>(m_first, m_second);
    BackgroundWork* w = work.get();
    {
        const std::lock_guard lock(m_workMutex);
        // Stored before the thread starts, so the reader callback can stop the task from its first
        // moment. The task itself uses the raw pointer `w`, which stays valid because destroying
        // the work waits for the thread.
        m_work = std::move(work);
    }
    w->start([this, task, w](SqliteDatabase& first, SqliteDatabase& second) {
        run(task, *w, first, second);
    });
}

bool DatabaseCompare::isRunning() const {
    return m_work && !m_work->finished();
}

void DatabaseCompare::stop() {
    if (m_work)
        m_work->stop();
}

std::optional<QString> DatabaseCompare::error() const {
    return m_work ? m_work->error() : std::nullopt;
}

DatabaseCompare::Progress DatabaseCompare::progress() const {
    const std::lock_guard lock(m_mutex);
    // The row total is an atomic raised outside this mutex, so it moves on while the table name
    // and the tables done stand still.
    return {m_table, m_tablesDone, m_tableCount, m_rows.load()};
}

bool DatabaseCompare::hasSchema() const {
    // Pairs with the release store in compareAll(): whoever sees true also sees both shapes and
    // the comparison completely written, without taking a lock.
    return m_schemaReady.load(std::memory_order_acquire);
}

std::vector<TableRowCounts> DatabaseCompare::counts() const {
    const std::lock_guard lock(m_mutex);
    return m_counts;
}

DifferencePage DatabaseCompare::page() const {
    const std::lock_guard lock(m_mutex);
    return m_page;
}

std::string DatabaseCompare::takeScript() {
    const std::lock_guard lock(m_mutex);
    // Moves the text out instead of copying it, so a second call gives an empty string.
    return std::exchange(m_script, {});
}

void DatabaseCompare::setTable(const QString& table) {
    const std::lock_guard lock(m_mutex);
    m_table = table;
}

void DatabaseCompare::waitWhileHeld(const BackgroundWork& work) {
    while (TestSeam::holdComparedTables) {
        // No statement runs during this wait that could be interrupted, so the stop request has to
        // be polled here.
        if (work.stopping())
            throw AppError(QStringLiteral("interrupted"));
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

void DatabaseCompare::run(Task task, const BackgroundWork& work, SqliteDatabase& first,
                          SqliteDatabase& second) {
    // Both snapshots are taken before the schemas are read, so that schema and rows belong to the
    // same state of each file.
    beginReading(first);
    beginReading(second);
    if (task == Task::Comparison) {
        compareAll(work, first, second, m_firstShape, m_secondShape, m_comparison);
        return;
    }
    // Listings and scripts read the schemas again into locals. The owner may hold references from
    // schema() or the shape getters, which a write to the members would disturb.
    DatabaseShape fa;
    DatabaseShape fb;
    const SchemaComparison comparison = readAndCompare(first, second, fa, fb);
    if (task == Task::Listing) {
        list(first, second, comparison);
        return;
    }
    // Built in a local without the lock, so progress() stays responsive, and a script that fails
    // halfway is never handed out.
    std::string script;
    writeCompareScript(first, second, fa, fb, comparison, script, &m_rows);
    const std::lock_guard lock(m_mutex);
    m_script = std::move(script);
}

void DatabaseCompare::compareAll(const BackgroundWork& work, SqliteDatabase& first,
                                 SqliteDatabase& second, DatabaseShape& fa, DatabaseShape& fb,
                                 SchemaComparison& comparison) {
    comparison = readAndCompare(first, second, fa, fb);
    {
        const std::lock_guard lock(m_mutex);
        m_tableCount = int(comparison.tables.size());
        // One entry per table in the order of comparison.tables; the loop below finds its entry by
        // the same index.
        for (const TableComparison& t : comparison.tables)
            m_counts.push_back({t.name, t.matchText()});
    }
    m_schemaReady.store(true, std::memory_order_release);
    for (size_t i = 0; i < comparison.tables.size(); ++i) {
        const TableComparison& t = comparison.tables[i];
        setTable(t.name);
        waitWhileHeld(work);
        // Counted apart from m_counts, so the mutex is free during the reading and a table's
        // figures appear all at once.
        TableRowCounts counts;
        if (t.isCompared()) {
            Counter counter(counts);
            compareRows(first, second, t, t.match, false, counter, &m_rows);
        } else if (!t.inBoth()) {
            // With the table in one file only, each row is a difference and a count is enough: 12
            // rows in the first file give onlyFirst 12 and zeros elsewhere. These rows are not
            // added to m_rows.
            SqliteDatabase& db = t.first ? first : second;
            const TableShape& shape = t.first ? *t.first : *t.second;
            const std::int64_t n =
                db.fetch(QStringLiteral("SELECT count(*) FROM main.") +
                         quoteIdentifier(shape.name))
                    .integer(0, 0);
            (t.first ? counts.onlyFirst : counts.onlySecond) = n;
        }
        const std::lock_guard lock(m_mutex);
        TableRowCounts& kept = m_counts[i];
        kept.onlyFirst = counts.onlyFirst;
        kept.onlySecond = counts.onlySecond;
        kept.changed = counts.changed;
        kept.same = counts.same;
        // False for a table in both files whose rows could not be matched. Its zero counts then do
        // not mean equality, yet it still counts as done.
        kept.compared = t.isCompared() || !t.inBoth();
        ++m_tablesDone;
    }
    setTable({});
}

void DatabaseCompare::list(SqliteDatabase& first, SqliteDatabase& second,
                           const SchemaComparison& comparison) {
    const TableComparison* table = nullptr;
    for (const TableComparison& t : comparison.tables)
        if (sameSqlName(t.name, m_listTable))
            table = &t;
    DifferencePage page;
    page.table = m_listTable;
    page.skipped = m_listSkip;
    // An unknown table is not an error: the page comes back with its name and skip, but no columns
    // or rows.
    if (!table) {
        const std::lock_guard lock(m_mutex);
        m_page = std::move(page);
        return;
    }
    page.matchText = table->matchText();
    for (const ComparedColumn& c : table->columns)
        page.columns << c.second;
    setTable(table->name);
    if (table->isCompared()) {
        const bool rowid = table->match == RowMatch::Rowid;
        // The pager fills the local page by reference. It reaches m_page only at the end, so a
        // stopped listing leaves the empty page set by start().
        Pager pager(page, m_listSkip, m_listCount, rowid);
        compareRows(first, second, *table, table->match, rowid, pager, &m_rows);
    } else if (!table->inBoth()) {
        // Every row of a table only one file has.
        const TableShape& shape = table->first ? *table->first : *table->second;
        // Replaces the compared columns, leaving out hidden ones. Its length also sets how many
        // cells are read per row, so allRowsSql() must select the same columns in the same order.
        page.columns = shape.storedColumns();
        Statement rows = (table->first ? first : second).prepare(allRowsSql(shape, false));
        std::vector<CellView> values(size_t(page.columns.size()));
        std::int64_t skip = m_listSkip;
        while (rows.step()) {
            // Pages as Pager::keep() does: one row past the page is stepped to, only to learn that
            // there are more.
            if (skip > 0) {
                --skip;
                continue;
            }
            if (int(page.rows.size()) >= m_listCount) {
                page.more = true;
                break;
            }
            // The cells are views into the current row, so they are copied below before the next
            // step() replaces them.
            for (size_t i = 0; i < values.size(); ++i)
                values[i] = rows.cell(int(i));
            DifferentRow row;
            row.kind = table->first ? DifferentRow::Kind::OnlyFirst : DifferentRow::Kind::OnlySecond;
            (table->first ? row.first : row.second) = copyOf(values);
            page.rows.push_back(std::move(row));
        }
    }
    const std::lock_guard lock(m_mutex);
    m_page = std::move(page);
}
