#pragma once

#include "connection/SlicedJob.h"
#include "export/ExportSource.h"
#include "export/ExportText.h"

#include <QString>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class QSaveFile;

// Writes the rows of a source to a file as CSV, SQL or JSON, in slices on the calling thread, so
// that a window can drive it from a timer, show its progress and stop it.
//
//     ExportJob job(std::move(source), ExportFormat::Csv, fileName);
//     while (!job.step(std::chrono::milliseconds(40)))
//         showProgress(job.progress());      // or: one step per timer tick
//     if (job.state() == ExportJob::State::Failed)
//         show(job.error());
//
// The rows go to a temporary file beside the target, which replaces the target only once every
// row is written and the file is on disk: an export that fails or is cancelled leaves no file
// behind and an existing target as it was. The CSV form starts with a header line of the column
// names; the SQL form is one transaction: BEGIN TRANSACTION, the source's CREATE statement (when
// it has one), an INSERT per row, COMMIT; the JSON form an array of one object per row, or one
// object per line (see ExportText.h for the values).
class ExportJob : public SlicedJob {
public:
    enum class State {
        Ready,     // nothing has been written yet
        Running,   // the temporary file is being written
        Done,      // the target holds every row
        Failed,    // error() says why; nothing was written
        Cancelled, // stopped by cancel(); nothing was written
    };
    struct Progress {
        std::int64_t written = 0; // rows written so far
        std::int64_t total = -1;  // rows in all; -1 when not known
    };

    ExportJob(std::unique_ptr<ExportSource> source, ExportFormat format, QString fileName);
    // Cancels a job that has not ended.
    ~ExportJob();
    ExportJob(const ExportJob&) = delete;
    ExportJob& operator=(const ExportJob&) = delete;

    // Writes further rows for about `budget` (at least one row when any is left) and returns
    // true once the job has ended: done, failed or cancelled. Never throws: a failure of the
    // source or of the file ends the job as Failed.
    bool step(std::chrono::nanoseconds budget) override;
    // Stops the job and removes what it wrote; the target stays as it was. Nothing happens once
    // the job has ended.
    void cancel() override;

    State state() const { return m_state; }
    bool isFinished() const override;
    Progress progress() const;
    // Why the job failed: SQLite's message, or what the system said of the file, for example
    // "写入文件 /data/t.csv 时出错：No space left on device".
    const QString& error() const { return m_error; }
    const QString& fileName() const { return m_fileName; }

private:
    void start();
    void writeRow(std::span<const CellView> row);
    void flush();
    void finish();
    void fail(const QString& message);
    QString writeError() const;

    std::unique_ptr<ExportSource> m_source;
    ExportFormat m_format;
    QString m_fileName;
    std::unique_ptr<QSaveFile> m_file;
    std::string m_buffer;
    std::string m_insert;            // the start of every INSERT (SQL form)
    std::vector<std::string> m_keys; // the member names of a row's object (JSON forms)
    State m_state = State::Ready;
    std::int64_t m_written = 0;
    std::int64_t m_synced = 0;   // bytes of the file the disk was asked to write
    std::int64_t m_unsynced = 0; // bytes written to the file after those
    QString m_error;
};
