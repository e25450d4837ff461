#pragma once

#include "cipher/CipherSettings.h"

#include <QDialog>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;

// The dialog "加密设置": the encryption settings of a file, as one of SQLCipher's defaults
// (CipherPreset: "SQLCipher 4", "SQLCipher 3", "SQLCipher 2", "SQLCipher 1") or "自定义". A
// preset's settings show in the fields, locked; 自定义 unlocks them, starting from what they show.
// A plaintext header needs the file's 16-byte salt, typed as 32 hex digits (or chosen at random
// for a file to be written). OK is enabled while the settings can be used; the line under the
// fields says why not. The controls are public so that window tests script them.
class CipherSettingsDialog : public QDialog {
    Q_OBJECT
public:
    explicit CipherSettingsDialog(const CipherSettings& initial, QWidget* parent = nullptr);

    // Each control carries its objectName: CipherPreset (the four presets, then 自定义),
    // CipherPageSize (512 ... 65536), CipherKdfIter, CipherKdfAlgorithm (SHA1, SHA256, SHA512),
    // CipherHmacAlgorithm (the same and 无), CipherPlaintextHeader (0 to 96 bytes by 16),
    // CipherSalt (the header's salt in hex), CipherSaltRandom, CipherSettingsProblem (why OK is
    // off) and CipherSettingsOk.
    QComboBox* presetBox = nullptr;
    QComboBox* pageSizeBox = nullptr;
    QSpinBox* kdfIterBox = nullptr;
    QComboBox* kdfAlgorithmBox = nullptr;
    QComboBox* hmacAlgorithmBox = nullptr;
    QSpinBox* plaintextHeaderBox = nullptr;
    QLineEdit* saltEdit = nullptr;
    QPushButton* saltRandomButton = nullptr;
    QLabel* problemLabel = nullptr;
    QPushButton* okButton = nullptr;

    // Shows `settings`: their preset when they are one (SQLCipher 2 written on a big-endian
    // machine shows as 自定义), else 自定义 with each field.
    void setSettings(const CipherSettings& settings);
    // The settings as the dialog shows them (check problem() before using them).
    CipherSettings settings() const;

private:
    // Fills the fields from `s` without taking them as the user's edit.
    void showFields(const CipherSettings& s);
    // Locks the fields for a preset, fills them with its settings, and checks what they say.
    void presetChosen();
    void fieldsChanged();
    bool m_filling = false;
    // Kept from the settings shown: the dialog has no field for it.
    PageNumberOrder m_pageNumberOrder = PageNumberOrder::LittleEndian;
};
