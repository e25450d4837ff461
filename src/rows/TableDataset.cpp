#include "rows/TableDataset.h"

#include "connection/AppError.h"
#include "connection/SqliteText.h"
#include "rows/RowFind.h"

#include <QCoreApplication>

#include <QMetaObject>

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

} // namespace

QString viewReadOnlyText(const QString& view) {
    return TableDataset::tr("视图 %1 的数据只读：视图的行不能在表数据中修改")
        .arg(readableName(view));
}

TableDataset::TableDataset(Connection& db, QObject* parent)
    : QObject(parent), m_db(db), m_viewStore(db) {
    m_db.registerDataset(this);
    m_loader.setSingleShot(true);
    connect(&m_loader, &QTimer::timeout, this, &TableDataset::loadMore);
}

TableDataset::~TableDataset() {
    m_viewStore.stop();
    m_db.unregisterDataset(this);
}

void TableDataset::setTableName(const QString& name) {
    close();
    dropViewStores();
    m_isView = false;
    m_tableName = name;
    m_selection = {};
}

void TableDataset::setViewName(const QString& view) {
    setTableName(view);
    m_isView = true;
}

void TableDataset::dropViewStores() {
    if (m_isView)
        m_viewStore.drop();
    else
        m_viewStore.stop();
}

namespace {

// A table without rowid: the columns of its primary key, in key order; empty for a table with
// rowids (and where the engine cannot tell).
QStringList primaryKeyWithoutRowid(Connection& db, const QString& table,
                                   const QList<FieldRecord>& fields) {
    ResultSet list;
    try {
        list = db.fetch(QStringLiteral("SELECT wr FROM pragma_table_list WHERE schema = 'main' AND "
                                       "name = ?"),
                        std::vector<CellValue>{CellValue::fromText(table)});
    } catch (const AppError&) {
        return {};
    }
    if (list.rowCount() == 0 || list.integer(0, 0) == 0)
        return {};
    std::vector<std::pair<int, QString>> keys;
    for (const FieldRecord& f : fields)
        if (f.pk > 0)
            keys.emplace_back(f.pk, f.name);
    std::sort(keys.begin(), keys.end());
    QStringList names;
    for (const auto& k : keys)
        names << k.second;
    return names;
}

} // namespace

void TableDataset::open() {
    if (isOpen())
        return;
    if (m_tableName.isEmpty())
        throw AppError(QStringLiteral("no table specified"));
    m_db.ensureConnected();
    // The generation before the columns are read: a change after this point is noticed.
    const std::uint64_t generation = m_db.checkSchemaVersion();
    // A view's rows are read from its store, a temporary table that holds them with rowids.
    const QString source = m_isView
                               ? m_viewStore.prepare(m_tableName, m_selection.column,
                                                     m_selection.isDescending(), m_keepViewStore)
                               : m_tableName;
    // A column of the table named rowid hides the row id under that name; _rowid_ and oid are
    // its other names. When columns take all three, no statement can name one row.
    const QList<FieldRecord> fields = m_db.getTableInfo(source);
    // A table without rowid names its rows by its primary key.
    const QStringList keyNames =
        m_isView ? QStringList() : primaryKeyWithoutRowid(m_db, source, fields);
    QString rowidName;
    for (const char* candidate : {"rowid", "_rowid_", "oid"}) {
        if (!keyNames.isEmpty())
            break;
        const QString name = QLatin1String(candidate);
        if (std::none_of(fields.begin(), fields.end(), [&](const FieldRecord& f) {
                return f.name.compare(name, Qt::CaseInsensitive) == 0;
            })) {
            rowidName = name;
            break;
        }
    }
    const bool readOnly = (rowidName.isEmpty() && keyNames.isEmpty()) || m_isView;
    // A view's ordered store holds its rows in the order asked for: they are read by rowid.
    std::unique_ptr<RowSource> rows =
        makeRowSource(m_db, source, fields, rowidName, keyNames, m_selection, m_isView, m_tableName,
                      m_sourceFactory);
    // The first rows of a view show at once when they come soon, as a table's do.
    if (m_viewStore.copyFirstRows(kFirstRowsWait, kFirstSlice) > 0)
        rows->expectMoreRows();
    // Every column of the table is shown, also one named rowid; the row id read beside them is
    // the key (none on a read-only table).
    ColumnLayout layout = layoutColumns(ResultSet(rows->columns()), rows->keyColumn());
    if (layout.keyColumn < 0 && !readOnly && keyNames.isEmpty())
        throw AppError(QStringLiteral("no such column: rowid"));
    // table_info leaves the generated columns out, which the rows read with the others.
    if (!m_isView && !fields.isEmpty())
        for (VisibleColumn& c : layout.columns)
            c.generated = std::none_of(fields.begin(), fields.end(), [&](const FieldRecord& f) {
                return f.name.compare(c.name, Qt::CaseInsensitive) == 0;
            });
    rows->scan(kFirstSlice);
    Q_EMIT aboutToReset();
    m_source = std::move(rows);
    m_sourceRows = m_source->rowCount();
    m_layout = std::move(layout);
    m_rowidName = rowidName.isEmpty() ? QStringLiteral("rowid") : rowidName;
    m_keyNames = keyNames;
    m_aliasColumn = keyNames.isEmpty() ? findRowidAlias(fields) : -1;
    m_readOnly = readOnly;
    m_readOnlyReason =
        m_isView ? viewReadOnlyText(m_tableName)
        : readOnly ? TableDataset::tr("表 %1 的列占用了 rowid、_rowid_ 和 oid 全部三个行号名称，"
                                      "无法指定单独一行，表数据只读")
                         .arg(readableName(m_tableName))
                   : QString();
    m_buffer.open(columnCount(), m_sourceRows > 0 ? 0 : -1);
    m_generation = generation;
    Q_EMIT reset();
    Q_EMIT stateChanged();
    Q_EMIT loadProgress();
    if (isComplete())
        Q_EMIT loaded();
    else
        m_loader.start(0);
}

