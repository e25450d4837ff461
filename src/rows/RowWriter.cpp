/*
 * Writes single rows so that a change takes effect only on the row the user saw. An update or
 * delete names the row by key and also demands the loaded values; writeChecked() runs it in a
 * savepoint, keeps it when exactly one row changed, and otherwise tells a changed row from a
 * vanished one. Large values first go in as zero-filled room, which writeSliced() fills inside the
 * same savepoint. The prepared variants bind their values and reuse statements, and open no
 * savepoint themselves.
 */
#include "rows/RowWriter.h"

#include "connection/AppError.h"
#include "connection/Connection.h"
#include "connection/SqlText.h"
#include "connection/SqliteText.h"
#include "connection/Transaction.h"
#include "connection/ValueSlices.h"
#include "rows/ChangeHistory.h"
#include "rows/RowSource.h"

#include <QCoreApplication>
#include <QStringList>

namespace {
const QString kRowSavepoint = QStringLiteral("table_dataset_row");

// Runs a kept statement once and makes it ready for the next run, also when it fails.
void runOnce(Statement& statement) {
    try {
        statement.step();
        statement.reset();
    } catch (const AppError&) {
        // prepared() hands the same statement out again, and SQLite refuses new bindings on one
        // that was stepped and not reset.
        statement.reset();
        throw;
    }
}
} // namespace

RowWriter::RowWriter(Connection& db, QString table, QString rowidName, QStringList keyColumns,
                     ChangeHistory* history)
    : m_db(db), m_table(std::move(table)), m_rowidName(std::move(rowidName)),
      m_keyColumns(std::move(keyColumns)), m_history(history) {}

// Appends to `params`, so the list must already hold the values for the marks that come earlier in
// the statement.
QString RowWriter::whereKey(const RowKey& key, std::vector<CellValue>& params) const {
    const RowFilter match = keyMatch(key, m_rowidName, m_keyColumns);
    params.insert(params.end(), match.params.begin(), match.params.end());
    return QStringLiteral(" WHERE ") + match.sql;
}

// Gives nothing for a table with rowids, where the rowid already names the row.
QString RowWriter::returningKey() const {
    if (m_keyColumns.isEmpty())
        return {};
    QStringList names;
    for (const QString& k : m_keyColumns)
        names << quoteIdentifier(k);
    return QStringLiteral(" RETURNING ") + names.join(QStringLiteral(", "));
}

// Returns the SQL for one value by one of three routes: room to be filled later, a bound
// parameter, or a literal. What it adds to `params` matches the marks in the text it returns, so
// calls must follow the order of the columns in the statement.
QString RowWriter::valueSql(const Cell& cell, std::vector<CellValue>& params,
                            std::vector<Sliced>* sliced) const {
    // A literal holds neither a blob nor a NUL character: those go as parameters of their type.
    const CellValue& v = cell.value;
    const bool text = v.type == CellValue::Type::Text;
    // Slices are addressed by rowid, so a table read by key does not use them, nor does the rowid
    // column itself. Text also needs a UTF-8 database, because its bytes are written without
    // conversion. m_rowidName is held quoted, hence the quoting before the comparison.
    if (sliced && m_keyColumns.isEmpty() && (v.type == CellValue::Type::Blob || text) &&
        v.bytes.size() >= kSlicedValueBytes && quoteIdentifier(cell.column) != m_rowidName &&
        canWriteValueInSlices(m_db) && (!text || holdsUtf8Text(m_db))) {
        sliced->push_back({cell.column, v.bytes});
        // The mark takes the size, not the value: a blob of n bytes is stored as n zero bytes
        // until writeSliced() puts the real ones there.
        params.push_back(CellValue::fromInteger(v.bytes.size()));
        // A text's room is text of as many bytes, into which its bytes then go as they are.
        return text ? QStringLiteral("CAST(zeroblob(?) AS TEXT)") : QStringLiteral("zeroblob(?)");
    }
    if (cell.blobColumn || v.type == CellValue::Type::Blob || v.bytes.contains('\0')) {
        params.push_back(v);
        return QStringLiteral("?");
    }
    switch (v.type) {
    case CellValue::Type::Integer:
        // The number 42 goes in as the text of its digits; a column of INTEGER affinity stores it
        // as a number, one of TEXT affinity as text.
        return quoteLiteral(QString::number(v.integer));
    case CellValue::Type::Real:
        // 17 significant digits are enough to read a double back unchanged; 0.1 is written as
        // 0.10000000000000001.
        return quoteLiteral(QString::number(v.real, 'g', 17));
    case CellValue::Type::Null:
        return QStringLiteral("NULL");
    default:
        return quoteLiteral(decodeSqliteText(v.bytes)); // the bytes as they are, in any encoding
    }
}

// IS lets a loaded NULL match a stored NULL, which = would not. An empty list adds no condition
// and leaves the key alone to decide, while a missing list blocks the write, which then ends in
// missedRow().
QString RowWriter::matchSql(const std::vector<Loaded>* loaded, std::vector<CellValue>& params) {
    // "+" takes the column's affinity away and COLLATE BINARY its collation: the stored value
    // must be the loaded one exactly. A row gone since it was counted matches nothing.
    if (!loaded)
        return QStringLiteral(" AND 0");
    QString sql;
    for (const Loaded& l : *loaded) {
        sql += QStringLiteral(" AND +") + quoteIdentifier(l.column) +
               QStringLiteral(" IS ? COLLATE BINARY");
        params.push_back(l.value);
    }
    return sql;
}

