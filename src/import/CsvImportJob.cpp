#include "import/CsvImportJob.h"

#include "connection/AppError.h"
#include "connection/Connection.h"
#include "connection/SqlText.h"
#include "connection/SqliteMessage.h"
#include "connection/Statement.h"
#include "connection/TestSeam.h"
#include "connection/Transaction.h"
#include "connection/ValueSlices.h"

#include <QCoreApplication>
#include <QLocale>

#include <sqlite3.h>

#include <algorithm>

namespace {

QString quotedList(const QStringList& names) {
    QStringList quoted;
    for (const QString& n : names)
        quoted << quoteIdentifier(n);
    return quoted.join(QLatin1Char(','));
}

// The column of a refused record that a STRICT table's type check turned down: a value that is
// not a number in an INTEGER or REAL column.
qsizetype mistypedColumn(const CsvRecord& record, const QList<QString>& types) {
    for (qsizetype i = 0; i < types.size(); ++i) {
        const QString type = types[i].toUpper();
        const GuessedType kind = numberKindOf(record.text(static_cast<size_t>(i)));
        if ((type.contains(QStringLiteral("INT")) && kind != GuessedType::Integer) ||
            (type == QStringLiteral("REAL") && kind == GuessedType::Text))
            return i;
    }
    return -1;
}

// A count of bytes: 2,147,483,648.
QString bytes(std::int64_t n) {
    return QLocale(QLocale::English).toString(qlonglong(n));
}

} // namespace

CsvSample sampleCsvFile(const QString& fileName, const CsvImportOptions& options, int previewRows,
                        int guessRows) {
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw AppError(QCoreApplication::translate("CsvImportJob", "无法打开文件 %1：%2")
                           .arg(fileName, file.errorString()));
    CsvSample sample;
    sample.format = settleCsvFormat(options.format, file.peek(kCsvSampleBytes));
    // Only the file's start, and of each field its start: a field of gigabytes costs no more.
    CsvReader reader(file, sample.format, {kCsvPreviewBytes, kCsvPreviewFieldBytes, -1});
    CsvRecord header;
    CsvRecord record;
    ColumnTypeGuess guess;
    // The first record says how many fields every record has, as the import counts them.
    std::optional<size_t> columns;
    try {
        const bool hasHeader = options.header && reader.next(header);
        if (hasHeader)
            columns = header.fields.size();
        for (int n = 0; n < guessRows && reader.next(record); ++n) {
            if (record.isBlank())
                continue;
            if (!columns)
                columns = record.fields.size();
            // A record the prefix cuts short is shown, but its types are not guessed from.
            if (!reader.endedAtPrefix())
                guess.add(record);
            if (std::ssize(sample.rows) < previewRows)
                sample.rows.push_back(record);
        }
        sample.names = columnNamesOf(hasHeader ? &header : nullptr, qsizetype(columns.value_or(0)));
    } catch (const AppError& e) {
        sample.error = e.message();
        sample.names = columnNamesOf(nullptr, qsizetype(columns.value_or(0)));
    }
    sample.prefixOnly = reader.endedAtPrefix();
    sample.types = guess.types();
    sample.types.resize(columns.value_or(0), GuessedType::Text);
    return sample;
}

CsvImportTarget CsvSample::newTable(const QString& table) const {
    CsvImportTarget target{table, true, {}};
    for (qsizetype i = 0; i < names.size(); ++i)
        target.columns.append({names[i], typeName(types[size_t(i)])});
    return target;
}

CsvImportJob::CsvImportJob(Connection& db, QString fileName, CsvImportOptions options,
                           CsvImportTarget target)
    : m_db(db), m_fileName(std::move(fileName)), m_options(options), m_target(std::move(target)),
      m_file(m_fileName) {}

CsvImportJob::~CsvImportJob() {
    cancel();
}

CsvImportJob::Progress CsvImportJob::progress() const {
    return {m_reader ? m_reader->bytesRead() : 0, m_totalBytes, m_rows};
}

