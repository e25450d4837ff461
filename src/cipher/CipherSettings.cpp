/*
 * Describes how a file is encrypted: the presets of the SQLCipher generations, the checks a set of
 * parameters must pass, and its forms for people and for storage. preset() builds the known
 * combinations, and matchingPreset() goes the other way by comparing against each of them, which
 * gives label() and describe() their format name. toText() and fromText() are a pair: the names
 * and values one writes are those the other reads. fromText() hands out only settings that
 * problem() accepts, while settings built elsewhere have to be checked by calling problem().
 */
#include "cipher/CipherSettings.h"

#include <QCoreApplication>
#include <QStringList>

namespace {

// matchingPreset() walks this list as well, so a preset left out of it would be labelled as custom
// settings.
constexpr CipherPreset kDetectionOrder[] = {
    CipherPreset::SqlCipher4, CipherPreset::SqlCipher3, CipherPreset::SqlCipher2,
    CipherPreset::SqlCipher2BigEndian, CipherPreset::SqlCipher1};

// Digest length in bytes, which is also the size of the HMAC stored in a page; reserveBytes()
// builds on it.
int digestSize(CipherAlgorithm algorithm) {
    switch (algorithm) {
    case CipherAlgorithm::Sha1:
        return 20;
    case CipherAlgorithm::Sha256:
        return 32;
    case CipherAlgorithm::Sha512:
        return 64;
    }
    return 0;
}

} // namespace

QString cipherAlgorithmName(CipherAlgorithm algorithm) {
    switch (algorithm) {
    case CipherAlgorithm::Sha1:
        return QStringLiteral("SHA1");
    case CipherAlgorithm::Sha256:
        return QStringLiteral("SHA256");
    case CipherAlgorithm::Sha512:
        return QStringLiteral("SHA512");
    }
    return {};
}

// Case does not matter, so "sha1" finds Sha1. Any other text, "none" included, gives nothing;
// fromText() relies on that to read a file without HMAC.
std::optional<CipherAlgorithm> cipherAlgorithmFromName(const QString& name) {
    for (CipherAlgorithm a :
         {CipherAlgorithm::Sha1, CipherAlgorithm::Sha256, CipherAlgorithm::Sha512})
        if (name.compare(cipherAlgorithmName(a), Qt::CaseInsensitive) == 0)
            return a;
    return std::nullopt;
}

QString cipherPresetLabel(CipherPreset preset) {
    switch (preset) {
    case CipherPreset::SqlCipher4:
        return QStringLiteral("SQLCipher 4");
    case CipherPreset::SqlCipher3:
        return QStringLiteral("SQLCipher 3");
    case CipherPreset::SqlCipher2:
        return QStringLiteral("SQLCipher 2");
    case CipherPreset::SqlCipher2BigEndian:
        return QCoreApplication::translate("CipherSettings", "SQLCipher 2（页号大端序）");
    case CipherPreset::SqlCipher1:
        return QStringLiteral("SQLCipher 1");
    }
    return {};
}

// Starts from default-constructed settings, which are the SQLCipher 4 preset as they stand.
// Changing a default member value therefore changes that preset, and also what fromText() assumes
// for a field its text lacks.
CipherSettings CipherSettings::preset(CipherPreset preset) {
    CipherSettings s;
    switch (preset) {
    case CipherPreset::SqlCipher4:
        break;
    case CipherPreset::SqlCipher3:
        s.pageSize = 1024;
        s.kdfIterations = 64000;
        s.kdfAlgorithm = CipherAlgorithm::Sha1;
        s.hmacAlgorithm = CipherAlgorithm::Sha1;
        break;
    case CipherPreset::SqlCipher2:
    case CipherPreset::SqlCipher2BigEndian:
        s.pageSize = 1024;
        s.kdfIterations = 4000;
        s.kdfAlgorithm = CipherAlgorithm::Sha1;
        s.hmacAlgorithm = CipherAlgorithm::Sha1;
        // The two SQLCipher 2 presets differ only in the byte order of the page number that goes
        // into the HMAC.
        if (preset == CipherPreset::SqlCipher2BigEndian)
            s.hmacPageNumberOrder = PageNumberOrder::BigEndian;
        break;
    case CipherPreset::SqlCipher1:
        s.pageSize = 1024;
        s.kdfIterations = 4000;
        s.kdfAlgorithm = CipherAlgorithm::Sha1;
        // Without an HMAC, hmacSize() is 0 and a page reserves the 16 bytes of the IV alone.
        s.hmacAlgorithm.reset();
        break;
    }
    return s;
}

