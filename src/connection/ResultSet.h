#pragma once

#include "connection/SqliteText.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QtGlobal>

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

struct SqliteApi;
struct sqlite3_stmt;

// One column of a result: its name as SQLite gives it and its declared type (empty for an
// expression).
struct ResultColumn {
    QString name;
    QString declType;
};

// The value of one cell, for writing into a result set.
struct CellValue {
    enum class Type : std::uint8_t { Null = 0, Integer = 1, Real = 2, Text = 3, Blob = 4 };
    Type type = Type::Null;
    std::int64_t integer = 0;
    double real = 0;
    QByteArray bytes; // UTF-8 text or blob bytes

    static CellValue null() { return {}; }
    static CellValue fromInteger(std::int64_t v) { return {Type::Integer, v, 0, {}}; }
    static CellValue fromReal(double v) { return {Type::Real, 0, v, {}}; }
    // Text as SQLite takes it: UTF-8, escaped bytes restored (encodeSqliteText()).
    static CellValue fromText(const QString& s) { return {Type::Text, 0, 0, encodeSqliteText(s)}; }
    static CellValue fromBlob(QByteArray b) { return {Type::Blob, 0, 0, std::move(b)}; }
};

// The value of one cell read in place: the bytes of a text or blob point into the statement or
// the result set it was read from and stay valid until that moves on or changes.
struct CellView {
    CellValue::Type type = CellValue::Type::Null;
    std::int64_t integer = 0;
    double real = 0;
    QByteArrayView bytes; // UTF-8 text or blob bytes
};

// The cell in column `col` of the row a statement has stepped to; the bytes stay valid until the
// statement moves on. Only the thread that holds the statement's connection may call it.
CellView readStatementCell(const SqliteApi& api, sqlite3_stmt* stmt, int col);

// Memory for the blocks of a result. The first block of an array comes from the heap, so that a
// small result costs little; later blocks (the result is large) are mapped with their pages
// filled at once, one system call instead of a page fault per 4 KiB.
void* allocateBlock(size_t bytes, bool populate, size_t& mappedBytes);
void releaseBlock(void* block, size_t mappedBytes);
struct BlockDeleter {
    size_t mappedBytes = 0; // 0: the block came from the heap
    bool inFile = false;    // mapped from a temporary file (SpillFile), not held in memory
    template <typename T> void operator()(T* block) const { releaseBlock(block, mappedBytes); }
};
template <typename T> using BlockPtr = std::unique_ptr<T[], BlockDeleter>;
template <typename T> BlockPtr<T> makeBlock(size_t count, bool populate) {
    size_t mapped = 0;
    void* p = allocateBlock(count * sizeof(T), populate, mapped);
    return BlockPtr<T>(static_cast<T*>(p), BlockDeleter{mapped});
}

// Where the blocks of a large result go once it holds more than its memory budget: a temporary
// file, unlinked as soon as it is made, that full blocks are written to and mapped back from
// (copy-on-write, so a block stays writable). A block mapped back costs memory only for the pages
// read, and those the system can drop again. Without a file (none could be made) nothing is
// spilled and every block stays in memory.
class SpillFile {
public:
    explicit SpillFile(size_t budget) : m_budget(budget) {}
    ~SpillFile();
    SpillFile(const SpillFile&) = delete;
    SpillFile& operator=(const SpillFile&) = delete;

    // Whether full blocks should leave memory: the set holds more than its budget in memory.
    bool overBudget() const { return m_inMemory > m_budget && !m_failed; }
    void noteAllocated(size_t bytes) { m_inMemory += bytes; }
    void setBudget(size_t bytes) { m_budget = bytes; }
    // Blocks past the budget go to a file in memory (memfd) instead of one on disk: for the rows
    // of an encrypted database, which must not reach the disk in the clear. Before the first
    // spill only.
    void keepInMemory() { m_inMemoryOnly = true; }
    // Bytes written to the file so far.
    size_t spilledBytes() const { return m_size; }

    // Writes `size` bytes of `head` then of `data` to the end of the file and returns them
    // mapped back as a block of `blockBytes` (at least head and data); null when the file could
    // not take them (the caller keeps the block in memory).
    void* spill(const void* head, size_t headSize, const void* data, size_t size,
                size_t blockBytes);
    // Forgets every block written (their mappings must be gone).
    void clear();

private:
    bool open();

