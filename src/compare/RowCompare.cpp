/*
 * Builds the SELECTs that read one table from two files in a matching order, and merges the two
 * row streams into calls on a RowDifferences. compareRows takes its SQL from rowStreamSql, steps
 * one RowCursor per file and lets compareRowOrder decide which side is behind. The ORDER BY
 * clauses and compareRowOrder must express the same order for each RowMatch: if one changes alone,
 * the merge reports rows that exist in both files as missing from one.
 */
#include "compare/RowCompare.h"

#include "connection/SqlText.h"
#include "connection/SqliteDatabase.h"
#include "connection/SqliteText.h"
#include "connection/Statement.h"
#include "export/ExportText.h"

namespace {

// Binary leaves the switch by break, so the last return serves it and closes every path.
QString collationName(Collation c) {
    switch (c) {
    case Collation::NoCase:
        return QStringLiteral("NOCASE");
    case Collation::RTrim:
        return QStringLiteral("RTRIM");
    case Collation::Binary:
        break;
    }
    return QStringLiteral("BINARY");
}

QString literalOf(const CellValue& value) {
    std::string out;
    appendSqlValue(out, CellView{value.type, value.integer, value.real, value.bytes});
    return decodeSqliteText(QByteArrayView(out.data(), qsizetype(out.size())));
}

// How the first file's SELECT reads one compared value.
QString firstValueSql(const ComparedColumn& c) {
    if (!c.first.isEmpty())
        return quoteIdentifier(c.first);
    // The literal holds the column's place, so value i is the same compared column in both
    // statements.
    if (c.firstValue)
        return literalOf(*c.firstValue);
    return QStringLiteral("NULL");
}

} // namespace

RowStreamSql rowStreamSql(const TableComparison& table, RowMatch match, bool withRowid) {
    const TableShape& a = *table.first;
    const TableShape& b = *table.second;
    // The rowid is read from both files or from neither, so both cursors use the same column
    // offset. The result carries this flag because it can be false although the caller asked for
    // the rowid.
    const bool rowid = withRowid && !a.rowidName.isEmpty() && !b.rowidName.isEmpty();
    QStringList selectA;
    QStringList selectB;
    if (rowid) {
        selectA << quoteIdentifier(a.rowidName);
        selectB << quoteIdentifier(b.rowidName);
    }
    for (const ComparedColumn& c : table.columns) {
        selectA << firstValueSql(c);
        selectB << quoteIdentifier(c.second);
    }
    QStringList orderA;
    QStringList orderB;
    switch (match) {
    case RowMatch::Key:
        for (size_t k = 0; k < table.keyColumns.size(); ++k) {
            // keyColumns[k] is a position in columns, while keyCollations runs parallel to the key
            // itself.
            const ComparedColumn& c = table.columns[size_t(table.keyColumns[k])];
            const QString collate =
                QStringLiteral(" COLLATE ") + collationName(table.keyCollations[k]);
            orderA << quoteIdentifier(c.first) + collate;
            orderB << quoteIdentifier(c.second) + collate;
        }
        break;
    case RowMatch::Rowid:
        orderA << quoteIdentifier(a.rowidName);
        orderB << quoteIdentifier(b.rowidName);
        break;
    case RowMatch::Multiset:
        for (const ComparedColumn& c : table.columns) {
            // A value that is the same in every row of the first file does not order them.
            if (!c.first.isEmpty())
                orderA << quoteIdentifier(c.first) + QStringLiteral(" COLLATE BINARY, typeof(") +
                              quoteIdentifier(c.first) + QLatin1Char(')');
            // BINARY alone leaves 1 and 1.0 tied; typeof then puts 'integer' before 'real', so the
            // order is definite wherever equal numbers differ in storage class.
            orderB << quoteIdentifier(c.second) + QStringLiteral(" COLLATE BINARY, typeof(") +
                          quoteIdentifier(c.second) + QLatin1Char(')');
        }
        break;
    }
    auto compose = [](const QStringList& select, const QString& name, const QStringList& order) {
        // The main. prefix matters: SQLite resolves a bare name to a temp table of that name
        // first.
        QString sql = QStringLiteral("SELECT ") + select.join(QStringLiteral(", ")) +
                      QStringLiteral(" FROM main.") + quoteIdentifier(name);
        if (!order.isEmpty())
            sql += QStringLiteral(" ORDER BY ") + order.join(QStringLiteral(", "));
        return sql;
    };
    return {compose(selectA, a.name, orderA), compose(selectB, b.name, orderB), rowid};
}

QString allRowsSql(const TableShape& table, bool withRowid) {
    QStringList select;
    const bool rowid = withRowid && !table.rowidName.isEmpty();
    if (rowid)
        select << quoteIdentifier(table.rowidName);
    for (const QString& c : table.storedColumns())
        select << quoteIdentifier(c);
    QString sql = QStringLiteral("SELECT ") + select.join(QStringLiteral(", ")) +
                  QStringLiteral(" FROM main.") + quoteIdentifier(table.name);
    // Without a rowid to read, no order is requested and the rows come as SQLite yields them.
    if (rowid)
        sql += QStringLiteral(" ORDER BY ") + quoteIdentifier(table.rowidName);
    return sql;
}

