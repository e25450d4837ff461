#pragma once

#include "connection/AppError.h"

#include <QString>

#include <exception>

// The message a user reads for an error where no behaviour prescribes SQLite's text as it stands
// (a status line, an outcome line, a log): SQLite's most common messages (a locked database, a
// wrong key or not a database, a constraint that failed, with its kind, a syntax error near a
// word, no such table or column, a full disk, a read-only database) get a sentence in the
// interface's language first, with SQLite's own text after it in brackets. Any other message is
// returned as it is.
QString explainedMessage(int sqliteCode, const QString& message);
QString explainedMessage(const AppError& error);
// The same for a caught exception (as exceptionText() describes it).
QString explainedExceptionText(std::exception_ptr error = std::current_exception());
