#pragma once

#include "connection/SlicedJob.h"

#include <QIODevice>
#include <QString>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class Connection;
class Transaction;

// Runs the statements of an SQL file (UTF-8, a byte order mark skipped) in order, in slices on
// the calling thread, streaming: the file is read a chunk at a time and a statement is cut off
// once the text read so far ends with a complete one (sqlite3_complete), so a file of any size
// takes memory only for its longest statement. Everything runs in one transaction: the file's
// own BEGIN, COMMIT and END statements are taken into it (they are not run), so that a file that
// brackets its statements itself (as the program's SQL export does) still goes in whole or not
// at all. A ROLLBACK in the file is refused.
//
// The first statement that fails ends the job as Failed with everything rolled back; the
// message names the line the statement starts on. cancel() rolls back as well.
class SqlFileJob : public SlicedJob {
public:
    enum class State { Ready, Running, Done, Failed, Cancelled };
    struct Progress {
        std::int64_t bytesRead = 0;
        std::int64_t totalBytes = 0;
        std::int64_t statements = 0; // statements run so far
    };

    SqlFileJob(Connection& db, QString fileName);
    // Runs the statements of `script` (SQL text held in memory) in the same way; `name` names
    // it in messages.
    SqlFileJob(Connection& db, QByteArray script, QString name);
    // Rolls back a job that has not ended.
    ~SqlFileJob();
    SqlFileJob(const SqlFileJob&) = delete;
    SqlFileJob& operator=(const SqlFileJob&) = delete;

    // Runs further statements for about `budget` (at least one when any is left) and returns
    // true once the job has ended. Never throws: every failure ends the job as Failed.
    bool step(std::chrono::nanoseconds budget) override;
    // Rolls back and ends the job as Cancelled; nothing once it has ended. May be called from
    // the statement hook.
    void cancel() override;

    State state() const { return m_state; }
    bool isFinished() const override {
        return m_state != State::Ready && m_state != State::Running;
    }
    Progress progress() const { return {m_bytesRead, m_totalBytes, m_statements}; }
    const QString& error() const { return m_error; }
    const QString& fileName() const { return m_fileName; }
    // Whether a statement run may have changed the schema (CREATE, DROP, ALTER).
    bool changedSchema() const { return m_changedSchema; }

private:
    // Takes the next complete statement off the buffer (reading more of the file when needed);
    // false at the end of the file.
    bool nextStatement(std::string& statement, std::int64_t& line);
    bool readChunk();
    void take(size_t end, std::string& statement, std::int64_t& line);
    void run(const std::string& statement, std::int64_t line);
    void rollBack();

    Connection& m_db;
    QString m_fileName;
    std::unique_ptr<QIODevice> m_file; // the file, or a buffer over the script
    std::unique_ptr<Transaction> m_transaction;
    std::string m_buffer;    // text read; from m_start on not yet run
    size_t m_start = 0;      // where the next statement starts in m_buffer
    size_t m_scanned = 0;    // m_buffer up to here holds no ';' that ends the next statement
    std::int64_t m_line = 1; // the line m_start is on
    bool m_eof = false;
    State m_state = State::Ready;
    std::int64_t m_bytesRead = 0;
    std::int64_t m_totalBytes = 0;
    std::int64_t m_statements = 0;
    bool m_changedSchema = false;
    QString m_error;
};