    size_t m_budget;
    size_t m_inMemory = 0;
    size_t m_size = 0; // where the next block goes; a multiple of the page size
    int m_fd = -1;
    bool m_failed = false;
    bool m_inMemoryOnly = false;
};

// Spills a full block of `count` elements; null when it stays in memory.
template <typename T> BlockPtr<T> spillBlock(SpillFile& spill, const T* block, size_t count) {
    const size_t bytes = count * sizeof(T);
    void* p = spill.spill(nullptr, 0, block, bytes, bytes);
    return BlockPtr<T>(static_cast<T*>(p), BlockDeleter{p ? bytes : 0, true});
}

// A growable array stored in fixed-size blocks: appending never moves what is stored (no
// reallocation copies while a large result is read), and element i is found in O(1).
template <typename T> class BlockArray {
public:
    BlockArray() = default;
    // The blocks move with their owner, so the write position stays valid; the source is left
    // empty.
    BlockArray(BlockArray&& other) noexcept { *this = std::move(other); }
    BlockArray& operator=(BlockArray&& other) noexcept {
        m_blocks = std::move(other.m_blocks);
        m_size = std::exchange(other.m_size, 0);
        m_next = std::exchange(other.m_next, nullptr);
        m_blockEnd = std::exchange(other.m_blockEnd, nullptr);
        m_spill = other.m_spill;
        other.m_blocks.clear();
        return *this;
    }

    size_t size() const { return m_size; }
    bool empty() const { return m_size == 0; }
    T operator[](size_t i) const {
        Q_ASSERT(i < m_size);
        return m_blocks[i >> kShift][i & kMask];
    }
    T& operator[](size_t i) {
        Q_ASSERT(i < m_size);
        return m_blocks[i >> kShift][i & kMask];
    }
    void push_back(T v) {
        if (m_next == m_blockEnd)
            addBlock();
        *m_next++ = v;
        ++m_size;
    }
    // Full blocks go to `spill` while it is over its budget (null: never).
    void setSpill(SpillFile* spill) { m_spill = spill; }
    void assign(size_t n, T v) {
        clear();
        for (size_t i = 0; i < n; ++i)
            push_back(v);
    }
    void insert(size_t pos, T v) {
        Q_ASSERT(pos <= m_size);
        push_back(v);
        for (size_t i = m_size - 1; i > pos; --i)
            (*this)[i] = (*this)[i - 1];
        (*this)[pos] = v;
    }
    void erase(size_t pos) {
        Q_ASSERT(pos < m_size);
        for (size_t i = pos; i + 1 < m_size; ++i)
            (*this)[i] = (*this)[i + 1];
        --m_size;
        if (m_blocks.size() > (m_size + kMask) >> kShift)
            m_blocks.pop_back();
        placeNext();
    }
    void clear() {
        m_blocks.clear();
        m_size = 0;
        placeNext();
    }
    void shrink_to_fit() { m_blocks.shrink_to_fit(); }
    // Bytes held in memory (blocks in a temporary file not counted).
    size_t capacityBytes() const {
        size_t inMemory = 0;
        for (const BlockPtr<T>& b : m_blocks)
            inMemory += b.get_deleter().inFile ? 0 : kBlock * sizeof(T);
        return inMemory + m_blocks.capacity() * sizeof(void*);
    }

private:
    static constexpr unsigned kShift = 14;
    static constexpr size_t kBlock = size_t{1} << kShift;
    static constexpr size_t kMask = kBlock - 1;

    // Called when the last block is full (or there is none).
    void addBlock() {
        Q_ASSERT(m_size == m_blocks.size() * kBlock);
        if (m_spill && !m_blocks.empty() && m_spill->overBudget()) {
            // The full block goes to the file and its memory takes the next elements.
            if (BlockPtr<T> mapped = spillBlock(*m_spill, m_blocks.back().get(), kBlock)) {
                BlockPtr<T> memory = std::exchange(m_blocks.back(), std::move(mapped));
                m_blocks.push_back(std::move(memory));
                placeNext();
                return;
            }
        }
        m_blocks.push_back(makeBlock<T>(kBlock, !m_blocks.empty()));
        if (m_spill)
            m_spill->noteAllocated(kBlock * sizeof(T));
        placeNext();
    }
    // Points m_next at element m_size within its block (none: both null, the next push_back
    // adds a block).
    void placeNext() {
        if ((m_size >> kShift) < m_blocks.size()) {
            T* block = m_blocks[m_size >> kShift].get();
            m_next = block + (m_size & kMask);
            m_blockEnd = block + kBlock;
        } else {
            m_next = m_blockEnd = nullptr;
        }
    }

    std::vector<BlockPtr<T>> m_blocks;
    size_t m_size = 0;
    // Where push_back writes, and the end of that block: one compare and one store per element.
    T* m_next = nullptr;
    T* m_blockEnd = nullptr;
    SpillFile* m_spill = nullptr;
};

