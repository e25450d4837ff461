#include "rows/ViewCopy.h"

#include "connection/AppError.h"
#include "connection/Connection.h"
#include "connection/SqlText.h"
#include "connection/Statement.h"
#include "connection/Transaction.h"

#include <QCoreApplication>

#include <algorithm>

namespace {
// How many rows go into the store between looks at the clock.
constexpr int kRowsPerClockCheck = 128;
// Rows one INSERT statement takes at most.
constexpr int kRowsPerInsert = 64;
} // namespace

QList<FieldRecord> viewColumns(Connection& db, const QString& view) {
    // id, name, type, notnull, dflt_value, pk
    const ResultSet info =
        db.fetch(QStringLiteral("PRAGMA table_info(") + quoteIdentifier(view) + QLatin1Char(')'));
    if (info.rowCount() == 0)
        throw AppError(QStringLiteral("no such table: ") + view);
    QList<FieldRecord> columns;
    for (std::int64_t r = 0; r < info.rowCount(); ++r)
        columns.append({static_cast<int>(r), info.text(r, 1), info.text(r, 2), 0, {}, 0});
    return columns;
}

void createStore(Connection& db, const QString& store, const QList<FieldRecord>& columns) {
    QStringList definitions;
    // A declared type is SQLite's own reading of a column definition: it reads back as it was.
    for (const FieldRecord& c : columns)
        definitions << (c.type.isEmpty() ? quoteIdentifier(c.name)
                                         : quoteIdentifier(c.name) + QLatin1Char(' ') + c.type);
    db.execute(QStringLiteral("CREATE TABLE ") + store + QLatin1Char('(') +
               definitions.join(QStringLiteral(", ")) + QLatin1Char(')'));
}

ViewCopy::ViewCopy(Connection& db, const QString& view, const QString& store)
    : m_db(db), m_store(QStringLiteral("temp.") + quoteIdentifier(store)) {
    m_db.execute(QStringLiteral("DROP TABLE IF EXISTS ") + m_store);
    const QList<FieldRecord> columns = viewColumns(m_db, view);
    createStore(m_db, m_store, columns);
    m_columns = static_cast<int>(columns.size());
    const QString select = QStringLiteral("SELECT * FROM ") + quoteIdentifier(view);
    if (m_db.inTransaction()) {
        // Another handle would not see what the open transaction changed: the view is read on
        // the connection itself, in one step.
        m_db.execute(QStringLiteral("INSERT INTO ") + m_store + QLatin1Char(' ') + select);
        m_copied = m_db.fetch(QStringLiteral("SELECT count(*) FROM ") + m_store).integer(0, 0);
        m_done = true;
        return;
    }
    m_reader = std::make_unique<BackgroundRows>(m_db, select, kBufferBytes);
}

ViewCopy::~ViewCopy() {
    stop();
}

void ViewCopy::stop() {
    if (m_done)
        return;
    m_reader.reset(); // interrupts the reading and waits for its thread
    m_done = true;
    m_failure = QStringLiteral("interrupted");
}

void ViewCopy::finish(std::optional<QString> failure) {
    m_yielded = failure && m_reader && m_reader->yielded();
    m_reader.reset();
    m_batch = ResultSet();
    m_done = true;
    m_failure = std::move(failure);
}

std::int64_t ViewCopy::copy(std::chrono::nanoseconds budget) {
    if (m_done)
        return 0;
    Q_ASSERT(m_reader); // the reader is there until the copy is done
    const auto deadline = std::chrono::steady_clock::now() + budget;
    const std::int64_t before = m_copied;
    auto haveRows = [&] {
        if (m_batchRow < m_batch.rowCount())
            return true;
        m_batchRow = 0;
        if (m_reader->take(m_batch))
            return m_batch.rowCount() > 0;
        m_batch = ResultSet(); // stored whole
        return false;
    };
    if (!haveRows()) {
        if (m_reader->isDone())
            finish(m_reader->error());
        return 0;
    }
    if (m_batch.columnCount() != m_columns) {
        finish(QCoreApplication::translate("ViewCopy", "视图的列在读取时已改变"));
        return 0;
    }
    try {
        // Rows go in several to a statement (one step for many), within the parameters every
        // engine allows (999 in older ones); the rest of a batch one at a time.
        const int many = std::clamp(999 / std::max(m_columns, 1), 1, kRowsPerInsert);
        auto insertSql = [this](int rows) {
            QString row = QStringLiteral("(");
            for (int c = 0; c < m_columns; ++c)
                row += c == 0 ? QStringLiteral("?") : QStringLiteral(", ?");
            row += QLatin1Char(')');
            QString sql = QStringLiteral("INSERT INTO ") + m_store + QStringLiteral(" VALUES ");
            for (int r = 0; r < rows; ++r)
                sql += (r == 0 ? QString() : QStringLiteral(", ")) + row;
            return sql;
        };
        Transaction slice(m_db, QStringLiteral("workbench_view_copy"));
        Statement insertMany = m_db.prepare(insertSql(many));
        Statement insertOne = m_db.prepare(insertSql(1));
        std::int64_t inserted = 0;
        int sinceCheck = 0;
        do {
            const int rows = m_batch.rowCount() - m_batchRow >= many ? many : 1;
            Statement& insert = rows == many ? insertMany : insertOne;
            for (int r = 0; r < rows; ++r, ++m_batchRow)
                for (int c = 0; c < m_columns; ++c)
                    insert.bindCell(r * m_columns + c + 1, m_batch.cell(m_batchRow, c));
            insert.step();
            insert.reset();
            inserted += rows;
            if ((sinceCheck += rows) >= kRowsPerClockCheck) {
                sinceCheck = 0;
                if (std::chrono::steady_clock::now() >= deadline)
                    break;
            }
        } while (haveRows());
        insertMany.finalize();
        insertOne.finalize();
        slice.commit();
        m_copied += inserted;
    } catch (const AppError& e) {
        // The reader is released: the copy ends here (a full temporary store, say).
        finish(e.message());
        return m_copied - before;
    }
    if (m_batchRow >= m_batch.rowCount() && m_reader->isDone())
        finish(m_reader->error());
    return m_copied - before;
}
