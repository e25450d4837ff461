#include "cipher/PageCodec.h"

#include <cstring>
#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <stdexcept>

namespace {

constexpr int kIvSize = 16;

void check(int ok, const char* what) {
    if (ok != 1)
        throw std::runtime_error(what);
}

const char* digestName(CipherAlgorithm algorithm) {
    switch (algorithm) {
    case CipherAlgorithm::Sha1:
        return "SHA1";
    case CipherAlgorithm::Sha256:
        return "SHA256";
    case CipherAlgorithm::Sha512:
        return "SHA512";
    }
    return "SHA512";
}

} // namespace

bool plausiblePageOne(const unsigned char* page, const CipherSettings& settings) {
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
        EVP_CIPHER_CTX_free(m_encrypt);
        EVP_CIPHER_CTX_free(m_decrypt);
        throw std::runtime_error("EVP_CIPHER_CTX_new failed");
    }
    try {
        check(EVP_EncryptInit_ex(m_encrypt, EVP_aes_256_cbc(), nullptr, m_key->encryptionKey(),
                                 nullptr),
              "EVP_EncryptInit_ex failed");
        check(EVP_DecryptInit_ex(m_decrypt, EVP_aes_256_cbc(), nullptr, m_key->encryptionKey(),
                                 nullptr),
              "EVP_DecryptInit_ex failed");
        EVP_CIPHER_CTX_set_padding(m_encrypt, 0);
        EVP_CIPHER_CTX_set_padding(m_decrypt, 0);
        if (m_hmacSize > 0) {
            EVP_MAC* mac = EVP_MAC_fetch(nullptr, "HMAC", nullptr);
            if (!mac)
                throw std::runtime_error("EVP_MAC_fetch failed");
            m_hmac = EVP_MAC_CTX_new(mac);
            EVP_MAC_free(mac); // the context keeps its own reference
            if (!m_hmac)
                throw std::runtime_error("EVP_MAC_CTX_new failed");
            OSSL_PARAM params[] = {
                OSSL_PARAM_construct_utf8_string(
                    OSSL_MAC_PARAM_DIGEST,
                    const_cast<char*>(digestName(*m_key->settings().hmacAlgorithm)), 0),
                OSSL_PARAM_construct_end()};
            check(EVP_MAC_init(m_hmac, m_key->hmacKey(), CipherKey::kKeySize, params),
                  "EVP_MAC_init failed");
        }
    } catch (...) {
        EVP_CIPHER_CTX_free(m_encrypt);
        EVP_CIPHER_CTX_free(m_decrypt);
        EVP_MAC_CTX_free(m_hmac);
        throw;
    }
}

PageCodec::~PageCodec() {
    EVP_CIPHER_CTX_free(m_encrypt);
    EVP_CIPHER_CTX_free(m_decrypt);
    EVP_MAC_CTX_free(m_hmac);
}

void PageCodec::computeHmac(std::uint32_t pageNumber, const unsigned char* page, int from,
                            unsigned char* out) {
    unsigned char number[4];
    for (int i = 0; i < 4; ++i) {
        const int shift = m_bigEndianPageNumber ? 24 - 8 * i : 8 * i;
        number[i] = static_cast<unsigned char>(pageNumber >> shift);
    }
    const int end = m_pageSize - m_reserve + kIvSize; // the ciphertext and the IV
    std::size_t length = 0;
    check(EVP_MAC_init(m_hmac, nullptr, 0, nullptr), "EVP_MAC_init failed");
    check(EVP_MAC_update(m_hmac, page + from, static_cast<std::size_t>(end - from)),
          "EVP_MAC_update failed");
    check(EVP_MAC_update(m_hmac, number, sizeof number), "EVP_MAC_update failed");
    check(EVP_MAC_final(m_hmac, out, &length, static_cast<std::size_t>(m_hmacSize)),
          "EVP_MAC_final failed");
}

void PageCodec::encrypt(std::uint32_t pageNumber, const unsigned char* in, unsigned char* out) {
    const int from = pageNumber == 1 ? m_page1Offset : 0;
    const int dataEnd = m_pageSize - m_reserve;
    if (pageNumber == 1) {
        if (m_key->settings().plaintextHeaderSize > 0)
            std::memcpy(out, in, static_cast<std::size_t>(from));
        else
            std::memcpy(out, m_key->salt(), CipherKey::kSaltSize);
    }
    unsigned char* iv = out + dataEnd;
    randomBytes({iv, kIvSize});
    std::memset(iv + kIvSize, 0, static_cast<std::size_t>(m_reserve - kIvSize));
    int written = 0;
    check(EVP_EncryptInit_ex(m_encrypt, nullptr, nullptr, nullptr, iv),
          "EVP_EncryptInit_ex failed");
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
        if (CRYPTO_memcmp(expected, iv + kIvSize, static_cast<std::size_t>(m_hmacSize)) != 0)
            return false;
    }
    int written = 0;
    check(EVP_DecryptInit_ex(m_decrypt, nullptr, nullptr, nullptr, iv),
          "EVP_DecryptInit_ex failed");
    check(EVP_DecryptUpdate(m_decrypt, out + from, &written, in + from, dataEnd - from),
          "EVP_DecryptUpdate failed");
    std::memcpy(out + dataEnd, in + dataEnd, static_cast<std::size_t>(m_reserve));
    if (pageNumber == 1) {
        if (m_key->settings().plaintextHeaderSize > 0)
            std::memcpy(out, in, static_cast<std::size_t>(from));
        else
            std::memcpy(out, kSqliteFileHeader, sizeof kSqliteFileHeader);
    }
    return true;
}
