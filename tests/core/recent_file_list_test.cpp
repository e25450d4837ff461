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
