#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>

class CipherKey;
class PageCodec;
struct ReadAheadBatch;
struct ReadAheadCodecs;

// Reads an encrypted file ahead of SQLite while SQLite reads its pages in order (a table scanned
// by a count, a top-N sort, a filter): after a few pages read one after another, the next ones
// are read from the disk in one large read and checked and decrypted on a small pool of threads
// (each page's HMAC checked in constant time before its bytes are used, by the codec), while
// SQLite works on the pages before them. What the pool has not taken yet when SQLite comes to it,
// the reading thread decrypts itself, so that a busy machine costs no more than reading without
// it.
//
// A page read ahead is served only until forget(), which the file calls on every write and
// truncation and on every change of its locks (the file lock and the WAL index's): within one read
// transaction SQLite's locks keep every other connection from changing the pages it reads from
// the file, and no page read ahead outlives it. A page whose HMAC fails is reported as failed when,
// and only when, SQLite asks for it. At most kBatchesHeld batches of about kBatchBytes of
// ciphertext (and as much in the clear, wiped when freed) are held per file.
class PageReadAhead {
public:
    static constexpr int kBatchBytes = 256 * 1024;
    static constexpr int kPartBytes = 32 * 1024; // what one thread of the pool takes at a time
    static constexpr int kBatchesHeld = 3;       // the one being read and two ahead

    // Reads up to `size` bytes of the file at `offset` into `out`: returns the bytes read (fewer
    // at the file's end) or -1 on an error.
    using DiskRead = std::function<std::int64_t(unsigned char* out, std::int64_t size,
                                                std::int64_t offset)>;

    PageReadAhead(std::shared_ptr<const CipherKey> key, DiskRead diskRead);
    ~PageReadAhead();
    PageReadAhead(const PageReadAhead&) = delete;
    PageReadAhead& operator=(const PageReadAhead&) = delete;

    enum class Outcome {
        NotHeld, // not read ahead: read it as any page
        Page,    // `out` holds the page in the clear
        Failed   // its HMAC does not match (`out` untouched)
    };
    // Page `page` (from 1) into `out` (a page's bytes) when it is read ahead, or is read ahead now
    // as the next of pages read in order. `codec` (the file's own) decrypts on this thread what
    // the pool has not taken.
    Outcome read(std::uint32_t page, unsigned char* out, PageCodec& codec);
    // Drops every page read ahead (the file is about to change, or may have changed).
    void forget();

    // For tests: while true, the pool's threads take nothing, so that pages read ahead wait
    // undecrypted until the reading thread comes to them.
    static inline std::atomic<bool> holdPoolForTests{false};
    // Pages served from read-ahead batches in this process so far (for tests and measurements).
    static std::int64_t pagesServed();

private:
    // Reads the batch from page `first` and queues its parts (but the first when the reader
    // takes it at once); null at the file's end or on an error.
    std::shared_ptr<ReadAheadBatch> issue(std::uint32_t first, bool takingFirstPart);
    Outcome serve(ReadAheadBatch& batch, std::uint32_t page, unsigned char* out, PageCodec& codec);

    std::shared_ptr<ReadAheadCodecs> m_codecs; // the pool's threads' codecs for this key
    DiskRead m_diskRead;
    int m_pageSize;
    int m_pagesPerPart;
    int m_partsPerBatch;
    std::deque<std::shared_ptr<ReadAheadBatch>> m_batches; // in page order, adjoining
    std::uint32_t m_last = 0; // the last page asked for
    int m_inOrder = 0;        // pages asked for in order before it
};
