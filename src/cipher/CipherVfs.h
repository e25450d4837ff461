#pragma once

#include "cipher/CipherKey.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

struct sqlite3_vfs;

// The entry points of the loaded SQLite library that the VFS needs.
struct CipherVfsApi {
    sqlite3_vfs* (*vfs_find)(const char*) = nullptr;
    int (*vfs_register)(sqlite3_vfs*, int) = nullptr;
    const char* (*uri_parameter)(const char*, const char*) = nullptr;
    const char* (*filename_database)(const char*) = nullptr;
};

// The VFS of this program, over SQLite's default one (unix). A database opened through it with a
// URI parameter `cipherkey` (the id of a KeyRegistration) is encrypted in SQLCipher's format: its
// file, its rollback journal and its WAL hold encrypted page images, the checksums of the journal
// and the WAL as SQLCipher computes them (over the ciphertext), so that either program recovers
// the other's. A file opened without the parameter is SQLite's own file, untouched.
//
// Two names: kVfsPlain leaves SQLite's temporary files (statement journals, temporary databases,
// sorts) as they are; kVfsEncrypted, for a connection to an encrypted file, encrypts each of them
// with a random key that lives only in memory (AES-256-CTR by file offset).
inline constexpr char kVfsPlain[] = "workbench";
inline constexpr char kVfsEncrypted[] = "workbench-encrypted";

// Registers both names with the library (again after the library has been loaded anew). Returns
// false when the library lacks the default VFS or an entry point.
bool registerCipherVfs(const CipherVfsApi& api);

// An entry of the in-memory key registry: while it lives, a URI with its id() opens the file with
// its key. The id names the entry and is not the key; the key never reaches a URI or SQL text.
class KeyRegistration {
public:
    explicit KeyRegistration(std::shared_ptr<const CipherKey> key);
    ~KeyRegistration();
    KeyRegistration(const KeyRegistration&) = delete;
    KeyRegistration& operator=(const KeyRegistration&) = delete;

    const std::string& id() const { return m_id; }
    const std::shared_ptr<const CipherKey>& key() const { return m_key; }

private:
    std::string m_id;
    std::shared_ptr<const CipherKey> m_key;
};

// The file name as a SQLite URI (file:…, the path percent-encoded), with the key's id when one is
// given. Open it with SQLITE_OPEN_URI.
QByteArray cipherUri(const QString& path, const KeyRegistration* key);

// The page that failed its HMAC (or could not be encrypted) in the last failing read or write of
// an encrypted file on this thread, with the file's name; cleared when taken. SQLite reports such
// a failure as SQLITE_IOERR_DATA.
struct PageFailure {
    std::uint32_t page = 0;
    QString file;
    bool onWrite = false;
};
std::optional<PageFailure> takePageFailure();
// The user's message for a failure: which page of which file.
QString pageFailureMessage(const PageFailure& failure);
