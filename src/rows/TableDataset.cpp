#include "rows/TableDataset.h"

#include "connection/AppError.h"
#include "connection/SqlText.h"
#include "connection/SqliteText.h"
#include "rows/OrderedRows.h"
#include "rows/TableRows.h"

#include <QMetaObject>
#include <QStringList>

#include <algorithm>
#include <chrono>
#include <thread>

namespace {

using namespace std::chrono_literals;

// Opening counts rows for this long before the first rows are shown (a screenful many times over;
// 8 ms made the first rows of a large table take half again as long to show); then slices of the
// second length run between the window's events, so that neither the window nor the user's own
// edits wait long behind the count. Every slice redraws the grid's scroll bar and the counts: with
// 12 ms slices that drawing doubled the time of a 10M-row count, with 30 ms it adds a seventh.
constexpr auto kFirstSlice = 2ms;
// Opening a view waits this long at most for its first rows to be read.
constexpr auto kFirstRowsWait = 30ms;
constexpr auto kSlice = 30ms;
// While no statement may run, the count looks again after this long; while rows are being read
// elsewhere (an ordered view) and none have come, after the second.
constexpr int kRetryMs = 50;
constexpr int kWaitMs = 15;

// The savepoint around a write of one row.

// Marks the dataset as changing its rows for the life of the guard.
class ChangingRows {
public:
    explicit ChangingRows(bool& flag) : m_flag(flag) { m_flag = true; }
    ~ChangingRows() { m_flag = false; }
    ChangingRows(const ChangingRows&) = delete;
    ChangingRows& operator=(const ChangingRows&) = delete;

private:
    bool& m_flag;
};

} // namespace

QString rowChangedElsewhereText() {
    return QStringLiteral("该行在读取后已被其他程序修改，未写入任何内容；表格已重新读取该行!");
}

QString rowDeletedElsewhereText() {
    return QStringLiteral("该行在读取后已被其他程序删除，未写入任何内容；表格已移除该行!");
}

QString viewReadOnlyText(const QString& view) {
    return QStringLiteral("视图 %1 的数据只读：视图的行不能在表数据中修改").arg(readableName(view));
}

QString schemaRereadText() {
    return QStringLiteral("表的结构在读取后已改变，未写入任何内容；表格已按新的结构重新读取!");
}

TableDataset::TableDataset(Connection& db, QObject* parent) : QObject(parent), m_db(db) {
    m_db.registerDataset(this);
    m_loader.setSingleShot(true);
    connect(&m_loader, &QTimer::timeout, this, &TableDataset::loadMore);
}

TableDataset::~TableDataset() {
    m_viewCopy.reset();
    m_db.unregisterDataset(this);
}

void TableDataset::setTableName(const QString& name) {
    close();
    dropViewStores();
    m_isView = false;
    m_tableName = name;
    m_orderColumn = -1;
    m_orderDirection = Qt::AscendingOrder;
    m_filter = {};
}

void TableDataset::setViewName(const QString& view) {
    setTableName(view);
    m_isView = true;
}

QString TableDataset::prepareViewStore() {
    const QString store = QLatin1String(kViewStore);
    const QString ordered = QLatin1String(kOrderedViewStore);
    // The view is read once for all orders and filters of setView().
    const bool stored = m_keepViewStore && m_viewCopy &&
                        m_db.fetch(QStringLiteral("SELECT 1 FROM temp.sqlite_master "
                                                  "WHERE type='table' AND name=?"),
                                   std::vector{CellValue::fromText(store)})
                                .rowCount() > 0;
    if (!stored) {
        m_viewCopy.reset();
        m_viewCopy = std::make_unique<ViewCopy>(m_db, m_tableName, store);
    }
    m_db.execute(QStringLiteral("DROP TABLE IF EXISTS temp.") + quoteIdentifier(ordered));
    // An order is read from the whole store: until the copy ends, the rows show in the view's.
    m_orderWaiting = m_orderColumn >= 0 && !m_viewCopy->isDone();
    if (m_orderColumn < 0 || m_orderWaiting)
        return store;
    // The store's columns are the view's, in order (the names made unique by SQLite).
    const QList<FieldRecord> fields = m_db.getTableInfo(store);
    if (m_orderColumn >= fields.size())
        throw AppError(QStringLiteral("no such column"));
    // Rows of equal values keep the view's order.
    m_db.execute(QStringLiteral("CREATE TEMP TABLE ") + quoteIdentifier(ordered) +
                 QStringLiteral(" AS SELECT * FROM temp.") + quoteIdentifier(store) +
                 QStringLiteral(" ORDER BY ") + quoteIdentifier(fields[m_orderColumn].name) +
                 (m_orderDirection == Qt::DescendingOrder ? QStringLiteral(" DESC") : QString()) +
                 QStringLiteral(", rowid"));
    return ordered;
}