// The 8-byte cell slots of one column, held in 4 bytes each while every cell is NULL or an
// integer that fits in 32 bits (row ids, counts, small numbers); the first other value widens
// the column to 8 bytes per cell.
class SlotArray {
public:
    size_t size() const { return m_narrow ? m_small.size() : m_wide.size(); }
    bool empty() const { return size() == 0; }
    std::uint64_t operator[](size_t i) const {
        return m_narrow ? static_cast<std::uint64_t>(static_cast<std::int32_t>(m_small[i]))
                        : m_wide[i];
    }
    // `fitsNarrow`: the slot is 0 (NULL) or an integer within 32 signed bits.
    void push_back(std::uint64_t slot, bool fitsNarrow) {
        if (m_narrow && !fitsNarrow)
            widen();
        if (m_narrow)
            m_small.push_back(static_cast<std::uint32_t>(slot));
        else
            m_wide.push_back(slot);
    }
    void set(size_t i, std::uint64_t slot, bool fitsNarrow) {
        if (m_narrow && !fitsNarrow)
            widen();
        if (m_narrow)
            m_small[i] = static_cast<std::uint32_t>(slot);
        else
            m_wide[i] = slot;
    }
    void insertZero(size_t pos) {
        if (m_narrow)
            m_small.insert(pos, 0);
        else
            m_wide.insert(pos, 0);
    }
    void erase(size_t pos) {
        if (m_narrow)
            m_small.erase(pos);
        else
            m_wide.erase(pos);
    }
    void clear() {
        m_small.clear();
        m_wide.clear();
        m_narrow = true;
    }
    void shrink_to_fit() {
        m_small.shrink_to_fit();
        m_wide.shrink_to_fit();
    }
    size_t capacityBytes() const { return m_small.capacityBytes() + m_wide.capacityBytes(); }
    void setSpill(SpillFile* spill) {
        m_small.setSpill(spill);
        m_wide.setSpill(spill);
    }
    static bool fits(std::int64_t v) { return v >= INT32_MIN && v <= INT32_MAX; }

private:
    void widen() {
        for (size_t i = 0; i < m_small.size(); ++i)
            m_wide.push_back(static_cast<std::uint64_t>(static_cast<std::int32_t>(m_small[i])));
        m_small.clear();
        m_narrow = false;
    }
    BlockArray<std::uint32_t> m_small;
    BlockArray<std::uint64_t> m_wide;
    bool m_narrow = true;
};

// Rows of a statement held in memory, packed per column: one 8-byte slot per cell (the integer,
// the double's bits, or where the bytes of a text or blob lie; 4 bytes while a column holds only
// small integers and NULLs), a type byte per cell only for
// columns whose cells are not all of one type, and text and blob bytes in shared chunks. No heap
// object per cell; every cell is read in O(1). Past a memory budget (kDefaultMemoryBudget) the
// full blocks and chunks go to a temporary file and are read back from it (SpillFile), so that a
// result of any size holds little more than its budget in memory.
class ResultSet {
public:
    using Type = CellValue::Type;

    static constexpr size_t kDefaultMemoryBudget = size_t{32} << 20;
    // Texts and blobs at least this long are held whole in one array that value() shares (no
    // copy per reader), unless the set is past its budget and spills them to its file.
    static constexpr size_t kSharedBytes = size_t{1} << 20;

