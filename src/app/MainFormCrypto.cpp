// Encrypting, decrypting and re-keying the open database.
#include "app/MainForm.h"

#include "connection/KeyChange.h"
#include "ui/Prompts.h"

namespace {

const QString kPasswordPrompt = QStringLiteral("密码:");

// Overwrites a password text the program held, so that it does not linger in freed memory.
void wipe(std::optional<QString>& text) {
    if (text)
        text->fill(QLatin1Char(' '));
}

// Asks for the new password and gives the database that key; Cancel changes nothing.
void changeToEnteredPassword(QWidget* parent, Prompts& prompts, Connection& db) {
    std::optional<QString> password =
        prompts.inputPassword(parent, QStringLiteral("请输入密码"), kPasswordPrompt);
    if (!password)
        return;
    try {
        changeConnectionPassword(db, *password);
    } catch (...) {
        wipe(password);
        throw;
    }
    wipe(password);
}

} // namespace

void TMainF::N9Click() {
    if (ASD_DB.hasPassword()) {
        m_prompts.message(this, QStringLiteral("该数据库存在密码!"));
        return;
    }
    changeToEnteredPassword(this, m_prompts, ASD_DB);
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
    changeToEnteredPassword(this, m_prompts, ASD_DB);
}
