/*
 * Checks how a database file is classified from its content and a password, how cipher settings
 * turn into text and back, and how single pages are encrypted and authenticated. findFileFormat is
 * the centre: it yields a kind and, for an encrypted file, a key that carries the settings found.
 * The file tests work in a temporary directory of their own, on copied samples or on files made
 * there. The page test needs no file and drives PageCodec with a key made for a new one.
 */
#include "cipher/CipherKey.h"
#include "cipher/CipherSettings.h"
#include "cipher/FileFormat.h"
#include "cipher/PageCodec.h"
#include "connection/Connection.h"
#include "support/TempDir.h"

#include <QFile>
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// Borrows the caller's memory and leaves out the closing null, so the text must outlive the span.
// The tests pass an empty span where no password is given.
std::span<const unsigned char> bytes(const char* text) {
    return {reinterpret_cast<const unsigned char*>(text), std::strlen(text)};
}

// QFile::copy does not overwrite, so a sample can be copied once into a directory. A failed copy
// is recorded but the path is still returned.
QString vector(const TempDir& dir, const char* name) {
    const QString copy = dir.file(QString::fromLatin1(name));
    const bool copied =
        QFile::copy(QStringLiteral(WORKBENCH_VECTORS_DIR "/") + QString::fromLatin1(name), copy);
    EXPECT_TRUE(copied) << name;
    return copy;
}

// ASSERT_TRUE leaves just this helper, so a test goes on after a failed open. The data is flushed
// when f is destroyed.
void writeFile(const QString& path, const QByteArray& data) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(data);
}

struct Sample {
    const char* file;
    CipherPreset preset;
};

} // namespace

TEST(CipherFormat, EachSampleFileIsFoundWithItsPresetByItsPassword) {
    const TempDir dir;
    const Sample samples[] = {{"sqlcipher-4.0-testkey.db", CipherPreset::SqlCipher4},
                              {"sqlcipher-3.0-testkey.db", CipherPreset::SqlCipher3},
                              {"sqlcipher-2.0-le-testkey.db", CipherPreset::SqlCipher2},
                              {"sqlcipher-2.0-be-testkey.db", CipherPreset::SqlCipher2BigEndian},
                              {"sqlcipher-1.1.8-testkey.db", CipherPreset::SqlCipher1}};
    for (const Sample& s : samples) {
        SCOPED_TRACE(s.file);
        const QString path = vector(dir, s.file);
        const FileFormat found = findFileFormat(path, bytes("testkey"));
        // Must stop here on failure, because the next check dereferences found.key.
        ASSERT_EQ(found.kind, FileKind::Encrypted);
        EXPECT_EQ(found.key->settings(), CipherSettings::preset(s.preset));
        // One letter in the other case is a wrong password; an empty one is reported as missing
        // instead.
        EXPECT_EQ(findFileFormat(path, bytes("testkeY")).kind, FileKind::WrongPassword);
        EXPECT_EQ(findFileFormat(path, {}).kind, FileKind::NeedsPassword);
    }
}

