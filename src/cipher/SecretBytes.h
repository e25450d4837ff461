#pragma once

#include <QString>

#include <cstddef>
#include <span>

// Bytes that must not outlive their use (a password, a key): one buffer of their own, never
// shared copy-on-write, wiped when it is released or replaced. Move-only; compare in constant
// time.
class SecretBytes {
public:
    SecretBytes() = default;
    // `size` zero bytes.
    explicit SecretBytes(std::size_t size);
    // A copy of `bytes` in a buffer of its own.
    explicit SecretBytes(std::span<const unsigned char> bytes);
    // The UTF-8 bytes of `text`; the conversion's own buffer is wiped before it is released.
    static SecretBytes fromText(const QString& text);
    ~SecretBytes() { wipe(); }
    SecretBytes(SecretBytes&& other) noexcept;
    SecretBytes& operator=(SecretBytes&& other) noexcept;
    SecretBytes(const SecretBytes&) = delete;
    SecretBytes& operator=(const SecretBytes&) = delete;

    unsigned char* data() { return m_data; }
    const unsigned char* data() const { return m_data; }
    std::size_t size() const { return m_size; }
    bool isEmpty() const { return m_size == 0; }
    std::span<const unsigned char> bytes() const { return {m_data, m_size}; }
    // The bytes as text (the password typed), for a comparison the user asked for.
    bool equals(std::span<const unsigned char> other) const;
    // Zeroes the bytes and releases the buffer.
    void wipe();

private:
    unsigned char* m_data = nullptr;
    std::size_t m_size = 0;
};
