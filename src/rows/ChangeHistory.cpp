#include "rows/ChangeHistory.h"

#include "connection/AppError.h"
#include "connection/SqlText.h"
#include "connection/SqliteText.h"
#include "connection/ValueSlices.h"

#include <QCoreApplication>

#include <algorithm>

namespace {

// Column i of a PRAGMA table_xinfo row: cid, name, type, notnull, dflt_value, pk, hidden.
constexpr int kName = 1;
constexpr int kPk = 5;
constexpr int kHidden = 6;

// The names of the rowid, the first that no column hides naming it.
constexpr const char* kRowidNames[] = {"rowid", "_rowid_", "oid"};

QString trigger(const ChangeEntry& entry, const char* what) {
    return quoteIdentifier(entry.store + QLatin1Char('_') + QLatin1String(what));
}

// The values of the row a trigger sees (`side` is "old" or "new"): its address, then its
// columns, as the store's columns take them.
QString rowValues(const ChangeTable& table, const char* side) {
    const QString prefix = QLatin1String(side) + QLatin1Char('.');
    QStringList values;
    values << (table.hasRowid() ? prefix + table.rowid : QStringLiteral("NULL"));
    for (const QString& c : table.columns)
        values << prefix + quoteIdentifier(c);
    return values.join(QLatin1Char(','));
}

// The triggers a recording makes, by the suffix of their names.
constexpr const char* kTriggers[] = {"i", "u", "d", "bi", "bu"};

// The condition that row `x` of the table holds what the row a write makes (NEW) takes in a
// UNIQUE or PRIMARY KEY constraint of the table, or its rowid; for an update, `x` is another row
// than the one updated (OLD). Such a row is in the way of the write: a constraint declared ON
// CONFLICT REPLACE deletes it without firing a delete trigger, and any other refuses the write.
// Empty when there is nothing to look at.
QString takenCondition(Connection& db, const ChangeTable& t, bool update) {
    QStringList any;
    if (t.hasRowid()) {
        const QString same = QStringLiteral("x.") + t.rowid + QStringLiteral(" = NEW.") + t.rowid;
        // Before an insert, NEW.rowid is -1 when SQLite chooses the rowid.
        any << (update ? same
                       : QStringLiteral("(NEW.") + t.rowid + QStringLiteral(" <> -1 AND ") + same +
                             QLatin1Char(')'));
    }
    const QString table = quoteIdentifier(t.name);
    // index_list: seq, name, unique, origin, partial. Only the constraints of CREATE TABLE may
    // replace; an index made by CREATE UNIQUE INDEX always refuses.
    const ResultSet indexes =
        db.fetch(QStringLiteral("PRAGMA main.index_list(") + table + QLatin1Char(')'));
    for (std::int64_t i = 0; i < indexes.rowCount(); ++i) {
        const QString origin = indexes.text(i, 3);
        if (indexes.integer(i, 2) == 0 || indexes.integer(i, 4) != 0 ||
            (origin != QLatin1String("u") && origin != QLatin1String("pk")))
            continue;
        // index_xinfo: seqno, cid, name, desc, coll, key.
        const ResultSet columns = db.fetch(QStringLiteral("PRAGMA main.index_xinfo(") +
                                           quoteIdentifier(indexes.text(i, 1)) + QLatin1Char(')'));
        QStringList all;
        for (std::int64_t c = 0; c < columns.rowCount(); ++c) {
            if (columns.integer(c, 5) == 0 || columns.integer(c, 1) < 0)
                continue;
            const QString column = quoteIdentifier(columns.text(c, 2));
            all << QStringLiteral("x.") + column + QStringLiteral(" = NEW.") + column +
                       QStringLiteral(" COLLATE ") + quoteIdentifier(columns.text(c, 4));
        }
        if (!all.isEmpty())
            any << QLatin1Char('(') + all.join(QStringLiteral(" AND ")) + QLatin1Char(')');
    }
    if (any.isEmpty())
        return {};
    QString condition = QLatin1Char('(') + any.join(QStringLiteral(" OR ")) + QLatin1Char(')');
    if (!update)
        return condition;
    if (t.hasRowid())
        return condition + QStringLiteral(" AND x.") + t.rowid + QStringLiteral(" IS NOT OLD.") +
               t.rowid;
    QStringList self;
    for (const int c : t.keyColumns) {
        const QString column = quoteIdentifier(t.columns[c]);
        self << QStringLiteral("x.") + column + QStringLiteral(" IS OLD.") + column +
                    QStringLiteral(" COLLATE BINARY");
    }
    return condition + QStringLiteral(" AND NOT (") + self.join(QStringLiteral(" AND ")) +
           QLatin1Char(')');
}

} // namespace

