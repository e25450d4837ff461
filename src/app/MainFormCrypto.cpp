// Encrypting, decrypting and re-keying the open database.
#include "app/MainForm.h"

#include "connection/AppError.h"
#include "connection/KeyChange.h"
#include "ui/Prompts.h"

#include <QCoreApplication>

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
    changeKey(QString());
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
    changeKey(password);
}

void TMainF::changeKey(const QString& password) {
    // The change closes the connection and with it the data view's rows.
    if (!settleUnpostedEdit())
        return;
    const bool tableShown = AST_Table.isOpen();
    try {
        changeConnectionPassword(ASD_DB, password);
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
    if (tableShown)
        openTableData();
}