void TableDataset::dropViewStores() {
    m_viewCopy.reset();
    m_orderWaiting = false;
    m_copyAgain = false;
    if (!m_isView || !m_db.isConnected() || m_db.isLeased())
        return;
    // Outside a transaction the stores are dropped without the temporary database's journal:
    // a journaled drop writes the pages it frees there first, which takes three times as long
    // (seconds for a store of ten million rows). The journal mode is restored after.
    QString journal;
    try {
        if (!m_db.inTransaction()) {
            const QString mode = m_db.fetch(QStringLiteral("PRAGMA temp.journal_mode")).text(0, 0);
            if (!mode.isEmpty() &&
                std::all_of(mode.begin(), mode.end(), [](QChar c) { return c.isLetter(); })) {
                m_db.execute(QStringLiteral("PRAGMA temp.journal_mode = OFF"));
                journal = mode;
            }
        }
    } catch (const AppError&) {
        // The stores are dropped with the journal.
    }
    for (const char* store : {kOrderedViewStore, kViewStore}) {
        try {
            m_db.execute(QStringLiteral("DROP TABLE IF EXISTS temp.") +
                         quoteIdentifier(QLatin1String(store)));
        } catch (const AppError&) {
            // A store left behind is dropped with the connection, or replaced when read again.
        }
    }
    try {
        if (!journal.isEmpty())
            m_db.execute(QStringLiteral("PRAGMA temp.journal_mode = ") + journal);
    } catch (const AppError&) {
        // The temporary database keeps going without its journal until the connection closes.
    }
}

void TableDataset::setState(State s) {
    m_state = s;
    Q_EMIT stateChanged();
}

void TableDataset::open() {
    if (isOpen())
        return;
    if (m_tableName.isEmpty())
        throw AppError(QStringLiteral("no table specified"));
    m_db.ensureConnected();
    // The generation before the columns are read: a change after this point is noticed.
    const std::uint64_t generation = m_db.checkSchemaVersion();
    // A view's rows are read from its store, a temporary table that holds them with rowids.
    const QString source = m_isView ? prepareViewStore() : m_tableName;
    // A column of the table named rowid hides the row id under that name; _rowid_ and oid are
    // its other names. When columns take all three, no statement can name one row.
    const QList<FieldRecord> fields = m_db.getTableInfo(source);
    QString rowidName;
    for (const char* candidate : {"rowid", "_rowid_", "oid"}) {
        const QString name = QLatin1String(candidate);
        if (std::none_of(fields.begin(), fields.end(), [&](const FieldRecord& f) {
                return f.name.compare(name, Qt::CaseInsensitive) == 0;
            })) {
            rowidName = name;
            break;
        }
    }
    const bool readOnly = rowidName.isEmpty() || m_isView;
    std::unique_ptr<RowSource> rows = makeSource(source, fields, rowidName);
    if (isCopyingView()) {
        // The first rows show at once when they come soon, as a table's do.
        m_viewCopy->waitForFirstRows(kFirstRowsWait);
        if (m_viewCopy->copy(kFirstSlice) > 0)
            rows->expectMoreRows();
    }
    // Every column of the table is shown, also one named rowid; the row id read beside them is
    // the key (none on a read-only table).
    ColumnLayout layout = layoutColumns(ResultSet(rows->columns()), rows->keyColumn());
    if (layout.keyColumn < 0 && !readOnly)
        throw AppError(QStringLiteral("no such column: rowid"));
    rows->scan(kFirstSlice);
    Q_EMIT aboutToReset();
    m_source = std::move(rows);
    m_sourceRows = m_source->rowCount();
    m_layout = std::move(layout);
    m_changes.assign(m_layout.columns.size(), std::nullopt);
    m_rowidName = rowidName.isEmpty() ? QStringLiteral("rowid") : rowidName;
    m_aliasColumn = findRowidAlias(fields);
    m_readOnly = readOnly;
    m_readOnlyReason =
        m_isView ? viewReadOnlyText(m_tableName)
        : readOnly ? QStringLiteral("表 %1 的列占用了 rowid、_rowid_ 和 oid 全部三个行号名称，"
                                    "无法指定单独一行，表数据只读")
                         .arg(readableName(m_tableName))
                   : QString();
    m_current = m_sourceRows > 0 ? 0 : -1;
    m_editRow = -1;
    m_generation = generation;
    m_state = State::Browsing;
    Q_EMIT reset();
    Q_EMIT stateChanged();
    Q_EMIT loadProgress();
    if (isComplete())
        Q_EMIT loaded();
    else
        m_loader.start(0);
}

