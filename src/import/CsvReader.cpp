#include "import/CsvReader.h"

#include "connection/AppError.h"

#include <QCoreApplication>
#include <QIODevice>

#include <array>

namespace {

// The bytes read from the device at a time.
constexpr qsizetype kCsvChunkBytes = 1 << 20;

bool startsWithUtf8Bom(QByteArrayView bytes) {
    return bytes.startsWith("\xEF\xBB\xBF");
}

// Whether `bytes` is UTF-8, a character cut at the end allowed.
bool isUtf8Start(QByteArrayView bytes) {
    if (bytes.isValidUtf8())
        return true;
    // A sequence is at most 4 bytes: drop a cut one (its lead byte within the last 3).
    for (qsizetype cut = 1; cut <= 3 && cut < bytes.size(); ++cut) {
        const auto lead = static_cast<unsigned char>(bytes[bytes.size() - cut]);
        if (lead >= 0xC0)
            return bytes.first(bytes.size() - cut).isValidUtf8();
    }
    return false;
}

} // namespace

CsvEncoding resolveCsvEncoding(CsvEncoding wanted, QByteArrayView sample) {
    if (wanted != CsvEncoding::Auto)
        return wanted;
    return startsWithUtf8Bom(sample) || isUtf8Start(sample) ? CsvEncoding::Utf8
                                                            : CsvEncoding::Gb18030;
}

char detectCsvSeparator(QByteArrayView sample, char quote) {
    static constexpr std::array<char, 4> kCandidates{',', ';', '\t', '|'};
    std::array<int, 4> counts{};
    bool quoted = false;
    for (const char c : sample) {
        if (quote && c == quote)
            quoted = !quoted;
        else if (!quoted && (c == '\n' || c == '\r'))
            break;
        else if (!quoted)
            for (size_t i = 0; i < kCandidates.size(); ++i)
                counts[i] += c == kCandidates[i];
    }
    size_t best = 0;
    for (size_t i = 1; i < counts.size(); ++i)
        if (counts[i] > counts[best])
            best = i;
    return counts[best] > 0 ? kCandidates[best] : ',';
}

CsvFormat settleCsvFormat(CsvFormat wanted, QByteArrayView sample) {
    CsvFormat format = wanted;
    format.encoding = resolveCsvEncoding(wanted.encoding, sample);
    if (format.separator == 0) {
        // A byte of a GB18030 character may look like '|': the separator is looked for in text.
        QByteArray text = sample.toByteArray();
        if (format.encoding == CsvEncoding::Gb18030) {
            QStringDecoder decoder("GB18030");
            text = QString(decoder.decode(sample)).toUtf8();
        }
        format.separator = detectCsvSeparator(text, format.quote);
    }
    return format;
}

CsvReader::CsvReader(QIODevice& device, CsvFormat format) : m_device(device), m_format(format) {
    Q_ASSERT(format.encoding != CsvEncoding::Auto);
    if (format.encoding == CsvEncoding::Gb18030)
        m_decoder = std::make_unique<QStringDecoder>("GB18030");
}

CsvReader::~CsvReader() = default;

bool CsvReader::fill() {
    if (m_eof)
        return false;
    m_raw.resize(kCsvChunkBytes);
    qint64 got = 0;
    // A byte order mark is told only once its 3 bytes are in.
    for (qint64 n = 1; n > 0 && (got == 0 || (m_atStart && got < 3)); got += n) {
        n = m_device.read(m_raw.data() + got, kCsvChunkBytes - got);
        if (n < 0)
            throw AppError(QCoreApplication::translate("CsvReader", "读取文件时出错：%1")
                               .arg(m_device.errorString()));
    }
    m_raw.resize(got);
    m_bytesRead += got;
    m_at = 0;
    if (got == 0) {
        m_eof = true;
        m_chunk.clear();
        return false;
    }
    if (!m_decoder) {
        m_chunk = m_raw;
        if (m_atStart && startsWithUtf8Bom(m_chunk))
            m_at = 3;
    } else {
        QString text = m_decoder->decode(m_raw);
        if (m_atStart && text.startsWith(QChar(0xFEFF)))
            text.remove(0, 1);
        m_chunk = text.toUtf8();
    }
    m_atStart = false;
    return true;
}

bool CsvReader::next(CsvRecord& record) {
    record.data.clear();
    record.fields.clear();
    enum class State { FieldStart, Unquoted, Quoted, AfterQuote };
    State state = State::FieldStart;
    bool begun = false;
    std::int64_t quoteLine = 0;
    CsvRecord::Field field;
    const char sep = m_format.separator;
    const char quote = m_format.quote;
    auto endField = [&] {
        field.size = record.data.size() - field.begin;
        record.fields.push_back(field);
    };
    for (;;) {
        if (m_at >= m_chunk.size() && !fill()) {
            if (!begun)
                return false;
            if (state == State::Quoted)
                throw AppError(QCoreApplication::translate(
                                   "CsvReader", "第 %1 行：引号中的字段直到文件结尾都没有结束")
                                   .arg(quoteLine));
            if (state == State::FieldStart)
                field = {record.data.size(), 0, false};
            endField();
            return true;
        }
        const char* p = m_chunk.constData();
        const qsizetype n = m_chunk.size();
        while (m_at < n) {
            switch (state) {
            case State::FieldStart: {
                const char c = p[m_at];
                if (m_afterCr) {
                    m_afterCr = false;
                    if (c == '\n') {
                        ++m_at;
                        continue;
                    }
                }
                if (!begun) {
                    begun = true;
                    record.line = m_line;
                }
                field = {record.data.size(), 0, false};
                if (quote && c == quote) {
                    ++m_at;
                    field.quoted = true;
                    quoteLine = m_line;
                    state = State::Quoted;
                } else {
                    state = State::Unquoted;
                }
                break;
            }
            case State::Unquoted: {
                const qsizetype start = m_at;
                while (m_at < n && p[m_at] != sep && p[m_at] != '\n' && p[m_at] != '\r')
                    ++m_at;
                record.data.append(p + start, static_cast<size_t>(m_at - start));
                if (m_at == n)
                    break;
                const char c = p[m_at++];
                endField();
                if (c == sep) {
                    state = State::FieldStart;
                    break;
                }
                ++m_line;
                m_afterCr = c == '\r';
                return true;
            }
            case State::Quoted: {
                const qsizetype start = m_at;
                while (m_at < n && p[m_at] != quote) {
                    m_line += p[m_at] == '\n';
                    ++m_at;
                }
                record.data.append(p + start, static_cast<size_t>(m_at - start));
                if (m_at == n)
                    break;
                ++m_at;
                state = State::AfterQuote;
                break;
            }
            case State::AfterQuote:
                if (p[m_at] == quote) {
                    record.data.push_back(quote);
                    ++m_at;
                    state = State::Quoted;
                } else {
                    // A separator or line end ends the field; anything else is kept.
                    state = State::Unquoted;
                }
                break;
            }
        }
    }
}