void TableDataset::setView(int column, Qt::SortOrder order, RowFilter filter) {
    RowSelection old = m_selection;
    m_selection = {column, order, std::move(filter)};
    const FlagScope keepStore(m_keepViewStore);
    close();
    try {
        open();
    } catch (const AppError&) {
        // The table shows as it was.
        m_selection = std::move(old);
        open();
        throw;
    }
}

std::optional<std::int64_t> TableDataset::find(const RowFilter& match, std::int64_t from,
                                               std::chrono::nanoseconds budget,
                                               std::int64_t* next) {
    if (!m_source) {
        *next = rowCount();
        return std::nullopt;
    }
    return findShownRow(*m_source, m_sourceRows, m_buffer, match, from, budget, next);
}

const std::vector<ResultColumn>& TableDataset::sourceColumns() const {
    static const std::vector<ResultColumn> none;
    return m_source ? m_source->columns() : none;
}

bool TableDataset::isComplete() const {
    return m_source && m_source->isComplete() && !m_viewStore.isPending();
}

std::int64_t TableDataset::copyViewRows(std::chrono::nanoseconds budget) {
    const ViewStore::Slice slice = m_viewStore.copy(budget);
    if (slice.copied > 0)
        m_source->expectMoreRows();
    if (slice.failure)
        Q_EMIT loadFailed(*slice.failure);
    if (slice.orderReady) {
        // The whole store is there: the order asked for is read now, as for a whole view.
        const FlagScope keepStore(m_keepViewStore);
        close();
        open();
        return -1;
    }
    return slice.copied;
}

