/*
 * Encrypts and decrypts single database pages with AES-256-CBC, and authenticates them with an
 * HMAC when the settings ask for one. Each stored page is ciphertext followed by a reserved tail
 * that holds the IV, then the HMAC. encrypt fills the IV, encrypts, and computes the HMAC over the
 * result; decrypt checks the HMAC first and decrypts only if it matches. Page 1 differs, as it
 * starts with the salt or a plain header. The cipher contexts and the HMAC's working state are
 * reused from call to call, so one codec must not serve two threads at once.
 */
#include "cipher/PageCodec.h"

#include <cstring>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/sha.h>
#include <stdexcept>

// The hash functions themselves, without the provider layer (OpenSSL 3 marks them deprecated): a
// page's HMAC starts from the keyed states computed once (RFC 2104), with no allocation per page.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

// HMAC with one key over SHA1, SHA256 or SHA512: the inner and outer states after the key's
// padded blocks, copied for every message.
struct PageHmac {
    CipherAlgorithm algorithm;
    // The algorithm decides which member is in use; start, update and finish all switch on it, so
    // it must not change after construction.
    union State {
        SHA_CTX sha1;
        SHA256_CTX sha256;
        SHA512_CTX sha512;
    };
    State inner{};
    State outer{};
    // Scratch state for compute, kept apart so that inner and outer stay as the constructor left
    // them.
    State work{};

    PageHmac(CipherAlgorithm a, const unsigned char* key, std::size_t keySize) : algorithm(a) {
        // HMAC pads the key to the hash's block size, which is 128 bytes for SHA512 and 64 for
        // SHA1 and SHA256.
        const std::size_t block = a == CipherAlgorithm::Sha512 ? 128 : 64;
        unsigned char pad[128] = {};
        std::memcpy(pad, key, std::min(keySize, block)); // the keys here are 32 bytes
        for (std::size_t i = 0; i < block; ++i)
            pad[i] ^= 0x36;
        start(inner);
        update(inner, pad, block);
        // Takes the inner pad off and puts the outer one on in a single step: a key byte 0xA0
        // became 0x96 above and becomes 0xFC here, which is 0xA0 ^ 0x5c.
        for (std::size_t i = 0; i < block; ++i)
            pad[i] ^= 0x36 ^ 0x5c;
        start(outer);
        update(outer, pad, block);
        OPENSSL_cleanse(pad, sizeof pad);
    }
    // The keyed states are enough to compute valid HMACs without the key, so they are wiped like a
    // key.
    ~PageHmac() {
        OPENSSL_cleanse(&inner, sizeof inner);
        OPENSSL_cleanse(&outer, sizeof outer);
        OPENSSL_cleanse(&work, sizeof work);
    }
    std::size_t size() const {
        return algorithm == CipherAlgorithm::Sha1     ? 20
               : algorithm == CipherAlgorithm::Sha256 ? 32
                                                      : 64;
    }
    void start(State& s) const {
        switch (algorithm) {
        case CipherAlgorithm::Sha1:
            SHA1_Init(&s.sha1);
            break;
        case CipherAlgorithm::Sha256:
            SHA256_Init(&s.sha256);
            break;
        case CipherAlgorithm::Sha512:
            SHA512_Init(&s.sha512);
            break;
        }
    }
    void update(State& s, const unsigned char* data, std::size_t n) const {
        switch (algorithm) {
        case CipherAlgorithm::Sha1:
            SHA1_Update(&s.sha1, data, n);
            break;
        case CipherAlgorithm::Sha256:
            SHA256_Update(&s.sha256, data, n);
            break;
        case CipherAlgorithm::Sha512:
            SHA512_Update(&s.sha512, data, n);
            break;
        }
    }
    void finish(State& s, unsigned char* out) const {
        switch (algorithm) {
        case CipherAlgorithm::Sha1:
            SHA1_Final(out, &s.sha1);
            break;
        case CipherAlgorithm::Sha256:
            SHA256_Final(out, &s.sha256);
            break;
        case CipherAlgorithm::Sha512:
            SHA512_Final(out, &s.sha512);
            break;
        }
    }
    // The HMAC of `a` followed by `b` into `out` (size() bytes).
    void compute(const unsigned char* a, std::size_t aSize, const unsigned char* b,
                 std::size_t bSize, unsigned char* out) {
        unsigned char digest[64];
        // Finishing a hash uses up its state, so each message works on a copy. The inner hash
        // covers a and b, and the outer hash covers that digest.
        work = inner;
        update(work, a, aSize);
        update(work, b, bSize);
        finish(work, digest);
        work = outer;
        update(work, digest, size());
        finish(work, out);
    }
};
#pragma GCC diagnostic pop

