/*
 * Turns a password and a salt into the key material of an encrypted file: one 80-byte buffer
 * holding the 32-byte encryption key, the 32-byte HMAC key and the 16-byte salt, in that order.
 * derive() first asks parseRawKey() whether the password spells a key; if not, it runs PBKDF2 over
 * the password. Unless the password also spells the HMAC key, both paths end in
 * fromEncryptionKey(), which derives that key from the other two parts. random() fills the whole
 * buffer from OpenSSL's random source instead. OpenSSL failures surface as std::runtime_error.
 */
#include "cipher/CipherKey.h"

#include <cstring>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <stdexcept>

namespace {

const EVP_MD* digest(CipherAlgorithm algorithm) {
    switch (algorithm) {
    case CipherAlgorithm::Sha1:
        return EVP_sha1();
    case CipherAlgorithm::Sha256:
        return EVP_sha256();
    case CipherAlgorithm::Sha512:
        return EVP_sha512();
    }
    return EVP_sha512();
}

int hexDigit(unsigned char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// The HMAC key is derived from the encryption key with the salt's bytes XOR 0x3a, in two
// iterations of the settings' key derivation.
void deriveHmacKey(const unsigned char* key, const unsigned char* salt, CipherAlgorithm algorithm,
                   unsigned char* out) {
    unsigned char hmacSalt[CipherKey::kSaltSize];
    // The HMAC salt differs from the file's salt in every byte (0x00 becomes 0x3a, 0xff becomes
    // 0xc5), so the two derivations never share a salt.
    for (int i = 0; i < CipherKey::kSaltSize; ++i)
        hmacSalt[i] = static_cast<unsigned char>(salt[i] ^ 0x3a);
    CipherKey::pbkdf2({key, CipherKey::kKeySize}, hmacSalt, 2, algorithm,
                      {out, CipherKey::kKeySize});
}

} // namespace

void randomBytes(std::span<unsigned char> out) {
    if (!out.empty() && RAND_bytes(out.data(), static_cast<int>(out.size())) != 1)
        throw std::runtime_error("RAND_bytes failed");
}

void CipherKey::pbkdf2(std::span<const unsigned char> password, std::span<const unsigned char> salt,
                       int iterations, CipherAlgorithm algorithm, std::span<unsigned char> out) {
    // OpenSSL reads a password of length 0 through its pointer all the same.
    static const char empty = 0;
    const char* pass = password.empty() ? &empty : reinterpret_cast<const char*>(password.data());
    if (PKCS5_PBKDF2_HMAC(pass, static_cast<int>(password.size()), salt.data(),
                          static_cast<int>(salt.size()), iterations, digest(algorithm),
                          static_cast<int>(out.size()), out.data()) != 1)
        throw std::runtime_error("PBKDF2 failed");
}

// The length test comes first: it keeps the indexing below in range and n - 3 from wrapping
// around. Whatever fails a check here, a wrong digit count or a non-hex character included, is
// treated by derive() as an ordinary passphrase, not as an error.
std::optional<RawKey> parseRawKey(std::span<const unsigned char> password) {
    const std::size_t n = password.size();
    if (n < 3 || (password[0] != 'x' && password[0] != 'X') || password[1] != '\'' ||
        password[n - 1] != '\'')
        return std::nullopt;
    // Three characters are not digits: the x and the two quotes. A 67-byte password thus has 64
    // digits.
    const std::size_t digits = n - 3;
    if (digits != 64 && digits != 96 && digits != 160)
        return std::nullopt;
    SecretBytes bytes(digits / 2);
    for (std::size_t i = 0; i < digits / 2; ++i) {
        // Digits start at index 2, after x and the opening quote; the pair "af" gives 10 * 16 + 15
        // = 175.
        const int hi = hexDigit(password[2 + 2 * i]);
        const int lo = hexDigit(password[3 + 2 * i]);
        if (hi < 0 || lo < 0)
            return std::nullopt;
        bytes.data()[i] = static_cast<unsigned char>(hi * 16 + lo);
    }
    RawKey raw;
    const auto part = [&](std::size_t from, std::size_t size) {
        return SecretBytes(std::span<const unsigned char>(bytes.data() + from, size));
    };
    raw.key = part(0, 32);
    if (digits == 96)
        raw.salt = part(32, 16);
    // The salt sits last in both long forms, so here it starts at byte 64, after the HMAC key, and
    // not at byte 32.
    if (digits == 160) {
        raw.hmacKey = part(32, 32);
        raw.salt = part(64, 16);
    }
    return raw;
}

std::shared_ptr<const CipherKey>
CipherKey::fromEncryptionKey(std::span<const unsigned char> encryptionKey,
                             const CipherSettings& settings, std::span<const unsigned char> salt) {
    // Exactly 32 and 16 bytes are copied whatever the spans' sizes, so callers must pass at least
    // that much. Both parts have to be in place before deriveHmacKey(), which reads them from this
    // buffer and writes the gap between them.
    SecretBytes material(2 * kKeySize + kSaltSize);
    std::memcpy(material.data(), encryptionKey.data(), kKeySize);
    std::memcpy(material.data() + 2 * kKeySize, salt.data(), kSaltSize);
    deriveHmacKey(material.data(), material.data() + 2 * kKeySize, settings.kdfAlgorithm,
                  material.data() + kKeySize);
    return std::make_shared<const CipherKey>(settings, std::move(material));
}

std::shared_ptr<const CipherKey> CipherKey::derive(std::span<const unsigned char> password,
                                                   const CipherSettings& settings,
                                                   std::span<const unsigned char> salt) {
    if (std::optional<RawKey> raw = parseRawKey(password)) {
        // A salt spelled in the password wins over the one passed in.
        const std::span<const unsigned char> useSalt =
            raw->salt.isEmpty() ? salt : raw->salt.bytes();
        if (raw->hmacKey.isEmpty())
            return fromEncryptionKey(raw->key.bytes(), settings, useSalt);
        // With both keys given nothing is derived, so the settings' hash and iterations play no
        // part.
        SecretBytes material(2 * kKeySize + kSaltSize);
        std::memcpy(material.data(), raw->key.data(), kKeySize);
        std::memcpy(material.data() + kKeySize, raw->hmacKey.data(), kKeySize);
        std::memcpy(material.data() + 2 * kKeySize, useSalt.data(), kSaltSize);
        return std::make_shared<const CipherKey>(settings, std::move(material));
    }
    SecretBytes key(kKeySize);
    pbkdf2(password, salt, settings.kdfIterations, settings.kdfAlgorithm, {key.data(), key.size()});
    return fromEncryptionKey(key.bytes(), settings, salt);
}

std::shared_ptr<const CipherKey> CipherKey::random(const CipherSettings& settings) {
    // The HMAC key is random too, not derived from the encryption key as in fromEncryptionKey().
    SecretBytes material(2 * kKeySize + kSaltSize);
    randomBytes({material.data(), material.size()});
    return std::make_shared<const CipherKey>(settings, std::move(material));
}
