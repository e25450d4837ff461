#include "views/TableDataset.h"

#include "connection/AppError.h"
#include "connection/SqlText.h"
#include "connection/Statement.h"

#include <QStringList>

#include <algorithm>

namespace {

// The savepoint around a write of one row.
const QString kRowSavepoint = QStringLiteral("table_dataset_row");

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

TableDataset::TableDataset(Connection& db, QObject* parent) : QObject(parent), m_db(db) {
    m_db.registerDataset(this);
}

TableDataset::~TableDataset() {
    m_db.unregisterDataset(this);
}

void TableDataset::setTableName(const QString& name) {
    close();
    m_tableName = name;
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
    if (!m_db.isConnected())
        throw AppError(QStringLiteral("unable to open database file"));
    // A column of the table named rowid hides the row id under that name; _rowid_ and oid are
    // its other names. When columns take all three, no statement can name one row.
    const QList<FieldRecord> fields = m_db.getTableInfo(m_tableName);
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
    const bool readOnly = rowidName.isEmpty();
    if (readOnly)
        rowidName = QStringLiteral("rowid"); // names the column: the rows are only read
    StatementOutcome out =
        runFirstStatement(m_db.api(), m_db.handle(),
                          QStringLiteral("SELECT *, ") + rowidName +
                              QStringLiteral(" AS rowid FROM ") + quoteIdentifier(m_tableName));
    ColumnLayout layout = layoutColumns(out.rows);
    if (layout.keyColumn < 0)
        throw AppError(QStringLiteral("no such column: rowid"));
    Q_EMIT aboutToReset();
    m_rows = std::move(out.rows);
    m_layout = std::move(layout);
    m_changes.assign(m_layout.columns.size(), std::nullopt);
    m_rowidName = rowidName;
    m_aliasColumn = findRowidAlias(fields);
    m_readOnly = readOnly;
    m_readOnlyReason =
        readOnly ? QStringLiteral("表 %1 的列占用了 rowid、_rowid_ 和 oid 全部三个行号名称，"
                                  "无法指定单独一行，表数据只读")
                       .arg(m_tableName)
                 : QString();
    m_current = m_rows.rowCount() > 0 ? 0 : -1;
    m_editRow = -1;
    m_state = State::Browsing;
    Q_EMIT reset();
    Q_EMIT stateChanged();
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
        if (m_rows.column(column(c).source).name.compare(alias, Qt::CaseInsensitive) == 0)
            return c;
    return -1;
}

void TableDataset::close() {
    if (!isOpen())
        return;
    Q_EMIT aboutToReset();
    m_rows = ResultSet();
    m_layout = {};
    m_changes.clear();
    m_current = m_editRow = m_aliasColumn = -1;
    m_readOnly = false;
    m_readOnlyReason.clear();
    m_state = State::Closed;
    Q_EMIT reset();
    Q_EMIT stateChanged();
}

int TableDataset::rowCount() const {
    return m_rows.rowCount() + (m_state == State::Inserting ? 1 : 0);
}

int TableDataset::loadedRow(int row) const {
    if (m_state == State::Inserting) {
        if (row == m_editRow)
            return -1;
        if (row > m_editRow)
            return row - 1;
    }
    return row;
}

std::int64_t TableDataset::key(int row) const {
    const int r = loadedRow(row);
    return r < 0 ? 0 : m_rows.integer(r, m_layout.keyColumn);
}

CellValue TableDataset::loadedValue(int row, int col) const {
    const int r = loadedRow(row);
    return r < 0 ? CellValue::null() : m_rows.value(r, column(col).source);
}

QString TableDataset::displayText(int row, int col) const {
    if (row == m_editRow && m_changes[static_cast<size_t>(col)])
        return ::displayText(column(col).type, *m_changes[static_cast<size_t>(col)]);
    const int r = loadedRow(row);
    if (r < 0)
        return ::displayText(column(col).type, CellValue::null());
    return ::displayText(column(col).type, m_rows, r, column(col).source);
}

QString TableDataset::editText(int row, int col) const {
    if (row == m_editRow && m_changes[static_cast<size_t>(col)])
        return ::editText(column(col).type, *m_changes[static_cast<size_t>(col)]);
    const int r = loadedRow(row);
    if (r < 0)
        return {};
    return ::editText(column(col).type, m_rows, r, column(col).source);
}

bool TableDataset::isCellChanged(int row, int col) const {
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

void TableDataset::setCurrentRow(int row) {
    if (!isOpen() || m_changingRows || row == m_current)
        return;
    if (m_state == State::Inserting && !hasChanges() && row > m_editRow)
        --row; // the untouched new row disappears
    finishPending();
    m_current = rowCount() == 0 ? -1 : std::clamp(row, 0, rowCount() - 1);
    Q_EMIT stateChanged();
}

void TableDataset::edit() {
    if (m_state != State::Browsing)
        return;
    if (m_readOnly)
        throw AppError(m_readOnlyReason);
    if (rowCount() == 0) {
        insertRow();
        return;
    }
    m_editRow = m_current;
    setState(State::Editing);
}

void TableDataset::setCellText(int row, int col, const QString& text) {
    if (!isOpen())
        throw AppError(QStringLiteral("Dataset not open"));
    if (m_readOnly)
        throw AppError(m_readOnlyReason);
    if (!isEditable(col))
        throw AppError(QStringLiteral("Field '") + column(col).name +
                       QStringLiteral("' cannot be modified"));
    setCurrentRow(row);
    if (m_state == State::Browsing)
        edit();
    const int r = m_current;
    auto& change = m_changes[static_cast<size_t>(col)];
    const bool loadedText = [&] {
        const int lr = loadedRow(r);
        const QString original =
            lr < 0 ? QString() : ::editText(column(col).type, m_rows, lr, column(col).source);
        return text == original;
    }();
    if (loadedText)
        change.reset(); // typing back what the row holds is no change
    else
        change = parseCellText(column(col).type, text);
    Q_EMIT rowChanged(r);
}

void TableDataset::insertRow(InsertAt where) {
    if (!isOpen())
        return;
    if (m_readOnly)
        throw AppError(m_readOnlyReason);
    finishPending();
    const int pos = where == InsertAt::End ? rowCount() : std::max(m_current, 0);
    {
        const ChangingRows changing(m_changingRows);
        Q_EMIT aboutToInsertRow(pos);
        m_state = State::Inserting;
        m_editRow = m_current = pos;
        m_changes.assign(m_layout.columns.size(), std::nullopt);
        Q_EMIT rowInserted(pos);
    }
    Q_EMIT stateChanged();
}

QString TableDataset::valueSql(int col, const CellValue& v, std::vector<CellValue>& params) const {
    if (isBlobKind(column(col).type.kind)) {
        params.push_back(v.type == CellValue::Type::Null ? CellValue::null()
                                                         : CellValue::fromBlob(v.bytes));
        return QStringLiteral("?");
    }
    switch (v.type) {
    case CellValue::Type::Integer:
        return quoteLiteral(QString::number(v.integer));
    case CellValue::Type::Real:
        return quoteLiteral(QString::number(v.real, 'g', 17));
    case CellValue::Type::Null:
        return QStringLiteral("NULL");
    default:
        return quoteLiteral(QString::fromUtf8(v.bytes));
    }
}

QString TableDataset::rowMatchSql(int loadedRow, std::vector<CellValue>& params) const {
    // "+" takes the column's affinity away and COLLATE BINARY its collation: the stored value
    // must be the loaded one exactly.
    QString sql;
    for (int c = 0; c < m_rows.columnCount(); ++c) {
        if (c == m_layout.keyColumn)
            continue;
        sql += QStringLiteral(" AND +") + quoteIdentifier(m_rows.column(c).name) +
               QStringLiteral(" IS ? COLLATE BINARY");
        params.push_back(m_rows.value(loadedRow, c));
    }
    return sql;
}

void TableDataset::writeOneRow(int row, const QString& sql, const std::vector<CellValue>& params) {
    auto undo = [this] {
        m_db.execute(QStringLiteral("ROLLBACK TO ") + kRowSavepoint);
        m_db.execute(QStringLiteral("RELEASE ") + kRowSavepoint);
    };
    m_db.execute(QStringLiteral("SAVEPOINT ") + kRowSavepoint);
    int changed = 0;
    try {
        m_db.execute(sql, params);
        changed = m_db.changes();
    } catch (const AppError&) {
        undo();
        throw;
    }
    if (changed == 1) {
        m_db.execute(QStringLiteral("RELEASE ") + kRowSavepoint);
        return;
    }
    undo();
    if (changed > 1)
        throw AppError(
            QStringLiteral("该操作会修改 %1 行而不是一行，已撤销，未写入任何内容!").arg(changed));
    rowChangedElsewhere(row);
}

void TableDataset::rowChangedElsewhere(int row) {
    const std::int64_t rowKey = key(row);
    const ResultSet found =
        m_db.fetch(QStringLiteral("SELECT 1 FROM ") + quoteIdentifier(m_tableName) +
                       QStringLiteral(" WHERE ") + m_rowidName + QStringLiteral("=?"),
                   std::vector<CellValue>{CellValue::fromInteger(rowKey)});
    if (found.rowCount() > 0) {
        // The user's pending changes stay; they now stand beside what is stored.
        reread(loadedRow(row), rowKey);
        Q_EMIT rowChanged(row);
        throw AppError(rowChangedElsewhereText());
    }
    m_changes.assign(m_changes.size(), std::nullopt);
    m_editRow = -1;
    m_state = State::Browsing;
    removeShownRow(row);
    Q_EMIT stateChanged();
    throw AppError(rowDeletedElsewhereText());
}

void TableDataset::removeShownRow(int row) {
    {
        const ChangingRows changing(m_changingRows);
        Q_EMIT aboutToRemoveRow(row);
        m_rows.removeRow(row);
        Q_EMIT rowRemoved(row);
    }
    m_current = rowCount() == 0 ? -1 : std::min(row, rowCount() - 1);
}

bool TableDataset::reread(int target, std::int64_t rowKey) {
    ResultSet fresh;
    try {
        fresh = m_db.fetch(QStringLiteral("SELECT *, ") + m_rowidName +
                           QStringLiteral(" AS rowid FROM ") + quoteIdentifier(m_tableName) +
                           QStringLiteral(" WHERE ") + m_rowidName + QLatin1Char('=') +
                           QString::number(rowKey));
    } catch (const AppError&) {
        return false;
    }
    if (fresh.rowCount() != 1 || fresh.columnCount() != m_rows.columnCount())
        return false;
    for (int c = 0; c < fresh.columnCount(); ++c)
        m_rows.setValue(target, c, fresh.value(0, c));
    return true;
}

void TableDataset::postEdit() {
    QStringList sets;
    std::vector<CellValue> params;
    for (int c = 0; c < columnCount(); ++c)
        if (const auto& v = m_changes[static_cast<size_t>(c)])
            sets << quoteIdentifier(m_rows.column(column(c).source).name) + QLatin1Char('=') +
                        valueSql(c, *v, params);
    const int row = m_editRow;
    const int lr = loadedRow(row);
    if (!sets.isEmpty()) {
        const std::int64_t oldKey = key(row);
        const QString where = QStringLiteral(" WHERE ") + m_rowidName + QLatin1Char('=') +
                              QString::number(oldKey) + rowMatchSql(lr, params);
        writeOneRow(row,
                    QStringLiteral("UPDATE ") + quoteIdentifier(m_tableName) +
                        QStringLiteral(" SET ") + sets.join(QStringLiteral(", ")) + where,
                    params);
        std::int64_t newKey = oldKey;
        if (m_aliasColumn >= 0 && m_changes[static_cast<size_t>(m_aliasColumn)])
            newKey = QString::fromUtf8(m_changes[static_cast<size_t>(m_aliasColumn)]->bytes)
                         .toLongLong();
        if (!reread(lr, newKey))
            storeChanges(lr);
    }
    endEdit(row);
}

void TableDataset::postInsert() {
    QStringList names;
    QStringList values;
    std::vector<CellValue> params;
    for (int c = 0; c < columnCount(); ++c)
        if (const auto& v = m_changes[static_cast<size_t>(c)]) {
            names << quoteIdentifier(m_rows.column(column(c).source).name);
            values << valueSql(c, *v, params);
        }
    QString sql = QStringLiteral("INSERT INTO ") + quoteIdentifier(m_tableName);
    if (names.isEmpty())
        sql += QStringLiteral(" DEFAULT VALUES");
    else
        sql += QStringLiteral(" (") + names.join(QStringLiteral(", ")) +
               QStringLiteral(") VALUES (") + values.join(QStringLiteral(", ")) + QLatin1Char(')');
    m_db.execute(sql, params);
    const std::int64_t newKey = m_db.lastInsertRowid();
    // The new row joins the loaded rows where it stands in the grid.
    const int row = m_editRow;
    m_rows.insertNullRow(row);
    if (!reread(row, newKey)) {
        storeChanges(row);
        m_rows.setValue(row, m_layout.keyColumn, CellValue::fromInteger(newKey));
    }
    endEdit(row);
}

void TableDataset::storeChanges(int loadedRow) {
    for (int c = 0; c < columnCount(); ++c)
        if (const auto& v = m_changes[static_cast<size_t>(c)])
            m_rows.setValue(loadedRow, column(c).source, *v);
}

void TableDataset::endEdit(int row) {
    m_changes.assign(m_changes.size(), std::nullopt);
    m_editRow = -1;
    m_state = State::Browsing;
    Q_EMIT rowChanged(row);
    Q_EMIT stateChanged();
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
        const int row = m_editRow;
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
    if (m_readOnly)
        throw AppError(m_readOnlyReason);
    if (!confirm())
        return false;
    if (m_state == State::Inserting) {
        cancel();
        return true;
    }
    cancel();
    const int row = m_current;
    std::vector<CellValue> params;
    const QString where = QStringLiteral(" WHERE ") + m_rowidName + QLatin1Char('=') +
                          quoteLiteral(QString::number(key(row))) + rowMatchSql(row, params);
    writeOneRow(row, QStringLiteral("DELETE FROM ") + quoteIdentifier(m_tableName) + where, params);
    removeShownRow(row);
    Q_EMIT stateChanged();
    return true;
}

void TableDataset::refresh() {
    if (!isOpen())
        return;
    finishPending();
    Q_EMIT aboutToReset();
    Q_EMIT reset();
    Q_EMIT stateChanged();
}

NavigatorState TableDataset::navigatorState() const {
    return {isOpen(), rowCount(), m_current,
            m_state == State::Editing || m_state == State::Inserting, !m_readOnly};
}
