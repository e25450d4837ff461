#pragma once

#include <QString>

#include <functional>

class QDialog;
struct CipherSettings;

// What a user types into the field dialog.
struct FieldEntry {
    FieldEntry(QString n, QString t, QString d = {}, bool p = false, bool nn = false)
        : name(std::move(n)), type(std::move(t)), def(std::move(d)), primary(p), notNull(nn) {}
    QString name;
    QString type;
    QString def;
    bool primary;
    bool notNull;
};

using DialogScript = std::function<void(QDialog&)>;

// Types the entry into the field dialog and presses its confirm button.
DialogScript confirmField(const FieldEntry& entry);
// Types a length into the length dialog and presses OK.
DialogScript confirmLength(const QString& text);
// Chooses `settings` in the dialog 加密设置 as a user would: their preset from the list, or
// 自定义 and each field; then OK.
DialogScript chooseCipherSettings(const CipherSettings& settings);