std::unique_ptr<RowSource> TableDataset::makeSource(const QString& table,
                                                    const QList<FieldRecord>& fields,
                                                    const QString& rowidName) const {
    // A view's ordered store holds its rows in the order asked for: they are read by rowid.
    const bool ordered = m_orderColumn >= 0 && !m_isView;
    if ((ordered || !m_filter.isEmpty()) && rowidName.isEmpty())
        throw AppError(QStringLiteral("表 %1 的行没有可用的行号，无法排序或筛选").arg(m_tableName));
    if (!ordered)
        return m_sourceFactory ? m_sourceFactory(m_db, table, rowidName, m_filter)
                               : std::make_unique<TableRows>(m_db, table, rowidName, m_filter);
    // The column by its place among the table's columns (the visible columns are the table's,
    // in order).
    QStringList visible;
    for (const FieldRecord& f : fields)
        visible << f.name;
    if (m_orderColumn >= visible.size())
        throw AppError(QStringLiteral("no such column"));
    return std::make_unique<OrderedRows>(m_db, table, rowidName, visible[m_orderColumn],
                                         m_orderDirection == Qt::DescendingOrder, m_filter);
}

void TableDataset::setView(int column, Qt::SortOrder order, RowFilter filter) {
    const int oldColumn = m_orderColumn;
    const Qt::SortOrder oldOrder = m_orderDirection;
    RowFilter oldFilter = m_filter;
    m_orderColumn = column;
    m_orderDirection = order;
    m_filter = std::move(filter);
    const ChangingRows keepStore(m_keepViewStore); // sets the flag while it lives
    close();
    try {
        open();
    } catch (const AppError&) {
        // The table shows as it was.
        m_orderColumn = oldColumn;
        m_orderDirection = oldOrder;
        m_filter = std::move(oldFilter);
        open();
        throw;
    }
}

std::optional<std::int64_t> TableDataset::find(const RowFilter& match, std::int64_t from,
                                               std::chrono::nanoseconds budget,
                                               std::int64_t* next) {
    *next = rowCount();
    if (!m_source)
        return std::nullopt;
    // Shown rows and the source's positions differ by the row being inserted, if any.
    const bool inserting = m_state == State::Inserting;
    auto shown = [&](std::int64_t pos) { return pos + (inserting && pos >= m_editRow ? 1 : 0); };
    std::int64_t start = std::max<std::int64_t>(from, 0);
    if (inserting && start == m_editRow)
        ++start;
    const std::int64_t sourceFrom = loadedRow(start) < 0 ? m_sourceRows : loadedRow(start);
    std::int64_t sourceNext = 0;
    const std::optional<std::int64_t> found =
        m_source->find(match, std::min(sourceFrom, m_sourceRows), budget, &sourceNext);
    if (found && *found < m_sourceRows)
        return shown(*found);
    *next = sourceNext >= m_sourceRows ? rowCount() : shown(sourceNext);
    return std::nullopt;
}

const std::vector<ResultColumn>& TableDataset::sourceColumns() const {
    static const std::vector<ResultColumn> none;
    return m_source ? m_source->columns() : none;
}

bool TableDataset::isComplete() const {
    return m_source && m_source->isComplete() && !isCopyingView() && !m_orderWaiting &&
           !m_copyAgain;
}

std::int64_t TableDataset::copyViewRows(std::chrono::nanoseconds budget) {
    std::int64_t copied = 0;
    if (isCopyingView()) {
        copied = m_viewCopy->copy(budget);
        if (copied > 0)
            m_source->expectMoreRows();
        if (m_viewCopy->isDone() && m_viewCopy->yielded())
            m_copyAgain = true; // once the statement that waited has run
        else if (m_viewCopy->isDone() && m_viewCopy->failure())
            Q_EMIT loadFailed(*m_viewCopy->failure());
    }
    if (m_orderWaiting && !isCopyingView() && !m_copyAgain) {
        // The whole store is there: the order asked for is read now, as for a whole view.
        const ChangingRows keepStore(m_keepViewStore);
        close();
        open();
        return -1;
    }
    return copied;
}

