/*
 * Keeps secret bytes in a heap buffer owned by one object at a time. Buffers are allocated in a
 * single constructor and released only through wipe(), which cleanses them first; a move hands the
 * buffer over and leaves the source empty.
 */
#include "cipher/SecretBytes.h"

#include <QByteArray>

#include <cstring>
#include <openssl/crypto.h>
#include <utility>

SecretBytes::SecretBytes(std::size_t size) {
    if (size == 0)
        return;
    m_data = new unsigned char[size]();
    m_size = size;
}

SecretBytes::SecretBytes(std::span<const unsigned char> bytes) : SecretBytes(bytes.size()) {
    // An empty span may carry a null pointer, which memcpy must not be given.
    if (!bytes.empty())
        std::memcpy(m_data, bytes.data(), bytes.size());
}

SecretBytes SecretBytes::fromText(const QString& text) {
    QByteArray utf8 = text.toUtf8(); // a buffer of its own: the wipe below reaches it
    SecretBytes out(std::span(reinterpret_cast<const unsigned char*>(utf8.constData()),
                              static_cast<std::size_t>(utf8.size())));
    if (!utf8.isEmpty())
        OPENSSL_cleanse(utf8.data(), static_cast<std::size_t>(utf8.size()));
    return out;
}

SecretBytes::SecretBytes(SecretBytes&& other) noexcept
    : m_data(std::exchange(other.m_data, nullptr)), m_size(std::exchange(other.m_size, 0)) {}

SecretBytes& SecretBytes::operator=(SecretBytes&& other) noexcept {
    if (this != &other) {
        // The old buffer has to be cleansed and freed before its pointer is overwritten.
        wipe();
        m_data = std::exchange(other.m_data, nullptr);
        m_size = std::exchange(other.m_size, 0);
    }
    return *this;
}

bool SecretBytes::equals(std::span<const unsigned char> other) const {
    if (other.size() != m_size)
        return false;
    return m_size == 0 || CRYPTO_memcmp(m_data, other.data(), m_size) == 0;
}

void SecretBytes::wipe() {
    if (m_data) {
        // Unlike a plain memset before delete[], this call is not optimised away.
        OPENSSL_cleanse(m_data, m_size);
        delete[] m_data;
    }
    m_data = nullptr;
    m_size = 0;
}
