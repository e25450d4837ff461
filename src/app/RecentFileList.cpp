#include "app/RecentFileList.h"

#include <QSettings>

namespace {

const QString kKey = QStringLiteral("recentFiles");
// One entry per encrypted file of the list: its settings' text, a tab, and its name (the
// settings' text holds no tab).
const QString kSettingsKey = QStringLiteral("recentCipherSettings");
constexpr QChar kSeparator = u'\t';

QSettings userSettings() {
    return QSettings(QSettings::UserScope, QStringLiteral("SqliteWorkbench"),
                     QStringLiteral("SqliteWorkbench"));
}

// The remembered settings' texts by file name.
QHash<QString, QString> readSettings(const QSettings& s) {
    QHash<QString, QString> byFile;
    for (const QString& entry : s.value(kSettingsKey).toStringList()) {
        const qsizetype tab = entry.indexOf(kSeparator);
        if (tab > 0)
            byFile.insert(entry.mid(tab + 1), entry.left(tab));
    }
    return byFile;
}

// Writes the list and the settings of the files in it (others are dropped).
void write(const QStringList& files, const QHash<QString, QString>& settings) {
    QSettings s = userSettings();
    s.setValue(kKey, files);
    QStringList entries;
    for (const QString& file : files)
        if (const auto it = settings.constFind(file); it != settings.constEnd())
            entries << *it + kSeparator + file;
    if (entries.isEmpty())
        s.remove(kSettingsKey);
    else
        s.setValue(kSettingsKey, entries);
}

} // namespace

namespace RecentFileList {

QStringList read() {
    const QSettings s = userSettings();
    QStringList files = s.value(kKey).toStringList();
    files.removeAll(QString());
    files.removeDuplicates();
    while (files.size() > kMaxFiles)
        files.removeLast();
    return files;
}

void remember(const QString& file, const std::optional<CipherSettings>& settings) {
    if (file.isEmpty())
        return;
    QStringList files = read();
    files.removeAll(file);
    files.prepend(file);
    while (files.size() > kMaxFiles)
        files.removeLast();
    QHash<QString, QString> byFile = readSettings(userSettings());
    if (settings)
        byFile.insert(file, settings->toText());
    else
        byFile.remove(file);
    write(files, byFile);
}

std::optional<CipherSettings> cipherSettings(const QString& file) {
    if (!read().contains(file))
        return std::nullopt;
    const QHash<QString, QString> byFile = readSettings(userSettings());
    const auto it = byFile.constFind(file);
    return it == byFile.constEnd() ? std::nullopt : CipherSettings::fromText(*it);
}

void forget(const QString& file) {
    QStringList files = read();
    if (files.removeAll(file) > 0)
        write(files, readSettings(userSettings()));
}

} // namespace RecentFileList
