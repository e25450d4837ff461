#pragma once

#include <QByteArray>
#include <QCoreApplication>
#include <QString>

#include <array>
#include <optional>
#include <span>
#include <utility>
#include <vector>

// The hash of a key derivation or of a page's HMAC.
enum class CipherAlgorithm { Sha1, Sha256, Sha512 };

// How the page number is written into the HMAC of a page: SQLCipher 2 wrote it in the byte order
// of the machine that wrote the file, every later version in little-endian order.
enum class PageNumberOrder { LittleEndian, BigEndian };

// The settings of the formats that SQLCipher has written by default, in the order a file's format
// is looked for. SqlCipher2BigEndian is SQLCipher 2 as written on a big-endian machine.
enum class CipherPreset { SqlCipher4, SqlCipher3, SqlCipher2, SqlCipher2BigEndian, SqlCipher1 };

// Everything that, besides the password, decides how the pages of an encrypted file are laid out:
// AES-256-CBC over each page, the key derived with PBKDF2, an IV and (unless hmacAlgorithm is
// empty) an HMAC in the reserved bytes at the end of each page. Nothing here is secret: the
// settings may be remembered and shown. The salt of a file is its first 16 bytes, unless the file
// keeps a plaintext header: its salt is then kept here.
struct CipherSettings {
    Q_DECLARE_TR_FUNCTIONS(CipherSettings)

public:
    int pageSize = 4096;
    int kdfIterations = 256000;
    CipherAlgorithm kdfAlgorithm = CipherAlgorithm::Sha512;
    std::optional<CipherAlgorithm> hmacAlgorithm = CipherAlgorithm::Sha512; // empty: no HMAC
    PageNumberOrder hmacPageNumberOrder = PageNumberOrder::LittleEndian;
    // Bytes at the start of page 1 left unencrypted (0: the salt is stored there instead).
    int plaintextHeaderSize = 0;
    // The salt of a file with a plaintext header: 16 bytes; empty otherwise (or a new file's salt
    // is to be chosen at random).
    QByteArray plaintextHeaderSalt;

    static CipherSettings preset(CipherPreset preset);
    // The presets in the order a file's format is looked for: 4, 3, 2, 2 (big-endian), 1.
    static std::span<const CipherPreset> detectionOrder();

    // Bytes reserved at the end of every page: the 16-byte IV and the HMAC, rounded up to the
    // cipher's block of 16 bytes.
    int reserveBytes() const;
    // The size in bytes of an HMAC of these settings (0 without HMAC).
    int hmacSize() const;
    // Why these settings cannot be used (a user text), or nothing when they can: a page size that
    // is not a power of two from 512 to 65536, no iterations, a plaintext header that is not a
    // multiple of 16 below 100 bytes or lacks its 16-byte salt.
    std::optional<QString> problem() const;
    // The preset these settings are, when they are one.
    std::optional<CipherPreset> matchingPreset() const;
    // "SQLCipher 4", ..., "SQLCipher 2（页号大端序）", or "自定义" for other settings.
    QString label() const;
    // One line per setting for 数据库信息: pairs of a caption and its value.
    std::vector<std::pair<QString, QString>> describe() const;

    // A compact text of the settings (no secret in it), for remembering them, and back. fromText()
    // gives nothing for a text it cannot read or settings with a problem().
    QString toText() const;
    static std::optional<CipherSettings> fromText(const QString& text);

    bool operator==(const CipherSettings&) const = default;
};

// "SHA1", "SHA256", "SHA512".
QString cipherAlgorithmName(CipherAlgorithm algorithm);
std::optional<CipherAlgorithm> cipherAlgorithmFromName(const QString& name);
// The preset's label: "SQLCipher 4", "SQLCipher 3", "SQLCipher 2", "SQLCipher 2（页号大端序）",
// "SQLCipher 1".
QString cipherPresetLabel(CipherPreset preset);
