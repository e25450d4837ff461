#pragma once

#include <QByteArray>
#include <QString>
#include <exception>

// The one exception type of the program. Its message is what the user sees.
class AppError : public std::exception {
public:
    explicit AppError(QString message)
        : m_message(std::move(message)), m_utf8(m_message.toUtf8()) {}
    const QString& message() const noexcept { return m_message; }
    const char* what() const noexcept override { return m_utf8.constData(); }

private:
    QString m_message;
    QByteArray m_utf8;
};

// The text the user sees for a caught exception: an AppError's message, another standard
// exception's what(), "未知错误" (unknown error) for anything else. Called without an argument
// inside a catch block, it describes the exception being handled:
//
//     catch (...) { showStatus(exceptionText()); }
QString exceptionText(std::exception_ptr error = std::current_exception());
