#pragma once

#include "cipher/CipherSettings.h"
#include "cipher/SecretBytes.h"
#include "connection/ProgressHandler.h"
#include "connection/ResultSet.h"
#include "connection/Session.h"
#include "connection/SqliteDatabase.h"
#include "connection/SqliteLibrary.h"
#include "connection/Statement.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <atomic>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <thread>
#include <utility>
#include <vector>

class Connection;

// A lease on the connection's handle: the one way in for work that keeps the handle beyond one
// call (a query stepped on a thread of its own, a script, a rebuild or an import run in slices).
// While a lease is held, every other use of the connection (run(), prepare(), changes(), a second
// lease, ...) throws AppError("数据库正忙：…"); the holder works through the lease's session(),
// on whichever thread it lends the handle to, and a statement of the session used after the lease
// ended throws AppError instead of touching the handle. The lease ends when dropped or released;
// its holder's statements are to have stopped and been waited for by then (stop, wait, release).
//
// The pattern for work that lends the connection for a while (in place of a busy flag):
//
//     std::optional<ConnectionLease> m_lease;   // member of the work's owner
//     m_lease.emplace(db);                      // begin: throws when the handle is lent already
//     m_lease->session().prepare(...);          // the holder's work
//     m_lease.reset();                          // end (also by the owner's destructor)
//
// and a check that the handle is free is `!db.isLeased()`.
class ConnectionLease {
public:
    // Takes the lease. Throws AppError("数据库正忙：…") when another lease is held.
    explicit ConnectionLease(Connection& db);
    ~ConnectionLease() { release(); }
    ConnectionLease(const ConnectionLease&) = delete;
    ConnectionLease& operator=(const ConnectionLease&) = delete;

    // Ends the lease now (the destructor then does nothing); the session's statements are
    // refused from then on.
    void release();
    bool isHeld() const { return m_db != nullptr; }
    // The holder's session. Throws AppError once the lease has ended.
    Session& session();
    // session().prepare(sql).
    Statement prepare(const QString& sql) { return session().prepare(sql); }

private:
    Connection* m_db;
    std::shared_ptr<LeaseToken> m_token;
    Session m_session;
};

// Something that holds rows read through a connection; the connection closes it when it
// disconnects.
class DatasetLink {
public:
    virtual ~DatasetLink() = default;
    virtual void closeDataset() = 0;
};

// One row of PRAGMA table_info.
struct FieldRecord {
    int cid = 0;
    QString name;
    QString type;
    int notnull = 0;
    QString dflt_value; // empty when SQLite reports NULL
    int pk = 0;
};

// The one database connection: a file name, a password, and the SQLite connection opened on them.
// The system's SQLite serves every file, plain or encrypted: an encrypted file is read and
// written through the program's VFS with the key derived from the password at the connect.
class Connection {
public:
    Connection();
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // The library file name (a setting; tests point it elsewhere).
    QString libraryFile = QStringLiteral("libsqlite3.so.0");
    QString defaultExt = QStringLiteral(".sqb");

    // Stores the file name: blanks and control characters trimmed at both ends, defaultExt
    // appended when the last path element has no "." in it.
    void setDatabase(const QString& name);
    const QString& database() const { return m_database; }

    // Stores the password (in memory only, in one buffer; the previous bytes are wiped). Does not
    // re-key.
    void setPassword(const QString& password);
    void setPassword(SecretBytes password) { m_password = std::move(password); }
    bool hasPassword() const { return !m_password.isEmpty(); }
    // Exact, case-sensitive comparison with the stored password.
    bool passwordEquals(const QString& candidate) const;
    bool passwordEquals(std::span<const unsigned char> candidate) const {
        return m_password.equals(candidate);
    }
    // The password's UTF-8 bytes, for deriving a key. They are the connection's one copy, which
    // it wipes when the password changes and when it goes.
    std::span<const unsigned char> passwordBytes() const { return m_password.bytes(); }

    // The encryption settings to try first when the file is opened (those that opened it last
    // time, or those the user gave), and to create a new encrypted file with (SQLCipher 4 when
    // none are given). Nothing secret.
    void setPreferredCipherSettings(std::optional<CipherSettings> settings) {
        m_preferredSettings = std::move(settings);
    }
    const std::optional<CipherSettings>& preferredCipherSettings() const {
        return m_preferredSettings;
    }
    // The settings of the open encrypted file; nothing for a plain file or while closed.
    std::optional<CipherSettings> cipherSettings() const;
    // The file and its key as the connection opened them: what a handle of its own (a background
    // reader) opens, sharing the key in memory. Connected only.
    const DatabaseTarget& target() const { return m_target; }
    // What the loaded library offers (connected only).
    const SqliteFeatures& features() const { return m_library->features(); }
    // A notice of the last connect for the user, once: a password given for a file that has none
    // (the file was opened as the plain file it is, and the password dropped).
    std::optional<QString> takeOpenNotice() { return std::exchange(m_openNotice, std::nullopt); }
    // Whether the last connect failed because the password does not open the file, none was
    // given for an encrypted one, or the file is no database (the file was not opened at all).
    bool openRefused() const { return m_refused; }