ChangeTable ChangeTable::read(Connection& db, const QString& table) {
    ChangeTable t;
    t.name = table;
    const QString quoted = quoteIdentifier(table);
    // table_xinfo tells generated columns, which no write sets; an engine without it has none.
    ResultSet info = db.fetch(QStringLiteral("PRAGMA table_xinfo(") + quoted + QLatin1Char(')'));
    const bool extended = info.rowCount() > 0;
    if (!extended)
        info = db.fetch(QStringLiteral("PRAGMA table_info(") + quoted + QLatin1Char(')'));
    if (info.rowCount() == 0)
        throw AppError(QStringLiteral("no such table: ") + table);
    // The name as it is stored (SQLite finds a table whatever the letter case of its ASCII).
    const ResultSet stored = db.fetch(QStringLiteral("SELECT name FROM sqlite_master WHERE type = "
                                                     "'table' AND name = ?1 COLLATE NOCASE"),
                                      std::vector<CellValue>{CellValue::fromText(table)});
    if (stored.rowCount() > 0)
        t.name = stored.text(0, 0);
    QStringList every;
    std::vector<std::pair<std::int64_t, int>> key; // (position in the key, column)
    for (std::int64_t r = 0; r < info.rowCount(); ++r) {
        QStringList fields;
        for (int c = 0; c < info.columnCount(); ++c)
            fields << (info.isNull(r, c) ? QStringLiteral("\\N") : info.text(r, c));
        t.shape += fields.join(QLatin1Char('\x1f')) + QLatin1Char('\x1e');
        const QString name = info.text(r, kName);
        every << name;
        if (extended && info.integer(r, kHidden) != 0)
            continue;
        if (info.integer(r, kPk) > 0)
            key.emplace_back(info.integer(r, kPk), static_cast<int>(t.columns.size()));
        t.columns << name;
    }
    for (const char* candidate : kRowidNames) {
        const QString name = QLatin1String(candidate);
        if (std::none_of(every.begin(), every.end(), [&](const QString& c) {
                return c.compare(name, Qt::CaseInsensitive) == 0;
            })) {
            t.rowid = name;
            break;
        }
    }
    // A table without rowid has none under any name (PRAGMA table_list says so where the engine
    // has it; elsewhere no name of it compiles).
    bool withoutRowid = false;
    try {
        const ResultSet list =
            db.fetch(QStringLiteral("SELECT wr FROM pragma_table_list(?1) WHERE schema = 'main'"),
                     std::vector<CellValue>{CellValue::fromText(table)});
        withoutRowid = list.rowCount() > 0 && list.integer(0, 0) != 0;
    } catch (const AppError&) {
        withoutRowid = std::all_of(std::begin(kRowidNames), std::end(kRowidNames), [&](auto n) {
            return db
                .compileError(QStringLiteral("SELECT ") + QLatin1String(n) +
                              QStringLiteral(" FROM ") + quoted)
                .has_value();
        });
    }
    if (withoutRowid) {
        t.rowid.clear();
        std::sort(key.begin(), key.end());
        for (const auto& [position, column] : key)
            t.keyColumns.push_back(column);
        t.shape += QStringLiteral("without rowid");
    } else if (t.rowid.isEmpty()) {
        throw AppError(QCoreApplication::translate("ChangeHistory",
                                                   "表 %1 的列占用了 rowid、_rowid_ 和 oid 全部三个"
                                                   "行号名称，无法指定单独一行")
                           .arg(readableName(table)));
    }
    return t;
}