namespace {

constexpr int kIvSize = 16;

// The OpenSSL calls checked here return 1 on success; any other value becomes an exception.
void check(int ok, const char* what) {
    if (ok != 1)
        throw std::runtime_error(what);
}

} // namespace

// Needs the first 24 bytes of a decrypted page. Where the salt took the place of the header text,
// decrypt writes that text itself, so the comparison proves nothing about the key there; the
// fields from byte 16 on do.
bool plausiblePageOne(const unsigned char* page, const CipherSettings& settings) {
    // The page size is stored big-endian in two bytes, where 65536 does not fit and is written as
    // 1: 0x10 0x00 gives 4096, and 0x00 0x01 gives 65536.
    const int storedSize = page[16] << 8 | page[17];
    const int pageSize = storedSize == 1 ? 65536 : storedSize;
    return std::memcmp(page, kSqliteFileHeader, sizeof kSqliteFileHeader) == 0 &&
           pageSize == settings.pageSize && (page[18] == 1 || page[18] == 2) &&
           (page[19] == 1 || page[19] == 2) && page[20] == settings.reserveBytes() &&
           page[21] == 64 && page[22] == 32 && page[23] == 32;
}

PageCodec::PageCodec(std::shared_ptr<const CipherKey> key)
    : m_key(std::move(key)), m_pageSize(m_key->settings().pageSize),
      m_reserve(m_key->settings().reserveBytes()), m_hmacSize(m_key->settings().hmacSize()),
      m_page1Offset(m_key->settings().plaintextHeaderSize > 0
                        ? m_key->settings().plaintextHeaderSize
                        : CipherKey::kSaltSize),
      m_bigEndianPageNumber(m_key->settings().hmacPageNumberOrder == PageNumberOrder::BigEndian) {
    m_encrypt = EVP_CIPHER_CTX_new();
    m_decrypt = EVP_CIPHER_CTX_new();
    if (!m_encrypt || !m_decrypt) {
        // Either one may have been allocated; freeing a null context does nothing.
        EVP_CIPHER_CTX_free(m_encrypt);
        EVP_CIPHER_CTX_free(m_decrypt);
        throw std::runtime_error("EVP_CIPHER_CTX_new failed");
    }
    try {
        // The cipher and key are set once here. Each page then passes null for both and changes
        // only the IV, which saves repeating the key setup.
        check(EVP_EncryptInit_ex(m_encrypt, EVP_aes_256_cbc(), nullptr, m_key->encryptionKey(),
                                 nullptr),
              "EVP_EncryptInit_ex failed");
        check(EVP_DecryptInit_ex(m_decrypt, EVP_aes_256_cbc(), nullptr, m_key->encryptionKey(),
                                 nullptr),
              "EVP_DecryptInit_ex failed");
        // The ciphertext must be exactly as long as the data, so padding is off. With it on,
        // decryption would also hold back the last block until a final call, and none is made.
        EVP_CIPHER_CTX_set_padding(m_encrypt, 0);
        EVP_CIPHER_CTX_set_padding(m_decrypt, 0);
        if (m_hmacSize > 0)
            m_hmac = std::make_unique<PageHmac>(*m_key->settings().hmacAlgorithm, m_key->hmacKey(),
                                                CipherKey::kKeySize);
    } catch (...) {
        // The destructor does not run when a constructor throws, so the contexts are freed here.
        EVP_CIPHER_CTX_free(m_encrypt);
        EVP_CIPHER_CTX_free(m_decrypt);
        throw;
    }
}