std::span<const CipherPreset> CipherSettings::detectionOrder() {
    return kDetectionOrder;
}

int CipherSettings::hmacSize() const {
    return hmacAlgorithm ? digestSize(*hmacAlgorithm) : 0;
}

// The IV's 16 bytes plus the HMAC, rounded up to whole 16-byte AES blocks. SHA1 gives 16 + 20 =
// 36, rounded to 48; SHA256 gives 48 and SHA512 gives 80, both already multiples of 16.
int CipherSettings::reserveBytes() const {
    const int bytes = 16 + hmacSize();
    return (bytes + 15) / 16 * 16;
}

// Returns the first rule broken, as a message for the user, or nothing when all hold. The page
// size and the reserve are checked together: 512 bytes pass without an HMAC (496 left) but not
// with SHA512 (432 left).
std::optional<QString> CipherSettings::problem() const {
    // A power of two has a single bit set, so clearing its lowest set bit leaves 0: 1024 & 1023 is
    // 0, while 1000 & 999 is 992.
    if (pageSize < 512 || pageSize > 65536 || (pageSize & (pageSize - 1)) != 0)
        return QCoreApplication::translate("CipherSettings",
                                           "页大小必须是 512 到 65536 之间的 2 的幂");
    // SQLite needs 480 bytes of a page besides those reserved for the IV and the HMAC.
    if (pageSize - reserveBytes() < 480)
        return QCoreApplication::translate("CipherSettings",
                                           "页大小 %1 太小：每页保留 %2 字节给 IV 和 HMAC 后，"
                                           "剩下的不足 SQLite 需要的 480 字节")
            .arg(pageSize)
            .arg(reserveBytes());
    if (kdfIterations < 1)
        return QCoreApplication::translate("CipherSettings", "密钥派生的迭代次数至少为 1");
    if (plaintextHeaderSize < 0 || plaintextHeaderSize % 16 != 0 || plaintextHeaderSize > 96)
        return QCoreApplication::translate("CipherSettings",
                                           "明文头的大小必须是 0 到 96 之间 16 的倍数");
    // The salt normally takes the first 16 bytes of the file. A plaintext header occupies that
    // place, so the salt has to be kept in the settings. Together with the next check, a salt is
    // present exactly when there is a header.
    if (plaintextHeaderSize > 0 && plaintextHeaderSalt.size() != 16)
        return QCoreApplication::translate("CipherSettings",
                                           "有明文头的文件需要 16 字节（32 个十六进制数字）的盐");
    if (plaintextHeaderSize == 0 && !plaintextHeaderSalt.isEmpty())
        return QCoreApplication::translate("CipherSettings", "只有保留明文头的文件才单独保存盐");
    return std::nullopt;
}

// Settings must equal a preset as a whole; SQLCipher 3 with another iteration count, for example,
// matches none.
std::optional<CipherPreset> CipherSettings::matchingPreset() const {
    for (CipherPreset p : kDetectionOrder)
        if (preset(p) == *this)
            return p;
    return std::nullopt;
}

QString CipherSettings::label() const {
    if (const auto p = matchingPreset())
        return cipherPresetLabel(*p);
    return QCoreApplication::translate("CipherSettings", "自定义");
}

// Name and value pairs in display order. The page number's byte order is listed only when there is
// an HMAC, and the salt only when there is a plaintext header, since they mean nothing otherwise.
std::vector<std::pair<QString, QString>> CipherSettings::describe() const {
    std::vector<std::pair<QString, QString>> lines;
    lines.emplace_back(QCoreApplication::translate("CipherSettings", "加密格式"), label());
    lines.emplace_back(QCoreApplication::translate("CipherSettings", "加密算法"),
                       QStringLiteral("AES-256-CBC"));
    lines.emplace_back(QCoreApplication::translate("CipherSettings", "加密页大小"),
                       QString::number(pageSize));
    lines.emplace_back(QCoreApplication::translate("CipherSettings", "密钥派生算法"),
                       QStringLiteral("PBKDF2-HMAC-") + cipherAlgorithmName(kdfAlgorithm));
    lines.emplace_back(QCoreApplication::translate("CipherSettings", "密钥派生迭代次数"),
                       QString::number(kdfIterations));
    lines.emplace_back(QCoreApplication::translate("CipherSettings", "HMAC 算法"),
                       hmacAlgorithm ? QStringLiteral("HMAC-") + cipherAlgorithmName(*hmacAlgorithm)
                                     : QCoreApplication::translate("CipherSettings", "无"));
    if (hmacAlgorithm)
        lines.emplace_back(QCoreApplication::translate("CipherSettings", "HMAC 页号字节序"),
                           hmacPageNumberOrder == PageNumberOrder::BigEndian
                               ? QCoreApplication::translate("CipherSettings", "大端序")
                               : QCoreApplication::translate("CipherSettings", "小端序"));
    lines.emplace_back(QCoreApplication::translate("CipherSettings", "每页保留字节"),
                       QString::number(reserveBytes()));
    lines.emplace_back(QCoreApplication::translate("CipherSettings", "明文头大小"),
                       QString::number(plaintextHeaderSize));
    if (plaintextHeaderSize > 0)
        lines.emplace_back(QCoreApplication::translate("CipherSettings", "盐"),
                           QString::fromLatin1(plaintextHeaderSalt.toHex()));
    return lines;
}

