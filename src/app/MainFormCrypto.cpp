// Encrypting, decrypting and re-keying the open database.
#include "app/MainForm.h"

#include "connection/KeyChange.h"
#include "ui/Prompts.h"

namespace {

const QString kPasswordPrompt = QStringLiteral("密码:");

// Clears a password text the program held, then drops it.
void wipe(std::optional<QString>& text) {
    if (text) {
        text->fill(QLatin1Char(' '));
        text.reset();
    }
}

} // namespace

void TMainF::N9Click() {
    if (ASD_DB.hasPassword()) {
        m_prompts.message(this, QStringLiteral("该数据库存在密码!"));
        return;
    }
    std::optional<QString> password =
        m_prompts.inputPassword(this, QStringLiteral("请输入密码"), kPasswordPrompt);
    if (!password)
        return;
    try {
        changeConnectionPassword(ASD_DB, *password);
    } catch (...) {
        wipe(password);
        throw;
    }
    wipe(password);
}

void TMainF::N10Click() {
    if (!ASD_DB.hasPassword()) {
        m_prompts.message(this, QStringLiteral("该数据库没有密码，无需解密!"));
        return;
    }
    changeConnectionPassword(ASD_DB, QString());
}

void TMainF::N11Click() {
    std::optional<QString> old =
        m_prompts.inputPassword(this, QStringLiteral("请输入原始密码"), kPasswordPrompt);
    if (!old)
        return;
    const bool matches = ASD_DB.passwordEquals(*old);
    wipe(old);
    if (!matches) {
        m_prompts.message(this, QStringLiteral("密码错误!"));
        return;
    }
    std::optional<QString> password =
        m_prompts.inputPassword(this, QStringLiteral("请输入密码"), kPasswordPrompt);
    if (!password)
        return;
    try {
        changeConnectionPassword(ASD_DB, *password);
    } catch (...) {
        wipe(password);
        throw;
    }
    wipe(password);
}