    // Connects: loads the library, finds what the file is from the password (findFileFormat():
    // plain, or encrypted with the preferred settings or those of SQLCipher 4, 3, 2, 1), derives
    // its key once, opens the file (created when it does not exist, encrypted when a password is
    // given) and lets its statements wait for locks (see setBusyTimeout()). Throws
    // AppError("Could not load SQLite library"), the message of fileFormatMessage() when the
    // password does not open the file, none was given for an encrypted one or it is no database,
    // or SQLite's message when the file cannot be opened; the connection then stays closed. Does
    // nothing when connected.
    void open();
    // Closes every registered dataset, closes the SQLite connection and unloads the library.
    // Every lease is to have ended first.
    void close();
    bool isConnected() const { return m_db != nullptr; }
    // The implicit connect: connects when closed; afterwards the connection is open. Throws as
    // open().
    void ensureConnected();

    // The loaded library and the SQLite handle while connected, for the code of connection/
    // only: everything else runs its statements through run(), fetch() and execute().
    sqlite3* handle() const { return m_db ? m_db->handle() : nullptr; }
    const SqliteApi& api() const { return m_library->api(); }

    // How long a statement waits for a lock that another program holds before it fails with
    // SQLite's "database is locked" (5 s unless set). The wait is the handle's, for every
    // session.
    void setBusyTimeout(int milliseconds) { m_busyWait.timeoutMs = milliseconds; }
    int busyTimeout() const { return m_busyWait.timeoutMs; }
    // Called with true when a statement begins to wait for such a lock, and with false when that
    // statement has ended. Runs inside the statement, on the connection's thread; must not throw.
    void setBusyNotifier(std::function<void(bool waiting)> notifier) {
        m_busyWait.notify = std::move(notifier);
    }

    // The connection's own calls, one statement each, on the owner's thread while no lease is
    // held (they run through the connection's own session; a held lease makes each throw
    // AppError("数据库正忙：…")).
    //
    // Runs one statement of our own (no marker rewrite): only the first statement of `sql`, with
    // `params` bound to its parameters 1, 2, ..., stepped to its end. Returns whether it has
    // result columns and its rows. Connects implicitly. Throws AppError with SQLite's message
    // (runFirstStatement()).
    StatementOutcome run(const QString& sql, std::span<const CellValue> params = {});
    // Runs one statement as run() does and returns its rows. Throws as run().
    ResultSet fetch(const QString& sql, std::span<const CellValue> params = {});
    // Runs one statement of our own and discards its rows. Throws as fetch().
    void execute(const QString& sql, std::span<const CellValue> params = {});

    // Prepares the first statement of `sql` on the connection, for stepping row by row.
    // Connects implicitly. Throws AppError with SQLite's message.
    Statement prepare(const QString& sql);

    // Turns the handle's triggers off or on (SQLITE_DBCONFIG_ENABLE_TRIGGER): whether they were
    // on before. Nothing when closed or when the library cannot say.
    std::optional<bool> setTriggersEnabled(bool on);

    // What the connection reports of its last statements (0 while closed).
    std::int64_t lastInsertRowid() const;
    // Rows changed by the last INSERT, UPDATE or DELETE.
    int changes() const;
    // Whether a transaction is open (SQLite ends one by itself when a statement inside it is
    // interrupted or fails badly).
    bool inTransaction() const;
    // Rows changed since the connection was opened.
    std::int64_t totalChanges() const;
    // Compiles `sql` without running it: SQLite's message when it does not compile, nothing
    // when it does. Connects implicitly.
    std::optional<QString> compileError(const QString& sql);
    // Asks a statement running on this connection (on another thread) to stop as soon as it
    // can; it then fails with "interrupted" (or "database is locked", when it was waiting for a
    // lock another program holds). A statement that has not begun to run is not reached: the
    // holder also raises the flag its session stops on (Session::stopWhen()). Safe from any
    // thread while connected.
    void interrupt();
    // Whether `sql` ends with a complete SQL statement (sqlite3_complete). Connects implicitly.
    bool isCompleteStatement(const QString& sql);
    // Whether the handle is lent: a ConnectionLease is held, or a statement waits for another
    // program's lock while the window's events run (setBusyPause()). Nothing else may use the
    // connection meanwhile; a use throws AppError("数据库正忙：…").
    bool isLeased() const { return m_leased || m_pausing > 0; }

    // Reads the table names, ascending by name (byte order). Returns false and leaves `names`
    // empty when the read fails, with SQLite's message in *error when given. Connects
    // implicitly; a failed connect throws.
    bool getTableNames(QStringList& names, QString* error = nullptr);
    // Reads PRAGMA table_info of `table`. A failed read yields no records. Connects implicitly.
    QList<FieldRecord> getTableInfo(const QString& table);