int compareRowOrder(const TableComparison& table, RowMatch match, const RowView& first,
                    const RowView& second) {
    switch (match) {
    case RowMatch::Key:
        // The first key column that differs decides, as in ORDER BY. firstUnknown needs no test
        // here, because chooseMatch accepts a key column only when it is paired in both files.
        for (size_t k = 0; k < table.keyColumns.size(); ++k) {
            const size_t i = size_t(table.keyColumns[k]);
            if (const int c = compareCells(first.values[i], second.values[i],
                                           table.keyCollations[k], table.encoding))
                return c;
        }
        return 0;
    case RowMatch::Rowid:
        // Compared rather than subtracted, since the difference of two 64-bit rowids can overflow.
        return first.rowid < second.rowid ? -1 : (first.rowid > second.rowid ? 1 : 0);
    case RowMatch::Multiset:
        for (size_t i = 0; i < table.columns.size(); ++i) {
            // A value the first file's rows do not know sorts after every known one: no row of
            // the first file equals a row of the second.
            if (table.columns[i].firstUnknown)
                return 1;
            // This comparison has to agree with the value and typeof terms that rowStreamSql
            // writes for Multiset.
            if (const int c =
                    compareCellsExactly(first.values[i], second.values[i], table.encoding))
                return c;
        }
        return 0;
    }
    return 0;
}

namespace {

// One side of the merge: a statement stepped row by row, its current row read in place.
class RowCursor {
public:
    RowCursor(SqliteDatabase& db, const QString& sql, size_t values, bool withRowid)
        : m_statement(db.prepare(sql)), m_withRowid(withRowid), m_values(values) {}

    bool next(std::atomic<std::int64_t>* rowsRead) {
        m_has = m_statement.step();
        if (!m_has)
            return false;
        // With the rowid in result column 0, value i is in column i + 1.
        const int offset = m_withRowid ? 1 : 0;
        for (size_t i = 0; i < m_values.size(); ++i)
            m_values[i] = m_statement.cell(int(i) + offset);
        m_row.hasRowid = m_withRowid;
        m_row.rowid = m_withRowid ? m_statement.integer(0) : 0;
        // m_values keeps its size after construction, so the span stays on the same storage and
        // the next step overwrites what it shows.
        m_row.values = m_values;
        // The shared counter is touched once per 1024 rows: after 2500 rows it has grown by 2048,
        // and finish adds the remaining 452.
        if (rowsRead && (++m_counted & 1023) == 0)
            rowsRead->fetch_add(1024, std::memory_order_relaxed);
        return true;
    }
    // Adds the rows read since the last thousand to `rowsRead`.
    void finish(std::atomic<std::int64_t>* rowsRead) const {
        if (rowsRead)
            rowsRead->fetch_add(m_counted & 1023, std::memory_order_relaxed);
    }
    bool has() const { return m_has; }
    const RowView& row() const { return m_row; }

private:
    Statement m_statement;
    bool m_withRowid;
    bool m_has = false;
    std::vector<CellView> m_values;
    RowView m_row;
    std::int64_t m_counted = 0;
};

} // namespace

void compareRows(SqliteDatabase& first, SqliteDatabase& second, const TableComparison& table,
                 RowMatch match, bool withRowid, RowDifferences& out,
                 std::atomic<std::int64_t>* rowsRead) {
    // Matching by rowid needs the rowid even if the caller does not want it; otherwise every
    // RowView would hold rowid 0 and all rows would compare equal.
    const bool rowidNeeded = withRowid || match == RowMatch::Rowid;
    const RowStreamSql sql = rowStreamSql(table, match, rowidNeeded);
    const size_t n = table.columns.size();
    RowCursor a(first, sql.first, n, sql.withRowid);
    RowCursor b(second, sql.second, n, sql.withRowid);
    std::vector<bool> changed(n, false);
    a.next(rowsRead);
    b.next(rowsRead);
    bool go = true;
    // With keys 1, 2, 4 in the first file and 2, 3, 4 in the second, 1 is reported as only in the
    // first, 2 is matched, 3 is only in the second, and 4 is matched. Once one side ends, the rest
    // of the other is reported as one-sided.
    while (go && (a.has() || b.has())) {
        const int order = !a.has()   ? 1
                          : !b.has() ? -1
                                     : compareRowOrder(table, match, a.row(), b.row());
        if (order < 0) {
            // Report before stepping: the row is a view of the cursor's current values.
            go = out.onlyFirst(a.row());
            a.next(rowsRead);
            continue;
        }
        if (order > 0) {
            go = out.onlySecond(b.row());
            b.next(rowsRead);
            continue;
        }
        bool any = false;
        for (size_t i = 0; i < n; ++i) {
            // A value the first file cannot supply counts as changed, whatever its SELECT returned
            // in that place.
            changed[i] = table.columns[i].firstUnknown ||
                         !sameCell(a.row().values[i], b.row().values[i]);
            any = any || changed[i];
        }
        go = any ? out.changed(a.row(), b.row(), changed) : out.same(a.row(), b.row());
        a.next(rowsRead);
        b.next(rowsRead);
    }
    a.finish(rowsRead);
    b.finish(rowsRead);
}
