#pragma once

#include "cipher/CipherKey.h"
#include "cipher/CipherSettings.h"

#include <QString>

#include <memory>

class Connection;

// What changing the key of a database file needs: the file, its current key and the key it is to
// have (null: not encrypted, or to be stored unencrypted).
struct KeyChangeRequest {
    QString path;
    std::shared_ptr<const CipherKey> oldKey;
    std::shared_ptr<const CipherKey> newKey;
    QString library = QStringLiteral("libsqlite3.so.0");
};

// The name of the working copy written beside `path` while a key change runs.
QString keyChangeTempPath(const QString& path);

// Removes what a key change that did not end (the program killed, the machine stopped) left
// beside the database file at `path` (a link followed): the working copy, which holds every row
// under the new key, in the clear after a decryption, and any side file of the copy's. The file
// itself still holds its old contents under its old key then: the copy replaces it only once it
// is whole and checked, in one rename. Returns whether anything was removed. Never throws.
bool removeInterruptedKeyChange(const QString& path);

// Changes the key of a closed database file (plain -> keyed, keyed -> plain, keyed -> keyed, and
// one encryption's settings to another's). A file that the user may not write, or in a folder
// where the user may not create files, is refused before anything changes. The database is
// copied (its schema, its rows with their rowids, the AUTOINCREMENT counters) into a working copy
// beside the file, created empty with the file's owner and group (where the process
// may) and permissions before a byte is written, and written without a journal; the copy gets the
// settings the copy does not carry (user_version, application_id, auto_vacuum, the text encoding,
// and the page size when it is not encrypted), is checked (it opens with the new key, as a plain
// file when it has none, and passes PRAGMA integrity_check), gets the write-ahead-log journal mode
// when the file had it, is flushed to disk and renamed over the file in one step; the folder is
// flushed afterwards. A process killed meanwhile leaves the file as it was and at most the working
// copy (and, in the moment the copy takes the write-ahead log, its side files) beside it, which
// removeInterruptedKeyChange() removes.
// Equal keys, or a file that does not exist yet: nothing to do.
// A working copy left by an earlier, interrupted change is removed first. On failure the file
// keeps its old contents and key, no working copy is left, and AppError carries SQLite's
// message (a full disk: "database or disk is full"; "Could not load SQLite library" when the
// library cannot be loaded) or says what the program found.
void changeDatabaseKey(const KeyChangeRequest& request);

// The password change of the connection: closes it (which closes its datasets), rewrites its
// file under `newPassword` (empty: unencrypted) with the file's own encryption settings (a plain
// file gets the preferred settings, SQLCipher 4 unless set) and, only when that succeeded, stores
// the new password; then connects again. On failure the stored password stays, the connection is
// reopened as it was (when it was connected) and the error is rethrown.
void changeConnectionPassword(Connection& db, const QString& newPassword);

// Rewrites the encrypted file of the connection with other encryption `settings`, keeping its
// password, by the same safe path. Throws AppError when the file has no password or the settings
// have a problem(), and as changeConnectionPassword() does.
void changeConnectionCipherSettings(Connection& db, const CipherSettings& settings);
