#pragma once

#include "cipher/CipherKey.h"
#include "cipher/CipherSettings.h"

#include <QString>

#include <memory>
#include <span>

// What a file is, as far as opening it goes.
enum class FileKind {
    NewFile,       // missing or empty: opening creates it
    Plain,         // a SQLite file without encryption
    Encrypted,     // an encrypted file that the password opens, with the settings found
    NeedsPassword, // looks encrypted, and no password was given
    WrongPassword, // looks encrypted: the password is wrong or the settings are not known
    NotADatabase,  // neither a SQLite file nor an encrypted one
    Unreadable     // could not be read (the system's message in `error`)
};

struct FileFormat {
    FileKind kind = FileKind::NewFile;
    // For Encrypted: the key derived for the file (its settings in key->settings()).
    std::shared_ptr<const CipherKey> key;
    QString error;
};

// Finds the format of the file at `path` from the password typed: a plain SQLite file, or an
// encrypted one opened by the settings of `tryFirst` (for instance those that opened it last
// time) and then those of SQLCipher 4, 3, 2 and 1, each key derived once per distinct key
// derivation. A password written x'…' is a raw key. Never throws.
FileFormat findFileFormat(const QString& path, std::span<const unsigned char> password,
                          std::span<const CipherSettings> tryFirst = {});

// Whether the first bytes of a file look like an encrypted database: a size that is a whole
// number of 512-byte blocks and bytes that look random.
bool looksEncrypted(std::span<const unsigned char> head, qint64 fileSize);

// The key of a new file with `settings`: a random salt (or the plaintext header's own).
// Throws std::runtime_error when OpenSSL fails.
std::shared_ptr<const CipherKey> keyForNewFile(std::span<const unsigned char> password,
                                               const CipherSettings& settings);

// The user's message for a file that cannot be opened as asked: NeedsPassword, WrongPassword,
// NotADatabase; for Plain, the notice that a password was given for a file that has none.
QString fileFormatMessage(FileKind kind);
