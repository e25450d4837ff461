#include "import/CsvReader.h"

#include "connection/AppError.h"

#include <QCoreApplication>
#include <QIODevice>
#include <QTemporaryFile>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <limits>
#include <optional>
#include <sys/mman.h>
#include <unistd.h>

namespace {

// The bytes read from the device at a time.
constexpr qsizetype kCsvChunkBytes = 1 << 20;

// The encoding a byte order mark at the start of `bytes` names, if any.
std::optional<CsvEncoding> markedEncoding(QByteArrayView bytes) {
    if (bytes.startsWith("\xEF\xBB\xBF"))
        return CsvEncoding::Utf8;
    if (bytes.startsWith("\xFF\xFE"))
        return CsvEncoding::Utf16Le;
    if (bytes.startsWith("\xFE\xFF"))
        return CsvEncoding::Utf16Be;
    return std::nullopt;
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

// A decoder into UTF-16 for an encoding other than UTF-8.
std::unique_ptr<QStringDecoder> decoderFor(CsvEncoding encoding) {
    switch (encoding) {
    case CsvEncoding::Gb18030:
        return std::make_unique<QStringDecoder>("GB18030");
    case CsvEncoding::Utf16Le:
        return std::make_unique<QStringDecoder>(QStringConverter::Utf16LE);
    case CsvEncoding::Utf16Be:
        return std::make_unique<QStringDecoder>(QStringConverter::Utf16BE);
    case CsvEncoding::Auto:
    case CsvEncoding::Utf8:
        break;
    }
    return nullptr;
}

// The length of `text` without a UTF-8 sequence cut at its end.
size_t wholeCharacters(std::string_view text) {
    size_t end = text.size();
    // Back to the lead byte of the last sequence (at most 3 continuation bytes).
    size_t lead = end;
    while (lead > 0 && end - lead < 4 &&
           (static_cast<unsigned char>(text[lead - 1]) & 0xC0) == 0x80)
        --lead;
    if (lead == 0)
        return end;
    const auto c = static_cast<unsigned char>(text[lead - 1]);
    const size_t need = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
    return end - (lead - 1) < need ? lead - 1 : end;
}

} // namespace

CsvEncoding resolveCsvEncoding(CsvEncoding wanted, QByteArrayView sample) {
    if (const std::optional<CsvEncoding> marked = markedEncoding(sample))
        return *marked;
    if (wanted != CsvEncoding::Auto)
        return wanted;
    return isUtf8Start(sample) ? CsvEncoding::Utf8 : CsvEncoding::Gb18030;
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
        // A byte of a GB18030 or UTF-16 character may look like '|': the separator is looked
        // for in text.
        QByteArray text = sample.toByteArray();
        if (const std::unique_ptr<QStringDecoder> decoder = decoderFor(format.encoding))
            text = QString(decoder->decode(sample)).toUtf8();
        format.separator = detectCsvSeparator(text, format.quote);
    }
    return format;
}

CsvReader::CsvReader(QIODevice& device, CsvFormat format, CsvReadLimits limits)
    : m_device(device), m_format(format), m_limits(limits), m_decoder(decoderFor(format.encoding)) {
    Q_ASSERT(format.encoding != CsvEncoding::Auto);
}

CsvReader::~CsvReader() {
    releaseSpilled();
}

