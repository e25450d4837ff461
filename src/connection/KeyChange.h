#pragma once

#include <QByteArray>
#include <QString>

class Connection;

// What changing the key of a database file needs: the file, its current key, the key it is to
// have, and the two library files (plain SQLite for files without a key, SQLCipher for keyed
// ones).
struct KeyChangeRequest {
    QString path;
    QByteArray oldKey; // empty: the file is not encrypted
    QByteArray newKey; // empty: the file is to be stored unencrypted
    QString plainLibrary;
    QString cipherLibrary;
};

// The name of the working copy written beside `path` while a key change runs.
QString keyChangeTempPath(const QString& path);

// Removes what a key change that did not end (the program killed, the machine stopped) left
// beside the database file at `path` (a link followed): the working copy, which holds every row
// under the new key, in the clear after a decryption, and any side file of the copy's. The file
// itself still holds its old contents under its old key then: the copy replaces it only once it
// is whole and checked, in one rename. Returns whether anything was removed. Never throws.
bool removeInterruptedKeyChange(const QString& path);

// Changes the key of a closed database file (plain -> keyed, keyed -> plain, keyed -> keyed).
// A file that the user may not write, or in a folder where the user may not create files, is
// refused before anything changes. The database is exported with sqlcipher_export into a
// working copy beside the file, created empty with the file's owner and group (where the process
// may) and permissions before a byte is written, and written without a journal; the copy gets the
// settings the export drops (user_version, application_id, auto_vacuum, and the page size when it
// is not encrypted), is checked (it opens with the new key, with the plain library when it has
// none, and passes PRAGMA integrity_check), gets the write-ahead-log journal mode when the file
// had it, is flushed to disk and renamed over the file in one step; the folder is flushed
// afterwards. A process killed meanwhile leaves the file as it was and at most the working copy
// (and, in the moment the copy takes the write-ahead log, its side files) beside it, which
// removeInterruptedKeyChange() removes.
// Equal keys, or a file that does not exist yet: nothing to do.
// A working copy left by an earlier, interrupted change is removed first. On failure the file
// keeps its old contents and key, no working copy is left, and AppError carries SQLite's
// message (a full disk: "database or disk is full"; "Could not load SQLite library" when a
// library cannot be loaded) or says what the program found.
void changeDatabaseKey(const KeyChangeRequest& request);

// The password change of the connection: closes it (which closes its datasets), changes the key
// of its file to `newPassword` and, only when that succeeded, stores the new password; then
// connects again. On failure the stored password stays, the connection is reopened as it was
// (when it was connected) and the error is rethrown. When the keyed library cannot key a file at
// all (no sqlite3_key), the file is left alone and only the password is stored.
void changeConnectionPassword(Connection& db, const QString& newPassword);
