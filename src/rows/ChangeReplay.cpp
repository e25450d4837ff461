#include "rows/ChangeReplay.h"

#include "connection/AppError.h"
#include "connection/SqlText.h"
#include "connection/SqliteLibrary.h"
#include "connection/SqliteMessage.h"
#include "connection/SqliteText.h"
#include "connection/Statement.h"
#include "connection/Transaction.h"

#include <QCoreApplication>

namespace {

// A text marked with QT_TRANSLATE_NOOP("ChangeReplay", ...), translated.
QString translated(const char* text) {
    return QCoreApplication::translate("ChangeReplay", text);
}

// The SQL that replays the rows of one entry's store. In each, ?1 is a row of the store.
struct ReplaySql {
    QString cursor;  // rowid and op of every row, in the order they are replayed
    QString matches; // a row when the table's row at the address of ?1 holds exactly its values
    QString present; // a row when the table has a row at the address of ?1
    QString remove;  // deletes the table's row at the address of ?1
    QString insert;  // inserts ?1 (with its rowid)
    QString update;  // writes ?1 (its rowid too) into the table's row at the address of ?2
    QString address; // the address of ?1, as SQL literals

    ReplaySql(const ChangeEntry& e, ChangeReplayJob::Direction direction) {
        const ChangeTable& t = e.table;
        const QString table = QStringLiteral("main.") + quoteIdentifier(t.name);
        const QString store = QStringLiteral("temp.") + quoteIdentifier(e.store);
        const QString storeRow =
            QStringLiteral(" FROM ") + store + QStringLiteral(" WHERE rowid = ");
        // The address: the rowid, or the primary key's columns.
        QStringList tableKey;
        QStringList storeKey;
        if (t.hasRowid()) {
            tableKey << t.rowid;
            storeKey << QStringLiteral("k");
        } else {
            for (const int c : t.keyColumns) {
                tableKey << quoteIdentifier(t.columns[c]);
                storeKey << ChangeEntry::storeColumn(c);
            }
        }
        const auto list = [](const QStringList& items, const QString& prefix = {}) {
            QStringList out;
            for (const QString& i : items)
                out << prefix + i;
            return QLatin1Char('(') + out.join(QLatin1Char(',')) + QLatin1Char(')');
        };
        QStringList columns; // every column the table's row takes, the rowid first
        QStringList values;  // the same of the store's row
        QStringList quoted;  // the address in literals
        if (t.hasRowid()) {
            columns << t.rowid;
            values << QStringLiteral("k");
        }
        QString same;
        for (int c = 0; c < t.columns.size(); ++c) {
            const QString name = quoteIdentifier(t.columns[c]);
            columns << name;
            values << ChangeEntry::storeColumn(c);
            // Unary + takes the column's affinity away and COLLATE BINARY its collation: the
            // stored value must be the recorded one exactly.
            same += QStringLiteral(" AND +t.") + name + QStringLiteral(" IS +h.") +
                    ChangeEntry::storeColumn(c) + QStringLiteral(" COLLATE BINARY");
        }
        for (const QString& k : std::as_const(storeKey))
            quoted << QStringLiteral("quote(") + k + QLatin1Char(')');
        const QString at = QStringLiteral(" WHERE h.rowid = ?1 AND ") +
                           list(tableKey, QStringLiteral("t.")) + QStringLiteral(" = ") +
                           list(storeKey, QStringLiteral("h."));
        cursor = QStringLiteral("SELECT rowid, op FROM ") + store +
                 QStringLiteral(" ORDER BY rowid ") +
                 (direction == ChangeReplayJob::Direction::Undo ? QStringLiteral("DESC")
                                                                : QStringLiteral("ASC"));
        const QString from = QStringLiteral("SELECT 1 FROM ") + table + QStringLiteral(" AS t, ") +
                             store + QStringLiteral(" AS h");
        present = from + at;
        matches = from + at + same;
        remove = QStringLiteral("DELETE FROM ") + table + QStringLiteral(" WHERE ") +
                 list(tableKey) + QStringLiteral(" = (SELECT ") + storeKey.join(QLatin1Char(',')) +
                 storeRow + QStringLiteral("?1)");
        // OR ABORT: a constraint declared ON CONFLICT REPLACE (or IGNORE) must refuse the write
        // rather than delete the row that holds the value now, or skip the row unseen.
        insert = QStringLiteral("INSERT OR ABORT INTO ") + table + list(columns) +
                 QStringLiteral(" SELECT ") + values.join(QLatin1Char(',')) + storeRow +
                 QStringLiteral("?1");
        update = QStringLiteral("UPDATE OR ABORT ") + table + QStringLiteral(" SET ") +
                 list(columns) + QStringLiteral(" = (SELECT ") + values.join(QLatin1Char(',')) +
                 storeRow + QStringLiteral("?1) WHERE ") + list(tableKey) +
                 QStringLiteral(" = (SELECT ") + storeKey.join(QLatin1Char(',')) + storeRow +
                 QStringLiteral("?2)");
        address = QStringLiteral("SELECT ") + quoted.join(QStringLiteral(" || ', ' || ")) +
                  storeRow + QStringLiteral("?1");
    }
};

// Keeps the connection's triggers from firing while it lives. The store holds every row the
// change wrote, those its table's own triggers wrote too: replayed with the triggers on, a
// trigger would write again what the store puts back (a stamp bumped by the undo itself), and
// the rows would no longer hold what the next check expects. Nothing when the library cannot
// turn them off.
class TriggersOff {
public:
    explicit TriggersOff(Connection& db) : m_db(db) {
        m_off = m_db.setTriggersEnabled(false).value_or(false);
    }
    ~TriggersOff() {
        if (m_off)
            m_db.setTriggersEnabled(true);
    }
    TriggersOff(const TriggersOff&) = delete;
    TriggersOff& operator=(const TriggersOff&) = delete;

private:
    Connection& m_db;
    bool m_off = false;
};

} // namespace

