#pragma once

#include "cipher/CipherSettings.h"

#include <QString>
#include <QStringList>

#include <optional>

// The databases opened last, newest first, kept in the user's settings (QSettings, organization
// and application "SqliteWorkbench"). Only the file names are kept, and for an encrypted file
// the encryption settings that opened it (nothing secret): never a password or a key.
namespace RecentFileList {

// How many files the list keeps.
constexpr int kMaxFiles = 10;

// The list as the settings hold it (at most kMaxFiles names, no empty name).
QStringList read();
// Puts `file` (a full path) first, dropping an older entry of the same name and the oldest
// entries beyond kMaxFiles, and writes the list. `settings`: those that opened the file (nothing
// for a plain file), remembered with its entry.
void remember(const QString& file, const std::optional<CipherSettings>& settings = std::nullopt);
// The encryption settings remembered with the entry of `file`; nothing for a plain file, a file
// not in the list or settings that no longer read as such.
std::optional<CipherSettings> cipherSettings(const QString& file);
// Drops `file` from the list, with its settings, and writes it.
void forget(const QString& file);

} // namespace RecentFileList