RowWriter::Outcome RowWriter::update(const RowKey& key, const std::vector<Cell>& sets,
                                     const std::optional<std::vector<Loaded>>& loaded) {
    m_writtenInSlices.clear();
    // Stands as the row's key unless writeChecked() reads a new one back.
    m_writtenKey = key;
    QStringList assignments;
    std::vector<CellValue> params;
    std::vector<Sliced> sliced;
    for (const Cell& c : sets)
        assignments << quoteIdentifier(c.column) + QLatin1Char('=') + valueSql(c, params, &sliced);
    // Each piece appends its parameters in the order of its marks: one statement each, since
    // the operands of a + are evaluated in no set order.
    QString where = whereKey(key, params);
    where += matchSql(loaded ? &*loaded : nullptr, params);
    return writeChecked(key,
                        QStringLiteral("UPDATE ") + quoteIdentifier(m_table) +
                            QStringLiteral(" SET ") + assignments.join(QStringLiteral(", ")) +
                            where + returningKey(),
                        params, sliced);
}

// Asks for no key back, so writeChecked() gets no returned row and leaves m_writtenKey as it was.
RowWriter::Outcome RowWriter::remove(const RowKey& key,
                                     const std::optional<std::vector<Loaded>>& loaded) {
    std::vector<CellValue> params;
    QString where = whereKey(key, params);
    where += matchSql(loaded ? &*loaded : nullptr, params);
    return writeChecked(key, QStringLiteral("DELETE FROM ") + quoteIdentifier(m_table) + where,
                        params);
}

// Returns the key of the new row: the rowid, or the key values read back through RETURNING.
RowKey RowWriter::insert(const std::vector<Cell>& values) {
    m_writtenInSlices.clear();
    QStringList names;
    QStringList literals;
    std::vector<CellValue> params;
    std::vector<Sliced> sliced;
    for (const Cell& c : values) {
        names << quoteIdentifier(c.column);
        literals << valueSql(c, params, &sliced);
    }
    QString sql = QStringLiteral("INSERT INTO ") + quoteIdentifier(m_table);
    // SQL has no form with empty column and value lists, so a row without given values needs its
    // own.
    if (names.isEmpty())
        sql += QStringLiteral(" DEFAULT VALUES");
    else
        sql += QStringLiteral(" (") + names.join(QStringLiteral(", ")) +
               QStringLiteral(") VALUES (") + literals.join(QStringLiteral(", ")) +
               QLatin1Char(')');
    // `sliced` is empty here, since valueSql() makes slices only for tables without key columns;
    // the single statement needs no savepoint.
    if (!m_keyColumns.isEmpty()) {
        // The key as stored (converted by the columns' types, or a default's).
        const ResultSet key = m_db.fetch(sql + returningKey(), params);
        std::vector<CellValue> keyValues;
        for (int c = 0; c < key.columnCount(); ++c)
            keyValues.push_back(key.value(0, c));
        return RowKey(std::move(keyValues));
    }
    // A single statement takes effect wholly or not at all, so the savepoint is kept for the case
    // with values still to fill in.
    if (sliced.empty()) {
        m_db.execute(sql, params);
        return m_db.lastInsertRowid();
    }
    // Joins the insert with the writes that fill its values; if one of them throws, the row with
    // its zero bytes goes too.
    Transaction savepoint(m_db, kRowSavepoint);
    m_db.execute(sql, params);
    const std::int64_t rowid = m_db.lastInsertRowid();
    writeSliced(rowid, sliced);
    savepoint.commit();
    return rowid;
}

// Must run inside the caller's savepoint, because a stop or an error midway leaves some values
// still zero-filled. The history gets the real bytes for each value, as the statement carried only
// their size.
void RowWriter::writeSliced(std::int64_t rowid, const std::vector<Sliced>& sliced) {
    for (const Sliced& s : sliced) {
        if (!writeValueInSlices(m_db, m_table, s.column, rowid, s.bytes))
            throw AppError(stoppedText());
        ChangeHistory::Recording::valueWrittenInSlices(m_history, m_table, s.column, rowid,
                                                       s.bytes);
    }
    // Listed only after the last value is in, so a write that stops early adds no columns.
    for (const Sliced& s : sliced)
        m_writtenInSlices.push_back(s.column);
}

