#pragma once

#include <QByteArrayView>
#include <QString>

#include <cstdint>

class Connection;

// Large values written into their row piece by piece with SQLite's incremental blob I/O: the row
// is first written holding zeroblob(size) in the column (no copy of the value), then the bytes go
// into it in slices, and between the slices the window's events run (Connection::paceSlice()).

// Bytes written by one slice.
constexpr std::int64_t kValueSliceBytes = 4 * 1024 * 1024;
// Values at least this long are written in slices (shorter ones are bound as they are).
constexpr std::int64_t kSlicedValueBytes = 1024 * 1024;

// Whether the connection's library offers incremental blob I/O. Never throws.
bool canWriteValueInSlices(const Connection& db);
// The longest text or blob the connection's SQLite takes (SQLITE_LIMIT_LENGTH), or SQLite's
// default of 1,000,000,000 bytes when the library does not say. Never throws.
std::int64_t valueLengthLimit(const Connection& db);
// Whether the database holds its text as UTF-8 (PRAGMA encoding), so that a text's bytes may be
// written into it as they are. False when it cannot be read; never throws.
bool holdsUtf8Text(Connection& db);

// Writes `bytes` into column `column` of the row `rowid` of table `table` ("main"), whose value
// there holds exactly bytes.size() bytes (a zeroblob written for it), in slices of
// kValueSliceBytes, asking db.paceSlice() between them (and telling it the end, done == total,
// however the write ends once it has asked). Returns false when the pace stopped it
// (the bytes written so far stay: the caller's savepoint rolls them back). Throws AppError with
// SQLite's message, or when the stored value is not bytes.size() bytes long.
bool writeValueInSlices(Connection& db, const QString& table, const QString& column,
                        std::int64_t rowid, QByteArrayView bytes);
// The same into a table of `schema`, at once (no pace between the slices): a copy of a value
// that has just been written (the history's record of it). Throws as writeValueInSlices().
void copyValueInSlices(Connection& db, const QString& schema, const QString& table,
                       const QString& column, std::int64_t rowid, QByteArrayView bytes);
