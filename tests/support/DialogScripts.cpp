#include "support/DialogScripts.h"

#include "support/WindowFixture.h"

#include "cipher/CipherSettings.h"
#include "tabledef/AddField.h"
#include "tabledef/SetSize.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>

DialogScript confirmField(const FieldEntry& entry) {
    return [entry](QDialog& d) {
        auto& dlg = dynamic_cast<TAddFieldForm&>(d);
        dlg.FiledNameEdit->setText(entry.name);
        dlg.FieldTypeCom->setEditText(entry.type);
        dlg.DefaultValueEdit->setText(entry.def);
        dlg.IsPrimary->setChecked(entry.primary);
        dlg.NotNull->setChecked(entry.notNull);
        WindowFixture::click(dlg.AddField);
    };
}

DialogScript confirmLength(const QString& text) {
    return [text](QDialog& d) {
        auto& dlg = dynamic_cast<TSetFieldFrm&>(d);
        dlg.Edit1->setText(text);
        WindowFixture::click(dlg.Button1);
    };
}

DialogScript chooseCipherSettings(const CipherSettings& settings) {
    return [settings](QDialog& d) {
        const auto combo = [&d](const char* name) {
            return d.findChild<QComboBox*>(QLatin1String(name));
        };
        const auto pick = [](QComboBox* box, const QString& text) {
            QVERIFY2(box->findText(text) >= 0, qPrintable(text));
            box->setCurrentIndex(box->findText(text));
        };
        const std::optional<CipherPreset> preset = settings.matchingPreset();
        pick(combo("CipherPreset"), preset ? cipherPresetLabel(*preset) : QStringLiteral("自定义"));
        if (!preset) {
            pick(combo("CipherPageSize"), QString::number(settings.pageSize));
            d.findChild<QSpinBox*>(QStringLiteral("CipherKdfIter"))
                ->setValue(settings.kdfIterations);
            pick(combo("CipherKdfAlgorithm"), cipherAlgorithmName(settings.kdfAlgorithm));
            pick(combo("CipherHmacAlgorithm"), settings.hmacAlgorithm
                                                   ? cipherAlgorithmName(*settings.hmacAlgorithm)
                                                   : QStringLiteral("无"));
            d.findChild<QSpinBox*>(QStringLiteral("CipherPlaintextHeader"))
                ->setValue(settings.plaintextHeaderSize);
            auto* salt = d.findChild<QLineEdit*>(QStringLiteral("CipherSalt"));
            salt->clear();
            WindowFixture::typeText(salt,
                                    QString::fromLatin1(settings.plaintextHeaderSalt.toHex()));
        }
        WindowFixture::click(d.findChild<QPushButton*>(QStringLiteral("CipherSettingsOk")));
    };
}
