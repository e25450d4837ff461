/*
 * Decides from the first page of a file whether it is a new, plain or encrypted database, and for
 * an encrypted one finds the key that opens it. findFileFormat reads that page and settles the
 * cases that need no key: a missing or empty file, no password, or SQLite's header where none of
 * the settings keeps one. Otherwise tryCandidates derives a key for each fitting settings entry
 * and tests it by decrypting page 1. The first entry that opens the page wins, so the order in the
 * candidate list matters. keyForNewFile supplies the key for a file still to be written.
 */
#include "cipher/FileFormat.h"

#include "cipher/PageCodec.h"

#include <QCoreApplication>
#include <QFile>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// The candidates in order, each once.
std::vector<CipherSettings> candidates(std::span<const CipherSettings> tryFirst) {
    std::vector<CipherSettings> out;
    const auto add = [&](const CipherSettings& s) {
        // Settings that report a problem are dropped here, so the trials can rely on their page
        // size and salt. A preset that the caller also passed in tryFirst keeps its earlier place.
        if (!s.problem() && std::find(out.begin(), out.end(), s) == out.end())
            out.push_back(s);
    };
    for (const CipherSettings& s : tryFirst)
        add(s);
    for (CipherPreset p : CipherSettings::detectionOrder())
        add(CipherSettings::preset(p));
    return out;
}

// Whether `page` (the first page of a file, at least settings.pageSize bytes) opens with `key`.
bool opens(const std::shared_ptr<const CipherKey>& key, const unsigned char* page) {
    PageCodec codec(key);
    std::vector<unsigned char> plain(static_cast<std::size_t>(key->settings().pageSize));
    // With an HMAC, a wrong key already fails in decrypt. Without one, decrypt returns true for
    // any key, and only the header fields of the decrypted page tell a right key from a wrong one.
    const bool ok =
        codec.decrypt(1, page, plain.data()) && plausiblePageOne(plain.data(), key->settings());
    std::fill(plain.begin(), plain.end(), 0);
    return ok;
}

FileFormat tryCandidates(const std::vector<CipherSettings>& tries,
                         const std::vector<unsigned char>& head,
                         std::span<const unsigned char> password, bool sqliteHeader,
                         bool encryptedLook);

} // namespace

bool looksEncrypted(std::span<const unsigned char> head, qint64 fileSize) {
    // SQLite's smallest page is 512 bytes and all its page sizes are multiples of that, so a file
    // of, say, 1000 bytes is ruled out before any byte is counted.
    if (fileSize < 512 || fileSize % 512 != 0 || head.size() < 512)
        return false;
    const std::size_t n = std::min<std::size_t>(head.size(), 1024);
    std::array<bool, 256> seen{};
    int distinct = 0;
    // exchange returns the old mark, so a value counts only the first time it is seen.
    for (std::size_t i = 0; i < n; ++i)
        if (!std::exchange(seen[head[i]], true))
            ++distinct;
    // Random bytes show about 221 distinct values in 512 bytes and 251 in 1024; text, or a
    // file of records, far fewer.
    return distinct >= (n >= 1024 ? 220 : 195);
}

