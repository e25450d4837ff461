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

// How the bytes of a CSV file read.
enum class CsvEncoding {
    Auto,   // UTF-8 when the file starts with a byte order mark or its start is valid UTF-8,
            // else GB18030
    Utf8,   // UTF-8, with or without a byte order mark
    Gb18030 // GB18030 (a superset of GBK)
};

// The shape of a CSV file. A separator or quote of 0 means: none chosen (see resolveCsvFormat()).
struct CsvFormat {
    char separator = ',';
    char quote = '"'; // 0: fields are never quoted
    CsvEncoding encoding = CsvEncoding::Utf8;
};

// The bytes read from the start of a file to settle its format (and show its preview).
constexpr qsizetype kCsvSampleBytes = 64 * 1024;

// The encoding of a file that starts with `sample` (its first bytes): what `wanted` names, and
// for Auto UTF-8 when the sample starts with a byte order mark or is valid UTF-8 (a character
// cut at its end allowed), else GB18030. Never returns Auto.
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
        size_t size = 0;
        bool quoted = false; // written between quotes ("" is an empty text, not a missing value)
    };
    std::string data;
    std::vector<Field> fields;
    std::int64_t line = 0; // the line it starts on, from 1

    std::string_view text(size_t i) const {
        return {data.data() + fields[i].begin, fields[i].size};
    }
    // A line with nothing on it: one unquoted empty field.
    bool isBlank() const { return fields.size() == 1 && fields[0].size == 0 && !fields[0].quoted; }
};

// Reads the records of a CSV file from a device, streaming (RFC 4180): fields separated by the
// separator, a field between quotes may hold separators, line ends and doubled quotes; records end
// with CR LF, LF or CR. A byte order mark at the start is skipped. Text in GB18030 is turned into
// UTF-8 before it is split, so that a byte of a double-byte character is never taken for a
// separator. A quote inside an unquoted field, or after the closing quote, is kept as it stands.
//
//     CsvReader reader(file, format);
//     CsvRecord record;
//     while (reader.next(record))
//         use(record);
class CsvReader {
public:
    // `format.encoding` must not be Auto (resolveCsvEncoding()); the device is open for reading.
    CsvReader(QIODevice& device, CsvFormat format);
    ~CsvReader();
    CsvReader(const CsvReader&) = delete;
    CsvReader& operator=(const CsvReader&) = delete;

    // Reads the next record into `record`; false at the end of the file. Throws AppError when the
    // device cannot be read, or naming the line where a quoted field starts that never ends.
    bool next(CsvRecord& record);
    // The bytes of the file read so far.
    std::int64_t bytesRead() const { return m_bytesRead; }

private:
    bool fill();

    QIODevice& m_device;
    CsvFormat m_format;
    std::unique_ptr<QStringDecoder> m_decoder; // GB18030 only
    QByteArray m_raw;
    QByteArray m_chunk; // UTF-8
    qsizetype m_at = 0;
    std::int64_t m_bytesRead = 0;
    std::int64_t m_line = 1;
    bool m_atStart = true;
    bool m_eof = false;
    bool m_afterCr = false; // the last character was a CR: a LF right after it belongs to it
};