TEST(CipherFormat, RawKeyOpensTheFileAsItsPassphraseDoes) {
    const TempDir dir;
    const QString path = vector(dir, "sqlcipher-4.0-testkey.db");
    const FileFormat byPassword = findFileFormat(path, bytes("testkey"));
    ASSERT_EQ(byPassword.kind, FileKind::Encrypted);
    // toHex turns the 32 key bytes into 64 lowercase digits.
    const QByteArray key =
        QByteArray(reinterpret_cast<const char*>(byPassword.key->encryptionKey()),
                   CipherKey::kKeySize)
            .toHex();
    const QByteArray salt =
        QByteArray(reinterpret_cast<const char*>(byPassword.key->salt()), 16).toHex();
    // The prefix and the digits may be in either case, and the 64 key digits may be followed by
    // the 32 digits of the file's own salt.
    for (const QByteArray& raw :
         {"x'" + key + "'", "X'" + key.toUpper() + "'", "x'" + key + salt + "'"}) {
        SCOPED_TRACE(raw.constData());
        const FileFormat found = findFileFormat(path, bytes(raw.constData()));
        ASSERT_EQ(found.kind, FileKind::Encrypted);
        EXPECT_EQ(found.key->settings(), CipherSettings::preset(CipherPreset::SqlCipher4));
    }
    // Not a raw key: one digit short, a stray character, a wrong salt.
    for (const QByteArray& wrong : {"x'" + key.left(63) + "'", "x'" + key.left(63) + "g'",
                                    "x'" + key + QByteArray(32, '0') + "'"}) {
        SCOPED_TRACE(wrong.constData());
        // The third text is well formed, with 64 + 32 digits, and its key is right; the salt alone
        // makes it fail.
        EXPECT_EQ(findFileFormat(path, bytes(wrong.constData())).kind, FileKind::WrongPassword);
    }
}

TEST(CipherFormat, PlainNewAndForeignFilesAreToldApart) {
    const TempDir dir;
    // The length 16 takes in the literal's closing null, which is part of SQLite's header: 15
    // characters and one zero byte.
    QByteArray plain("SQLite format 3", 16);
    plain.append(QByteArray(4096 - 16, '\0'));
    writeFile(dir.file(QStringLiteral("plain.db")), plain);
    writeFile(dir.file(QStringLiteral("empty.db")), {});
    writeFile(dir.file(QStringLiteral("text.db")), QByteArray(4096, 'a'));
    EXPECT_EQ(findFileFormat(dir.file(QStringLiteral("plain.db")), bytes("pw")).kind,
              FileKind::Plain);
    EXPECT_EQ(findFileFormat(dir.file(QStringLiteral("plain.db")), {}).kind, FileKind::Plain);
    EXPECT_EQ(findFileFormat(dir.file(QStringLiteral("empty.db")), bytes("pw")).kind,
              FileKind::NewFile);
    EXPECT_EQ(findFileFormat(dir.file(QStringLiteral("missing.db")), bytes("pw")).kind,
              FileKind::NewFile);
    EXPECT_EQ(findFileFormat(dir.file(QStringLiteral("text.db")), bytes("pw")).kind,
              FileKind::NotADatabase);
    EXPECT_EQ(findFileFormat(dir.file(QStringLiteral("text.db")), {}).kind, FileKind::NotADatabase);

    // An encrypted file that keeps SQLite's header in the clear is no plain file: its settings
    // are needed, and without them it is said to need them (or a password).
    CipherSettings header = CipherSettings::preset(CipherPreset::SqlCipher4);
    header.kdfIterations = 2;
    // The clear part covers the first 16 bytes, where the salt would otherwise stand, so the salt
    // has to be supplied with the settings.
    header.plaintextHeaderSize = 32;
    header.plaintextHeaderSalt = QByteArray(16, '\x5a');
    const QString kept = dir.file(QStringLiteral("kept-header.db"));
    {
        // The connection lives in its own scope so that it is gone before the file is examined.
        Connection db;
        db.setDatabase(kept);
        db.setPassword(QStringLiteral("pw"));
        db.setPreferredCipherSettings(header);
        db.open();
        db.execute(QStringLiteral("CREATE TABLE t(x)"));
    }
    // The password is right, but the built-in formats do not fit this file, so it counts as wrong
    // until the settings are passed as candidates below.
    EXPECT_EQ(findFileFormat(kept, bytes("pw")).kind, FileKind::WrongPassword);
    EXPECT_EQ(findFileFormat(kept, {}).kind, FileKind::NeedsPassword);
    const CipherSettings remembered[] = {header};
    EXPECT_EQ(findFileFormat(kept, bytes("pw"), remembered).kind, FileKind::Encrypted);
}

