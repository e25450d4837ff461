#include "export/TableExport.h"

#include "columns/SchemaNames.h"
#include "connection/AppError.h"
#include "connection/SqlText.h"
#include "connection/SqliteText.h"

#include <QCoreApplication>

namespace {

// How many rows are read between looks at the clock.
constexpr int kTableRowsPerClockCheck = 16;

// Column i of a PRAGMA table_xinfo row: cid, name, type, notnull, dflt_value, pk, hidden.
constexpr int kNameColumn = 1;
constexpr int kHiddenColumn = 6;
// Values of its hidden column: an ordinary column, a hidden column of a virtual table, a
// virtual and a stored generated column.
constexpr int kHiddenOfVirtualTable = 1;
constexpr int kOrdinary = 0;

// The CREATE statement with IF NOT EXISTS after its TABLE keyword. SQLite keeps the statement
// with its first words normalized: "CREATE TABLE " or "CREATE VIRTUAL TABLE ".
QString createIfNotExists(QString sql) {
    for (const QString& start :
         {QStringLiteral("CREATE TABLE "), QStringLiteral("CREATE VIRTUAL TABLE ")}) {
        if (sql.startsWith(start)) {
            sql.insert(start.size(), QStringLiteral("IF NOT EXISTS "));
            break;
        }
    }
    return sql;
}

} // namespace

TableExportSource::TableExportSource(Connection& db, const QString& table, Columns columns,
                                     std::int64_t expectedRows)
    : m_db(db), m_table(table), m_expectedRows(expectedRows) {
    // The generation before anything is read: a change after this point is noticed.
    m_db.ensureConnected();
    m_generation = m_db.checkSchemaVersion();
    m_definition = definition();
    // table_xinfo tells generated and hidden columns; an engine without it gives no rows, and
    // its tables have neither.
    const QString quoted = quoteIdentifier(table);
    QStringList every;
    const ResultSet xinfo =
        m_db.fetch(QStringLiteral("PRAGMA table_xinfo(") + quoted + QLatin1Char(')'));
    if (xinfo.rowCount() > 0) {
        for (std::int64_t r = 0; r < xinfo.rowCount(); ++r) {
            const QString name = xinfo.text(r, kNameColumn);
            const std::int64_t hidden = xinfo.integer(r, kHiddenColumn);
            every << name;
            if (hidden == kHiddenOfVirtualTable ||
                (columns == Columns::Insertable && hidden != kOrdinary))
                continue;
            m_columns << name;
        }
    } else {
        for (const FieldRecord& f : m_db.getTableInfo(table))
            every << f.name;
        m_columns = every;
    }
    if (every.isEmpty())
        throw AppError(QStringLiteral("no such table: ") + table);

    QStringList list;
    for (const QString& c : m_columns)
        list << quoteIdentifier(c);
    const QString from = QStringLiteral(" FROM ") + quoted;
    // A WITHOUT ROWID table has no rowid under any name: selecting one does not compile.
    const QString alias = rowidAlias(every);
    if (!alias.isEmpty() &&
        !m_db.compileError(QStringLiteral("SELECT ") + alias + from).has_value())
        m_rowid = alias;
    if (!m_rowid.isEmpty())
        list << m_rowid;
    m_select = QStringLiteral("SELECT ") + list.join(QLatin1Char(',')) + from;
    // The statement is prepared (not run) here, so that a table it cannot read fails now.
    m_db.prepare(m_select);

    const ResultSet create = m_db.fetch(
        QStringLiteral("SELECT sql FROM sqlite_master WHERE type = 'table' AND name = ?1 COLLATE "
                       "NOCASE"),
        std::vector<CellValue>{CellValue::fromText(table)});
    if (create.rowCount() > 0 && !create.isNull(0, 0))
        m_create = createIfNotExists(create.text(0, 0));
    m_db.registerDataset(this);
}

TableExportSource::~TableExportSource() {
    m_db.unregisterDataset(this);
}

QString TableExportSource::schemaChangedText(const QString& table) {
    return QCoreApplication::translate("TableExport", "表 %1 的结构在导出开始后已改变，导出已停止")
        .arg(readableName(table));
}

QString TableExportSource::definition() {
    const std::vector<CellValue> name{CellValue::fromText(m_table)};
    const ResultSet create =
        m_db.fetch(QStringLiteral("SELECT sql FROM sqlite_temp_master WHERE name = ?1 COLLATE "
                                  "NOCASE UNION ALL SELECT sql FROM sqlite_master WHERE name = ?1 "
                                  "COLLATE NOCASE"),
                   name);
    if (create.rowCount() == 0)
        return {};
    QString text;
    for (std::int64_t r = 0; r < create.rowCount(); ++r)
        text += create.text(r, 0) + QLatin1Char('\n');
    // A view's columns follow the tables it reads, whose changes its own statement does not show.
    const ResultSet info = m_db.fetch(QStringLiteral("PRAGMA table_info(") +
                                      quoteIdentifier(m_table) + QLatin1Char(')'));
    for (std::int64_t r = 0; r < info.rowCount(); ++r) {
        for (int c = 0; c < info.columnCount(); ++c)
            text += info.text(r, c) + QLatin1Char('\x1f');
        text += QLatin1Char('\n');
    }
    return text;
}

void TableExportSource::checkDefinition() {
    if (m_db.checkSchemaVersion() == m_generation)
        return;
    const QString now = definition();
    // A table that went fails where the slice reads it, with SQLite's message.
    if (!now.isEmpty() && now != m_definition)
        throw AppError(schemaChangedText(m_table));
    m_generation = m_db.schemaGeneration();
}

void TableExportSource::closeDataset() {
    m_statement.reset();
    m_closed = true;
}

bool TableExportSource::read(const RowSink& sink, std::chrono::steady_clock::time_point deadline) {
    if (m_done)
        return true;
    if (m_closed)
        throw AppError(QCoreApplication::translate("TableExport", "数据库已关闭"));
    checkDefinition();
    if (!m_statement) {
        QString sql = m_select;
        if (!m_rowid.isEmpty()) {
            if (m_started)
                sql += QStringLiteral(" WHERE ") + m_rowid + QStringLiteral(" > ?1");
            sql += QStringLiteral(" ORDER BY ") + m_rowid;
        }
        m_statement.emplace(m_db.prepare(sql));
        if (m_started && !m_rowid.isEmpty())
            m_statement->bind(1, CellValue::fromInteger(m_lastRowid));
    }
    Statement& statement = *m_statement;
    const int columns = static_cast<int>(m_columns.size());
    m_row.resize(static_cast<size_t>(columns));
    for (int n = 1;; ++n) {
        if (!statement.step()) {
            m_statement.reset();
            m_done = true;
            return true;
        }
        for (int c = 0; c < columns; ++c)
            m_row[static_cast<size_t>(c)] = statement.cell(c);
        sink(m_row);
        m_started = true;
        if (!m_rowid.isEmpty())
            m_lastRowid = statement.integer(columns);
        if (n % kTableRowsPerClockCheck == 0 && std::chrono::steady_clock::now() >= deadline)
            break;
    }
    // A slice by rowid ends its statement; the next one seeks past the last rowid.
    if (!m_rowid.isEmpty())
        m_statement.reset();
    return false;
}