bool CsvReader::fill() {
    if (m_eof)
        return false;
    qint64 want = kCsvChunkBytes;
    if (m_limits.prefixBytes >= 0)
        want = std::min<qint64>(want, m_limits.prefixBytes - m_bytesRead);
    m_raw.resize(want);
    qint64 got = 0;
    // A byte order mark is told only once its 3 bytes are in.
    for (qint64 n = 1; n > 0 && got < want && (got == 0 || (m_atStart && got < 3)); got += n) {
        n = m_device.read(m_raw.data() + got, want - got);
        if (n < 0)
            throw AppError(QCoreApplication::translate("CsvReader", "读取文件时出错：%1")
                               .arg(m_device.errorString()));
    }
    m_raw.resize(got);
    m_bytesRead += got;
    m_at = 0;
    if (got == 0) {
        m_eof = true;
        m_prefixEnded = want == 0 && !m_device.atEnd();
        m_chunk.clear();
        return false;
    }
    if (!m_decoder) {
        m_chunk = m_raw;
        if (m_atStart && m_chunk.startsWith("\xEF\xBB\xBF"))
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

void CsvReader::startRecord() {
    releaseSpilled();
    m_record.data.clear();
    m_record.fields.clear();
    m_record.line = m_line;
    m_begun = true;
}

void CsvReader::releaseSpilled() {
    if (m_mapped)
        m_spill->unmap(m_mapped);
    m_mapped = nullptr;
    m_spillCopy.clear();
    if (m_spill && m_spillSize > 0) {
        m_spill->resize(0);
        m_spill->seek(0);
    }
    m_spillSize = 0;
}

void CsvReader::spill(const char* bytes, size_t n) {
    if (!m_spill) {
        if (m_limits.spillInMemory) {
            const int fd = memfd_create("csv-field", MFD_CLOEXEC);
            if (fd < 0)
                throw AppError(QCoreApplication::translate("CsvReader", "无法创建临时文件：%1")
                                   .arg(QString::fromLocal8Bit(std::strerror(errno))));
            m_spill = std::make_unique<QFile>();
            if (!m_spill->open(fd, QIODevice::ReadWrite, QFile::AutoCloseHandle)) {
                ::close(fd);
                throw AppError(QCoreApplication::translate("CsvReader", "无法创建临时文件：%1")
                                   .arg(m_spill->errorString()));
            }
        } else {
            auto file = std::make_unique<QTemporaryFile>();
            if (!file->open())
                throw AppError(QCoreApplication::translate("CsvReader", "无法创建临时文件：%1")
                                   .arg(file->errorString()));
            m_spill = std::move(file);
        }
    }
    if (m_spill->write(bytes, qint64(n)) != qint64(n))
        throw AppError(QCoreApplication::translate("CsvReader", "无法写入临时文件：%1")
                           .arg(m_spill->errorString()));
    m_spillSize += std::int64_t(n);
}

void CsvReader::append(const char* bytes, size_t n) {
    if (n == 0)
        return;
    const std::int64_t kept = m_field.cut ? -1 : m_field.length;
    m_field.length += std::int64_t(n);
    if (kept < 0)
        return; // cut: only counted
    size_t keep = n;
    if (m_limits.fieldBytes >= 0 && kept + std::int64_t(n) > m_limits.fieldBytes) {
        keep = size_t(m_limits.fieldBytes - kept);
        m_field.cut = true;
    }
    if (m_field.spilled) {
        spill(bytes, keep);
        m_field.size += keep;
        return;
    }
    std::string& data = m_record.data;
    data.append(bytes, keep);
    if (m_field.cut) {
        const std::string_view text(data.data() + m_field.begin, data.size() - m_field.begin);
        data.resize(m_field.begin + wholeCharacters(text));
    } else if (m_limits.memoryBytes >= 0 &&
               std::int64_t(data.size() - m_field.begin) > m_limits.memoryBytes) {
        // Too long for memory: the field goes on in the spill file.
        const auto at = size_t(m_spillSize);
        spill(data.data() + m_field.begin, data.size() - m_field.begin);
        m_field.size = data.size() - m_field.begin;
        data.resize(m_field.begin);
        m_field.begin = at;
        m_field.spilled = true;
    }
}

void CsvReader::endField() {
    if (!m_field.spilled)
        m_field.size = m_record.data.size() - m_field.begin;
    m_record.fields.push_back(m_field);
}

QByteArrayView CsvReader::spilledText(const CsvRecord::Field& field) {
    if (!field.spilled || !m_spill)
        return {};
    if (!m_mapped && m_spillCopy.isEmpty()) {
        if (!m_spill->flush())
            throw AppError(QCoreApplication::translate("CsvReader", "无法写入临时文件：%1")
                               .arg(m_spill->errorString()));
        m_mapped = m_spill->map(0, m_spillSize);
        if (!m_mapped) {
            // A file that cannot be mapped is read.
            m_spill->seek(0);
            m_spillCopy = m_spill->read(m_spillSize);
            m_spill->seek(m_spillSize);
            if (m_spillCopy.size() != m_spillSize)
                throw AppError(QCoreApplication::translate("CsvReader", "无法读取临时文件：%1")
                                   .arg(m_spill->errorString()));
        }
    }
    const char* base = m_mapped ? reinterpret_cast<const char*>(m_mapped) : m_spillCopy.constData();
    return QByteArrayView(base + field.begin, qsizetype(field.size));
}

bool CsvReader::next(CsvRecord& record) {
    for (;;) {
        switch (read(record, std::numeric_limits<std::int64_t>::max())) {
        case Read::Record:
            return true;
        case Read::End:
            return false;
        case Read::More:
            break;
        }
    }
}

CsvReader::Read CsvReader::read(CsvRecord& record, std::int64_t budget) {
    const char sep = m_format.separator;
    const char quote = m_format.quote;
    auto handOut = [&] {
        std::swap(record, m_record);
        m_begun = false;
        m_state = State::FieldStart;
        return Read::Record;
    };
    std::int64_t scanned = 0;
    for (;;) {
        if (m_at >= m_chunk.size()) {
            if (scanned > 0 && scanned >= budget)
                return Read::More;
            const std::int64_t before = m_bytesRead;
            if (!fill()) {
                if (!m_begun)
                    return Read::End;
                if (m_state == State::Quoted && !m_prefixEnded)
                    throw AppError(QCoreApplication::translate(
                                       "CsvReader", "第 %1 行：引号中的字段直到文件结尾都没有结束")
                                       .arg(m_quoteLine));
                if (m_state == State::FieldStart)
                    m_field = {m_record.data.size(), 0, false};
                m_field.cut = m_field.cut || m_prefixEnded;
                endField();
                return handOut();
            }
            scanned += m_bytesRead - before;
        }
        const char* p = m_chunk.constData();
        const qsizetype n = m_chunk.size();
        while (m_at < n) {
            switch (m_state) {
            case State::FieldStart: {
                const char c = p[m_at];
                if (m_afterCr) {
                    m_afterCr = false;
                    if (c == '\n') {
                        ++m_at;
                        continue;
                    }
                }
                if (!m_begun)
                    startRecord();
                m_field = {m_record.data.size(), 0, false};
                if (quote && c == quote) {
                    ++m_at;
                    m_field.quoted = true;
                    m_quoteLine = m_line;
                    m_quotedCr = false;
                    m_state = State::Quoted;
                } else {
                    m_state = State::Unquoted;
                }
                break;
            }
            case State::Unquoted: {
                const qsizetype start = m_at;
                while (m_at < n && p[m_at] != sep && p[m_at] != '\n' && p[m_at] != '\r')
                    ++m_at;
                append(p + start, static_cast<size_t>(m_at - start));
                if (m_at == n)
                    break;
                const char c = p[m_at++];
                endField();
                m_state = State::FieldStart;
                if (c == sep)
                    break;
                ++m_line;
                m_afterCr = c == '\r';
                return handOut();
            }
            case State::Quoted: {
                const qsizetype start = m_at;
                // CR LF, LF and a lone CR each end a line.
                while (m_at < n && p[m_at] != quote) {
                    const char c = p[m_at++];
                    if (c == '\n') {
                        m_line += m_quotedCr ? 0 : 1;
                        m_quotedCr = false;
                    } else {
                        m_line += c == '\r' ? 1 : 0;
                        m_quotedCr = c == '\r';
                    }
                }
                append(p + start, static_cast<size_t>(m_at - start));
                if (m_at == n)
                    break;
                ++m_at;
                m_state = State::AfterQuote;
                break;
            }
            case State::AfterQuote:
                if (p[m_at] == quote) {
                    append(&quote, 1);
                    ++m_at;
                    m_quotedCr = false;
                    m_state = State::Quoted;
                } else {
                    // A separator or line end ends the field; anything else is kept.
                    m_state = State::Unquoted;
                }
                break;
            }
        }
    }
}