void TableDataset::loadAll() {
    if (!m_source)
        return;
    while (isCopyingView() || m_orderWaiting || m_copyAgain) {
        if (m_copyAgain) {
            reread();
            continue;
        }
        const std::int64_t copied = copyViewRows(1s);
        if (copied < 0)
            continue;
        m_source->scan(1s);
        if (copied == 0)
            std::this_thread::sleep_for(1ms); // rows being read elsewhere
    }
    while (!m_source->isComplete())
        if (m_source->scan(1s) == 0)
            std::this_thread::sleep_for(1ms); // rows being read elsewhere

    announceNewRows();
    m_loader.stop();
    Q_EMIT loadProgress();
    Q_EMIT loaded();
}

void TableDataset::loadMore() {
    if (!m_source || isComplete())
        return;
    if (!canRead() || schemaMoved()) {
        m_loader.start(kRetryMs);
        return;
    }
    if (m_copyAgain) {
        try {
            reread(); // copies the view anew, in the same order and filter
        } catch (const AppError& e) {
            Q_EMIT loadFailed(e.message());
        }
        return;
    }
    std::int64_t added = 0;
    std::int64_t copied = 0;
    const bool copying = isCopyingView();
    try {
        // A slice of a view's copy leaves a part of the slice to count the rows it stored.
        copied = copyViewRows(copying ? kSlice * 2 / 3 : 0ns);
        if (copied < 0)
            return; // opened again, in the order that waited
        if (!m_source->isComplete())
            added = m_source->scan(copying ? kSlice / 3 : kSlice);
    } catch (const AppError& e) {
        Q_EMIT loadFailed(e.message());
        return;
    }
    announceNewRows();
    Q_EMIT loadProgress();
    if (isComplete())
        Q_EMIT loaded();
    else if ((m_orderWaiting && !isCopyingView()) || m_copyAgain)
        m_loader.start(m_copyAgain ? kRetryMs : 0); // the order or a new copy in a next slice
    else
        // Rows read elsewhere: look again soon.
        m_loader.start(
            added > 0 || copied > 0 || (!copying && !m_source->countsElsewhere()) ? 0 : kWaitMs);
}

void TableDataset::announceNewRows() {
    const std::int64_t total = m_source->rowCount();
    if (total == m_sourceRows)
        return;
    // New rows follow the rows counted before (and a row being inserted, which keeps its place).
    const std::int64_t first = m_sourceRows + (m_state == State::Inserting ? 1 : 0);
    const std::int64_t count = total - m_sourceRows;
    const bool hadRows = rowCount() > 0;
    {
        const ChangingRows changing(m_changingRows);
        Q_EMIT aboutToInsertRows(first, count);
        m_sourceRows = total;
        Q_EMIT rowsInserted();
    }
    if (!hadRows && m_current < 0) {
        m_current = 0;
        Q_EMIT stateChanged();
    }
}

void TableDataset::setFrozen(bool frozen) {
    if (m_frozen == frozen)
        return;
    m_frozen = frozen;
    if (!isOpen())
        return;
    Q_EMIT stateChanged();
    if (!frozen && rowCount() > 0)
        Q_EMIT rowsChanged(0, rowCount() - 1); // rows not read meanwhile show now
}

void TableDataset::checkWritable() const {
    if (m_readOnly)
        throw AppError(m_readOnlyReason);
    if (m_orderColumn >= 0 && !isComplete())
        throw AppError(QStringLiteral("排序仍在读取，读完后才能修改数据"));
    if (m_frozen || m_db.isLeased())
        throw AppError(QStringLiteral("数据库正忙，请等正在进行的操作结束或停止它"));
}

int TableDataset::findRowidAlias(const QList<FieldRecord>& fields) {
    // A single INTEGER PRIMARY KEY column is another name for the rowid: changing it changes
    // the row's key.
    int pkColumns = 0;
    QString alias;
    for (const FieldRecord& f : fields) {
        if (f.pk > 0)
            ++pkColumns;
        if (f.pk == 1 && f.type.compare(QLatin1String("INTEGER"), Qt::CaseInsensitive) == 0)
            alias = f.name;
    }
    if (pkColumns != 1 || alias.isEmpty())
        return -1;
    for (int c = 0; c < columnCount(); ++c)
        if (sourceColumnName(column(c).source).compare(alias, Qt::CaseInsensitive) == 0)
            return c;
    return -1;
}

bool TableDataset::isStale() const {
    if (!isOpen())
        return false;
    if (canRead())
        m_db.checkSchemaVersion();
    return m_db.schemaGeneration() != m_generation;
}

bool TableDataset::schemaMoved() const {
    if (m_db.checkSchemaVersion() == m_generation)
        return false;
    announceSchemaChange();
    return true;
}