    // The schema's generation: a number that grows whenever the schema may have changed. Every
    // statement of this program that may change the schema (DDL of the table and column
    // commands, a rebuild, a key change, the user's own SQL, an import) calls noteSchemaChange()
    // after it ran; readers that fix a column list remember the generation they read it in and
    // read again when it has moved.
    std::uint64_t schemaGeneration() const { return m_schemaGeneration; }
    void noteSchemaChange() {
        ++m_schemaGeneration;
        m_seenSchemaVersion.reset();
    }
    // Notices a change of the schema made by another program (or by a statement that did not
    // call noteSchemaChange()): reads PRAGMA schema_version and notes a schema change when it
    // differs from the value this connection read last. The first read after connecting, or
    // after noteSchemaChange(), only records the value. Returns schemaGeneration(). Reads
    // nothing while closed or lent to a running statement; a failing read notes a change (the
    // reader then reads anew and meets the failure itself). Never throws.
    std::uint64_t checkSchemaVersion();

    // Called, on the thread that opened the connection, instead of sleeping while a statement
    // waits for another program's lock: lets events run for about `milliseconds` and returns
    // false when the wait is to be given up (the statement then fails with SQLite's "database
    // is locked"). The connection counts as leased meanwhile, so that nothing the events do
    // runs a statement inside the waiting one. Must not throw.
    void setBusyPause(std::function<bool(int milliseconds)> pause);

    // Called, on the connection's thread, between the slices of a long write of the window's
    // thread (a large value written piece by piece, writeValueInSlices()), with the bytes
    // written so far and in all: lets the window's events run and returns false when the write
    // is to stop. The call with done == total follows the last slice (its answer is not asked
    // for). The connection counts as leased meanwhile, as during a busy pause. Must not throw.
    void setSlicePace(std::function<bool(std::int64_t done, std::int64_t total)> pace) {
        m_slicePace = std::move(pace);
    }
    // Runs the pace (true when none is set). Never throws.
    bool paceSlice(std::int64_t done, std::int64_t total);

    void registerDataset(DatasetLink* dataset);
    void unregisterDataset(DatasetLink* dataset);

    // A reader of this program on a handle of its own (a view's copy) that holds the file's read
    // lock for long: when a statement of this connection must wait for a lock, `release` is
    // called first (on the waiting statement's thread), so that the connection never waits for
    // this program itself. `release` must be safe from any thread and must not throw; the reader
    // is removed (by its `key`) before it goes. Both safe from any thread.
    void addOwnReader(const void* key, std::function<void()> release);
    void removeOwnReader(const void* key);

private:
    friend class Session;
    friend class Transaction;
    friend void rollBackUserTransaction(Connection& db);
    QString m_database;
    SecretBytes m_password;
    std::optional<CipherSettings> m_preferredSettings;
    DatabaseTarget m_target;
    std::optional<QString> m_openNotice;
    bool m_refused = false;
    // Declared before the handle, which it serves: it goes after the handle has closed.
    BusyWait m_busyWait;
    std::unique_ptr<SqliteLibrary> m_library;
    // Declared after the library: the handle is closed before the library is unloaded.
    std::unique_ptr<SqliteDatabase> m_db;
    // The handle's one progress handler, removed before the handle closes.
    std::unique_ptr<ProgressHandler> m_progress;
    // The connection's own session, for its one-statement calls.
    Session m_own{*this, nullptr};
    // The session of those calls: throws AppError("数据库正忙：…") while the handle is lent;
    // connects implicitly and finalizes the statements left by ended leases.
    Session& ownSession();
    // Statements dropped after their lease ended wait in these tokens to be finalized.
    std::vector<std::shared_ptr<LeaseToken>> m_endedLeases;
    void finalizeLeftStatements();
    std::vector<DatasetLink*> m_datasets;
    std::mutex m_ownReadersMutex;
    std::vector<std::pair<const void*, std::function<void()>>> m_ownReaders;
    void releaseOwnReaders();
    friend class ConnectionLease;
    // Throws AppError("数据库正忙：…") when the handle is lent; asserts the owner thread.
    void checkFree() const;
    void assertOwnerThread() const;
    bool m_leased = false;
    // Runs `pause` (the window's events) with the handle counted as leased; false when it throws.
    bool whilePausing(const std::function<bool()>& pause);
    int m_pausing = 0;
    std::function<bool(int)> m_pause;
    std::function<bool(std::int64_t, std::int64_t)> m_slicePace;
    std::thread::id m_ownerThread = std::this_thread::get_id();
    std::uint64_t m_schemaGeneration = 0;
    std::optional<std::int64_t> m_seenSchemaVersion; // PRAGMA schema_version as read last
};

// Overwrites a byte array's bytes with zeros where they lie, then empties it. Every copy that
// shares the bytes sees the zeros: a secret is kept in one buffer, which its owner wipes once no
// one needs it any more.
void wipeBytes(QByteArray& bytes);