FileFormat findFileFormat(const QString& path, std::span<const unsigned char> password,
                          std::span<const CipherSettings> tryFirst) {
    FileFormat result;
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT)
            return result; // NewFile
        result.kind = FileKind::Unreadable;
        result.error = QString::fromLocal8Bit(std::strerror(errno));
        return result;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        // A folder or a device: SQLite says why it cannot be opened.
        result.kind = FileKind::Unreadable;
        result.error = QString::fromLocal8Bit(std::strerror(errno));
        ::close(fd);
        return result;
    }
    const std::vector<CipherSettings> tries = candidates(tryFirst);
    int largestPage = 0;
    for (const CipherSettings& s : tries)
        largestPage = std::max(largestPage, s.pageSize);
    // Only page 1 is ever tested, so the largest page among the candidates is enough: with pages
    // of 1024 and 4096 bytes, a 1 MB file yields 4096 bytes and a 2048-byte file all of its 2048.
    std::vector<unsigned char> head(
        static_cast<std::size_t>(std::min<qint64>(st.st_size, largestPage)));
    std::size_t got = 0;
    // pread may return fewer bytes than asked for, so reading goes on from where it stopped.
    while (got < head.size()) {
        const ssize_t n =
            ::pread(fd, head.data() + got, head.size() - got, static_cast<off_t>(got));
        if (n <= 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    ::close(fd);
    // From here head.size() is the number of bytes really read, which the size checks below depend
    // on.
    head.resize(got);
    if (head.empty())
        return result; // an empty file is a new database
    const bool sqliteHeader = head.size() >= 16 && std::memcmp(head.data(), kSqliteFileHeader,
                                                               sizeof kSqliteFileHeader) == 0;
    const bool encryptedLook = looksEncrypted(head, st.st_size);
    // SQLite's header in the clear (its file format versions and the fixed payload fractions),
    // room reserved on every page for an IV, and no table page where page 1's own starts (byte
    // 100): an encrypted file that keeps its header plain.
    const auto version = [&](std::size_t at) { return head[at] == 1 || head[at] == 2; };
    // Page 1 holds the root of the schema table, so in a plain file byte 100 is 0x05 (interior
    // table page) or 0x0D (leaf table page). The size test comes first because it guards the reads
    // of head[18] to head[100].
    const bool keptHeader = sqliteHeader && head.size() > 100 && version(18) && version(19) &&
                            head[20] >= 16 && head[21] == 64 && head[22] == 32 && head[23] == 32 &&
                            head[100] != 0x05 && head[100] != 0x0D;
    // No key derivation is needed here: either there is no password, or the header is readable and
    // every candidate would have encrypted it.
    if (password.empty() ||
        (sqliteHeader && std::none_of(tries.begin(), tries.end(),
                                      [](const auto& s) { return s.plaintextHeaderSize > 0; }))) {
        result.kind = keptHeader
                          ? (password.empty() ? FileKind::NeedsPassword : FileKind::WrongPassword)
                      : sqliteHeader  ? FileKind::Plain
                      : encryptedLook ? FileKind::NeedsPassword
                                      : FileKind::NotADatabase;
        return result;
    }
    try {
        FileFormat found = tryCandidates(tries, head, password, sqliteHeader, encryptedLook);
        // tryCandidates answers Plain for any file with SQLite's header that no candidate opened.
        // If the header also has the marks of an encrypted file, the password or the settings did
        // not fit.
        if (found.kind == FileKind::Plain && keptHeader)
            found.kind = FileKind::WrongPassword;
        return found;
    } catch (const std::exception& e) {
        // Key derivation and the page codec report OpenSSL failures by throwing; the caller gets
        // the text in the result instead.
        result.kind = FileKind::Unreadable;
        result.error = QString::fromLocal8Bit(e.what());
        return result;
    }
}

namespace {

FileFormat tryCandidates(const std::vector<CipherSettings>& tries,
                         const std::vector<unsigned char>& head,
                         std::span<const unsigned char> password, bool sqliteHeader,
                         bool encryptedLook) {
    FileFormat result;
    // One derivation per distinct key derivation: the candidates that share one share its key.
    std::map<std::pair<int, int>, SecretBytes> derived;
    const bool raw = parseRawKey(password).has_value();
    for (const CipherSettings& s : tries) {
        // opens() reads a whole page, so a 1024-byte file cannot be tried with settings for
        // 4096-byte pages.
        if (static_cast<int>(head.size()) < s.pageSize)
            continue;
        const bool header = s.plaintextHeaderSize > 0;
        // Settings that keep the header plain fit only a file that starts with SQLite's header,
        // and the others only a file that does not.
        if (header != sqliteHeader)
            continue;
        // A file with a plain header has no room for a salt in its first 16 bytes, so the settings
        // carry it; otherwise those bytes are the salt.
        const std::span<const unsigned char> salt =
            header
                ? std::span(
                      reinterpret_cast<const unsigned char*>(s.plaintextHeaderSalt.constData()), 16)
                : std::span<const unsigned char>(head.data(), 16);
        std::shared_ptr<const CipherKey> key;
        // The map is keyed by algorithm and iterations alone, which holds only while the salt is
        // the same. Settings with a plain header bring their own salt and so stay out of it.
        if (raw || header) {
            key = CipherKey::derive(password, s, salt);
        } else {
            const std::pair<int, int> kdf{static_cast<int>(s.kdfAlgorithm), s.kdfIterations};
            auto it = derived.find(kdf);
            // Two candidates with the same algorithm and 64000 iterations, differing only in page
            // size, run PBKDF2 once; the second finds the key in the map.
            if (it == derived.end()) {
                SecretBytes k(CipherKey::kKeySize);
                CipherKey::pbkdf2(password, salt, s.kdfIterations, s.kdfAlgorithm,
                                  {k.data(), k.size()});
                it = derived.emplace(kdf, std::move(k)).first;
            }
            key = CipherKey::fromEncryptionKey(it->second.bytes(), s, salt);
        }
        if (opens(key, head.data())) {
            result.kind = FileKind::Encrypted;
            result.key = std::move(key);
            return result;
        }
    }
    // Nothing opened the page. A readable header gives Plain, bytes that do not look random give
    // NotADatabase, and the rest is WrongPassword.
    result.kind = sqliteHeader || !encryptedLook
                      ? (sqliteHeader ? FileKind::Plain : FileKind::NotADatabase)
                      : FileKind::WrongPassword;
    return result;
}

} // namespace

std::shared_ptr<const CipherKey> keyForNewFile(std::span<const unsigned char> password,
                                               const CipherSettings& settings) {
    std::array<unsigned char, CipherKey::kSaltSize> salt{};
    // The copy reads 16 bytes, so the salt in the settings must have at least that many. A fresh
    // random salt gives two files with the same password different keys.
    if (settings.plaintextHeaderSize > 0)
        std::memcpy(salt.data(), settings.plaintextHeaderSalt.constData(), salt.size());
    else
        randomBytes(salt);
    return CipherKey::derive(password, settings, salt);
}

QString fileFormatMessage(FileKind kind) {
    switch (kind) {
    case FileKind::NeedsPassword:
        return QCoreApplication::translate(
            "FileFormat",
            "该文件是加密的数据库，需要密码才能打开：请用 文件 / 打开数据库 打开并输入密码!");
    case FileKind::WrongPassword:
        return QCoreApplication::translate(
            "FileFormat",
            "无法打开该文件：密码错误，或者该文件不是数据库，或者它的加密设置不是 SQLCipher 4、3、"
            "2、1 的默认设置；如果知道它的加密设置，请用 文件 / 以加密设置打开… 打开!");
    case FileKind::NotADatabase:
        return QCoreApplication::translate(
            "FileFormat", "该文件不是数据库：它既不是 SQLite 数据库，也不像加密的数据库!");
    case FileKind::Plain:
        return QCoreApplication::translate(
            "FileFormat", "该文件是未加密的 SQLite 数据库，不需要密码；已按未加密的数据库打开。");
    // NewFile, Encrypted and Unreadable get an empty string; for Unreadable the text is in
    // FileFormat::error.
    default:
        return {};
    }
}
