#pragma once

#include "cipher/CipherSettings.h"
#include "connection/Connection.h"

// A preset's settings with a key derivation of two iterations: for tests that are not about it.
inline CipherSettings fewIterations(CipherPreset preset) {
    CipherSettings s = CipherSettings::preset(preset);
    s.kdfIterations = 2;
    return s;
}

// Opens `db` on `file` with password "pw", creating the file with `settings` when it is new.
inline void openWith(Connection& db, const QString& file, const CipherSettings& settings) {
    db.setDatabase(file);
    db.setPassword(QStringLiteral("pw"));
    db.setPreferredCipherSettings(settings);
    db.open();
}