TEST(CipherFormat, SettingsGiveTheirReserveAndSurviveTheirText) {
    // The reserve is a 16-byte IV plus the HMAC, rounded up to 16: 16 + 64 = 80 for SHA-512, 16 +
    // 20 = 36 and so 48 for SHA-1, 16 with no HMAC.
    struct Case {
        CipherPreset preset;
        int reserve;
    } cases[] = {{CipherPreset::SqlCipher4, 80},
                 {CipherPreset::SqlCipher3, 48},
                 {CipherPreset::SqlCipher2BigEndian, 48},
                 {CipherPreset::SqlCipher1, 16}};
    for (const Case& c : cases) {
        const CipherSettings s = CipherSettings::preset(c.preset);
        EXPECT_EQ(s.reserveBytes(), c.reserve);
        EXPECT_EQ(CipherSettings::fromText(s.toText()), s);
        EXPECT_EQ(s.matchingPreset(), c.preset);
    }
    CipherSettings custom;
    custom.pageSize = 8192;
    custom.hmacAlgorithm = CipherAlgorithm::Sha256;
    custom.plaintextHeaderSize = 32;
    custom.plaintextHeaderSalt = QByteArray(16, '\x11');
    EXPECT_EQ(custom.reserveBytes(), 48);
    EXPECT_EQ(CipherSettings::fromText(custom.toText()), custom);
    EXPECT_FALSE(custom.matchingPreset());
    for (const QString& bad :
         {QStringLiteral("page=1000"), QStringLiteral("iter=0"), QStringLiteral("header=20"),
          QStringLiteral("hmac=md5"), QStringLiteral("header=32"), QString(),
          // A 512-byte page has no room for an HMAC beside what SQLite needs.
          QStringLiteral("page=512;hmac=sha1"), QStringLiteral("page=512;hmac=sha512")})
        EXPECT_FALSE(CipherSettings::fromText(bad)) << bad.toStdString();
    // SQLite needs 480 usable bytes in a page. 512 - 16 = 496 is enough, while 512 - 48 = 464 and
    // 512 - 80 = 432 are not.
    EXPECT_TRUE(CipherSettings::fromText(QStringLiteral("page=512;hmac=none")));
}

TEST(CipherFormat, APageComesBackWholeAndATamperedByteIsRefused) {
    for (CipherPreset p : CipherSettings::detectionOrder()) {
        const CipherSettings s = CipherSettings::preset(p);
        const auto key = keyForNewFile(bytes("pw"), s);
        PageCodec codec(key);
        std::vector<unsigned char> page(static_cast<std::size_t>(s.pageSize));
        for (std::size_t i = 0; i < page.size(); ++i)
            page[i] = static_cast<unsigned char>(i * 7);
        std::vector<unsigned char> disk(page.size()), back(page.size()), again(page.size());
        // Page 1 would begin with the salt; page 5 has no such special part.
        codec.encrypt(5, page.data(), disk.data());
        codec.encrypt(5, page.data(), again.data());
        EXPECT_NE(disk, again); // a fresh IV each time
        ASSERT_TRUE(codec.decrypt(5, disk.data(), back.data()));
        // The page's tail is overwritten by the IV and HMAC on encryption, so just the bytes
        // before the reserve can be compared.
        const auto usable = page.size() - static_cast<std::size_t>(s.reserveBytes());
        EXPECT_TRUE(
            std::equal(page.begin(), page.begin() + static_cast<long>(usable), back.begin()));
        // Without an HMAC nothing in the page reveals a change, so the refusals below do not
        // apply.
        if (!s.hmacAlgorithm)
            continue;
        EXPECT_FALSE(codec.decrypt(6, disk.data(), back.data())); // another page's place
        // Back at page number 5, the single flipped bit is the one reason left for refusal.
        disk[100] ^= 1;
        EXPECT_FALSE(codec.decrypt(5, disk.data(), back.data()));
    }
}
