#include "ui/ErrorGuard.h"

#include "connection/AppError.h"
#include "ui/Prompts.h"

#include <exception>

QString errorBoxText(const QString& message) {
    if (!message.isEmpty() && message.back() > QLatin1Char('.'))
        return message + QLatin1Char('.');
    return message;
}

QString applicationTitle() {
    return QStringLiteral("SQLite 管理工具");
}

bool guarded(QWidget* parent, Prompts& prompts, const std::function<void()>& handler) {
    QString message;
    try {
        handler();
        return true;
    } catch (const AppError& e) {
        message = e.message();
    } catch (const std::exception& e) {
        message = QString::fromUtf8(e.what());
    }
    prompts.error(parent, errorBoxText(message));
    return false;
}