PageCodec::~PageCodec() {
    EVP_CIPHER_CTX_free(m_encrypt);
    EVP_CIPHER_CTX_free(m_decrypt);
}

void PageCodec::computeHmac(std::uint32_t pageNumber, const unsigned char* page, int from,
                            unsigned char* out) {
    unsigned char number[4];
    for (int i = 0; i < 4; ++i) {
        // Page 258 (0x0102) gives the bytes 00 00 01 02 in big-endian order and 02 01 00 00 in
        // little-endian order. Hashing the number ties a page to its place, so a page copied to
        // another position fails the check.
        const int shift = m_bigEndianPageNumber ? 24 - 8 * i : 8 * i;
        number[i] = static_cast<unsigned char>(pageNumber >> shift);
    }
    // With 4096-byte pages and a reserve of 80, end is 4032; page 1 with a 16-byte salt then
    // hashes 4016 bytes, and other pages 4032.
    const int end = m_pageSize - m_reserve + kIvSize; // the ciphertext and the IV
    m_hmac->compute(page + from, static_cast<std::size_t>(end - from), number, sizeof number, out);
}

void PageCodec::encrypt(std::uint32_t pageNumber, const unsigned char* in, unsigned char* out) {
    const int from = pageNumber == 1 ? m_page1Offset : 0;
    const int dataEnd = m_pageSize - m_reserve;
    if (pageNumber == 1) {
        // The salt can overwrite the first 16 bytes because they are the same constant text in
        // every SQLite file, which decrypt puts back.
        if (m_key->settings().plaintextHeaderSize > 0)
            std::memcpy(out, in, static_cast<std::size_t>(from));
        else
            std::memcpy(out, m_key->salt(), CipherKey::kSaltSize);
    }
    unsigned char* iv = out + dataEnd;
    // The IV has to be in place before the page is encrypted and before the HMAC, which covers it.
    randomBytes({iv, kIvSize});
    // Clears what the HMAC may leave unused: a reserve of 48 with a 20-byte HMAC ends in 12 zero
    // bytes.
    std::memset(iv + kIvSize, 0, static_cast<std::size_t>(m_reserve - kIvSize));
    int written = 0;
    check(EVP_EncryptInit_ex(m_encrypt, nullptr, nullptr, nullptr, iv),
          "EVP_EncryptInit_ex failed");
    // The length must be a multiple of 16, as there is no padding: 4096 - 80 - 16 is 4000, or 250
    // blocks.
    check(EVP_EncryptUpdate(m_encrypt, out + from, &written, in + from, dataEnd - from),
          "EVP_EncryptUpdate failed");
    if (m_hmacSize > 0)
        computeHmac(pageNumber, out, from, iv + kIvSize);
}

bool PageCodec::decrypt(std::uint32_t pageNumber, const unsigned char* in, unsigned char* out) {
    const int from = pageNumber == 1 ? m_page1Offset : 0;
    const int dataEnd = m_pageSize - m_reserve;
    const unsigned char* iv = in + dataEnd;
    if (m_hmacSize > 0) {
        unsigned char expected[64];
        computeHmac(pageNumber, in, from, expected);
        // On a mismatch out has not been touched. A false result means a wrong key or a changed
        // page, while an OpenSSL failure throws.
        if (CRYPTO_memcmp(expected, iv + kIvSize, static_cast<std::size_t>(m_hmacSize)) != 0)
            return false;
    }
    int written = 0;
    check(EVP_DecryptInit_ex(m_decrypt, nullptr, nullptr, nullptr, iv),
          "EVP_DecryptInit_ex failed");
    check(EVP_DecryptUpdate(m_decrypt, out + from, &written, in + from, dataEnd - from),
          "EVP_DecryptUpdate failed");
    // The tail is copied as stored, so out needs room for the full page and not just the data.
    std::memcpy(out + dataEnd, in + dataEnd, static_cast<std::size_t>(m_reserve));
    if (pageNumber == 1) {
        if (m_key->settings().plaintextHeaderSize > 0)
            std::memcpy(out, in, static_cast<std::size_t>(from));
        else
            std::memcpy(out, kSqliteFileHeader, sizeof kSqliteFileHeader);
    }
    return true;
}
