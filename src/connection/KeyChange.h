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

// Changes the key of a closed database file.
// - plain -> keyed and keyed -> plain: the database is exported with sqlcipher_export into a
//   working copy beside the file (user_version carried over), the copy is checked (it opens with
//   the new key, with the plain library when it has none, and passes PRAGMA integrity_check),
//   flushed to disk, given the file's permissions, and renamed over the file in one step; the
//   folder is flushed afterwards.
// - keyed -> keyed: sqlite3_rekey on the file, its result checked, and the file checked to open
//   with the new key.
// - equal keys, or a file that does not exist yet: nothing to do.
// A working copy left by an earlier, interrupted change is removed first. On failure the file
// keeps its old contents and key, no working copy is left, and AppError carries SQLite's
// message ("Could not load SQLite library" when a library cannot be loaded).
void changeDatabaseKey(const KeyChangeRequest& request);

// The password change of the connection: closes it (which closes its datasets), changes the key
// of its file to `newPassword` and, only when that succeeded, stores the new password; then
// connects again. On failure the stored password stays, the connection is reopened as it was
// (when it was connected) and the error is rethrown. When the keyed library cannot key a file at
// all (no sqlite3_key), the file is left alone and only the password is stored.
void changeConnectionPassword(Connection& db, const QString& newPassword);