void TableDataset::loadAll() {
    if (!m_source)
        return;
    while (m_viewStore.isPending()) {
        if (m_viewStore.copyAgain()) {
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
    if (m_viewStore.copyAgain()) {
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
    else if ((isOrderWaiting() && !isCopyingView()) || m_viewStore.copyAgain())
        // The order or a new copy in a next slice.
        m_loader.start(m_viewStore.copyAgain() ? kRetryMs : 0);
    else
        // Rows read elsewhere: look again soon.
        m_loader.start(
            added > 0 || copied > 0 || (!copying && !m_source->countsElsewhere()) ? 0 : kWaitMs);
}

bool TableDataset::countRows(std::chrono::nanoseconds budget) {
    if (!m_source)
        return true;
    if (!m_source->isComplete())
        m_source->scan(budget);
    announceNewRows();
    if (m_source->isComplete())
        m_loader.stop();
    return isComplete();
}

void TableDataset::copyRows(std::int64_t first, std::int64_t count, ResultSet& into) const {
    for (std::int64_t row = first; row < first + count; ++row) {
        const RowRef ref = m_source->row(loadedRow(row));
        const std::int64_t at = into.appendNullRow();
        if (!ref)
            continue;
        for (int c = 0; c < ref.rows->columnCount(); ++c)
            into.setValue(at, c, ref.rows->value(ref.row, c));
    }
}

void TableDataset::announceNewRows() {
    const std::int64_t total = m_source->rowCount();
    if (total == m_sourceRows)
        return;
    // New rows follow the rows counted before (and a row being inserted, which keeps its place).
    const std::int64_t first = rowCount();
    const std::int64_t count = total - m_sourceRows;
    const bool hadRows = rowCount() > 0;
    {
        const FlagScope changing(m_changingRows);
        Q_EMIT aboutToInsertRows(first, count);
        m_sourceRows = total;
        Q_EMIT rowsInserted();
    }
    if (!hadRows && m_buffer.current() < 0) {
        m_buffer.setCurrent(0);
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
    const bool pendingEdit = m_buffer.isPending() && hasChanges();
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

void TableDataset::reread() {
    if (!isOpen())
        return;
    if (m_buffer.isPending()) {
        if (hasChanges())
            throw AppError(TableDataset::tr("当前行有尚未保存的修改，请先保存或放弃"));
        cancel();
    }
    const std::int64_t oldRow = m_buffer.current();
    // Only a row read before: nothing is read with the old columns.
    const RowRef ref = oldRow >= 0 ? rowRef(oldRow) : RowRef{};
    const std::optional<RowKey> oldKey =
        ref && !m_readOnly ? std::optional(rowKey(oldRow)) : std::nullopt;
    close();
    open(); // a view's rows are read anew
    if (oldRow < 0 || rowCount() == 0)
        return;
    // The rows of the table come in rowid order: the row stands where it stood unless rows came
    // or went before it (or it was one this view inserted).
    if (!m_selection.isOrdered())
        while (!m_source->isComplete() && m_source->rowCount() <= oldRow)
            m_source->scan(kSlice);
    announceNewRows();
    std::int64_t target = std::min(oldRow, rowCount() - 1);
    if (oldKey && rowKey(target) != *oldKey)
        // Else the position stays (also while rows are still being read elsewhere).
        target = findKeyedRow(*m_source, m_sourceRows, m_buffer,
                              keyMatch(*oldKey, m_rowidName, m_keyNames), kSlice)
                     .value_or(target);
    m_buffer.setCurrent(target);
    Q_EMIT stateChanged();
    Q_EMIT loadProgress();
}

void TableDataset::close() {
    // A view's copy goes on only while the order or the filter changes.
    if (!m_keepViewStore)
        m_viewStore.stop();
    if (!isOpen())
        return;
    m_loader.stop();
    Q_EMIT aboutToReset();
    m_source.reset();
    m_sourceRows = 0;
    m_layout = {};
    m_buffer.close();
    m_aliasColumn = -1;
    m_keyNames.clear();
    m_readOnly = false;
    m_readOnlyReason.clear();
    Q_EMIT reset();
    Q_EMIT stateChanged();
}

std::int64_t TableDataset::rowCount() const {
    return m_buffer.shownCount(m_sourceRows);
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

std::optional<RowKey> TableDataset::keyOfRead(const ResultSet& rows, std::int64_t row) const {
    if (!m_keyNames.isEmpty()) {
        // A key column holds no NULL: a row that was not read holds nothing but NULLs.
        std::vector<CellValue> values;
        bool read = false;
        for (int c : m_source->primaryKeyColumns()) {
            values.push_back(rows.value(row, c));
            read = read || !rows.isNull(row, c);
        }
        return read ? std::optional(RowKey(std::move(values))) : std::nullopt;
    }
    const int key = m_layout.keyColumn;
    if (key < 0 || rows.isNull(row, key))
        return std::nullopt;
    return RowKey(rows.integer(row, key));
}

RowKey TableDataset::rowKey(std::int64_t row) const {
    if (m_keyNames.isEmpty())
        return key(row);
    const RowRef ref = rowRef(row);
    if (!ref)
        return {};
    std::vector<CellValue> values;
    for (int c : m_source->primaryKeyColumns())
        values.push_back(ref.rows->value(ref.row, c));
    return RowKey(std::move(values));
}

CellValue TableDataset::loadedValue(std::int64_t row, int col) const {
    const RowRef ref = rowRef(row);
    return ref ? ref.rows->value(ref.row, column(col).source) : CellValue::null();
}

QString TableDataset::displayText(std::int64_t row, int col) const {
    if (const CellValue* change = m_buffer.change(row, col))
        return ::displayText(column(col).type, *change);
    const RowRef ref = rowRef(row);
    if (!ref)
        return loadedRow(row) < 0 ? ::displayText(column(col).type, CellValue::null()) : QString();
    return ::displayText(column(col).type, *ref.rows, ref.row, column(col).source);
}

QString TableDataset::editText(std::int64_t row, int col) const {
    if (const CellValue* change = m_buffer.change(row, col))
        return ::editText(column(col).type, *change);
    const RowRef ref = rowRef(row);
    if (!ref)
        return {};
    return ::editText(column(col).type, *ref.rows, ref.row, column(col).source);
}

QString TableDataset::memoText(std::int64_t row, int col) const {
    if (const CellValue* change = m_buffer.change(row, col))
        return memoCellText(*change);
    const RowRef ref = rowRef(row);
    return ref ? memoCellText(*ref.rows, ref.row, column(col).source) : QString();
}

CellValue::Type TableDataset::valueType(std::int64_t row, int col) const {
    if (const CellValue* change = m_buffer.change(row, col))
        return change->type;
    const RowRef ref = rowRef(row);
    return ref ? ref.rows->type(ref.row, column(col).source) : CellValue::Type::Null;
}

CellValue TableDataset::cellValue(std::int64_t row, int col) const {
    if (const CellValue* change = m_buffer.change(row, col))
        return *change;
    return loadedValue(row, col);
}

bool TableDataset::isNull(std::int64_t row, int col) const {
    if (const CellValue* change = m_buffer.change(row, col))
        return change->type == CellValue::Type::Null;
    const RowRef ref = rowRef(row);
    return ref && ref.rows->isNull(ref.row, column(col).source);
}

bool TableDataset::isCellChanged(std::int64_t row, int col) const {
    return m_buffer.change(row, col) != nullptr;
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
    return {
        isOpen(),    rowCount(), m_buffer.current(), m_buffer.isPending(), !m_readOnly && !m_frozen,
        isComplete()};
}
