#include "views/TableDataset.h"

#include "connection/AppError.h"
#include "connection/SqlText.h"
#include "connection/Statement.h"

#include <QStringList>

#include <algorithm>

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
    // its other names.
    const QList<FieldRecord> fields = m_db.getTableInfo(m_tableName);
    QString rowidName = QStringLiteral("rowid");
    for (const char* candidate : {"rowid", "_rowid_", "oid"}) {
        const QString name = QLatin1String(candidate);
        if (std::none_of(fields.begin(), fields.end(), [&](const FieldRecord& f) {
                return f.name.compare(name, Qt::CaseInsensitive) == 0;
            })) {
            rowidName = name;
            break;
        }
    }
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
    if (!isOpen() || row == m_current)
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
    finishPending();
    const int pos = where == InsertAt::End ? rowCount() : std::max(m_current, 0);
    Q_EMIT aboutToInsertRow(pos);
    m_state = State::Inserting;
    m_editRow = m_current = pos;
    m_changes.assign(m_layout.columns.size(), std::nullopt);
    Q_EMIT rowInserted(pos);
    Q_EMIT stateChanged();
}

QString TableDataset::valueSql(int col, const CellValue& v, std::vector<QByteArray>& blobs) const {
    if (isBlobKind(column(col).type.kind)) {
        blobs.push_back(v.type == CellValue::Type::Null ? QByteArray() : v.bytes);
        return QStringLiteral("?");
    }
    switch (v.type) {
    case CellValue::Type::Integer:
        return quoteLiteral(QString::number(v.integer));
    case CellValue::Type::Real:
        return quoteLiteral(QString::number(v.real, 'g', 17));
    case CellValue::Type::Null:
        return quoteLiteral(QString());
    default:
        return quoteLiteral(QString::fromUtf8(v.bytes));
    }
}

void TableDataset::runStatement(const QString& sql, const std::vector<QByteArray>& blobs) {
    std::vector<CellValue> params;
    params.reserve(blobs.size());
    for (const QByteArray& b : blobs)
        params.push_back(b.isNull() ? CellValue::null() : CellValue::fromBlob(b));
    m_db.execute(sql, params);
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
    std::vector<QByteArray> blobs;
    for (int c = 0; c < columnCount(); ++c)
        if (const auto& v = m_changes[static_cast<size_t>(c)])
            sets << quoteIdentifier(m_rows.column(column(c).source).name) + QLatin1Char('=') +
                        valueSql(c, *v, blobs);
    const int row = m_editRow;
    const int lr = loadedRow(row);
    if (!sets.isEmpty()) {
        const std::int64_t oldKey = key(row);
        runStatement(QStringLiteral("UPDATE ") + quoteIdentifier(m_tableName) +
                         QStringLiteral(" SET ") + sets.join(QStringLiteral(", ")) +
                         QStringLiteral(" WHERE ") + m_rowidName + QLatin1Char('=') +
                         QString::number(oldKey),
                     blobs);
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
    std::vector<QByteArray> blobs;
    for (int c = 0; c < columnCount(); ++c)
        if (const auto& v = m_changes[static_cast<size_t>(c)]) {
            names << quoteIdentifier(m_rows.column(column(c).source).name);
            values << valueSql(c, *v, blobs);
        }
    QString sql = QStringLiteral("INSERT INTO ") + quoteIdentifier(m_tableName);
    if (names.isEmpty())
        sql += QStringLiteral(" DEFAULT VALUES");
    else
        sql += QStringLiteral(" (") + names.join(QStringLiteral(", ")) +
               QStringLiteral(") VALUES (") + values.join(QStringLiteral(", ")) + QLatin1Char(')');
    runStatement(sql, blobs);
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
        const int row = m_editRow;
        Q_EMIT aboutToRemoveRow(row);
        m_changes.assign(m_changes.size(), std::nullopt);
        m_editRow = -1;
        m_state = State::Browsing;
        Q_EMIT rowRemoved(row);
        m_current = rowCount() == 0 ? -1 : std::min(row, rowCount() - 1);
        Q_EMIT stateChanged();
    }
}

bool TableDataset::deleteCurrentRow(const std::function<bool()>& confirm) {
    if (!isOpen() || m_current < 0)
        return false;
    if (!confirm())
        return false;
    if (m_state == State::Inserting) {
        cancel();
        return true;
    }
    cancel();
    const int row = m_current;
    runStatement(QStringLiteral("DELETE FROM ") + quoteIdentifier(m_tableName) +
                     QStringLiteral(" WHERE ") + m_rowidName + QLatin1Char('=') +
                     quoteLiteral(QString::number(key(row))),
                 {});
    Q_EMIT aboutToRemoveRow(row);
    m_rows.removeRow(row);
    Q_EMIT rowRemoved(row);
    m_current = rowCount() == 0 ? -1 : std::min(row, rowCount() - 1);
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
            m_state == State::Editing || m_state == State::Inserting, true};
}