// The recording under way: the entry it fills, and the room the temporary database took before.
struct ChangeHistory::Active {
    ChangeEntry entry;
    std::int64_t usedBefore = 0;
};

ChangeHistory::ChangeHistory(Connection& db, QObject* parent) : QObject(parent), m_db(db) {
    m_db.registerDataset(this);
}

ChangeHistory::~ChangeHistory() {
    m_db.unregisterDataset(this);
}

const ChangeEntry* ChangeHistory::nextUndo() const {
    return m_done > 0 ? &m_entries[m_done - 1] : nullptr;
}

const ChangeEntry* ChangeHistory::nextRedo() const {
    return m_done < m_entries.size() ? &m_entries[m_done] : nullptr;
}

std::int64_t ChangeHistory::bytes() const {
    std::int64_t n = 0;
    for (const ChangeEntry& e : m_entries)
        n += e.bytes;
    return n;
}

void ChangeHistory::setLimits(Limits limits) {
    m_limits = limits;
    applyLimits();
    Q_EMIT changed();
}

void ChangeHistory::end(bool dropStores) {
    const int held = static_cast<int>(m_entries.size());
    if (dropStores)
        for (const ChangeEntry& e : m_entries)
            dropEntry(e);
    m_entries.clear();
    m_done = 0;
    m_dropped = 0;
    if (held > 0) {
        Q_EMIT ended(held);
        Q_EMIT changed();
    }
}

void ChangeHistory::noteUndone(size_t count) {
    m_done -= std::min(count, m_done);
    Q_EMIT changed();
}

void ChangeHistory::noteRedone(size_t count) {
    m_done = std::min(m_done + count, m_entries.size());
    Q_EMIT changed();
}

void ChangeHistory::dropEntry(const ChangeEntry& entry) {
    // The stores go with the connection when it has closed.
    if (!m_db.isConnected() || m_db.isLeased())
        return;
    try {
        m_db.execute(QStringLiteral("DROP TABLE IF EXISTS temp.") + quoteIdentifier(entry.store));
    } catch (const AppError&) {
        // It goes with the connection.
    }
}

void ChangeHistory::push(ChangeEntry entry) {
    // A new change after an undo: the undone ones can no longer be redone.
    for (size_t i = m_done; i < m_entries.size(); ++i)
        dropEntry(m_entries[i]);
    m_entries.resize(m_done);
    m_entries.push_back(std::move(entry));
    m_done = m_entries.size();
    applyLimits();
    Q_EMIT changed();
}

void ChangeHistory::applyLimits() {
    // The oldest go first; the newest stays, however large it is.
    size_t drop = 0;
    std::int64_t total = bytes();
    while (drop + 1 < m_entries.size() &&
           (static_cast<std::int64_t>(m_entries.size() - drop) > m_limits.entries ||
            total > m_limits.bytes)) {
        total -= m_entries[drop].bytes;
        dropEntry(m_entries[drop]);
        ++drop;
    }
    if (drop == 0)
        return;
    m_entries.erase(m_entries.begin(), m_entries.begin() + static_cast<std::ptrdiff_t>(drop));
    m_done -= std::min(m_done, drop);
    m_dropped += static_cast<std::int64_t>(drop);
}

std::int64_t ChangeHistory::usedTempBytes() {
    try {
        const auto number = [this](const char* pragma) {
            const ResultSet r = m_db.fetch(QLatin1String(pragma));
            return r.rowCount() > 0 ? r.integer(0, 0) : 0;
        };
        const std::int64_t pages =
            number("PRAGMA temp.page_count") - number("PRAGMA temp.freelist_count");
        return pages * number("PRAGMA temp.page_size");
    } catch (const AppError&) {
        return 0;
    }
}

