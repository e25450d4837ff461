#include "export/ExportJob.h"

#include "connection/AppError.h"
#include "connection/SqliteText.h"

#include <QCoreApplication>
#include <QSaveFile>

#include <fcntl.h>

namespace {
// The buffer is written to the file when it holds this many bytes.
constexpr size_t kFlushBytes = 1 << 20;
// The system is asked to start writing the file to disk after this many bytes.
constexpr std::int64_t kWritebackBytes = std::int64_t{8} << 20;
} // namespace

ExportJob::ExportJob(std::unique_ptr<ExportSource> source, ExportFormat format, QString fileName)
    : m_source(std::move(source)), m_format(format), m_fileName(std::move(fileName)) {}

ExportJob::~ExportJob() {
    cancel();
}

bool ExportJob::isFinished() const {
    return m_state == State::Done || m_state == State::Failed || m_state == State::Cancelled;
}

ExportJob::Progress ExportJob::progress() const {
    const std::int64_t expected = m_source->expectedRows();
    // A count known beforehand may be short of the rows the table holds by now.
    return {m_written, expected < 0 ? -1 : std::max(expected, m_written)};
}

bool ExportJob::step(std::chrono::nanoseconds budget) {
    if (isFinished())
        return true;
    const auto deadline = std::chrono::steady_clock::now() + budget;
    try {
        if (m_state == State::Ready)
            start();
        if (m_state != State::Running)
            return true;
        if (m_source->read([this](std::span<const CellView> row) { writeRow(row); }, deadline))
            finish();
        else
            flush();
    } catch (...) {
        fail(exceptionText());
    }
    return isFinished();
}

void ExportJob::cancel() {
    if (isFinished())
        return;
    m_file.reset(); // an uncommitted file removes its temporary file
    m_buffer.clear();
    m_state = State::Cancelled;
}

void ExportJob::start() {
    m_file = std::make_unique<QSaveFile>(m_fileName);
    // Unbuffered: a write error is reported by the write that meets it.
    if (!m_file->open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        fail(QCoreApplication::translate("ExportJob", "无法创建文件 %1：%2")
                 .arg(m_fileName, m_file->errorString()));
        return;
    }
    m_state = State::Running;
    m_buffer.reserve(kFlushBytes + (kFlushBytes >> 2));
    switch (m_format) {
    case ExportFormat::Csv:
        appendCsvRecord(m_buffer, m_source->columnNames());
        return;
    case ExportFormat::Json:
    case ExportFormat::JsonLines:
        m_keys = jsonKeys(m_source->columnNames());
        if (m_format == ExportFormat::Json)
            m_buffer.push_back('[');
        return;
    case ExportFormat::Sql:
        break;
    }
    m_insert = insertPrefix(m_source->tableName(), m_source->columnNames());
    m_buffer.append("BEGIN TRANSACTION;\n");
    if (!m_source->createStatement().isEmpty())
        m_buffer.append(encodeSqliteText(m_source->createStatement()).toStdString()).append(";\n");
}

void ExportJob::writeRow(std::span<const CellView> row) {
    if (m_format == ExportFormat::Json || m_format == ExportFormat::JsonLines) {
        // The array's rows: "[" then each row on a line of its own, joined by ",".
        if (m_format == ExportFormat::Json)
            m_buffer.append(m_written == 0 ? "\n" : ",\n");
        for (size_t c = 0; c < row.size(); ++c) {
            m_buffer.append(m_keys[c]);
            appendJsonValue(m_buffer, row[c]);
        }
        m_buffer.append(row.empty() ? "{}" : "}");
        if (m_format == ExportFormat::JsonLines)
            m_buffer.push_back('\n');
    } else if (m_format == ExportFormat::Csv) {
        for (size_t c = 0; c < row.size(); ++c) {
            if (c > 0)
                m_buffer.push_back(',');
            appendCsvField(m_buffer, row[c]);
        }
        m_buffer.append("\r\n");
    } else {
        m_buffer.append(m_insert);
        for (size_t c = 0; c < row.size(); ++c) {
            if (c > 0)
                m_buffer.push_back(',');
            appendSqlValue(m_buffer, row[c]);
        }
        m_buffer.append(");\n");
    }
    ++m_written;
    if (m_buffer.size() >= kFlushBytes)
        flush();
}

void ExportJob::flush() {
    if (m_buffer.empty())
        return;
    // A write that stops short is tried on: the next one fails and says why (disk full, ...).
    for (size_t done = 0; done < m_buffer.size();) {
        const qint64 n =
            m_file->write(m_buffer.data() + done, static_cast<qint64>(m_buffer.size() - done));
        if (n <= 0)
            throw AppError(writeError());
        done += static_cast<size_t>(n);
    }
    m_unsynced += static_cast<std::int64_t>(m_buffer.size());
    m_buffer.clear(); // keeps its capacity
    if (m_unsynced >= kWritebackBytes) {
        // The disk writes what the file holds while the next rows are made, so that the sync
        // at the end has little left to wait for. Only a hint: a failure changes nothing.
        if (const int fd = m_file->handle(); fd >= 0)
            sync_file_range(fd, m_synced, m_unsynced, SYNC_FILE_RANGE_WRITE);
        m_synced += m_unsynced;
        m_unsynced = 0;
    }
}

void ExportJob::finish() {
    if (m_format == ExportFormat::Sql)
        m_buffer.append("COMMIT;\n");
    else if (m_format == ExportFormat::Json)
        m_buffer.append("\n]\n");
    flush();
    // commit() writes the file to disk and only then puts it in the target's place.
    if (!m_file->commit())
        throw AppError(writeError());
    m_file.reset();
    m_state = State::Done;
}

void ExportJob::fail(const QString& message) {
    m_file.reset();
    m_buffer.clear();
    m_error = message;
    m_state = State::Failed;
}

QString ExportJob::writeError() const {
    return QCoreApplication::translate("ExportJob", "写入文件 %1 时出错：%2")
        .arg(m_fileName, m_file->errorString());
}
