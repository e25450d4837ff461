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

// Changes the key of a closed database file (plain -> keyed, keyed -> plain, keyed -> keyed).
// A file that the user may not write, or in a folder where the user may not create files, is
// refused before anything changes. The database is exported with sqlcipher_export into a
// working copy beside the file, created empty with the file's owner and group (where the process
// may) and permissions before a byte is written; the copy gets the settings the export drops
// (user_version, application_id, auto_vacuum, the write-ahead-log journal mode, and the page
// size when it is not encrypted), is checked (it opens with the new key, with the plain library
// when it has none, and passes PRAGMA integrity_check), flushed to disk and renamed over the file
// in one step; the folder is flushed afterwards.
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
