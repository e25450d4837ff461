#pragma once

#include "connection/Connection.h"

#include <QByteArrayView>
#include <QDateTime>
#include <QObject>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

// What the history knows of a table whose rows a change wrote: the columns a write sets, how one
// row is addressed, and the columns as they were, so that a later change of them is told.
struct ChangeTable {
    QString name;
    QStringList columns;         // the settable columns, in the table's order
    QString rowid;               // how statements name the rowid; empty for a table without rowid
    std::vector<int> keyColumns; // a table without rowid: its primary key (indexes into columns)
    QString shape;               // every column as PRAGMA table_xinfo lists it

    bool hasRowid() const { return !rowid.isEmpty(); }
    // Reads the table as it is now. Throws AppError("no such table: ..."), AppError when no
    // statement can name one of its rows (its columns take rowid, _rowid_ and oid), or with
    // SQLite's message.
    static ChangeTable read(Connection& db, const QString& table);
};

// One change of the history: the rows one user action wrote, with their values before and after
// it, kept in a temporary table of the connection (the store) rather than in memory. Each row of
// the store is one row of the table as a write of the change left it or found it, in the order
// the writes ran: op 1, a row the change inserted (its values after); op 2 and 3, a row before
// and after an update (always side by side); op 4, a row the change deleted (its values before),
// a row a constraint declared ON CONFLICT REPLACE took out of the way of a write too (recorded
// before that write).
// Its column k holds the rowid (NULL for a table without rowid), c0, c1, ... the table's settable
// columns.
struct ChangeEntry {
    enum class Kind { EditRow, InsertRow, DeleteRow, DeleteRows, Paste, Import };
    enum Op { Inserted = 1, Before = 2, After = 3, Deleted = 4 };

    std::uint64_t id = 0;
    Kind kind = Kind::EditRow;
    QString text; // what the change did, as the 编辑 menu names it: "粘贴 12 行 × 3 列"
    std::int64_t rows = 0;    // the rows it touched
    QDateTime time;           // when it was written
    std::int64_t bytes = 0;   // the room its store takes
    ChangeTable table;        // the table as the change found it
    QString store;            // the name of its temporary table
    std::int64_t records = 0; // the rows of its store

    // The store's column that holds the table's settable column `column`.
    static QString storeColumn(int column) { return QStringLiteral("c") + QString::number(column); }
};

// The history of the changes this program made to rows of the open file, so that each can be
// undone and redone (ChangeReplayJob). A change is what one user action wrote: a posted row, an
// inserted or deleted row, a paste, the rows a CSV import added to a table that existed. Changes
// made otherwise (the query tab, a script, another program) are not in it.
//
// A change is recorded by temporary triggers on its table that exist only while the action runs
// (Recording): they copy every row the action inserts, updates or deletes into the change's
// store, as SQLite stored it. The stores are temporary tables of the connection: they live in
// SQLite's temporary database, which spills to a temporary file (encrypted with the file when
// the file is encrypted) and goes with the connection.
//
// The entries are kept oldest first: the first doneCount() are done (the last of them is undone
// next), the rest were undone (the first of them is redone next). A new change drops the undone
// ones. At most limits().entries entries and limits().bytes bytes of stores are kept, the oldest
// dropped first (the newest stays, however large); droppedCount() tells how many went.
//
// The history ends with the file: closing the connection (another file, a key change, the
// window's end) clears it and emits ended() with the entries it held.
class ChangeHistory : public QObject, public DatasetLink {
    Q_OBJECT
public:
    struct Limits {
        int entries = 100;
        std::int64_t bytes = std::int64_t(1) << 30;
    };

    explicit ChangeHistory(Connection& db, QObject* parent = nullptr);
    ~ChangeHistory() override;
    ChangeHistory(const ChangeHistory&) = delete;
    ChangeHistory& operator=(const ChangeHistory&) = delete;

    class Recording;

