#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QStringDecoder>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class QIODevice;
class QFile;

// How the bytes of a CSV file read.
enum class CsvEncoding {
    Auto, // by the byte order mark; without one UTF-8 when the start is valid UTF-8, else GB18030
    Utf8, // UTF-8, with or without a byte order mark
    Gb18030, // GB18030 (a superset of GBK)
    Utf16Le, // UTF-16, little-endian (told by its byte order mark)
    Utf16Be  // UTF-16, big-endian (told by its byte order mark)
};

// The shape of a CSV file. A separator or quote of 0 means: none chosen (see resolveCsvFormat()).
struct CsvFormat {
    char separator = ',';
    char quote = '"'; // 0: fields are never quoted
    CsvEncoding encoding = CsvEncoding::Utf8;
};

// The bytes read from the start of a file to settle its format (and show its preview).
constexpr qsizetype kCsvSampleBytes = 64 * 1024;

// The encoding of a file that starts with `sample` (its first bytes): the one its byte order mark
// names (UTF-8, UTF-16LE, UTF-16BE), whatever `wanted` says; without a mark what `wanted` names,
// and for Auto UTF-8 when the sample is valid UTF-8 (a character cut at its end allowed), else
// GB18030. Never returns Auto.
CsvEncoding resolveCsvEncoding(CsvEncoding wanted, QByteArrayView sample);
// The separator of a file that starts with `sample`: of ',', ';', '\t' and '|', the one found
// most often outside quotes in its first line; ',' when none is.
char detectCsvSeparator(QByteArrayView sample, char quote);

// `wanted` with what it leaves open settled from the file's start: the encoding
// (resolveCsvEncoding()) and a separator of 0 (detectCsvSeparator(), on the text decoded).
CsvFormat settleCsvFormat(CsvFormat wanted, QByteArrayView sample);

// One record of a CSV file: its fields as UTF-8 bytes in one buffer.
struct CsvRecord {
    struct Field {
        size_t begin = 0;
        size_t size = 0;     // bytes of it kept (in `data`, or in the spill file)
        bool quoted = false; // written between quotes ("" is an empty text, not a missing value)
        // Longer than the reader keeps (CsvReadLimits::fieldBytes), or ended by the end of a
        // prefix read: `data` holds its first `size` bytes (whole characters).
        bool cut = false;
        // Kept in the reader's spill file (CsvReadLimits::memoryBytes), `length` bytes from
        // `begin` there: CsvReader::spilledText().
        bool spilled = false;
        std::int64_t length = 0; // its bytes in all, also those not kept
    };
    std::string data;
    std::vector<Field> fields;
    std::int64_t line = 0; // the line it starts on, from 1, as an editor counts lines

    // The bytes of field i that `data` holds (none of a spilled field).
    std::string_view text(size_t i) const {
        const Field& f = fields[i];
        return f.spilled ? std::string_view() : std::string_view(data.data() + f.begin, f.size);
    }
    // A line with nothing on it: one unquoted empty field.
    bool isBlank() const {
        return fields.size() == 1 && fields[0].size == 0 && fields[0].length == 0 &&
               !fields[0].quoted;
    }
};

// What a reader keeps of a file; -1 is no limit.
struct CsvReadLimits {
    // Reads only this many bytes of the file (a preview of its start): the record under way where
    // they end is the last one, its last field cut there (an open quote is no error then).
    std::int64_t prefixBytes = -1;
    // Keeps at most this many bytes of a field; the rest is counted (Field::length), not kept,
    // and the field is marked cut.
    std::int64_t fieldBytes = -1;
    // A field longer than this goes to a temporary file of the reader instead of memory
    // (Field::spilled), so that a field of any size takes no more memory than this.
    std::int64_t memoryBytes = -1;
    // That file is one in memory (memfd), never on disk: for a field bound for an encrypted
    // database, which must not reach the disk in the clear.
    bool spillInMemory = false;
};

// Reads the records of a CSV file from a device, streaming (RFC 4180): fields separated by the
// separator, a field between quotes may hold separators, line ends and doubled quotes; records end
// with CR LF, LF or CR. A byte order mark at the start is skipped. Text in GB18030 or UTF-16 is
// turned into UTF-8 before it is split, so that a byte of a multi-byte character is never taken
// for a separator. A quote inside an unquoted field, or after the closing quote, is kept as it
// stands. Lines are counted as an editor counts them: CR LF, LF and a lone CR each end one, also
// inside a quoted field.
//
//     CsvReader reader(file, format);
//     CsvRecord record;
//     while (reader.next(record))
//         use(record);
//
// read() does the same a piece at a time, so that a record of any length is read between a
// window's events.
class CsvReader {
public:
    enum class Read { Record, More, End };

    // `format.encoding` must not be Auto (resolveCsvEncoding()); the device is open for reading.
    CsvReader(QIODevice& device, CsvFormat format, CsvReadLimits limits = {});
    ~CsvReader();
    CsvReader(const CsvReader&) = delete;
    CsvReader& operator=(const CsvReader&) = delete;

    // Reads the next record into `record`; false at the end of the file. Throws AppError when the
    // device cannot be read, or naming the line where a quoted field starts that never ends.
    bool next(CsvRecord& record);
    // Reads on for about `budget` bytes of the file at most: Record when the next record is in
    // `record`, More when it is not complete yet (call again), End at the end of the file. The
    // record under way is kept by the reader meanwhile. Throws as next() does.
    Read read(CsvRecord& record, std::int64_t budget);
    // The bytes of the file read so far.
    std::int64_t bytesRead() const { return m_bytesRead; }
    // Whether the reading ended where CsvReadLimits::prefixBytes ends it, before the file's end:
    // the last record is then only the start of one.
    bool endedAtPrefix() const { return m_prefixEnded; }
    // The text of a spilled field of the record read last, valid until the next read. Throws
    // AppError when the spill file cannot be read.
    QByteArrayView spilledText(const CsvRecord::Field& field);

private:
    enum class State { FieldStart, Unquoted, Quoted, AfterQuote };
    bool fill();
    void endField();
    // Adds bytes to the field under way, as far as the limits keep them.
    void append(const char* bytes, size_t n);
    void spill(const char* bytes, size_t n);
    void startRecord();
    void releaseSpilled();

    QIODevice& m_device;
    CsvFormat m_format;
    CsvReadLimits m_limits;
    std::unique_ptr<QStringDecoder> m_decoder; // GB18030 and UTF-16 only
    QByteArray m_raw;
    QByteArray m_chunk; // UTF-8
    qsizetype m_at = 0;
    std::int64_t m_bytesRead = 0;
    std::int64_t m_line = 1;
    bool m_atStart = true;
    bool m_eof = false;
    bool m_prefixEnded = false; // the end met is that of CsvReadLimits::prefixBytes
    bool m_afterCr = false;     // the last character ended a record with CR: a LF after it is its
    bool m_quotedCr = false;    // the last character was a CR inside quotes: a LF after it is its

    // The record under way.
    CsvRecord m_record;
    CsvRecord::Field m_field;
    State m_state = State::FieldStart;
    bool m_begun = false;
    std::int64_t m_quoteLine = 0;

    // Fields too long for memory, of the record under way or read last.
    std::unique_ptr<QFile> m_spill;
    std::int64_t m_spillSize = 0;
    uchar* m_mapped = nullptr;
    QByteArray m_spillCopy; // when the file cannot be mapped
};
