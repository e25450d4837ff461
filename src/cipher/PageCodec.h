#pragma once

#include "cipher/CipherKey.h"

#include <cstdint>
#include <memory>

// The first 16 bytes of every SQLite file: where an encrypted file keeps its salt instead.
inline constexpr unsigned char kSqliteFileHeader[16] = {'S', 'Q', 'L', 'i', 't', 'e', ' ', 'f',
                                                        'o', 'r', 'm', 'a', 't', ' ', '3', 0};

struct evp_cipher_ctx_st;
struct PageHmac;

// Encrypts and decrypts the pages of one encrypted file in SQLCipher's page format: each page
// encrypted with AES-256-CBC up to its reserved bytes, where its random IV and its HMAC (over the
// ciphertext, the IV and the page number) follow; page 1 keeps the salt (or the plaintext
// header) in its first bytes and is encrypted from there. The cipher and HMAC contexts are made
// once and reused for every page; nothing is allocated per page. One codec serves one thread at a
// time.
class PageCodec {
public:
    // Throws std::runtime_error when OpenSSL cannot make its contexts.
    explicit PageCodec(std::shared_ptr<const CipherKey> key);
    ~PageCodec();
    PageCodec(const PageCodec&) = delete;
    PageCodec& operator=(const PageCodec&) = delete;

    const CipherKey& key() const { return *m_key; }
    int pageSize() const { return m_pageSize; }
    int reserve() const { return m_reserve; }

    // Encrypts the plain page `in` (pageSize() bytes) numbered `pageNumber` (from 1) into `out`,
    // which must not overlap it. Throws std::runtime_error when OpenSSL fails.
    void encrypt(std::uint32_t pageNumber, const unsigned char* in, unsigned char* out);
    // Checks the HMAC of the encrypted page `in` in constant time and, when it holds, decrypts it
    // into `out` (which must not overlap it); page 1 gets SQLite's header text back. Returns
    // false, leaving `out` untouched, when the HMAC does not match (or, without HMAC, never).
    bool decrypt(std::uint32_t pageNumber, const unsigned char* in, unsigned char* out);

private:
    void computeHmac(std::uint32_t pageNumber, const unsigned char* page, int from,
                     unsigned char* out);

    std::shared_ptr<const CipherKey> m_key;
    int m_pageSize;
    int m_reserve;
    int m_hmacSize;
    int m_page1Offset;
    bool m_bigEndianPageNumber;
    evp_cipher_ctx_st* m_encrypt = nullptr;
    evp_cipher_ctx_st* m_decrypt = nullptr;
    std::unique_ptr<PageHmac> m_hmac;
};

// Whether the decrypted page 1 `page` carries the SQLite header that a file of `settings` must
// have: its page size, its reserve and the fixed payload fractions.
bool plausiblePageOne(const unsigned char* page, const CipherSettings& settings);