// One line of name=value fields joined by semicolons; the big-endian SQLCipher 2 preset begins
// page=1024;kdf=SHA1;iter=4000;hmac=SHA1;pgno=be. These names are a stored format: renaming one
// here without fromText() makes texts already written unreadable.
QString CipherSettings::toText() const {
    QStringList parts{
        QStringLiteral("page=%1").arg(pageSize),
        QStringLiteral("kdf=%1").arg(cipherAlgorithmName(kdfAlgorithm)),
        QStringLiteral("iter=%1").arg(kdfIterations),
        QStringLiteral("hmac=%1").arg(hmacAlgorithm ? cipherAlgorithmName(*hmacAlgorithm)
                                                    : QStringLiteral("none")),
        QStringLiteral("pgno=%1").arg(hmacPageNumberOrder == PageNumberOrder::BigEndian
                                          ? QStringLiteral("be")
                                          : QStringLiteral("le")),
        QStringLiteral("header=%1").arg(plaintextHeaderSize)};
    if (!plaintextHeaderSalt.isEmpty())
        parts.append(QStringLiteral("salt=") + QString::fromLatin1(plaintextHeaderSalt.toHex()));
    return parts.join(QLatin1Char(';'));
}

// Fields may come in any order; a missing one keeps its default and a repeated one takes the last
// value. An unknown name or an unreadable value rejects the whole text, so no field is silently
// dropped.
std::optional<CipherSettings> CipherSettings::fromText(const QString& text) {
    CipherSettings s;
    int seen = 0;
    for (const QString& part : text.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const qsizetype eq = part.indexOf(QLatin1Char('='));
        // Catches both a part without '=' (-1) and one with an empty name (0).
        if (eq <= 0)
            return std::nullopt;
        const QString name = part.left(eq);
        const QString value = part.mid(eq + 1);
        bool ok = true;
        if (name == QLatin1String("page")) {
            s.pageSize = value.toInt(&ok);
        } else if (name == QLatin1String("iter")) {
            s.kdfIterations = value.toInt(&ok);
        } else if (name == QLatin1String("header")) {
            s.plaintextHeaderSize = value.toInt(&ok);
        } else if (name == QLatin1String("kdf")) {
            const auto a = cipherAlgorithmFromName(value);
            ok = a.has_value();
            if (a)
                s.kdfAlgorithm = *a;
        } else if (name == QLatin1String("hmac")) {
            // The lookup gives nothing both for "none" and for an unknown name; only the second is
            // an error, which the next line tells apart.
            s.hmacAlgorithm = cipherAlgorithmFromName(value);
            ok = s.hmacAlgorithm.has_value() || value == QLatin1String("none");
        } else if (name == QLatin1String("pgno")) {
            ok = value == QLatin1String("le") || value == QLatin1String("be");
            s.hmacPageNumberOrder = value == QLatin1String("be") ? PageNumberOrder::BigEndian
                                                                 : PageNumberOrder::LittleEndian;
        } else if (name == QLatin1String("salt")) {
            // A salt of the wrong length is caught by problem() at the end.
            s.plaintextHeaderSalt = QByteArray::fromHex(value.toLatin1());
        } else {
            ok = false;
        }
        if (!ok)
            return std::nullopt;
        ++seen;
    }
    // A text of nothing but semicolons would otherwise pass as the defaults. problem() waits until
    // all fields are read because its rules tie fields together, such as header and salt, whose
    // order is free.
    if (seen == 0 || s.problem())
        return std::nullopt;
    return s;
}
