#pragma once

#include "connection/SlicedJob.h"
#include "import/ColumnGuess.h"
#include "import/CsvReader.h"

#include <QFile>
#include <QList>
#include <QString>
#include <QStringList>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class Connection;
class Statement;
class Transaction;

// How a CSV file is read for an import.
struct CsvImportOptions {
    // A separator or quote of 0, or the encoding Auto: settled from the file's start
    // (detectCsvSeparator(), resolveCsvEncoding()).
    CsvFormat format;
    bool header = true;      // the first record holds the column names
    bool emptyAsNull = true; // an empty field that is not quoted is NULL; "" is always ''
};

// The start of a file that the import dialog reads for its preview and guesses, and the bytes
// of each field it keeps (the rest is cut).
constexpr std::int64_t kCsvPreviewBytes = 8 * 1024 * 1024;
constexpr std::int64_t kCsvPreviewFieldBytes = 1024;
// The bytes of a field an import holds in memory (a longer one waits in a temporary file), and
// the bytes it reads between looks at the clock.
constexpr std::int64_t kCsvFieldMemoryBytes = 4 * 1024 * 1024;
constexpr std::int64_t kCsvReadPiece = 4 * 1024 * 1024;

// Where the rows go: a table that exists (its columns are matched by the header's names when
// every name is one of them, else taken in order), or a new table made with `columns`.
struct CsvImportTarget {
    struct Column {
        QString name;
        QString type; // "INTEGER", "REAL", "TEXT" or another plain type name (isPlainTypeName())
    };
    QString table;
    bool create = false;
    QList<Column> columns; // for a new table: as many as the file has fields
};

// What the import dialog shows of a file before it is imported.
struct CsvSample {
    CsvFormat format;               // separator and encoding settled
    QStringList names;              // the header's names, or field1, field2, ...
    std::vector<GuessedType> types; // guessed from the first records
    std::vector<CsvRecord> rows;    // the first records after the header
    QString error;                  // why the file could not be read to the end of the sample
    bool prefixOnly = false;        // the sample ended at kCsvPreviewBytes, before the file did

    // A new table `table` with these columns and types.
    CsvImportTarget newTable(const QString& table) const;
};

// Reads the start of a CSV file (kCsvPreviewBytes at most): the names, the first `previewRows`
// records, each field cut to kCsvPreviewFieldBytes, and the types guessed from the first
// `guessRows` records (blank lines left out). The first record (the header, or the first row)
// sets how many columns there are. Throws AppError when the file cannot be opened; a record that
// cannot be read ends the sample with `error` set.
CsvSample sampleCsvFile(const QString& fileName, const CsvImportOptions& options,
                        int previewRows = 100, int guessRows = 10000);

// Imports a CSV file into a table in slices on the calling thread, in one transaction, so that a
// window can drive it from a timer, show its progress and stop it. Values go in as text and the
// column's affinity turns numbers into numbers (an INTEGER or REAL column stores "12" as 12); an
// empty unquoted field is NULL when the options say so.
//
//     CsvImportJob job(db, fileName, options, target);
//     while (!job.step(std::chrono::milliseconds(40)))
//         showProgress(job.progress());
//     if (job.state() == CsvImportJob::State::Failed)
//         show(job.error());
//
// A record with the wrong number of fields, a field longer than SQLite takes, or a value the
// table refuses, ends the job as Failed with every row (and a new table) rolled back; the message
// names the record's line and, where it can be told, the column. cancel() rolls back as well.
// A field of any length is read a piece at a time between steps, and one longer than
// kCsvFieldMemoryBytes waits in a temporary file rather than in memory.
class CsvImportJob : public SlicedJob {
public:
    enum class State { Ready, Running, Done, Failed, Cancelled };
    struct Progress {
        std::int64_t bytesRead = 0;
        std::int64_t totalBytes = 0;
        std::int64_t rows = 0; // rows inserted so far
    };

    CsvImportJob(Connection& db, QString fileName, CsvImportOptions options,
                 CsvImportTarget target);
    // Rolls back a job that has not ended.
    ~CsvImportJob();
    CsvImportJob(const CsvImportJob&) = delete;
    CsvImportJob& operator=(const CsvImportJob&) = delete;

    // Inserts further rows for about `budget` (at least one when any is left) and returns true
    // once the job has ended. Never throws: every failure ends the job as Failed.
    bool step(std::chrono::nanoseconds budget) override;
    // Rolls back what was inserted and ends the job as Cancelled; nothing once it has ended. May
    // be called from the row hook.
    void cancel() override;

    State state() const { return m_state; }
    bool isFinished() const override {
        return m_state != State::Ready && m_state != State::Running;
    }
    Progress progress() const;
    const QString& error() const { return m_error; }
    const QString& fileName() const { return m_fileName; }
    const QString& table() const { return m_target.table; }

private:
    void start();
    // Makes or matches the table (the file's first record as its header, when it has one) and
    // prepares the INSERT.
    void prepareTable(const CsvRecord* header);
    void insert(const CsvRecord& record);
    // Binds the record's fields to the INSERT; the field `asNull` (when one) as NULL.
    void bindRow(const CsvRecord& record, size_t asNull = size_t(-1));
    // The column whose value a CHECK constraint refused, or -1 when no single one did.
    qsizetype checkedColumn(const CsvRecord& record);
    [[noreturn]] void refuse(const CsvRecord& record, const std::exception_ptr& error);
    void finish();
    void fail(const QString& message);
    void rollBack();

    Connection& m_db;
    QString m_fileName;
    CsvImportOptions m_options;
    CsvImportTarget m_target;
    QFile m_file;
    std::unique_ptr<CsvReader> m_reader;
    std::unique_ptr<Transaction> m_transaction;
    std::unique_ptr<Statement> m_insert;
    // The table's columns that take the fields, in field order, and whether each is NOT NULL.
    QStringList m_columns;
    QList<QString> m_columnTypes;
    std::vector<bool> m_notNull;
    CsvRecord m_record;
    bool m_awaitingHeader = false;
    State m_state = State::Ready;
    std::int64_t m_rows = 0;
    std::int64_t m_totalBytes = 0;
    QString m_error;
};
