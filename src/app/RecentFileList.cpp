#include "app/RecentFileList.h"

#include <QSettings>

namespace {

const QString kKey = QStringLiteral("recentFiles");

void write(const QStringList& files) {
    QSettings s(QSettings::UserScope, QStringLiteral("SqliteWorkbench"),
                QStringLiteral("SqliteWorkbench"));
    s.setValue(kKey, files);
}

} // namespace

namespace RecentFileList {

QStringList read() {
    const QSettings s(QSettings::UserScope, QStringLiteral("SqliteWorkbench"),
                      QStringLiteral("SqliteWorkbench"));
    QStringList files = s.value(kKey).toStringList();
    files.removeAll(QString());
    files.removeDuplicates();
    while (files.size() > kMaxFiles)
        files.removeLast();
    return files;
}

void remember(const QString& file) {
    if (file.isEmpty())
        return;
    QStringList files = read();
    files.removeAll(file);
    files.prepend(file);
    while (files.size() > kMaxFiles)
        files.removeLast();
    write(files);
}

void forget(const QString& file) {
    QStringList files = read();
    if (files.removeAll(file) > 0)
        write(files);
}

} // namespace RecentFileList
