#include "connection/AppError.h"

#include <QCoreApplication>
#include <QtGlobal>

QString exceptionText(std::exception_ptr error) {
    Q_ASSERT(error);
    if (!error)
        return {};
    try {
        std::rethrow_exception(error);
    } catch (const AppError& e) {
        return e.message();
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QCoreApplication::translate("AppError", "未知错误");
    }
}
