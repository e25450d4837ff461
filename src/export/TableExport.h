#pragma once

#include "connection/Connection.h"
#include "connection/Statement.h"
#include "export/ExportSource.h"

#include <optional>
#include <vector>

// The rows of one table, read from the database (not from a grid), in rowid order.
//
// A table whose rowid a query can reach is read by rowid seeks: each slice is a statement of its
// own that starts after the last rowid exported (WHERE rowid > ? ORDER BY rowid) and is finalized
// when the slice ends, so that between slices no read transaction stays open and other programs
// can write. A table without a reachable rowid (WITHOUT ROWID, or a column under each of the
// names rowid, _rowid_ and oid) is read by one statement stepped from slice to slice; its read
// transaction stays open until the export ends.
//
// The columns are fixed when the export begins. Before each slice the schema's generation is
// checked (Connection::checkSchemaVersion(), which notices other programs' changes too): when it
// has moved and the table's definition (its CREATE statement and the columns SQLite gives it) is
// no longer what it was, the slice throws schemaChangedText() rather than go on with the old
// column list. A table that has gone fails with SQLite's own message.
class TableExportSource : public ExportSource, public DatasetLink {
public:
    // Which columns an export takes: the table's columns as SELECT * gives them (generated
    // columns too), or only those an INSERT can give values (generated columns left out).
    enum class Columns { All, Insertable };

    // Prepares reading `table` of `db`, whose row count the caller may know (`expectedRows`, -1
    // when not); reads its columns and its CREATE statement, in the schema's generation of now.
    // Throws AppError with SQLite's message (no such table, ...).
    TableExportSource(Connection& db, const QString& table, Columns columns,
                      std::int64_t expectedRows = -1);
    ~TableExportSource() override;
    TableExportSource(const TableExportSource&) = delete;
    TableExportSource& operator=(const TableExportSource&) = delete;

    const QStringList& columnNames() const override { return m_columns; }
    const QString& tableName() const override { return m_table; }
    // The table's CREATE statement as SQLite keeps it, with IF NOT EXISTS, so that the rows can
    // also go into a table that exists.
    const QString& createStatement() const override { return m_create; }
    std::int64_t expectedRows() const override { return m_expectedRows; }
    bool read(const RowSink& sink, std::chrono::steady_clock::time_point deadline) override;

    // Whether the rows are read by rowid seeks (false: by one statement).
    bool readsByRowid() const { return !m_rowid.isEmpty(); }

    // The connection is closing: the statement is dropped and a later read throws.
    void closeDataset() override;

    // The message of an export whose table's columns changed since it began.
    static QString schemaChangedText(const QString& table);

private:
    // The table's CREATE statement and its columns as PRAGMA table_info gives them, as one text;
    // empty when no such table (or view) exists.
    QString definition();
    // Throws schemaChangedText() when the table's definition changed since the export began.
    void checkDefinition();

    Connection& m_db;
    QString m_table;
    QStringList m_columns;
    QString m_create;
    std::int64_t m_expectedRows;
    QString m_select; // the column list and FROM clause
    QString m_rowid;  // the name that reaches the rowid; empty: none does

    std::optional<Statement> m_statement;
    std::vector<CellView> m_row;
    std::int64_t m_lastRowid = 0;
    bool m_started = false;
    bool m_done = false;
    bool m_closed = false;
    std::uint64_t m_generation = 0; // the schema's generation the definition was read in
    QString m_definition;
};
