#include "rows/ViewStore.h"

#include "connection/AppError.h"
#include "connection/Connection.h"
#include "connection/SqlText.h"

#include <algorithm>
#include <utility>

QString ViewStore::prepare(const QString& view, int orderColumn, bool descending, bool keep) {
    const QString store = QLatin1String(kViewStore);
    const QString ordered = QLatin1String(kOrderedViewStore);
    const bool stored = keep && m_copy &&
                        m_db.fetch(QStringLiteral("SELECT 1 FROM temp.sqlite_master "
                                                  "WHERE type='table' AND name=?"),
                                   std::vector{CellValue::fromText(store)})
                                .rowCount() > 0;
    if (!stored) {
        m_copy.reset(); // its reading ends before the store is replaced
        m_copy = std::make_unique<ViewCopy>(m_db, view, store);
    }
    m_db.execute(QStringLiteral("DROP TABLE IF EXISTS temp.") + quoteIdentifier(ordered));
    // An order is read from the whole store: until the copy ends, the rows show in the view's.
    m_orderWaiting = orderColumn >= 0 && !m_copy->isDone();
    if (orderColumn < 0 || m_orderWaiting)
        return store;
    // The store's columns are the view's, in order (the names made unique by SQLite).
    const QList<FieldRecord> fields = m_db.getTableInfo(store);
    if (orderColumn >= fields.size())
        throw AppError(QStringLiteral("no such column"));
    // The columns keep their declared types; rows of equal values keep the view's order.
    const QString orderedStore = QStringLiteral("temp.") + quoteIdentifier(ordered);
    createStore(m_db, orderedStore, fields);
    m_db.execute(QStringLiteral("INSERT INTO ") + orderedStore +
                 QStringLiteral(" SELECT * FROM temp.") + quoteIdentifier(store) +
                 QStringLiteral(" ORDER BY ") + quoteIdentifier(fields[orderColumn].name) +
                 (descending ? QStringLiteral(" DESC") : QString()) + QStringLiteral(", rowid"));
    return ordered;
}

void ViewStore::noteCopyEnd() {
    if (!m_copy->isDone())
        return;
    if (m_copy->yielded())
        m_copyAgain = true; // once the statement that waited has run
    else if (m_copy->failure())
        m_failure = m_copy->failure();
}

ViewStore::Slice ViewStore::copy(std::chrono::nanoseconds budget) {
    Slice slice;
    if (isCopying()) {
        slice.copied = m_copy->copy(budget);
        noteCopyEnd();
    }
    slice.failure = std::exchange(m_failure, std::nullopt);
    slice.orderReady = m_orderWaiting && !isCopying() && !m_copyAgain;
    return slice;
}

std::int64_t ViewStore::copyFirstRows(std::chrono::milliseconds timeout,
                                      std::chrono::nanoseconds budget) {
    if (!isCopying())
        return 0;
    m_copy->waitForFirstRows(timeout);
    const std::int64_t copied = m_copy->copy(budget);
    noteCopyEnd();
    return copied;
}

void ViewStore::stop() {
    m_copy.reset();
    m_orderWaiting = false;
    m_copyAgain = false;
    m_failure.reset();
}

void ViewStore::drop() {
    stop();
    if (!m_db.isConnected() || m_db.isLeased())
        return;
    QString journal;
    try {
        if (!m_db.inTransaction()) {
            const QString mode = m_db.fetch(QStringLiteral("PRAGMA temp.journal_mode")).text(0, 0);
            if (!mode.isEmpty() &&
                std::all_of(mode.begin(), mode.end(), [](QChar c) { return c.isLetter(); })) {
                m_db.execute(QStringLiteral("PRAGMA temp.journal_mode = OFF"));
                journal = mode;
            }
        }
    } catch (const AppError&) {
        // The stores are dropped with the journal.
    }
    for (const char* store : {kOrderedViewStore, kViewStore}) {
        try {
            m_db.execute(QStringLiteral("DROP TABLE IF EXISTS temp.") +
                         quoteIdentifier(QLatin1String(store)));
        } catch (const AppError&) {
            // A store left behind is dropped with the connection, or replaced when read again.
        }
    }
    try {
        if (!journal.isEmpty())
            m_db.execute(QStringLiteral("PRAGMA temp.journal_mode = ") + journal);
    } catch (const AppError&) {
        // The temporary database keeps going without its journal until the connection closes.
    }
}