struct ChangeReplayJob::Statements {
    Statement cursor;
    Statement matches;
    Statement present;
    Statement remove;
    Statement insert;
    Statement update;
    QString address;
};

ChangeReplayJob::ChangeReplayJob(ChangeHistory& history, Direction direction, size_t count)
    : m_history(history), m_direction(direction) {
    const std::vector<ChangeEntry>& all = history.entries();
    const size_t done = history.doneCount();
    if (direction == Direction::Undo ? count > done : count > all.size() - done)
        throw AppError(QCoreApplication::translate("ChangeReplay",
                                                   "更改历史中没有这么多可以撤销或重做的更改"));
    for (size_t i = 0; i < count; ++i)
        m_entries.push_back(direction == Direction::Undo ? all[done - 1 - i] : all[done + i]);
    for (const ChangeEntry& e : m_entries)
        m_total += e.records;
}

ChangeReplayJob::~ChangeReplayJob() {
    cancel();
}

bool ChangeReplayJob::step(std::chrono::nanoseconds budget) {
    if (isFinished())
        return true;
    const auto deadline = std::chrono::steady_clock::now() + budget;
    // Only while this slice runs: between slices the connection is the window's.
    const TriggersOff quiet(m_history.connection());
    try {
        if (m_state == State::Ready)
            start();
        // The clock is read every 64 rows: a row takes a few microseconds.
        for (unsigned n = 1;; ++n) {
            if (!m_statements) {
                if (m_entry == m_entries.size()) {
                    finish();
                    break;
                }
                openEntry();
            }
            if (!m_statements->cursor.step()) {
                m_statements.reset();
                ++m_entry;
                continue;
            }
            replay(m_statements->cursor.integer(0),
                   static_cast<int>(m_statements->cursor.integer(1)));
            ++m_done;
            if (m_rowHook)
                m_rowHook(m_done);
            if (m_state != State::Running) // cancelled by the row hook
                break;
            if (n % 64 == 0 && std::chrono::steady_clock::now() >= deadline)
                break;
        }
    } catch (...) {
        fail(exceptionText());
    }
    return isFinished();
}