    Connection& connection() const { return m_db; }
    const std::vector<ChangeEntry>& entries() const { return m_entries; }
    size_t doneCount() const { return m_done; }
    // The entry undone next, and the one redone next (nullptr when none).
    const ChangeEntry* nextUndo() const;
    const ChangeEntry* nextRedo() const;
    // Entries dropped by the limits since the history began.
    std::int64_t droppedCount() const { return m_dropped; }
    // The room the stores take.
    std::int64_t bytes() const;
    // True while an action is being recorded.
    bool isRecording() const { return m_recording != nullptr; }

    Limits limits() const { return m_limits; }
    // Sets the limits; entries beyond them are dropped at once.
    void setLimits(Limits limits);

    // Drops every entry and its store (nothing is written to the file). Emits ended() when it
    // held entries. Never throws.
    void clear() { end(true); }
    // The connection closes: the stores go with it.
    void closeDataset() override { end(false); }

    // Called by a replay that committed: `count` entries were undone (or redone).
    void noteUndone(size_t count);
    void noteRedone(size_t count);

Q_SIGNALS:
    // The entries, their state or the limits changed.
    void changed();
    // The history ended (the file was closed): `entries` could no longer be undone or redone.
    void ended(int entries);
    // An action's change could not be recorded (`why`): it cannot be undone.
    void notRecorded(const QString& why);

private:
    friend class Recording;
    struct Active;
    // Puts a recorded entry at the end, dropping undone entries and those beyond the limits.
    void push(ChangeEntry entry);
    void dropEntry(const ChangeEntry& entry); // its store, never throws
    void end(bool dropStores);
    void applyLimits();
    // The pages the temporary database uses, in bytes (0 when it cannot be read).
    std::int64_t usedTempBytes();

    Connection& m_db;
    std::vector<ChangeEntry> m_entries;
    size_t m_done = 0;
    std::int64_t m_dropped = 0;
    std::uint64_t m_nextId = 1;
    Limits m_limits;
    Active* m_recording = nullptr;
};

// The recording of one user action's change (see ChangeHistory). While it lives, every row the
// action inserts, updates or deletes in `table` is copied into a new store; commit() makes the
// store an entry of the history, and a recording dropped without commit() drops it (the action
// failed or was stopped: whatever it wrote has been rolled back).
//
// A recording begins and ends outside the action's own transaction or savepoint (the objects it
// creates must not come back with a rollback): begin it before the action's transaction, end it
// after that transaction has ended.
//
// A recording begun while another is under way joins it: its commit and its end do nothing, and
// the outer one's commit makes one entry of both (a paste's many posted rows).
class ChangeHistory::Recording {
public:
    // Begins recording the changes of `table` (nothing at all when `history` is null). Never
    // throws: when the triggers cannot be made (the temporary database cannot be written), the
    // action goes on unrecorded and the history emits notRecorded().
    Recording(ChangeHistory* history, const QString& table, ChangeEntry::Kind kind);
    ~Recording();
    Recording(const Recording&) = delete;
    Recording& operator=(const Recording&) = delete;

    // True when this recording records (it began the recording and could).
    bool isActive() const { return m_active != nullptr; }
    // Ends the recording and keeps what it recorded as one entry described by `text`, touching
    // `rows` rows. Nothing when the action wrote no row. Never throws (a failure drops the
    // entry and emits notRecorded()).
    void commit(const QString& text, std::int64_t rows);

    // A large value written into the row after its statement, by incremental blob I/O that the
    // triggers do not see (writeValueInSlices()): the value goes into the last row the triggers
    // recorded, which is that row after the statement. Throws AppError with SQLite's message.
    // Nothing unless a recording of `table` is under way.
    static void valueWrittenInSlices(ChangeHistory* history, const QString& table,
                                     const QString& column, std::int64_t rowid,
                                     QByteArrayView bytes);

private:
    void end(); // drops the triggers and, unless kept, the store; never throws

    ChangeHistory* m_history = nullptr;
    Active* m_active = nullptr;
};