void TableDataset::announceSchemaChange() const {
    // With a pending edit the window asks the user; it asks once for each change of the schema.
    const bool pendingEdit =
        (m_state == State::Editing || m_state == State::Inserting) && hasChanges();
    if (m_announcePending || (pendingEdit && m_announcedGeneration == m_db.schemaGeneration()))
        return;
    m_announcePending = true;
    m_announcedGeneration = m_db.schemaGeneration();
    // The dataset itself is not const (only this call is): the signal goes out from the event
    // loop, never from inside a read of the grid.
    auto* self = const_cast<TableDataset*>(this);
    QMetaObject::invokeMethod(
        self,
        [self] {
            self->m_announcePending = false;
            if (self->isOpen() && self->m_db.schemaGeneration() != self->m_generation)
                Q_EMIT self->schemaChanged();
        },
        Qt::QueuedConnection);
}

void TableDataset::rereadIfStale() {
    if (m_state == State::Browsing && isOpen() && canRead() && schemaMoved())
        reread();
}

void TableDataset::refuseIfStale() {
    if (m_state == State::Browsing && isOpen() && canRead() && schemaMoved()) {
        reread();
        throw AppError(schemaRereadText()); // the cell named may stand elsewhere now
    }
}

void TableDataset::reread() {
    if (!isOpen())
        return;
    if (m_state == State::Editing || m_state == State::Inserting) {
        if (hasChanges())
            throw AppError(QStringLiteral("当前行有尚未保存的修改，请先保存或放弃"));
        cancel();
    }
    const std::int64_t oldRow = m_current;
    // Only a row read before: nothing is read with the old columns.
    const RowRef ref = oldRow >= 0 ? rowRef(oldRow) : RowRef{};
    const std::optional<std::int64_t> oldKey =
        ref && !m_readOnly ? std::optional(ref.rows->integer(ref.row, m_layout.keyColumn))
                           : std::nullopt;
    close();
    open(); // a view's rows are read anew
    if (oldRow < 0 || rowCount() == 0)
        return;
    // The rows of the table come in rowid order: the row stands where it stood unless rows came
    // or went before it (or it was one this view inserted).
    if (m_orderColumn < 0)
        while (!m_source->isComplete() && m_source->rowCount() <= oldRow)
            m_source->scan(kSlice);
    announceNewRows();
    std::int64_t target = std::min(oldRow, rowCount() - 1);
    if (oldKey && key(target) != *oldKey) {
        const RowFilter byKey{m_rowidName + QStringLiteral("=?"),
                              {CellValue::fromInteger(*oldKey)}};
        std::int64_t next = 0;
        for (std::int64_t from = 0; from < rowCount(); from = next) {
            if (const std::optional<std::int64_t> found = find(byKey, from, kSlice, &next)) {
                target = *found;
                break;
            }
            if (next <= from)
                break; // rows still being read elsewhere: the position stays
        }
    }
    m_current = target;
    Q_EMIT stateChanged();
    Q_EMIT loadProgress();
}

void TableDataset::close() {
    // A view's copy goes on only while the order or the filter changes.
    if (!m_keepViewStore) {
        m_viewCopy.reset();
        m_orderWaiting = false;
        m_copyAgain = false;
    }
    if (!isOpen())
        return;
    m_loader.stop();
    Q_EMIT aboutToReset();
    m_source.reset();
    m_sourceRows = 0;
    m_layout = {};
    m_changes.clear();
    m_current = m_editRow = m_aliasColumn = -1;
    m_readOnly = false;
    m_readOnlyReason.clear();
    m_state = State::Closed;
    Q_EMIT reset();
    Q_EMIT stateChanged();
}

std::int64_t TableDataset::rowCount() const {
    return m_sourceRows + (m_state == State::Inserting ? 1 : 0);
}

std::int64_t TableDataset::loadedRow(std::int64_t row) const {
    if (m_state == State::Inserting) {
        if (row == m_editRow)
            return -1;
        if (row > m_editRow)
            return row - 1;
    }
    return row;
}

RowRef TableDataset::rowRef(std::int64_t row) const {
    const std::int64_t r = loadedRow(row);
    if (r < 0 || r >= m_sourceRows || !m_source)
        return {};
    // A row not read yet is read only with the columns the table has now.
    if (!m_source->isCached(r) && (!canRead() || schemaMoved()))
        return {};
    try {
        return m_source->row(r);
    } catch (const AppError&) {
        return {}; // the table went away meanwhile: the row shows empty
    }
}

std::int64_t TableDataset::key(std::int64_t row) const {
    const RowRef ref = rowRef(row);
    return ref && m_layout.keyColumn >= 0 ? ref.rows->integer(ref.row, m_layout.keyColumn) : 0;
}

