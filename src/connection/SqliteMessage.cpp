/*
 * Turns a SQLite result code and its English message into a line for the user: a translated
 * sentence first, then the original text in brackets. The low byte of the code picks the sentence;
 * constraint failures are then split by the full extended code, and generic errors by matching the
 * message text. An empty sentence means that nothing is known about the failure, and the message
 * then goes out unchanged.
 */
#include "connection/SqliteMessage.h"

#include <QCoreApplication>
#include <QRegularExpression>

#include <sqlite3.h>

namespace {

// Needs the unmasked extended code. A unique violation is 2067, which is 19 + 8 * 256; a plain 19,
// as reported when extended codes are off, reaches the default and gets the general sentence.
QString constraintSentence(int code) {
    switch (code) {
    case SQLITE_CONSTRAINT_UNIQUE:
        return QCoreApplication::translate("SqliteMessage", "违反唯一约束：已有相同的值");
    case SQLITE_CONSTRAINT_PRIMARYKEY:
        return QCoreApplication::translate("SqliteMessage", "违反主键约束：已有相同的主键");
    case SQLITE_CONSTRAINT_NOTNULL:
        return QCoreApplication::translate("SqliteMessage", "违反非空约束：该列不能为 NULL");
    case SQLITE_CONSTRAINT_CHECK:
        return QCoreApplication::translate("SqliteMessage", "违反 CHECK 约束");
    case SQLITE_CONSTRAINT_FOREIGNKEY:
        return QCoreApplication::translate("SqliteMessage", "违反外键约束");
    case SQLITE_CONSTRAINT_TRIGGER:
        return QCoreApplication::translate("SqliteMessage", "触发器拒绝了这次修改");
    case SQLITE_CONSTRAINT_DATATYPE:
        return QCoreApplication::translate("SqliteMessage", "值的类型不符合 STRICT 表的列类型");
    default:
        return QCoreApplication::translate("SqliteMessage", "违反约束");
    }
}

// SQLITE_ERROR covers many failures; the few that users meet every day are told apart by SQLite's
// fixed wording, only to add words for the user (nothing decides anything on it).
QString errorSentence(const QString& message) {
    // The greedy group between the anchors takes a token that itself holds quotes, and the dot
    // option lets it span line breaks. The message near "FORM": syntax error captures FORM.
    static const QRegularExpression syntax(QStringLiteral("^near \"(.*)\": syntax error$"),
                                           QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression table(QStringLiteral("^no such table: (.+)$"));
    static const QRegularExpression column(QStringLiteral("^no such column: (.+)$"));
    if (const auto m = syntax.match(message); m.hasMatch())
        return QCoreApplication::translate("SqliteMessage", "SQL 语法错误：在“%1”附近")
            .arg(m.captured(1));
    if (message == QLatin1String("incomplete input"))
        return QCoreApplication::translate("SqliteMessage", "SQL 语句不完整");
    if (const auto m = table.match(message); m.hasMatch())
        return QCoreApplication::translate("SqliteMessage", "没有名为 %1 的表").arg(m.captured(1));
    if (const auto m = column.match(message); m.hasMatch())
        return QCoreApplication::translate("SqliteMessage", "没有名为 %1 的列").arg(m.captured(1));
    // Empty tells explainedMessage() to show SQLite's text alone.
    return {};
}

QString sentence(int code, const QString& message) {
    // Masking folds extended codes into their primary one: 517 (SQLITE_BUSY_SNAPSHOT) & 0xff is 5,
    // SQLITE_BUSY.
    switch (code & 0xff) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return QCoreApplication::translate("SqliteMessage", "数据库正被其他程序使用，已被锁定");
    case SQLITE_NOTADB:
        return QCoreApplication::translate("SqliteMessage", "密码错误，或者该文件不是数据库");
    case SQLITE_CONSTRAINT:
        return constraintSentence(code);
    case SQLITE_FULL:
        return QCoreApplication::translate("SqliteMessage", "磁盘已满，无法写入");
    case SQLITE_READONLY:
        return QCoreApplication::translate("SqliteMessage", "数据库是只读的，不能修改");
    case SQLITE_ERROR:
        return errorSentence(message);
    default:
        return {};
    }
}

} // namespace

QString explainedMessage(int sqliteCode, const QString& message) {
    // Code 0 is SQLITE_OK, so there is no kind of failure to put into words.
    if (sqliteCode == 0)
        return message;
    const QString said = sentence(sqliteCode, message);
    if (said.isEmpty())
        return message;
    // Both values go into one arg() call, which replaces the markers in a single pass. Chained
    // calls would also replace a "%2" that happens to stand in the user's SQL.
    return QCoreApplication::translate("SqliteMessage", "%1（%2）").arg(said, message);
}

QString explainedMessage(const AppError& error) {
    return explainedMessage(error.sqliteCode(), error.message());
}

// Rethrowing is how the stored exception's type is recovered. The pointer must not be null, so the
// default argument works only while an exception is being handled.
QString explainedExceptionText(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const AppError& e) {
        return explainedMessage(e);
    } catch (...) {
        return exceptionText(std::current_exception());
    }
}
