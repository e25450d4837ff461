#include "import/SqlFileJob.h"

#include "connection/AppError.h"
#include "connection/Connection.h"
#include "connection/SqliteMessage.h"
#include "connection/SqliteText.h"
#include "connection/Statement.h"
#include "connection/TestSeam.h"
#include "connection/Transaction.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QFile>

#include <algorithm>
#include <string_view>

namespace {

// The bytes read from the file at a time.
constexpr qint64 kSqlFileChunkBytes = 1 << 20;

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// Where the first word of `sql` starts, past blanks and comments ("-- ..." and "/* ... */");
// sql.size() when there is none.
size_t skipBlanksAndComments(std::string_view sql) {
    size_t at = 0;
    while (at < sql.size()) {
        if (isBlank(sql[at])) {
            ++at;
        } else if (sql.substr(at, 2) == "--") {
            at = sql.find('\n', at);
            if (at == std::string_view::npos)
                return sql.size();
        } else if (sql.substr(at, 2) == "/*") {
            at = sql.find("*/", at + 2);
            if (at == std::string_view::npos)
                return sql.size();
            at += 2;
        } else {
            break;
        }
    }
    return at;
}

// The word of letters at `at`, in upper case.
std::string wordAt(std::string_view sql, size_t at) {
    std::string word;
    for (; at < sql.size(); ++at) {
        const char c = sql[at];
        if (c >= 'a' && c <= 'z')
            word.push_back(static_cast<char>(c - 'a' + 'A'));
        else if (c >= 'A' && c <= 'Z')
            word.push_back(c);
        else
            break;
    }
    return word;
}

std::int64_t linesIn(std::string_view text) {
    return std::count(text.begin(), text.end(), '\n');
}

} // namespace

SqlFileJob::SqlFileJob(Connection& db, QString fileName)
    : m_db(db), m_fileName(std::move(fileName)), m_file(std::make_unique<QFile>(m_fileName)) {}

SqlFileJob::SqlFileJob(Connection& db, QByteArray script, QString name)
    : m_db(db), m_fileName(std::move(name)), m_file(std::make_unique<QBuffer>()) {
    static_cast<QBuffer*>(m_file.get())->setData(std::move(script));
}

SqlFileJob::~SqlFileJob() {
    cancel();
}

bool SqlFileJob::step(std::chrono::nanoseconds budget) {
    if (isFinished())
        return true;
    const auto deadline = std::chrono::steady_clock::now() + budget;
    try {
        if (m_state == State::Ready) {
            m_state = State::Running;
            if (!m_file->open(QIODevice::ReadOnly))
                throw AppError(QCoreApplication::translate("SqlFileJob", "无法打开文件 %1：%2")
                                   .arg(m_fileName, m_file->errorString()));
            m_totalBytes = m_file->size();
            m_transaction = std::make_unique<Transaction>(m_db);
        }
        std::string statement;
        std::int64_t line = 0;
        do {
            if (!nextStatement(statement, line)) {
                m_transaction->commit();
                m_transaction.reset();
                if (m_changedSchema)
                    m_db.noteSchemaChange();
                m_state = State::Done;
                break;
            }
            run(statement, line);
        } while (m_state == State::Running && std::chrono::steady_clock::now() < deadline);
    } catch (...) {
        m_error = exceptionText();
        rollBack();
        m_state = State::Failed;
    }
    return isFinished();
}

void SqlFileJob::cancel() {
    if (isFinished())
        return;
    rollBack();
    m_state = State::Cancelled;
}

void SqlFileJob::rollBack() {
    m_transaction.reset(); // rolls back
    if (m_changedSchema)
        m_db.noteSchemaChange();
}

bool SqlFileJob::readChunk() {
    if (m_eof)
        return false;
    // What has run goes first: the buffer holds one statement and one chunk at most.
    m_buffer.erase(0, m_start);
    m_scanned -= m_start;
    m_start = 0;
    const size_t old = m_buffer.size();
    m_buffer.resize(old + size_t(kSqlFileChunkBytes));
    const qint64 got = m_file->read(m_buffer.data() + old, kSqlFileChunkBytes);
    if (got < 0) {
        m_buffer.resize(old);
        throw AppError(QCoreApplication::translate("SqlFileJob", "读取文件时出错：%1")
                           .arg(m_file->errorString()));
    }
    m_buffer.resize(old + size_t(got));
    if (m_bytesRead == 0 && std::string_view(m_buffer).starts_with("\xEF\xBB\xBF"))
        m_buffer.erase(0, 3);
    m_bytesRead += got;
    m_eof = got == 0;
    return !m_eof;
}

void SqlFileJob::take(size_t end, std::string& statement, std::int64_t& line) {
    const std::string_view text = std::string_view(m_buffer).substr(m_start, end - m_start);
    statement.assign(text);
    line = m_line + linesIn(text.substr(0, skipBlanksAndComments(text)));
    m_line += linesIn(text);
    m_start = end;
    m_scanned = end;
}

bool SqlFileJob::nextStatement(std::string& statement, std::int64_t& line) {
    for (;;) {
        const size_t semicolon = m_buffer.find(';', m_scanned);
        if (semicolon != std::string::npos) {
            m_scanned = semicolon + 1;
            const QByteArrayView candidate(m_buffer.data() + m_start,
                                           qsizetype(semicolon + 1 - m_start));
            if (m_db.isCompleteStatement(decodeSqliteText(candidate))) {
                take(semicolon + 1, statement, line);
                return true;
            }
            continue;
        }
        m_scanned = m_buffer.size();
        if (!readChunk()) {
            // The end: a last statement without its semicolon, or only blanks and comments.
            const std::string_view rest = std::string_view(m_buffer).substr(m_start);
            if (skipBlanksAndComments(rest) == rest.size())
                return false;
            take(m_buffer.size(), statement, line);
            return true;
        }
    }
}

void SqlFileJob::run(const std::string& statement, std::int64_t line) {
    const size_t at = skipBlanksAndComments(statement);
    const std::string word = wordAt(statement, at);
    const QString shown =
        decodeSqliteText(QByteArrayView(statement).sliced(qsizetype(at))).simplified();
    auto failure = [&](const QString& why, int code) {
        return AppError(QCoreApplication::translate("SqlFileJob", "第 %1 行的语句出错：%2\n%3")
                            .arg(line)
                            .arg(why, shown.left(200)),
                        code);
    };
    // The whole file is one transaction: its own brackets are taken into it.
    if (word == "BEGIN" || word == "COMMIT" || word == "END") {
        ++m_statements;
        return;
    }
    if (word == "ROLLBACK" && !shown.contains(QStringLiteral(" TO "), Qt::CaseInsensitive))
        throw failure(QCoreApplication::translate(
                          "SqlFileJob", "导入在一个事务中进行，不能执行文件中的 ROLLBACK"),
                      0);
    try {
        Statement s = m_db.prepare(decodeSqliteText(statement));
        while (!s.isEmpty() && s.step()) {
        }
    } catch (const AppError& e) {
        throw failure(explainedMessage(e), e.sqliteCode());
    }
    if (word == "CREATE" || word == "DROP" || word == "ALTER") {
        m_changedSchema = true;
        m_db.noteSchemaChange();
    }
    ++m_statements;
    if (TestSeam::importStep)
        TestSeam::importStep(m_statements);
}