CellValue TableDataset::loadedValue(std::int64_t row, int col) const {
    const RowRef ref = rowRef(row);
    return ref ? ref.rows->value(ref.row, column(col).source) : CellValue::null();
}

QString TableDataset::displayText(std::int64_t row, int col) const {
    if (row == m_editRow && m_changes[static_cast<size_t>(col)])
        return ::displayText(column(col).type, *m_changes[static_cast<size_t>(col)]);
    const RowRef ref = rowRef(row);
    if (!ref)
        return loadedRow(row) < 0 ? ::displayText(column(col).type, CellValue::null()) : QString();
    return ::displayText(column(col).type, *ref.rows, ref.row, column(col).source);
}

QString TableDataset::editText(std::int64_t row, int col) const {
    if (row == m_editRow && m_changes[static_cast<size_t>(col)])
        return ::editText(column(col).type, *m_changes[static_cast<size_t>(col)]);
    const RowRef ref = rowRef(row);
    if (!ref)
        return {};
    return ::editText(column(col).type, *ref.rows, ref.row, column(col).source);
}

QString TableDataset::memoText(std::int64_t row, int col) const {
    if (row == m_editRow && m_changes[static_cast<size_t>(col)])
        return memoCellText(*m_changes[static_cast<size_t>(col)]);
    const RowRef ref = rowRef(row);
    return ref ? memoCellText(*ref.rows, ref.row, column(col).source) : QString();
}

CellValue::Type TableDataset::valueType(std::int64_t row, int col) const {
    if (row == m_editRow && m_changes[static_cast<size_t>(col)])
        return m_changes[static_cast<size_t>(col)]->type;
    const RowRef ref = rowRef(row);
    return ref ? ref.rows->type(ref.row, column(col).source) : CellValue::Type::Null;
}

CellValue TableDataset::cellValue(std::int64_t row, int col) const {
    if (row == m_editRow && m_changes[static_cast<size_t>(col)])
        return *m_changes[static_cast<size_t>(col)];
    return loadedValue(row, col);
}

bool TableDataset::isNull(std::int64_t row, int col) const {
    if (row == m_editRow && m_changes[static_cast<size_t>(col)])
        return m_changes[static_cast<size_t>(col)]->type == CellValue::Type::Null;
    const RowRef ref = rowRef(row);
    return ref && ref.rows->isNull(ref.row, column(col).source);
}

bool TableDataset::isCellChanged(std::int64_t row, int col) const {
    return row == m_editRow && m_changes[static_cast<size_t>(col)].has_value();
}

bool TableDataset::hasChanges() const {
    for (const auto& c : m_changes)
        if (c)
            return true;
    return false;
}

void TableDataset::finishPending() {
    if (m_state != State::Editing && m_state != State::Inserting)
        return;
    if (hasChanges())
        post();
    else
        cancel();
}

void TableDataset::setCurrentRow(std::int64_t row) {
    if (!isOpen() || m_changingRows || row == m_current)
        return;
    if (m_state == State::Inserting && !hasChanges() && row > m_editRow)
        --row; // the untouched new row disappears
    finishPending();
    m_current = rowCount() == 0 ? -1 : std::clamp<std::int64_t>(row, 0, rowCount() - 1);
    Q_EMIT stateChanged();
}

void TableDataset::edit() {
    if (m_state != State::Browsing)
        return;
    checkWritable();
    rereadIfStale();
    if (rowCount() == 0) {
        insertRow();
        return;
    }
    m_editRow = m_current;
    setState(State::Editing);
}

void TableDataset::setCellText(std::int64_t row, int col, const QString& text) {
    if (!isOpen())
        throw AppError(QStringLiteral("Dataset not open"));
    checkWritable();
    if (!isEditable(col))
        throw AppError(QStringLiteral("Field '") + column(col).name +
                       QStringLiteral("' cannot be modified"));
    refuseIfStale();
    const std::int64_t r = beginCellChange(row);
    auto& change = m_changes[static_cast<size_t>(col)];
    const bool loadedText = [&] {
        const RowRef ref = rowRef(r);
        const QString original =
            ref ? ::editText(column(col).type, *ref.rows, ref.row, column(col).source) : QString();
        return text == original;
    }();
    if (loadedText)
        change.reset(); // typing back what the row holds is no change
    else
        change = parseCellText(column(col).type, text);
    Q_EMIT rowsChanged(r, r);
}

std::int64_t TableDataset::beginCellChange(std::int64_t row) {
    setCurrentRow(row);
    if (m_state == State::Browsing)
        edit();
    return m_current;
}

