#include "connection/ResultSet.h"

#include "connection/AppError.h"
#include "connection/SqliteLibrary.h"
#include "connection/SqliteText.h"

#include <QCoreApplication>
#include <QtGlobal>

#include <cstdlib>
#include <cstring>
#include <new>

#include <QDir>
#include <QFile>

#include <algorithm>
#include <cerrno>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/uio.h>
#include <unistd.h>

namespace {
// Slot layout of a text or blob: chunk index (22 bits) | offset in chunk (18 bits) | length
// (24 bits). A length field of all ones marks a large value stored in a chunk of its own, which
// begins with the 8-byte length; one less marks a value held in a shared array (m_shared), whose
// index takes the chunk's place.
constexpr unsigned kLenBits = 24;
constexpr unsigned kOffBits = 18;
constexpr std::uint64_t kLenMask = (1ULL << kLenBits) - 1;
constexpr std::uint64_t kOffMask = (1ULL << kOffBits) - 1;
constexpr size_t kChunk = size_t{1} << kOffBits; // 256 KiB
constexpr size_t kLarge = 16 * 1024;             // values from this size get their own chunk
constexpr std::uint64_t kSharedLen = kLenMask - 1;

std::uint64_t bitsOf(double d) {
    std::uint64_t u;
    std::memcpy(&u, &d, sizeof u);
    return u;
}
double doubleOf(std::uint64_t u) {
    double d;
    std::memcpy(&d, &u, sizeof d);
    return d;
}
} // namespace

CellView readStatementCell(const SqliteApi& api, sqlite3_stmt* stmt, int col) {
    using T = CellValue::Type;
    if (api.column_value) {
        // The value asked for once, then read without further calls into the statement.
        sqlite3_value* v = api.column_value(stmt, col);
        switch (api.value_type(v)) {
        case SQLITE_INTEGER:
            return {T::Integer, api.value_int64(v), 0, {}};
        case SQLITE_FLOAT:
            return {T::Real, 0, api.value_double(v), {}};
        case SQLITE_TEXT: {
            const auto* p = reinterpret_cast<const char*>(api.value_text(v));
            return {T::Text, 0, 0, QByteArrayView(p, api.value_bytes(v))};
        }
        case SQLITE_BLOB: {
            const auto* p = static_cast<const char*>(api.value_blob(v));
            return {T::Blob, 0, 0, QByteArrayView(p, api.value_bytes(v))};
        }
        default:
            return {};
        }
    }
    switch (api.column_type(stmt, col)) {
    case SQLITE_INTEGER:
        return {T::Integer, api.column_int64(stmt, col), 0, {}};
    case SQLITE_FLOAT:
        return {T::Real, 0, api.column_double(stmt, col), {}};
    case SQLITE_TEXT: {
        const auto* p = reinterpret_cast<const char*>(api.column_text(stmt, col));
        return {T::Text, 0, 0, QByteArrayView(p, api.column_bytes(stmt, col))};
    }
    case SQLITE_BLOB: {
        const auto* p = static_cast<const char*>(api.column_blob(stmt, col));
        return {T::Blob, 0, 0, QByteArrayView(p, api.column_bytes(stmt, col))};
    }
    default:
        return {};
    }
}

void* allocateBlock(size_t bytes, bool populate, size_t& mappedBytes) {
    mappedBytes = 0;
    if (populate) {
        void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE,
                       MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
        if (p != MAP_FAILED) {
            mappedBytes = bytes;
            return p;
        }
    }
    void* p = std::malloc(bytes ? bytes : 1);
    if (!p)
        throw std::bad_alloc();
    return p;
}

void releaseBlock(void* block, size_t mappedBytes) {
    if (mappedBytes)
        munmap(block, mappedBytes);
    else
        std::free(block);
}

SpillFile::~SpillFile() {
    if (m_fd >= 0)
        ::close(m_fd);
}

