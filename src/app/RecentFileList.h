#pragma once

#include <QString>
#include <QStringList>

// The databases opened last, newest first, kept in the user's settings (QSettings, organization
// and application "SqliteWorkbench"). Only the file names are kept: never a password.
namespace RecentFileList {

// How many files the list keeps.
constexpr int kMaxFiles = 10;

// The list as the settings hold it (at most kMaxFiles names, no empty name).
QStringList read();
// Puts `file` (a full path) first, dropping an older entry of the same name and the oldest
// entries beyond kMaxFiles, and writes the list.
void remember(const QString& file);
// Drops `file` from the list and writes it.
void forget(const QString& file);

} // namespace RecentFileList