namespace {

// Whether a stored cell holds exactly `v` (type and bytes).
bool holds(const ResultSet& rows, std::int64_t row, int col, const CellValue& v) {
    if (rows.type(row, col) != v.type)
        return false;
    switch (v.type) {
    case CellValue::Type::Null:
        return true;
    case CellValue::Type::Integer:
        return rows.integer(row, col) == v.integer;
    case CellValue::Type::Real:
        return rows.real(row, col) == v.real;
    default:
        return rows.bytes(row, col) == QByteArrayView(v.bytes);
    }
}

} // namespace

void TableDataset::setCellValue(std::int64_t row, int col, const CellValue& value) {
    if (!isOpen())
        throw AppError(QStringLiteral("Dataset not open"));
    checkWritable();
    CellValue v = value;
    const CellType& type = column(col).type;
    if (type.kind == CellKind::Text && type.maxBytes > 0) {
        if (v.type == CellValue::Type::Text) {
            const QString text = valueText(v);
            if (codePageLength(text) > type.maxBytes)
                v = CellValue::fromText(cutToCodePageLength(text, type.maxBytes));
        } else if (v.type == CellValue::Type::Blob && v.bytes.size() > type.maxBytes) {
            throw AppError(QStringLiteral("该值有 %1 字节，超过了列 %2 的长度 %3 字节")
                               .arg(v.bytes.size())
                               .arg(column(col).name)
                               .arg(type.maxBytes));
        }
    }
    refuseIfStale();
    const std::int64_t r = beginCellChange(row);
    auto& change = m_changes[static_cast<size_t>(col)];
    const RowRef ref = rowRef(r);
    if (ref && holds(*ref.rows, ref.row, column(col).source, v))
        change.reset(); // the value the row holds is no change
    else
        change = std::move(v);
    Q_EMIT rowsChanged(r, r);
}

void TableDataset::insertRow(InsertAt where) {
    if (!isOpen())
        return;
    checkWritable();
    finishPending();
    rereadIfStale();
    const std::int64_t pos =
        where == InsertAt::End ? rowCount() : std::max<std::int64_t>(m_current, 0);
    {
        const ChangingRows changing(m_changingRows);
        Q_EMIT aboutToInsertRows(pos, 1);
        m_state = State::Inserting;
        m_editRow = m_current = pos;
        m_changes.assign(m_layout.columns.size(), std::nullopt);
        Q_EMIT rowsInserted();
    }
    Q_EMIT stateChanged();
}

RowWriter TableDataset::writer() const {
    return RowWriter(m_db, m_tableName, m_rowidName);
}

RowWriter::Cell TableDataset::writerCell(int col, const CellValue& v) const {
    return {sourceColumnName(column(col).source), v, isBlobKind(column(col).type.kind)};
}

std::vector<WrittenValue> TableDataset::writtenValues(const RowWriter& w) const {
    // The large values the writer put in slices are read back by type alone, their bytes
    // shared from the edit rather than read into memory again.
    std::vector<WrittenValue> written;
    for (const QString& name : w.writtenInSlices())
        for (int c = 0; c < columnCount(); ++c)
            if (const auto& v = m_changes[static_cast<size_t>(c)];
                v && sourceColumnName(column(c).source) == name)
                written.push_back({column(c).source, *v});
    return written;
}

std::optional<std::vector<RowWriter::Loaded>> TableDataset::loadedValues(std::int64_t row) const {
    const RowRef ref = rowRef(row);
    if (!ref)
        return std::nullopt;
    std::vector<RowWriter::Loaded> loaded;
    for (int c = 0; c < ref.rows->columnCount(); ++c)
        if (c != m_layout.keyColumn)
            loaded.push_back({sourceColumnName(c), ref.rows->value(ref.row, c)});
    return loaded;
}

void TableDataset::rowChangedElsewhere(std::int64_t row, RowWriter::Outcome outcome) {
    if (outcome == RowWriter::Outcome::Written)
        return;
    if (outcome == RowWriter::Outcome::Changed) {
        // The user's pending changes stay; they now stand beside what is stored.
        m_source->rowUpdated(loadedRow(row), key(row));
        Q_EMIT rowsChanged(row, row);
        throw AppError(rowChangedElsewhereText());
    }
    m_changes.assign(m_changes.size(), std::nullopt);
    m_editRow = -1;
    m_state = State::Browsing;
    removeShownRow(row);
    Q_EMIT stateChanged();
    throw AppError(rowDeletedElsewhereText());
}

void TableDataset::removeShownRow(std::int64_t row) {
    {
        const ChangingRows changing(m_changingRows);
        Q_EMIT aboutToRemoveRow(row);
        m_source->rowDeleted(loadedRow(row));
        m_sourceRows = m_source->rowCount();
        Q_EMIT rowRemoved(row);
    }
    m_current = rowCount() == 0 ? -1 : std::min(row, rowCount() - 1);
}