bool CsvImportJob::step(std::chrono::nanoseconds budget) {
    if (isFinished())
        return true;
    const auto deadline = std::chrono::steady_clock::now() + budget;
    try {
        if (m_state == State::Ready)
            start();
        // The clock is read every 256 rows (a row takes a microsecond or two), and after each
        // piece of a long record.
        for (unsigned n = 1;; ++n) {
            const CsvReader::Read read = m_reader->read(m_record, kCsvReadPiece);
            if (read == CsvReader::Read::More) {
                if (std::chrono::steady_clock::now() >= deadline)
                    break;
                continue;
            }
            if (m_awaitingHeader) {
                m_awaitingHeader = false;
                prepareTable(read == CsvReader::Read::Record ? &m_record : nullptr);
                if (read == CsvReader::Read::Record)
                    continue;
            }
            if (read == CsvReader::Read::End) {
                finish();
                break;
            }
            insert(m_record);
            if (m_state != State::Running) // cancelled by the row hook
                break;
            if (n % 256 == 0 && std::chrono::steady_clock::now() >= deadline)
                break;
        }
    } catch (...) {
        fail(exceptionText());
    }
    return isFinished();
}

void CsvImportJob::start() {
    m_state = State::Running;
    if (!m_file.open(QIODevice::ReadOnly))
        throw AppError(QCoreApplication::translate("CsvImportJob", "无法打开文件 %1：%2")
                           .arg(m_fileName, m_file.errorString()));
    m_totalBytes = m_file.size();
    const CsvFormat format = settleCsvFormat(m_options.format, m_file.peek(kCsvSampleBytes));
    m_transaction = std::make_unique<Transaction>(m_db);
    // A field longer than SQLite takes is counted, not kept; one too long for memory waits in a
    // temporary file (for an encrypted database one in memory: its values never reach the disk
    // in the clear).
    m_reader = std::make_unique<CsvReader>(m_file, format,
                                           CsvReadLimits{-1, valueLengthLimit(m_db),
                                                         kCsvFieldMemoryBytes,
                                                         m_db.target().encrypted()});
    m_awaitingHeader = m_options.header;
    if (!m_awaitingHeader)
        prepareTable(nullptr);
}

void CsvImportJob::prepareTable(const CsvRecord* header) {
    if (m_target.create) {
        QStringList definitions;
        for (const CsvImportTarget::Column& c : std::as_const(m_target.columns)) {
            // The type goes into the statement as written: only a plain type name may.
            if (!isPlainTypeName(c.type))
                throw AppError(QCoreApplication::translate("CsvImportJob", "列 %1 的类型 %2 无效")
                                   .arg(c.name, c.type));
            m_columns << c.name;
            m_columnTypes << c.type;
            definitions << quoteIdentifier(c.name) + QLatin1Char(' ') + c.type;
        }
        m_db.execute(QStringLiteral("CREATE TABLE ") + quoteIdentifier(m_target.table) +
                     QLatin1Char('(') + definitions.join(QStringLiteral(", ")) + QLatin1Char(')'));
        m_db.noteSchemaChange();
        m_notNull.assign(static_cast<size_t>(m_columns.size()), false);
    } else {
        const QList<FieldRecord> fields = m_db.getTableInfo(m_target.table);
        if (fields.isEmpty())
            throw AppError(
                QCoreApplication::translate("CsvImportJob", "表 %1 不存在").arg(m_target.table));
        // Matched by the header's names when every one of them names a column.
        QList<qsizetype> order;
        if (header) {
            const QStringList names = columnNamesOf(header, qsizetype(header->fields.size()));
            for (const QString& name : names) {
                qsizetype found = -1;
                for (qsizetype i = 0; i < fields.size() && found < 0; ++i)
                    if (fields[i].name.compare(name, Qt::CaseInsensitive) == 0)
                        found = i;
                order << found;
            }
            if (order.contains(-1))
                order.clear();
        }
        if (order.isEmpty())
            for (qsizetype i = 0; i < fields.size(); ++i)
                order << i;
        for (const qsizetype i : std::as_const(order)) {
            m_columns << fields[i].name;
            m_columnTypes << fields[i].type;
            m_notNull.push_back(fields[i].notnull != 0);
        }
    }
    QStringList markers;
    for (qsizetype i = 0; i < m_columns.size(); ++i)
        markers << QStringLiteral("?");
    m_insert = std::make_unique<Statement>(
        m_db.prepare(QStringLiteral("INSERT INTO ") + quoteIdentifier(m_target.table) +
                     QLatin1Char('(') + quotedList(m_columns) + QStringLiteral(") VALUES(") +
                     markers.join(QLatin1Char(',')) + QLatin1Char(')')));
}

