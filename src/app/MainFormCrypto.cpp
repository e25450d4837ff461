// Encrypting, decrypting and re-keying the open database.
#include "app/MainForm.h"

#include "app/CipherSettingsDialog.h"
#include "app/RecentFileList.h"
#include "connection/AppError.h"
#include "connection/KeyChange.h"
#include "ui/Prompts.h"

#include <QCoreApplication>
#include <QFileInfo>

namespace {

QString passwordPrompt() {
    return TMainF::tr("密码:");
}

// Clears a password text the program held when it goes out of scope.
class WipeOnExit {
public:
    explicit WipeOnExit(QString& text) : m_text(text) {}
    ~WipeOnExit() { m_text.fill(QLatin1Char(' ')); }
    WipeOnExit(const WipeOnExit&) = delete;
    WipeOnExit& operator=(const WipeOnExit&) = delete;

private:
    QString& m_text;
};

} // namespace

void TMainF::N9Click() {
    if (ASD_DB.hasPassword()) {
        m_prompts.message(this, tr("该数据库存在密码!"));
        return;
    }
    changeToEnteredPassword();
}

void TMainF::N10Click() {
    if (!ASD_DB.hasPassword()) {
        m_prompts.message(this, tr("该数据库没有密码，无需解密!"));
        return;
    }
    if (changeFileKey([this] { changeConnectionPassword(ASD_DB, QString()); }))
        showStatus(tr("数据库已解密"));
}

void TMainF::N11Click() {
    std::optional<QString> old =
        m_prompts.inputPassword(this, tr("请输入原始密码"), passwordPrompt());
    if (!old)
        return;
    const bool matches = ASD_DB.passwordEquals(*old);
    old->fill(QLatin1Char(' '));
    old.reset();
    if (!matches) {
        m_prompts.message(this, tr("密码错误!"));
        return;
    }
    changeToEnteredPassword();
}

void TMainF::changeToEnteredPassword() {
    std::optional<QString> entered =
        m_prompts.inputPassword(this, tr("请输入密码"), passwordPrompt());
    if (!entered)
        return;
    QString password = std::move(*entered);
    entered.reset();
    const WipeOnExit wipe(password);
    // A mistyped new password would lock the user out of the file: a new one is typed twice.
    if (!password.isEmpty()) {
        std::optional<QString> again =
            m_prompts.inputPassword(this, tr("请再次输入密码"), passwordPrompt());
        if (!again)
            return;
        QString repeated = std::move(*again);
        again.reset();
        const WipeOnExit wipeRepeated(repeated);
        if (repeated != password) {
            m_prompts.message(this, tr("两次输入的密码不一致，密码未修改!"));
            return;
        }
    }
    const bool hadPassword = ASD_DB.hasPassword();
    if (!changeFileKey([this, &password] { changeConnectionPassword(ASD_DB, password); }))
        return;
    const QString format = ASD_DB.cipherSettings() ? ASD_DB.cipherSettings()->label() : QString();
    if (password.isEmpty())
        showStatus(hadPassword ? tr("数据库已解密") : tr("密码为空，数据库没有加密"));
    else if (hadPassword)
        showStatus(tr("密码已修改（%1）").arg(format));
    else
        showStatus(tr("数据库已加密（%1）").arg(format));
}

void TMainF::ChangeCipherSettings() {
    if (!ASD_DB.hasPassword()) {
        m_prompts.message(this, tr("该数据库没有密码，无法修改加密设置!"));
        return;
    }
    // The dialog starts from the file's settings as the connection opened it.
    const CipherSettings current =
        ASD_DB.cipherSettings().value_or(ASD_DB.preferredCipherSettings().value_or(
            CipherSettings::preset(CipherPreset::SqlCipher4)));
    CipherSettingsDialog dialog(current, this);
    if (m_prompts.execDialog(dialog) != QDialog::Accepted)
        return;
    const CipherSettings chosen = dialog.settings();
    if (chosen == current) {
        showStatus(tr("加密设置没有改变（%1）").arg(chosen.label()));
        return;
    }
    if (changeFileKey([this, &chosen] { changeConnectionCipherSettings(ASD_DB, chosen); }))
        showStatus(tr("加密设置已修改（%1）").arg(chosen.label()));
}

bool TMainF::changeFileKey(const std::function<void()>& change) {
    // The change closes the connection and with it the data view's rows.
    if (!settleUnpostedEdit())
        return false;
    const bool tableShown = AST_Table.isOpen();
    try {
        change();
    } catch (const AppError&) {
        // The connection is open as it was: show the table again, then the failure.
        if (tableShown) {
            try {
                openTableData();
            } catch (const AppError&) {
                // The key change's own failure is what the user needs to see.
            }
        }
        throw;
    }
    // The next open of the file tries its new settings first.
    RecentFileList::remember(QFileInfo(ASD_DB.database()).absoluteFilePath(),
                             ASD_DB.cipherSettings());
    refreshRecentMenu();
    if (tableShown)
        openTableData();
    return true;
}