void TableDataset::postEdit() {
    std::vector<RowWriter::Cell> sets;
    for (int c = 0; c < columnCount(); ++c)
        if (const auto& v = m_changes[static_cast<size_t>(c)])
            sets.push_back(writerCell(c, *v));
    const std::int64_t row = m_editRow;
    if (!sets.empty()) {
        checkWritable();
        const std::int64_t oldKey = key(row);
        RowWriter w = writer();
        rowChangedElsewhere(row, w.update(oldKey, sets, loadedValues(row)));
        std::int64_t newKey = oldKey;
        if (m_aliasColumn >= 0 && m_changes[static_cast<size_t>(m_aliasColumn)]) {
            const CellValue& k = *m_changes[static_cast<size_t>(m_aliasColumn)];
            newKey = k.type == CellValue::Type::Integer ? k.integer
                                                        : QString::fromUtf8(k.bytes).toLongLong();
        }
        // The row is read back, so that it shows what the database stored.
        m_source->rowUpdatedWith(loadedRow(row), newKey, writtenValues(w));
    }
    endEdit(row);
}

void TableDataset::postInsert() {
    std::vector<RowWriter::Cell> values;
    checkWritable();
    for (int c = 0; c < columnCount(); ++c)
        if (const auto& v = m_changes[static_cast<size_t>(c)])
            values.push_back(writerCell(c, *v));
    RowWriter w = writer();
    const std::int64_t newKey = w.insert(values);
    // The new row joins the source where it stands in the grid, read back from the database.
    const std::int64_t row = m_editRow;
    m_source->rowInsertedWith(row, newKey, writtenValues(w));
    m_sourceRows = m_source->rowCount();
    endEdit(row);
}

void TableDataset::endEdit(std::int64_t row) {
    m_changes.assign(m_changes.size(), std::nullopt);
    m_editRow = -1;
    m_state = State::Browsing;
    Q_EMIT rowsChanged(row, row);
    Q_EMIT stateChanged();
    // An edit settled after the schema changed: the table is read again now that none is pending.
    if (m_db.schemaGeneration() != m_generation)
        announceSchemaChange();
}

void TableDataset::post() {
    if (m_state == State::Editing)
        postEdit();
    else if (m_state == State::Inserting)
        postInsert();
}

void TableDataset::cancel() {
    if (m_state == State::Editing) {
        endEdit(m_editRow);
    } else if (m_state == State::Inserting) {
        // A view that moves its current row off the row going away must not post it.
        const std::int64_t row = m_editRow;
        {
            const ChangingRows changing(m_changingRows);
            Q_EMIT aboutToRemoveRow(row);
            m_changes.assign(m_changes.size(), std::nullopt);
            m_editRow = -1;
            m_state = State::Browsing;
            Q_EMIT rowRemoved(row);
        }
        m_current = rowCount() == 0 ? -1 : std::min(row, rowCount() - 1);
        Q_EMIT stateChanged();
    }
}

bool TableDataset::deleteCurrentRow(const std::function<bool()>& confirm) {
    if (!isOpen() || m_current < 0)
        return false;
    checkWritable();
    if (!confirm())
        return false;
    if (m_state == State::Inserting) {
        cancel();
        return true;
    }
    cancel();
    if (canRead() && schemaMoved()) {
        // The row the user chose, by its rowid when it was read; a row read again elsewhere or
        // gone is not deleted in its place.
        const RowRef ref = rowRef(m_current);
        const std::optional<std::int64_t> chosen =
            ref && m_layout.keyColumn >= 0
                ? std::optional(ref.rows->integer(ref.row, m_layout.keyColumn))
                : std::nullopt;
        reread();
        if (m_current < 0 || (chosen && key(m_current) != *chosen))
            throw AppError(schemaRereadText());
    }
    const std::int64_t row = m_current;
    rowChangedElsewhere(row, writer().remove(key(row), loadedValues(row)));
    removeShownRow(row);
    Q_EMIT stateChanged();
    return true;
}

void TableDataset::refresh() {
    if (!isOpen())
        return;
    finishPending();
    if (rowCount() > 0)
        Q_EMIT rowsChanged(0, rowCount() - 1);
    Q_EMIT stateChanged();
}

NavigatorState TableDataset::navigatorState() const {
    return {isOpen(),
            rowCount(),
            m_current,
            m_state == State::Editing || m_state == State::Inserting,
            !m_readOnly && !m_frozen,
            isComplete()};
}