void CsvImportJob::insert(const CsvRecord& record) {
    const size_t count = static_cast<size_t>(m_columns.size());
    // A line with nothing on it is no row, unless the table has a single column.
    if (record.isBlank() && count > 1)
        return;
    if (record.fields.size() != count)
        throw AppError(
            QCoreApplication::translate("CsvImportJob", "第 %1 行有 %2 个字段，应为 %3 个")
                .arg(record.line)
                .arg(record.fields.size())
                .arg(count));
    for (size_t i = 0; i < count; ++i)
        if (record.fields[i].cut)
            throw AppError(
                QCoreApplication::translate(
                    "CsvImportJob", "第 %1 行列 %2 的值有 %3 字节，超过了 SQLite 的上限 %4 字节")
                    .arg(record.line)
                    .arg(m_columns[qsizetype(i)], bytes(record.fields[i].length),
                         bytes(valueLengthLimit(m_db))),
                SQLITE_TOOBIG);
    try {
        bindRow(record);
        m_insert->step();
        m_insert->reset();
    } catch (...) {
        m_insert->reset();
        refuse(record, std::current_exception());
    }
    ++m_rows;
    if (TestSeam::importStep)
        TestSeam::importStep(m_rows);
}

void CsvImportJob::bindRow(const CsvRecord& record, size_t asNull) {
    for (size_t i = 0; i < record.fields.size(); ++i) {
        const CsvRecord::Field& f = record.fields[i];
        if (i == asNull || (f.size == 0 && !f.quoted && m_options.emptyAsNull)) {
            m_insert->bindNull(static_cast<int>(i + 1));
        } else if (f.spilled) {
            // Bound where it lies in the reader's spill file, without a copy.
            const QByteArrayView text = m_reader->spilledText(f);
            m_insert->bindTextInPlace(static_cast<int>(i + 1),
                                      std::string_view(text.data(), size_t(text.size())));
        } else {
            m_insert->bindText(static_cast<int>(i + 1), record.text(i));
        }
    }
}

qsizetype CsvImportJob::checkedColumn(const CsvRecord& record) {
    // The row is tried again with one value NULL at a time (a CHECK holds for NULL), undone each
    // time: the value whose absence lets it in is the one refused.
    for (size_t i = 0; i < record.fields.size(); ++i) {
        try {
            Transaction probe(m_db, QStringLiteral("import_probe"));
            bindRow(record, i);
            m_insert->step();
            m_insert->reset();
            probe.rollback();
            return qsizetype(i);
        } catch (const AppError& e) {
            m_insert->reset();
            if (e.sqliteCode() != SQLITE_CONSTRAINT_CHECK &&
                e.sqliteCode() != SQLITE_CONSTRAINT_NOTNULL)
                break;
        }
    }
    return -1;
}

void CsvImportJob::refuse(const CsvRecord& record, const std::exception_ptr& error) {
    int code = 0;
    try {
        std::rethrow_exception(error);
    } catch (const AppError& e) {
        code = e.sqliteCode();
    } catch (...) {
    }
    // The column, where it can be told: a NULL in a NOT NULL column, a value of the wrong type in
    // a STRICT table, the value a CHECK turns down. SQLite's message names the columns of a
    // UNIQUE refusal.
    qsizetype column = -1;
    if (code == SQLITE_CONSTRAINT_NOTNULL) {
        for (size_t i = 0; i < m_notNull.size() && column < 0; ++i) {
            const CsvRecord::Field& f = record.fields[i];
            if (m_notNull[i] && f.size == 0 && !f.quoted && m_options.emptyAsNull)
                column = qsizetype(i);
        }
    } else if (code == SQLITE_CONSTRAINT_DATATYPE) {
        column = mistypedColumn(record, m_columnTypes);
    } else if (code == SQLITE_CONSTRAINT_CHECK) {
        column = checkedColumn(record);
    }
    const QString why = explainedExceptionText(error);
    throw AppError(column < 0
                       ? QCoreApplication::translate("CsvImportJob", "第 %1 行的值被拒绝：%2")
                             .arg(QString::number(record.line), why)
                       : QCoreApplication::translate("CsvImportJob", "第 %1 行列 %2 的值被拒绝：%3")
                             .arg(QString::number(record.line), m_columns[column], why),
                   code);
}

void CsvImportJob::finish() {
    m_insert.reset();
    m_transaction->commit();
    m_transaction.reset();
    m_state = State::Done;
}

void CsvImportJob::rollBack() {
    m_insert.reset();
    m_transaction.reset(); // rolls back
    if (m_target.create)
        m_db.noteSchemaChange();
}

void CsvImportJob::fail(const QString& message) {
    rollBack();
    m_error = message;
    m_state = State::Failed;
}

void CsvImportJob::cancel() {
    if (isFinished())
        return;
    rollBack();
    m_state = State::Cancelled;
}