void ChangeReplayJob::start() {
    m_state = State::Running;
    Connection& db = m_history.connection();
    // Nothing is written unless every entry may be replayed: its table has the columns it had.
    for (const ChangeEntry& e : m_entries) {
        const char* format = nullptr;
        try {
            if (ChangeTable::read(db, e.table.name).shape != e.table.shape)
                format = m_direction == Direction::Undo
                             ? QT_TRANSLATE_NOOP("ChangeReplay",
                                                 "无法撤销“%1”：表 %2 的列在这项更改之后已改变，"
                                                 "它不能再撤销")
                             : QT_TRANSLATE_NOOP("ChangeReplay",
                                                 "无法重做“%1”：表 %2 的列在撤销之后已改变，它不能"
                                                 "再重做");
        } catch (const AppError&) {
            format = m_direction == Direction::Undo
                         ? QT_TRANSLATE_NOOP("ChangeReplay", "无法撤销“%1”：表 %2 已不存在")
                         : QT_TRANSLATE_NOOP("ChangeReplay", "无法重做“%1”：表 %2 已不存在");
        }
        if (format)
            throw AppError(translated(format).arg(e.text, readableName(e.table.name)));
        const ResultSet store = db.fetch(
            QStringLiteral("SELECT 1 FROM sqlite_temp_master WHERE type = 'table' AND name = ?1"),
            std::vector<CellValue>{CellValue::fromText(e.store)});
        if (store.rowCount() == 0)
            throw AppError(QCoreApplication::translate(
                               "ChangeReplay", "“%1”的记录已不在临时数据库中，它不能再撤销或重做")
                               .arg(e.text));
    }
    m_transaction = std::make_unique<Transaction>(db, TransactionMode::Immediate);
}

void ChangeReplayJob::openEntry() {
    Connection& db = m_history.connection();
    const ReplaySql sql(m_entries[m_entry], m_direction);
    m_statements.reset(new Statements{db.prepare(sql.cursor), db.prepare(sql.matches),
                                      db.prepare(sql.present), db.prepare(sql.remove),
                                      db.prepare(sql.insert), db.prepare(sql.update), sql.address});
    m_pending = 0;
}

namespace {

// Steps a statement that takes the store's row `record` (and `other`) to its end; true when it
// gave a row.
bool ask(Statement& s, std::int64_t record, std::int64_t other = 0) {
    s.reset();
    s.bind(1, CellValue::fromInteger(record));
    if (other)
        s.bind(2, CellValue::fromInteger(other));
    const bool row = s.step();
    s.reset();
    return row;
}

} // namespace

