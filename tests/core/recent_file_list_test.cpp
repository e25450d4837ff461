#include "app/RecentFileList.h"
#include "support/TempDir.h"

#include <QSettings>

#include <gtest/gtest.h>

namespace {

class RecentFileListTest : public testing::Test {
protected:
    void SetUp() override {
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir.path());
    }
    TempDir dir;
};

// The settings kept beside the list, one entry per encrypted file.
QStringList storedSettings() {
    const QSettings s(QSettings::UserScope, QStringLiteral("SqliteWorkbench"),
                      QStringLiteral("SqliteWorkbench"));
    return s.value(QStringLiteral("recentCipherSettings")).toStringList();
}

QString name(int i) {
    return QStringLiteral("/data/f%1.db").arg(i);
}

} // namespace

TEST_F(RecentFileListTest, NewestFirstWithoutDuplicatesAndAtMostTen) {
    EXPECT_TRUE(RecentFileList::read().isEmpty());
    for (int i = 1; i <= 12; ++i)
        RecentFileList::remember(name(i));
    QStringList expected;
    for (int i = 12; i >= 3; --i)
        expected << name(i);
    EXPECT_EQ(RecentFileList::read(), expected);

    // Opening a listed file again moves it to the front.
    RecentFileList::remember(name(5));
    expected.removeAll(name(5));
    expected.prepend(name(5));
    EXPECT_EQ(RecentFileList::read(), expected);

    RecentFileList::forget(name(12));
    expected.removeAll(name(12));
    EXPECT_EQ(RecentFileList::read(), expected);
    RecentFileList::remember(QString());
    EXPECT_EQ(RecentFileList::read(), expected);
}

TEST_F(RecentFileListTest, AnEncryptedFilesSettingsGoWithItsEntry) {
    CipherSettings custom = CipherSettings::preset(CipherPreset::SqlCipher3);
    custom.kdfIterations = 12345;
    custom.plaintextHeaderSize = 32;
    custom.plaintextHeaderSalt = QByteArray(16, '\x5a');
    RecentFileList::remember(name(1), custom);
    RecentFileList::remember(name(2));
    EXPECT_EQ(RecentFileList::cipherSettings(name(1)), custom);
    EXPECT_EQ(RecentFileList::cipherSettings(name(2)), std::nullopt);

    // Opened again as a plain file (decrypted meanwhile): the settings go.
    RecentFileList::remember(name(1));
    EXPECT_EQ(RecentFileList::cipherSettings(name(1)), std::nullopt);

    // They go with the entry, when it is forgotten or falls off the end of the list.
    RecentFileList::remember(name(1), custom);
    RecentFileList::remember(name(3), custom);
    EXPECT_EQ(storedSettings().size(), 2);
    RecentFileList::forget(name(1));
    EXPECT_EQ(storedSettings().size(), 1);
    EXPECT_EQ(RecentFileList::cipherSettings(name(1)), std::nullopt);
    for (int i = 4; i < 4 + RecentFileList::kMaxFiles; ++i)
        RecentFileList::remember(name(i));
    EXPECT_EQ(RecentFileList::cipherSettings(name(3)), std::nullopt);
    EXPECT_EQ(storedSettings(), QStringList{});

    // Settings that do not read as such (edited by hand) are not tried.
    RecentFileList::remember(name(5), custom);
    QStringList entries = storedSettings();
    ASSERT_EQ(entries.size(), 1);
    entries[0].replace(QStringLiteral("page=1024"), QStringLiteral("page=1000"));
    QSettings(QSettings::UserScope, QStringLiteral("SqliteWorkbench"),
              QStringLiteral("SqliteWorkbench"))
        .setValue(QStringLiteral("recentCipherSettings"), entries);
    EXPECT_EQ(RecentFileList::cipherSettings(name(5)), std::nullopt);
    EXPECT_EQ(RecentFileList::read().first(), name(5));
}
