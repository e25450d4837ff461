#include "ui/ErrorGuard.h"

#include "connection/AppError.h"
#include "ui/Prompts.h"

#include <QCoreApplication>

QString errorBoxText(const QString& message) {
    if (!message.isEmpty() && message.back() > QLatin1Char('.'))
        return message + QLatin1Char('.');
    return message;
}

QString applicationTitle() {
    return QCoreApplication::translate("ErrorGuard", "SQLite 管理工具");
}

bool guarded(QWidget* parent, Prompts& prompts, const std::function<void()>& handler) {
    QString message;
    try {
        handler();
        return true;
    } catch (...) {
        message = exceptionText();
    }
    prompts.error(parent, errorBoxText(message));
    return false;
}