RowWriter::Outcome RowWriter::writeChecked(const RowKey& key, const QString& sql,
                                           const std::vector<CellValue>& params,
                                           const std::vector<Sliced>& sliced) {
    int changed = 0;
    {
        // A failing statement, or a stopped or failing write of a large value, leaves the
        // savepoint to roll back as it goes.
        Transaction savepoint(m_db, kRowSavepoint);
        const ResultSet returned = m_db.fetch(sql, params);
        // Read before writeSliced() or the rollback run anything else on the connection.
        changed = m_db.changes();
        if (changed == 1) {
            // An update may change the key itself: (1, 'a') set to (2, 'a') must be addressed by 2
            // from now on. RETURNING gives the values as stored, after the columns' types have
            // converted them.
            if (key.byValues() && returned.rowCount() == 1) {
                std::vector<CellValue> now;
                for (int c = 0; c < returned.columnCount(); ++c)
                    now.push_back(returned.value(0, c));
                m_writtenKey = RowKey(std::move(now));
            }
            writeSliced(key.rowid, sliced);
            savepoint.commit();
            return Outcome::Written;
        }
        // Reached with no row or several changed. Undoing comes before the error or the lookup
        // below, so both follow on the table as it was.
        savepoint.rollback();
    }
    if (changed > 1)
        throw AppError(QCoreApplication::translate(
                           "RowWriter", "该操作会修改 %1 行而不是一行，已撤销，未写入任何内容!")
                           .arg(changed));
    return missedRow(key);
}

// Searches by key alone, without the loaded values. If the row is still there, its values must
// have differed, or were not loaded, and the outcome is Changed; otherwise it is Gone.
RowWriter::Outcome RowWriter::missedRow(const RowKey& key) {
    std::vector<CellValue> params;
    const QString sql =
        QStringLiteral("SELECT 1 FROM ") + quoteIdentifier(m_table) + whereKey(key, params);
    const ResultSet found = m_db.fetch(sql, params);
    return found.rowCount() > 0 ? Outcome::Changed : Outcome::Gone;
}

// The counterpart of valueSql() for bound values, without slices. Numbers are bound as text so
// that a column converts them just as it does the literals; the two must be kept in agreement.
CellValue RowWriter::boundValue(const Cell& cell) {
    const CellValue& v = cell.value;
    if (cell.blobColumn || v.type == CellValue::Type::Blob || v.bytes.contains('\0'))
        return v;
    // A number's literal is the text of its digits, which the column's affinity reads.
    switch (v.type) {
    case CellValue::Type::Integer:
        return CellValue::fromText(QString::number(v.integer));
    case CellValue::Type::Real:
        return CellValue::fromText(QString::number(v.real, 'g', 17));
    default:
        return v; // NULL, or a text's bytes as they are
    }
}

// Looks statements up by their exact text, so rows written with the same columns share one. Each
// is held through a pointer, and the returned reference stays valid when the list grows.
Statement& RowWriter::prepared(const QString& sql) {
    for (auto& [text, statement] : m_prepared)
        if (text == sql)
            return *statement;
    m_prepared.emplace_back(sql, std::make_unique<Statement>(m_db.prepare(sql)));
    return *m_prepared.back().second;
}

// Checks the row as update() does, but binds large values whole and leaves m_writtenKey and
// m_writtenInSlices untouched. With no savepoint here, undoing after an error is left to the
// caller.
RowWriter::Outcome RowWriter::updatePrepared(const RowKey& key, const std::vector<Cell>& sets,
                                             const std::vector<Loaded>& loaded) {
    QStringList assignments;
    for (const Cell& c : sets)
        assignments << quoteIdentifier(c.column) + QStringLiteral("=?");
    std::vector<CellValue> params;
    const QString where = whereKey(key, params);
    const QString sql = QStringLiteral("UPDATE ") + quoteIdentifier(m_table) +
                        QStringLiteral(" SET ") + assignments.join(QStringLiteral(", ")) + where +
                        matchSql(&loaded, params);
    Statement& update = prepared(sql);
    // Numbering runs on across both loops in the order of the marks: with two columns set, one key
    // value and two loaded values, the sets take 1 and 2, the key 3 and the loaded values 4 and 5.
    int at = 1;
    for (const Cell& c : sets)
        update.bind(at++, boundValue(c));
    for (const CellValue& v : params)
        update.bind(at++, v);
    runOnce(update);
    const int changed = m_db.changes();
    if (changed == 1)
        return Outcome::Written;
    if (changed > 1)
        throw AppError(QCoreApplication::translate(
                           "RowWriter", "该操作会修改 %1 行而不是一行，已撤销，未写入任何内容!")
                           .arg(changed));
    return missedRow(key);
}

// Reports no key for the new row, unlike insert(). The text depends on the column names alone, so
// rows giving the same columns in the same order reuse one statement.
void RowWriter::insertPrepared(const std::vector<Cell>& values) {
    QStringList names;
    QStringList markers;
    for (const Cell& c : values) {
        names << quoteIdentifier(c.column);
        markers << QStringLiteral("?");
    }
    QString sql = QStringLiteral("INSERT INTO ") + quoteIdentifier(m_table);
    if (names.isEmpty())
        sql += QStringLiteral(" DEFAULT VALUES");
    else
        sql += QStringLiteral(" (") + names.join(QStringLiteral(", ")) +
               QStringLiteral(") VALUES (") + markers.join(QStringLiteral(", ")) + QLatin1Char(')');
    Statement& insert = prepared(sql);
    int at = 1;
    for (const Cell& c : values)
        insert.bind(at++, boundValue(c));
    runOnce(insert);
}
