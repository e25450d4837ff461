/*
 * Overwrites a value already stored in a row with bytes of the same length, slice by slice through
 * an incremental blob handle. writeSlices() opens the handle, compares the lengths, writes and
 * closes. Its paced caller lets the connection stop the work between slices, while the copying one
 * runs straight through. The remaining functions answer what the connection's library and database
 * allow.
 */
#include "connection/ValueSlices.h"

#include "connection/AppError.h"
#include "connection/Connection.h"
#include "connection/ResultSet.h"
#include "connection/SqliteError.h"

#include <algorithm>
#include <utility>

#include <QCoreApplication>

namespace {

// An open incremental blob handle, closed when it goes.
class BlobHandle {
public:
    BlobHandle(const SqliteApi& api, sqlite3* db, const QString& schema, const QString& table,
               const QString& column, std::int64_t rowid)
        : m_api(api), m_db(db) {
        const QByteArray s = schema.toUtf8();
        const QByteArray t = table.toUtf8();
        const QByteArray c = column.toUtf8();
        // The flag 1 opens the value for writing; 0 would open it read-only.
        const int rc =
            api.blob_open(db, s.constData(), t.constData(), c.constData(), rowid, 1, &m_blob);
        if (rc != SQLITE_OK) {
            // Taken before the close below, since a further call on the connection can replace
            // SQLite's error message.
            const AppError error = sqliteError(api, db, rc);
            // The destructor does not run when the constructor throws, so a handle that was set
            // must be closed here.
            if (m_blob)
                api.blob_close(m_blob);
            m_blob = nullptr;
            throw error;
        }
    }
    ~BlobHandle() {
        if (m_blob)
            m_api.blob_close(m_blob);
    }
    BlobHandle(const BlobHandle&) = delete;
    BlobHandle& operator=(const BlobHandle&) = delete;

    std::int64_t size() const { return m_api.blob_bytes(m_blob); }
    void write(QByteArrayView bytes, std::int64_t offset) {
        // The casts to int lose nothing: writeSlices() has matched the total against blob_bytes(),
        // itself an int.
        const int rc = m_api.blob_write(m_blob, bytes.data(), static_cast<int>(bytes.size()),
                                        static_cast<int>(offset));
        if (rc != SQLITE_OK)
            throw sqliteError(m_api, m_db, rc);
    }
    // Closes now; a failing close (the last write) throws.
    void close() {
        // SQLite frees the handle even when closing reports an error, so the member is emptied
        // first and the destructor cannot close it twice.
        sqlite3_blob* blob = std::exchange(m_blob, nullptr);
        const int rc = m_api.blob_close(blob);
        if (rc != SQLITE_OK)
            throw sqliteError(m_api, m_db, rc);
    }

private:
    const SqliteApi& m_api;
    sqlite3* m_db;
    sqlite3_blob* m_blob = nullptr;
};

} // namespace

bool canWriteValueInSlices(const Connection& db) {
    if (!db.isConnected())
        return false;
    const SqliteApi& api = db.api();
    return api.blob_open && api.blob_write && api.blob_bytes && api.blob_close;
}

std::int64_t valueLengthLimit(const Connection& db) {
    constexpr std::int64_t kDefaultLimit = 1000 * 1000 * 1000;
    if (!db.isConnected() || !db.api().limit || !db.handle())
        return kDefaultLimit;
    // A new limit of -1 changes nothing and returns the current one.
    const int limit = db.api().limit(db.handle(), SQLITE_LIMIT_LENGTH, -1);
    return limit > 0 ? limit : kDefaultLimit;
}

bool holdsUtf8Text(Connection& db) {
    try {
        const ResultSet rows = db.fetch(QStringLiteral("PRAGMA encoding"));
        return rows.rowCount() == 1 && rows.text(0, 0) == QLatin1String("UTF-8");
    } catch (const AppError&) {
        return false;
    }
}

namespace {

// Writes the slices; `paced`: asks db.paceSlice() between them. False when the pace stopped it.
bool writeSlices(Connection& db, const QString& schema, const QString& table, const QString& column,
                 std::int64_t rowid, QByteArrayView bytes, bool paced) {
    if (!canWriteValueInSlices(db))
        throw AppError(QCoreApplication::translate("ValueSlices",
                                                   "SQLite library lacks incremental blob I/O"));
    BlobHandle blob(db.api(), db.handle(), schema, table, column, rowid);
    const std::int64_t total = bytes.size();
    // However the write ends, the pace hears of its end once it has heard of a slice.
    struct End {
        Connection& db;
        std::int64_t total;
        bool paced = false;
        ~End() {
            // Being declared after blob, this object is destroyed first: on a stop or an error the
            // call runs while the blob handle is still open.
            if (paced)
                db.paceSlice(total, total);
        }
    } end{db, total};
    // Incremental I/O cannot change the length of a value, so a mismatch is refused before the
    // first byte is written.
    if (blob.size() != total)
        throw AppError(QCoreApplication::translate("ValueSlices",
                                                   "写入的值长度为 %1 字节，而不是 %2 字节，已撤销")
                           .arg(blob.size())
                           .arg(total));
    // A value of 10 MiB goes in slices of 4, 4 and 2 MiB; the pace hears of 4 and 8 MiB here, and
    // of 10 from End. A value of one slice never asks it.
    for (std::int64_t done = 0; done < total;) {
        const std::int64_t n = std::min(kValueSliceBytes, total - done);
        blob.write(bytes.sliced(done, n), done);
        done += n;
        if (paced && done < total) {
            end.paced = true;
            if (!db.paceSlice(done, total))
                return false;
        }
    }
    // Closed explicitly because the destructor would drop the result code, and with it a failure
    // reported at the close.
    blob.close();
    return true;
}

} // namespace

bool writeValueInSlices(Connection& db, const QString& table, const QString& column,
                        std::int64_t rowid, QByteArrayView bytes) {
    return writeSlices(db, QStringLiteral("main"), table, column, rowid, bytes, true);
}

void copyValueInSlices(Connection& db, const QString& schema, const QString& table,
                       const QString& column, std::int64_t rowid, QByteArrayView bytes) {
    // The result carries nothing here: without pacing writeSlices() either returns true or throws.
    writeSlices(db, schema, table, column, rowid, bytes, false);
}
