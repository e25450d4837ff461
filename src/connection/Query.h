#pragma once

#include "connection/Connection.h"
#include "connection/ResultSet.h"

#include <QObject>
#include <QString>

// A statement run on the connection and the rows it returned (the query components of the main
// window). Opening runs the text: markers rewritten (unless raw), only the first statement
// prepared, every row kept. A statement without result columns runs once and leaves the column
// layout of the previous result in place, with no rows.
class Query : public QObject, public DatasetLink {
    Q_OBJECT
public:
    explicit Query(Connection& db, QObject* parent = nullptr);
    ~Query() override;

    void setSql(const QString& sql) { m_sql = sql; }
    const QString& sql() const { return m_sql; }
    // Raw text skips the marker rewrite: for statements the program composes itself.
    void setRawSql(bool raw) { m_raw = raw; }

    // Runs the text. Throws AppError: "no query specified" for empty or blank text, SQLite's
    // message when preparing or stepping fails, "SQLiteExecute error: N" when finalizing
    // fails. Connects implicitly. On failure the query stays closed.
    void open();
    void close();
    // Close, then open again.
    void execSql();
    bool isOpen() const { return m_open; }

    // The rows of the last run (and the retained column layout); empty when closed.
    const ResultSet& result() const { return m_result; }
    int recordCount() const { return m_open ? m_result.rowCount() : 0; }
    // Rows changed by the last statement without result columns.
    int changes() const { return m_changes; }
    // Whether the last run's statement had result columns (false also while closed).
    bool returnedColumns() const { return m_open && m_returnedColumns; }

    void closeDataset() override { close(); }

Q_SIGNALS:
    void aboutToChange();
    void changed();

private:
    Connection& m_db;
    QString m_sql;
    bool m_raw = false;
    bool m_open = false;
    int m_changes = 0;
    bool m_returnedColumns = false;
    ResultSet m_result;
};