bool SpillFile::open() {
    if (m_fd >= 0)
        return true;
    if (m_failed)
        return false;
    // A file without a name, gone with the process; where the folder cannot hold one, a named
    // file removed at once.
    if (m_inMemoryOnly) {
        m_fd = memfd_create("result", MFD_CLOEXEC);
        m_failed = m_fd < 0;
        return !m_failed;
    }
    QByteArray folder = QFile::encodeName(QDir::tempPath());
    m_fd = ::open(folder.constData(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (m_fd < 0) {
        QByteArray name = folder + "/result-XXXXXX";
        m_fd = mkostemp(name.data(), O_CLOEXEC);
        if (m_fd >= 0)
            unlink(name.constData());
    }
    m_failed = m_fd < 0;
    return !m_failed;
}

void* SpillFile::spill(const void* head, size_t headSize, const void* data, size_t size,
                       size_t blockBytes) {
    if (!open())
        return nullptr;
    static const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    iovec parts[2] = {{const_cast<void*>(head), headSize}, {const_cast<void*>(data), size}};
    int first = 0;
    const auto skipWritten = [&] {
        while (first < 2 && parts[first].iov_len == 0)
            ++first;
    };
    skipWritten();
    for (size_t at = m_size; first < 2;) {
        const ssize_t n = pwritev(m_fd, parts + first, 2 - first, static_cast<off_t>(at));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // The disk is full, or the file refused: this block and the next stay in memory.
            m_failed = true;
            return nullptr;
        }
        at += static_cast<size_t>(n);
        for (auto left = static_cast<size_t>(n); left > 0;) {
            const size_t used = std::min(left, parts[first].iov_len);
            parts[first].iov_base = static_cast<char*>(parts[first].iov_base) + used;
            parts[first].iov_len -= used;
            left -= used;
            skipWritten();
        }
    }
    void* p = mmap(nullptr, blockBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE, m_fd,
                   static_cast<off_t>(m_size));
    if (p == MAP_FAILED) {
        m_failed = true;
        return nullptr;
    }
    m_size += (blockBytes + page - 1) / page * page;
    return p;
}

void SpillFile::clear() {
    if (m_fd >= 0 && ftruncate(m_fd, 0) != 0) {
        ::close(m_fd); // a fresh file next time
        m_fd = -1;
    }
    m_size = 0;
    m_inMemory = 0;
}

ResultSet::ResultSet(std::vector<ResultColumn> columns)
    : m_spill(std::make_unique<SpillFile>(kDefaultMemoryBudget)) {
    m_columns.reserve(columns.size());
    for (auto& c : columns) {
        m_columns.push_back(Column{std::move(c), {}, {}, Type::Null});
        m_columns.back().values.setSpill(m_spill.get());
        m_columns.back().types.setSpill(m_spill.get());
    }
}

ResultSet::Type ResultSet::type(std::int64_t row, int col) const {
    checkCell(row, col);
    const Column& c = m_columns[static_cast<size_t>(col)];
    return c.types.empty() ? c.uniformType : static_cast<Type>(c.types[static_cast<size_t>(row)]);
}

std::int64_t ResultSet::integer(std::int64_t row, int col) const {
    if (type(row, col) != Type::Integer)
        return 0;
    return static_cast<std::int64_t>(
        m_columns[static_cast<size_t>(col)].values[static_cast<size_t>(row)]);
}

double ResultSet::real(std::int64_t row, int col) const {
    if (type(row, col) != Type::Real)
        return 0;
    return doubleOf(m_columns[static_cast<size_t>(col)].values[static_cast<size_t>(row)]);
}

QByteArrayView ResultSet::bytes(std::int64_t row, int col) const {
    const Type t = type(row, col);
    if (t != Type::Text && t != Type::Blob)
        return {};
    return loadBytes(m_columns[static_cast<size_t>(col)].values[static_cast<size_t>(row)]);
}

QString ResultSet::text(std::int64_t row, int col) const {
    switch (type(row, col)) {
    case Type::Null:
        return {};
    case Type::Integer:
        return QString::number(integer(row, col));
    case Type::Real:
        return QString::number(real(row, col), 'g', 15);
    case Type::Text:
    case Type::Blob:
        return decodeSqliteText(bytes(row, col));
    }
    return {};
}

CellValue ResultSet::value(std::int64_t row, int col) const {
    CellValue v;
    v.type = type(row, col);
    if (v.type == Type::Integer)
        v.integer = integer(row, col);
    else if (v.type == Type::Real)
        v.real = real(row, col);
    else if (v.type != Type::Null) {
        const std::uint64_t slot =
            m_columns[static_cast<size_t>(col)].values[static_cast<size_t>(row)];
        const QByteArray* shared = sharedBytes(slot);
        v.bytes = shared ? *shared : loadBytes(slot).toByteArray();
    }
    return v;
}

void ResultSet::push(Column& c, Type t, std::uint64_t slot) {
    // The first row of a set decides the uniform type; a different type later materialises the
    // per-cell type bytes.
    if (c.types.empty() && t != c.uniformType) {
        if (c.values.empty())
            c.uniformType = t;
        else
            c.types.assign(c.values.size(), static_cast<std::uint8_t>(c.uniformType));
    }
    if (!c.types.empty())
        c.types.push_back(static_cast<std::uint8_t>(t));
    c.values.push_back(slot, t == Type::Null || (t == Type::Integer &&
                                                 SlotArray::fits(static_cast<std::int64_t>(slot))));
}

std::uint64_t ResultSet::storeShared(QByteArray bytes) {
    m_bytesAllocated += static_cast<size_t>(bytes.size());
    if (m_spill)
        m_spill->noteAllocated(static_cast<size_t>(bytes.size()));
    m_shared.push_back(std::move(bytes));
    return (static_cast<std::uint64_t>(m_shared.size() - 1) << (kOffBits + kLenBits)) | kSharedLen;
}

const QByteArray* ResultSet::sharedBytes(std::uint64_t slot) const {
    if ((slot & kLenMask) != kSharedLen)
        return nullptr;
    return &m_shared[static_cast<size_t>(slot >> (kOffBits + kLenBits))];
}

std::uint64_t ResultSet::storeBytes(const char* data, size_t size) {
    if (size >= kSharedBytes && !(m_spill && m_spill->overBudget()))
        return storeShared(QByteArray(data, static_cast<qsizetype>(size)));
    if (size >= kLarge) {
        const std::uint64_t len = size;
        const size_t bytes = size + sizeof len;
        BlockPtr<char> chunk;
        if (m_spill && m_spill->overBudget()) {
            void* p = m_spill->spill(&len, sizeof len, data, size, bytes);
            chunk = BlockPtr<char>(static_cast<char*>(p), BlockDeleter{p ? bytes : 0, true});
        }
        if (!chunk) {
            chunk = makeBlock<char>(bytes, false);
            std::memcpy(chunk.get(), &len, sizeof len);
            std::memcpy(chunk.get() + sizeof len, data, size);
            m_bytesAllocated += bytes;
            if (m_spill)
                m_spill->noteAllocated(bytes);
        }
        m_chunks.push_back(std::move(chunk));
        return (static_cast<std::uint64_t>(m_chunks.size() - 1) << (kOffBits + kLenBits)) |
               kLenMask;
    }
    if (m_fillChunk == kNoChunk || m_chunkUsed + size > kChunk)
        newChunk();
    const std::uint64_t slot = (static_cast<std::uint64_t>(m_fillChunk) << (kOffBits + kLenBits)) |
                               (static_cast<std::uint64_t>(m_chunkUsed) << kLenBits) | size;
    if (size)
        std::memcpy(m_chunks[m_fillChunk].get() + m_chunkUsed, data, size);
    m_chunkUsed += size;
    return slot;
}

void ResultSet::newChunk() {
    if (m_fillChunk != kNoChunk && m_spill && m_spill->overBudget()) {
        // The full chunk goes to the file; its memory takes the next values.
        BlockPtr<char>& full = m_chunks[m_fillChunk];
        if (void* p = m_spill->spill(nullptr, 0, full.get(), m_chunkUsed, kChunk))
            m_spareChunk = std::exchange(
                full, BlockPtr<char>(static_cast<char*>(p), BlockDeleter{kChunk, true}));
    }
    if (m_spareChunk) {
        m_chunks.push_back(std::move(m_spareChunk));
    } else {
        m_chunks.push_back(makeBlock<char>(kChunk, !m_chunks.empty()));
        m_bytesAllocated += kChunk;
        if (m_spill)
            m_spill->noteAllocated(kChunk);
    }
    m_fillChunk = m_chunks.size() - 1;
    m_chunkUsed = 0;
}

QByteArrayView ResultSet::loadBytes(std::uint64_t slot) const {
    if (const QByteArray* shared = sharedBytes(slot))
        return *shared;
    const size_t chunk = static_cast<size_t>(slot >> (kOffBits + kLenBits));
    const size_t len = static_cast<size_t>(slot & kLenMask);
    const char* base = m_chunks[chunk].get();
    if (len == kLenMask) {
        std::uint64_t big;
        std::memcpy(&big, base, sizeof big);
        return QByteArrayView(base + sizeof big, static_cast<qsizetype>(big));
    }
    const size_t off = static_cast<size_t>((slot >> kLenBits) & kOffMask);
    return QByteArrayView(base + off, static_cast<qsizetype>(len));
}

void ResultSet::appendRow(const SqliteApi& api, sqlite3_stmt* stmt) {
    const int n = columnCount();
    // A statement prepared anew after the schema changed may return other columns than the rows
    // were read with: such a row is refused, never stored under the wrong columns.
    const int given = stmt ? api.column_count(stmt) : -1;
    if (given != n)
        throw AppError(QCoreApplication::translate("ResultSet", "读取的行有 %1 列，而不是 %2 列：表的结构已改变，请重新读取")
                           .arg(given)
                           .arg(n));
    for (int i = 0; i < n; ++i) {
        Column& c = m_columns[static_cast<size_t>(i)];
        const CellView v = readStatementCell(api, stmt, i);
        switch (v.type) {
        case Type::Integer:
            push(c, Type::Integer, static_cast<std::uint64_t>(v.integer));
            break;
        case Type::Real:
            push(c, Type::Real, bitsOf(v.real));
            break;
        case Type::Text:
        case Type::Blob:
            push(c, v.type, storeBytes(v.bytes.data(), static_cast<size_t>(v.bytes.size())));
            break;
        case Type::Null:
            push(c, Type::Null, 0);
            break;
        }
    }
    ++m_rows;
}

std::int64_t ResultSet::appendNullRow() {
    for (Column& c : m_columns)
        push(c, Type::Null, 0);
    return m_rows++;
}

void ResultSet::insertNullRow(std::int64_t row) {
    Q_ASSERT(row >= 0 && row <= m_rows);
    const auto r = static_cast<size_t>(row);
    for (Column& c : m_columns) {
        if (c.types.empty() && c.uniformType != Type::Null && !c.values.empty())
            c.types.assign(c.values.size(), static_cast<std::uint8_t>(c.uniformType));
        if (c.types.empty())
            c.uniformType = Type::Null;
        else
            c.types.insert(r, static_cast<std::uint8_t>(Type::Null));
        c.values.insertZero(r);
    }
    ++m_rows;
}

void ResultSet::removeRow(std::int64_t row) {
    Q_ASSERT(row >= 0 && row < m_rows);
    const auto r = static_cast<std::ptrdiff_t>(row);
    for (Column& c : m_columns) {
        c.values.erase(static_cast<size_t>(r));
        if (!c.types.empty())
            c.types.erase(static_cast<size_t>(r));
    }
    --m_rows;
}

void ResultSet::setValue(std::int64_t row, int col, const CellValue& v) {
    checkCell(row, col);
    Column& c = m_columns[static_cast<size_t>(col)];
    std::uint64_t slot = 0;
    switch (v.type) {
    case Type::Null:
        break;
    case Type::Integer:
        slot = static_cast<std::uint64_t>(v.integer);
        break;
    case Type::Real:
        slot = bitsOf(v.real);
        break;
    case Type::Text:
    case Type::Blob:
        // A large value is shared as it is given, never copied.
        slot = static_cast<size_t>(v.bytes.size()) >= kSharedBytes
                   ? storeShared(v.bytes)
                   : storeBytes(v.bytes.constData(), static_cast<size_t>(v.bytes.size()));
        break;
    }
    if (c.types.empty() && v.type != c.uniformType) {
        if (m_rows == 1)
            c.uniformType = v.type;
        else
            c.types.assign(c.values.size(), static_cast<std::uint8_t>(c.uniformType));
    }
    if (!c.types.empty())
        c.types[static_cast<size_t>(row)] = static_cast<std::uint8_t>(v.type);
    c.values.set(static_cast<size_t>(row), slot,
                 v.type == Type::Null || (v.type == Type::Integer && SlotArray::fits(v.integer)));
}

void ResultSet::clearRows() {
    for (Column& c : m_columns) {
        c.values.clear();
        c.types.clear();
        c.uniformType = Type::Null;
    }
    m_chunks.clear();
    m_shared.clear();
    m_spareChunk.reset();
    m_fillChunk = kNoChunk;
    m_chunkUsed = m_bytesAllocated = 0;
    m_rows = 0;
    if (m_spill)
        m_spill->clear();
}

void ResultSet::squeeze() {
    for (Column& c : m_columns) {
        c.values.shrink_to_fit();
        c.types.shrink_to_fit();
    }
}

size_t ResultSet::memoryUsage() const {
    size_t total = m_bytesAllocated + m_chunks.capacity() * sizeof(void*);
    for (const Column& c : m_columns)
        total += c.values.capacityBytes() + c.types.capacityBytes();
    return total;
}