    ResultSet() = default;
    explicit ResultSet(std::vector<ResultColumn> columns);
    ResultSet(ResultSet&&) noexcept = default;
    ResultSet& operator=(ResultSet&&) noexcept = default;

    int columnCount() const { return static_cast<int>(m_columns.size()); }
    std::int64_t rowCount() const { return m_rows; }
    const ResultColumn& column(int col) const {
        Q_ASSERT(col >= 0 && col < columnCount());
        return m_columns[static_cast<size_t>(col)].info;
    }

    Type type(std::int64_t row, int col) const;
    bool isNull(std::int64_t row, int col) const { return type(row, col) == Type::Null; }
    std::int64_t integer(std::int64_t row, int col) const; // the stored integer (0 for other types)
    double real(std::int64_t row, int col) const;          // the stored double (0 for other types)
    QByteArrayView bytes(std::int64_t row,
                         int col) const; // text (UTF-8) or blob bytes; empty otherwise
    // The cell as text, as SQLite would render it; the bytes of a text that is not valid UTF-8
    // are kept as escapes (decodeSqliteText()).
    QString text(std::int64_t row, int col) const;
    CellValue value(std::int64_t row, int col) const;
    // The cell read in place (valid until the set changes).
    CellView cell(std::int64_t row, int col) const {
        return {type(row, col), integer(row, col), real(row, col), bytes(row, col)};
    }

    // Appends the current row of a stepped statement (every column of this set). Throws AppError
    // (nothing is stored) when the statement's column count is not this set's.
    void appendRow(const SqliteApi& api, sqlite3_stmt* stmt);
    // Appends a row of NULLs and returns its index.
    std::int64_t appendNullRow();
    void insertNullRow(std::int64_t row);
    void removeRow(std::int64_t row);
    void setValue(std::int64_t row, int col, const CellValue& v);
    // Drops every row, keeping the columns.
    void clearRows();
    // Releases spare capacity after the last append.
    void squeeze();

    // Bytes held in memory by this set (for measurements).
    size_t memoryUsage() const;
    // Bytes written to its temporary file.
    size_t spilledBytes() const { return m_spill ? m_spill->spilledBytes() : 0; }
    // The rows of an encrypted database: what passes the budget stays in memory (SpillFile::
    // keepInMemory()).
    void keepSpillInMemory() {
        if (m_spill)
            m_spill->keepInMemory();
    }
    // Blocks past `bytes` held in memory go to the temporary file from now on.
    void setMemoryBudget(size_t bytes) {
        if (m_spill)
            m_spill->setBudget(bytes);
    }

private:
    struct Column {
        ResultColumn info;
        SlotArray values;
        BlockArray<std::uint8_t> types; // empty while every cell has uniformType
        Type uniformType = Type::Null;
    };

    // The cell (row, col) exists: both are within bounds.
    void checkCell(std::int64_t row, int col) const {
        Q_ASSERT(row >= 0 && row < m_rows);
        Q_ASSERT(col >= 0 && col < columnCount());
        Q_UNUSED(row);
        Q_UNUSED(col);
    }
    void push(Column& c, Type t, std::uint64_t slot);
    std::uint64_t storeBytes(const char* data, size_t size);
    std::uint64_t storeShared(QByteArray bytes);
    // The shared array of a slot, or null when its bytes lie in a chunk.
    const QByteArray* sharedBytes(std::uint64_t slot) const;
    QByteArrayView loadBytes(std::uint64_t slot) const;

    void newChunk();

    // Declared first so that it outlives the blocks mapped from it.
    std::unique_ptr<SpillFile> m_spill;
    std::vector<Column> m_columns;
    std::int64_t m_rows = 0;
    // Text and blob bytes: fixed-size chunks, one of them being filled; large values get a chunk
    // of their own.
    static constexpr size_t kNoChunk = SIZE_MAX;
    std::vector<BlockPtr<char>> m_chunks;
    size_t m_fillChunk = kNoChunk;
    size_t m_chunkUsed = 0;
    size_t m_bytesAllocated = 0;
    BlockPtr<char> m_spareChunk;      // the memory of the last chunk spilled, for the next one
    std::vector<QByteArray> m_shared; // values of kSharedBytes or more, held as they are
};
