#pragma once

#include "cipher/CipherSettings.h"
#include "cipher/SecretBytes.h"

#include <memory>
#include <optional>
#include <span>

// A password written x'…' with 64, 96 or 160 hex digits: a key given as it is, with no key
// derivation. 64 digits are the 32-byte key (the salt is the file's own), 96 the key and then
// the 16-byte salt, 160 the key, the 32-byte HMAC key and the salt.
struct RawKey {
    SecretBytes key;     // 32 bytes
    SecretBytes hmacKey; // 32 bytes, or empty: derived from the key and the salt
    SecretBytes salt;    // 16 bytes, or empty: the file's
};
// The raw key a password spells, or nothing when it is a passphrase.
std::optional<RawKey> parseRawKey(std::span<const unsigned char> password);

// The key material of one encrypted file: its settings, the 32-byte encryption key, the 32-byte
// HMAC key and the 16-byte salt, in one buffer that is wiped when the last user lets it go. It is
// shared (read-only) by every handle on the file, in memory only.
class CipherKey {
public:
    static constexpr int kKeySize = 32;
    static constexpr int kSaltSize = 16;

    // Derives the key of `password` for a file of `settings` whose salt is `salt` (16 bytes):
    // PBKDF2 with the settings' hash and iterations, or the raw key the password spells. Throws
    // std::runtime_error only when OpenSSL fails.
    static std::shared_ptr<const CipherKey> derive(std::span<const unsigned char> password,
                                                   const CipherSettings& settings,
                                                   std::span<const unsigned char> salt);
    // The key of a file from an encryption key already derived (the HMAC key is derived from
    // it).
    static std::shared_ptr<const CipherKey>
    fromEncryptionKey(std::span<const unsigned char> encryptionKey, const CipherSettings& settings,
                      std::span<const unsigned char> salt);
    // A random key (and salt) for a file that lives only while this process does.
    static std::shared_ptr<const CipherKey> random(const CipherSettings& settings);

    const CipherSettings& settings() const { return m_settings; }
    const unsigned char* encryptionKey() const { return m_material.data(); }
    const unsigned char* hmacKey() const { return m_material.data() + kKeySize; }
    const unsigned char* salt() const { return m_material.data() + 2 * kKeySize; }

    // PBKDF2-HMAC with `algorithm`: `out.size()` bytes. Throws std::runtime_error when OpenSSL
    // fails.
    static void pbkdf2(std::span<const unsigned char> password, std::span<const unsigned char> salt,
                       int iterations, CipherAlgorithm algorithm, std::span<unsigned char> out);

    CipherKey(const CipherSettings& settings, SecretBytes material)
        : m_settings(settings), m_material(std::move(material)) {}

private:
    CipherSettings m_settings;
    SecretBytes m_material; // key | HMAC key | salt
};

// Fills `out` from the system's random source. Throws std::runtime_error when it fails.
void randomBytes(std::span<unsigned char> out);