ChangeHistory::Recording::Recording(ChangeHistory* history, const QString& table,
                                    ChangeEntry::Kind kind)
    : m_history(history) {
    if (!m_history || m_history->m_recording)
        return; // none, or joining the one under way
    auto active = std::make_unique<Active>();
    ChangeEntry& e = active->entry;
    e.id = m_history->m_nextId++;
    e.kind = kind;
    Connection& db = m_history->m_db;
    try {
        e.table = ChangeTable::read(db, table);
        e.store = QStringLiteral("workbench_change_") + QString::number(e.id);
        // A store dropped need not have its pages overwritten first: they are the temporary
        // database's, which is encrypted with the file (and its values are the file's too).
        db.execute(QStringLiteral("PRAGMA temp.secure_delete = OFF"));
        active->usedBefore = m_history->usedTempBytes();
        QStringList columns{QStringLiteral("op INTEGER"), QStringLiteral("k")};
        QStringList names{QStringLiteral("op"), QStringLiteral("k")};
        for (int i = 0; i < e.table.columns.size(); ++i) {
            columns << ChangeEntry::storeColumn(i);
            names << ChangeEntry::storeColumn(i);
        }
        const QString store = quoteIdentifier(e.store);
        db.execute(QStringLiteral("CREATE TEMP TABLE ") + store + QLatin1Char('(') +
                   columns.join(QLatin1Char(',')) + QLatin1Char(')'));
        m_active = active.release();
        m_history->m_recording = m_active;
        // A trigger's statements name the tables they write without a schema: the store is found
        // among the temporary tables, which come first.
        const QString on = QStringLiteral(" ON main.") + quoteIdentifier(table);
        const QString into = QStringLiteral(" INSERT INTO ") + store + QLatin1Char('(') +
                             names.join(QLatin1Char(',')) + QStringLiteral(") VALUES(");
        db.execute(QStringLiteral("CREATE TEMP TRIGGER ") + trigger(e, "i") +
                   QStringLiteral(" AFTER INSERT") + on + QStringLiteral(" BEGIN") + into +
                   QStringLiteral("1,") + rowValues(e.table, "new") + QStringLiteral("); END"));
        db.execute(QStringLiteral("CREATE TEMP TRIGGER ") + trigger(e, "u") +
                   QStringLiteral(" AFTER UPDATE") + on + QStringLiteral(" BEGIN") + into +
                   QStringLiteral("2,") + rowValues(e.table, "old") + QStringLiteral(");") + into +
                   QStringLiteral("3,") + rowValues(e.table, "new") + QStringLiteral("); END"));
        db.execute(QStringLiteral("CREATE TEMP TRIGGER ") + trigger(e, "d") +
                   QStringLiteral(" AFTER DELETE") + on + QStringLiteral(" BEGIN") + into +
                   QStringLiteral("4,") + rowValues(e.table, "old") + QStringLiteral("); END"));
        // The rows a write takes out of the way, recorded as deleted before it: a REPLACE
        // deletes them unseen by the delete trigger; a refused write takes the record with it.
        const QString taken = QStringLiteral(" INSERT INTO ") + store + QLatin1Char('(') +
                              names.join(QLatin1Char(',')) + QStringLiteral(") SELECT 4,") +
                              rowValues(e.table, "x") + QStringLiteral(" FROM main.") +
                              quoteIdentifier(e.table.name) + QStringLiteral(" AS x WHERE ");
        // Only a constraint declared ON CONFLICT REPLACE takes rows out of the way, and only
        // CREATE TABLE declares one: a table whose definition does not say REPLACE needs no
        // such trigger (the writes of this program never say OR REPLACE).
        const ResultSet definition = db.fetch(
            QStringLiteral("SELECT sql FROM main.sqlite_master WHERE type = 'table' AND name = ?1"),
            std::vector<CellValue>{CellValue::fromText(e.table.name)});
        const bool replaces =
            definition.rowCount() > 0 &&
            definition.text(0, 0).contains(QLatin1String("REPLACE"), Qt::CaseInsensitive);
        for (const bool update : {false, true}) {
            const QString condition = replaces ? takenCondition(db, e.table, update) : QString();
            if (!condition.isEmpty())
                db.execute(
                    QStringLiteral("CREATE TEMP TRIGGER ") + trigger(e, update ? "bu" : "bi") +
                    (update ? QStringLiteral(" BEFORE UPDATE") : QStringLiteral(" BEFORE INSERT")) +
                    on + QStringLiteral(" BEGIN") + taken + condition + QStringLiteral("; END"));
        }
    } catch (const AppError& error) {
        end();
        Q_EMIT m_history->notRecorded(error.message());
    }
}

