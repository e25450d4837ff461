// Encrypting, decrypting and re-keying the open database.
#include "app/MainForm.h"

#include "app/CipherSettingsDialog.h"
#include "app/QueryTab.h"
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

// A password typed into the password prompt; its text is wiped when it goes.
class TypedPassword {
public:
    TypedPassword() = default;
    ~TypedPassword() { m_text.fill(QLatin1Char(' ')); }
    TypedPassword(const TypedPassword&) = delete;
    TypedPassword& operator=(const TypedPassword&) = delete;

    // Shows the prompt captioned `caption`; false on Cancel.
    bool ask(Prompts& prompts, QWidget* parent, const QString& caption) {
        std::optional<QString> entered = prompts.inputPassword(parent, caption, passwordPrompt());
        if (!entered)
            return false;
        m_text = std::move(*entered); // the one buffer, no copy
        return true;
    }
    const QString& text() const { return m_text; }

private:
    QString m_text;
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
    bool matches = false;
    {
        TypedPassword old;
        if (!old.ask(m_prompts, this, tr("请输入原始密码")))
            return;
        matches = ASD_DB.passwordEquals(old.text());
    }
    if (!matches) {
        m_prompts.message(this, tr("密码错误!"));
        return;
    }
    changeToEnteredPassword();
}

void TMainF::changeToEnteredPassword() {
    TypedPassword entered;
    if (!entered.ask(m_prompts, this, tr("请输入密码")))
        return;
    const QString& password = entered.text();
    // A mistyped new password would lock the user out of the file: a new one is typed twice.
    if (!password.isEmpty()) {
        TypedPassword repeated;
        if (!repeated.ask(m_prompts, this, tr("请再次输入密码")))
            return;
        if (repeated.text() != password) {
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
    // The query tabs follow: an encrypted file's stay in memory only, a decrypted one's are kept.
    TabSheet3->followDatabase();
    if (tableShown)
        openTableData();
    return true;
}
