#include "connection/Query.h"

#include "connection/AppError.h"
#include "connection/SqlText.h"

Query::Query(Connection& db, QObject* parent) : QObject(parent), m_db(db) {
    m_db.registerDataset(this);
}

Query::~Query() {
    m_db.unregisterDataset(this);
}

void Query::close() {
    if (!m_open)
        return;
    Q_EMIT aboutToChange();
    m_open = false;
    Q_EMIT changed();
}

void Query::execSql() {
    close();
    open();
}

void Query::open() {
    if (m_open)
        return;
    const QString text = m_raw ? m_sql : rewriteParameterMarkers(m_sql);
    if (text.trimmed().isEmpty())
        throw AppError(QStringLiteral("no query specified"));
    StatementOutcome outcome = m_db.run(text);
    Q_EMIT aboutToChange();
    m_returnedColumns = outcome.hasColumns;
    if (outcome.hasColumns) {
        m_result = std::move(outcome.rows);
        m_changes = 0;
    } else {
        m_result.clearRows();
        m_changes = m_db.changes();
    }
    m_open = true;
    Q_EMIT changed();
}