ChangeHistory::Recording::~Recording() {
    end();
}

void ChangeHistory::Recording::end() {
    Active* active = std::exchange(m_active, nullptr);
    if (!active)
        return;
    std::unique_ptr<Active> owned(active);
    m_history->m_recording = nullptr;
    Connection& db = m_history->m_db;
    if (!db.isConnected())
        return;
    const ChangeEntry& e = active->entry;
    for (const char* what : kTriggers) {
        try {
            db.execute(QStringLiteral("DROP TRIGGER IF EXISTS temp.") + trigger(e, what));
        } catch (const AppError&) {
            // A trigger left would record later statements into a store no entry names: the
            // store goes, so that such a statement fails rather than fill it.
        }
    }
    m_history->dropEntry(e);
}

void ChangeHistory::Recording::commit(const QString& text, std::int64_t rows) {
    if (!m_active)
        return;
    Connection& db = m_history->m_db;
    ChangeEntry entry = m_active->entry;
    const std::int64_t usedBefore = m_active->usedBefore;
    try {
        for (const char* what : kTriggers)
            db.execute(QStringLiteral("DROP TRIGGER IF EXISTS temp.") + trigger(entry, what));
        const ResultSet last =
            db.fetch(QStringLiteral("SELECT max(rowid) FROM temp.") + quoteIdentifier(entry.store));
        entry.records = last.rowCount() > 0 ? last.integer(0, 0) : 0;
    } catch (const AppError& error) {
        end();
        Q_EMIT m_history->notRecorded(error.message());
        return;
    }
    if (entry.records == 0) {
        end(); // the action wrote no row
        return;
    }
    entry.text = text;
    entry.rows = rows;
    entry.time = QDateTime::currentDateTime();
    entry.bytes = std::max<std::int64_t>(m_history->usedTempBytes() - usedBefore, 0);
    // The store is the entry's now.
    delete std::exchange(m_active, nullptr);
    m_history->m_recording = nullptr;
    m_history->push(std::move(entry));
}

void ChangeHistory::Recording::valueWrittenInSlices(ChangeHistory* history, const QString& table,
                                                    const QString& column, std::int64_t rowid,
                                                    QByteArrayView bytes) {
    if (!history || !history->m_recording)
        return;
    const ChangeEntry& e = history->m_recording->entry;
    if (e.table.name.compare(table, Qt::CaseInsensitive) != 0 || !e.table.hasRowid())
        return;
    const qsizetype c = e.table.columns.indexOf(column);
    if (c < 0)
        return;
    Connection& db = history->m_db;
    const QString store = quoteIdentifier(e.store);
    const ResultSet last = db.fetch(QStringLiteral("SELECT rowid FROM temp.") + store +
                                        QStringLiteral(" WHERE rowid = (SELECT max(rowid) FROM "
                                                       "temp.") +
                                        store + QStringLiteral(") AND k = ?1 AND op IN (1, 3)"),
                                    std::vector<CellValue>{CellValue::fromInteger(rowid)});
    if (last.rowCount() == 0)
        return;
    copyValueInSlices(db, QStringLiteral("temp"), e.store,
                      ChangeEntry::storeColumn(static_cast<int>(c)), last.integer(0, 0), bytes);
}
