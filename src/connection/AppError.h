#pragma once

#include <QByteArray>
#include <QString>
#include <exception>

// The one exception type of the program. Its message is what the user sees; an error that SQLite
// reported also carries SQLite's extended result code (0 for the program's own errors), so that
// callers tell failures apart by their code, never by their text.
class AppError : public std::exception {
public:
    explicit AppError(QString message, int sqliteCode = 0)
        : m_message(std::move(message)), m_utf8(m_message.toUtf8()), m_code(sqliteCode) {}
    const QString& message() const noexcept { return m_message; }
    const char* what() const noexcept override { return m_utf8.constData(); }
    // SQLite's extended result code (SQLITE_CONSTRAINT_NOTNULL, SQLITE_BUSY, ...), 0 when the
    // error is not SQLite's.
    int sqliteCode() const noexcept { return m_code; }
    // The primary result code (the low byte of the extended one).
    int primaryCode() const noexcept { return m_code & 0xff; }

private:
    QString m_message;
    QByteArray m_utf8;
    int m_code = 0;
};

// The text the user sees for a caught exception: an AppError's message, another standard
// exception's what(), "未知错误" (unknown error) for anything else. Called without an argument
// inside a catch block, it describes the exception being handled:
//
//     catch (...) { showStatus(exceptionText()); }
QString exceptionText(std::exception_ptr error = std::current_exception());