void ChangeReplayJob::replay(std::int64_t record, int op) {
    Statements& s = *m_statements;
    const bool undo = m_direction == Direction::Undo;
    // The checks: the row there holds what the change (or the undo) left, or its address is free.
    const auto holds = [&] {
        if (ask(s.matches, record))
            return;
        if (ask(s.present, record))
            refuse(record,
                   QT_TRANSLATE_NOOP("ChangeReplay",
                                     "无法撤销“%1”：表 %2 的%3在这项更改之后又被修改"
                                     "过（其他程序、触发器或查询），未写入任何内容"),
                   QT_TRANSLATE_NOOP("ChangeReplay", "无法重做“%1”：表 %2 的%3在撤销之后又被修改过"
                                                     "（其他程序、触发器或查询），未写入任何内容"));
        refuse(record,
               QT_TRANSLATE_NOOP("ChangeReplay",
                                 "无法撤销“%1”：表 %2 的%3在这项更改之后已被删除，未写入任何内容"),
               QT_TRANSLATE_NOOP("ChangeReplay",
                                 "无法重做“%1”：表 %2 的%3在撤销之后已被删除，未写入任何内容"));
    };
    const auto free = [&] {
        if (ask(s.present, record))
            refuse(
                record,
                QT_TRANSLATE_NOOP("ChangeReplay",
                                  "无法撤销“%1”：表 %2 中%3的位置已被另一行占用，未写入任何内容"),
                QT_TRANSLATE_NOOP("ChangeReplay",
                                  "无法重做“%1”：表 %2 中%3的位置已被另一行占用，未写入任何内容"));
    };
    // The writes: a refusal of SQLite's (a constraint) names the row too.
    const auto write = [&](Statement& w, std::int64_t from, std::int64_t at) {
        try {
            ask(w, from, at);
        } catch (const AppError& e) {
            const QString format =
                undo ? QCoreApplication::translate(
                           "ChangeReplay",
                           "无法撤销“%1”：表 %2 拒绝了%3：%4；已全部回滚，未写入任何内容")
                     : QCoreApplication::translate(
                           "ChangeReplay",
                           "无法重做“%1”：表 %2 拒绝了%3：%4；已全部回滚，未写入任何内容");
            const ChangeEntry& entry = m_entries[m_entry];
            throw AppError(format.arg(entry.text, readableName(entry.table.name),
                                      rowText(at ? at : from), explainedMessage(e)),
                           e.sqliteCode());
        }
    };
    switch (op) {
    case ChangeEntry::Inserted:
        if (undo) {
            holds();
            write(s.remove, record, 0);
        } else {
            free();
            write(s.insert, record, 0);
        }
        break;
    case ChangeEntry::Deleted:
        if (undo) {
            free();
            write(s.insert, record, 0);
        } else {
            holds();
            write(s.remove, record, 0);
        }
        break;
    case ChangeEntry::After:
        if (undo) {
            holds();
            m_pending = record;
        } else {
            write(s.update, record, m_pending);
        }
        break;
    case ChangeEntry::Before:
        if (undo) {
            write(s.update, record, m_pending);
        } else {
            holds();
            m_pending = record;
        }
        break;
    default:
        throw AppError(
            QCoreApplication::translate("ChangeReplay", "更改的记录已损坏，不能撤销或重做"));
    }
}

void ChangeReplayJob::refuse(std::int64_t record, const char* undoReason, const char* redoReason) {
    const ChangeEntry& e = m_entries[m_entry];
    const QString format = translated(m_direction == Direction::Undo ? undoReason : redoReason);
    throw AppError(format.arg(e.text, readableName(e.table.name), rowText(record)));
}

QString ChangeReplayJob::rowText(std::int64_t record) {
    const ChangeEntry& e = m_entries[m_entry];
    QString key;
    try {
        const ResultSet r = m_history.connection().fetch(
            m_statements->address, std::vector<CellValue>{CellValue::fromInteger(record)});
        key = r.rowCount() > 0 ? r.text(0, 0) : QString();
    } catch (const AppError&) {
    }
    return e.table.hasRowid()
               ? QCoreApplication::translate("ChangeReplay", "行（rowid = %1）").arg(key)
               : QCoreApplication::translate("ChangeReplay", "行（主键 = %1）").arg(key);
}

void ChangeReplayJob::finish() {
    m_statements.reset();
    m_transaction->commit();
    m_transaction.reset();
    m_state = State::Done;
    if (m_direction == Direction::Undo)
        m_history.noteUndone(m_entries.size());
    else
        m_history.noteRedone(m_entries.size());
}

void ChangeReplayJob::fail(const QString& message) {
    m_statements.reset();
    m_transaction.reset(); // rolls back
    m_error = message;
    m_state = State::Refused;
}

void ChangeReplayJob::cancel() {
    if (isFinished())
        return;
    m_statements.reset();
    m_transaction.reset();
    m_state = State::Cancelled;
}
