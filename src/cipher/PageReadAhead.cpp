#include "cipher/PageReadAhead.h"

#include "cipher/CipherKey.h"
#include "cipher/PageCodec.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <cstring>
#include <thread>
#include <vector>

#include <unistd.h>

namespace {

// What became of a page of a batch. Each page is claimed by one thread, which checks and decrypts
// it: a thread of the pool, or the reader, which decrypts straight into SQLite's buffer.
enum PageState : std::uint8_t {
    kQueued,  // nobody has begun it
    kClaimed, // a thread is at it (the reader then decrypts its own copy rather than wait)
    kGood,    // decrypted into the batch
    kFailed,  // its HMAC does not match
    kTaken    // left to the reader: taken by it, or a thread of the pool had no codec
};

std::atomic<std::int64_t> g_served{0};

} // namespace

// The codecs of the pool's threads for one key: one slot per thread, each made by its own thread
// when it first needs it, so that a codec is only ever used by one thread.
struct ReadAheadCodecs {
    std::shared_ptr<const CipherKey> key;
    std::vector<std::unique_ptr<PageCodec>> byThread;
    std::vector<std::uint8_t> failed; // the thread could not make its codec
};

// Adjoining pages read from the disk in one read; the pool takes them a part at a time.
struct ReadAheadBatch {
    // The buffers are left uninitialized: the disk's bytes and the pages decrypted fill them.
    ReadAheadBatch(std::shared_ptr<ReadAheadCodecs> c, std::uint32_t firstPage, int maxPages,
                   int size, int perPart)
        : codecs(std::move(c)), first(firstPage), pageSize(size), pagesPerPart(perPart),
          cipher(new unsigned char[bytes(maxPages)]), plain(new unsigned char[bytes(maxPages)]) {}
    ~ReadAheadBatch() { explicit_bzero(plain.get(), bytes(pages)); }

    std::size_t bytes(int n) const {
        return static_cast<std::size_t>(n) * static_cast<std::size_t>(pageSize);
    }
    unsigned char* at(const std::unique_ptr<unsigned char[]>& buffer, int i) const {
        return buffer.get() + bytes(i);
    }
    // The batch holds its first `n` pages, read into `cipher`.
    void setPages(int n) {
        pages = n;
        state = std::vector<std::atomic<std::uint8_t>>(static_cast<std::size_t>(n));
    }
    int parts() const { return (pages + pagesPerPart - 1) / pagesPerPart; }
    bool holds(std::uint32_t page) const {
        return page >= first && page - first < std::uint32_t(pages);
    }
    bool claim(int i) {
        std::uint8_t expected = kQueued;
        return state[static_cast<std::size_t>(i)].compare_exchange_strong(expected, kClaimed);
    }
    // Checks and decrypts the pages of `part` that nobody has begun (a pool thread's work).
    void decryptPart(int part, PageCodec* codec) {
        const int to = std::min(pages, (part + 1) * pagesPerPart);
        for (int i = part * pagesPerPart; i < to; ++i) {
            if (!claim(i))
                continue;
            std::uint8_t done = kTaken;
            if (codec) {
                try {
                    done = codec->decrypt(first + std::uint32_t(i), at(cipher, i), at(plain, i))
                               ? kGood
                               : kFailed;
                } catch (const std::exception&) {
                }
            }
            state[static_cast<std::size_t>(i)].store(done, std::memory_order_release);
        }
    }

    const std::shared_ptr<ReadAheadCodecs> codecs;
    const std::uint32_t first;
    int pages = 0;
    const int pageSize;
    const int pagesPerPart;
    const std::unique_ptr<unsigned char[]> cipher;
    const std::unique_ptr<unsigned char[]> plain;
    std::vector<std::atomic<std::uint8_t>> state; // of each page
};

namespace {

// The threads that decrypt the parts of every file's batches, started when first needed and kept
// for the process's life (a few, to leave the machine's other cores to the window and to SQLite).
class DecryptPool {
public:
    // The pool, or null where it has no thread (none could be started, or this is a child process
    // forked from the one whose threads they are).
    static DecryptPool* instance() {
        static DecryptPool* const pool = new DecryptPool; // never destroyed: see work()
        return pool->m_threads > 0 && pool->m_pid == ::getpid() ? pool : nullptr;
    }
    int threads() const { return m_threads; }

    // Queues the parts of `batch` from `firstPart` on.
    void post(const std::shared_ptr<ReadAheadBatch>& batch, int firstPart) {
        {
            const std::lock_guard lock(m_mutex);
            for (int part = firstPart; part < batch->parts(); ++part)
                m_tasks.push_back({batch, part});
        }
        m_wake.notify_all();
    }
    // Takes back the parts of `batch` that no thread has begun.
    void withdraw(const ReadAheadBatch* batch) {
        const std::lock_guard lock(m_mutex);
        std::erase_if(m_tasks, [&](const Task& t) { return t.batch.get() == batch; });
    }

private:
    struct Task {
        std::shared_ptr<ReadAheadBatch> batch;
        int part;
    };

    DecryptPool() : m_pid(::getpid()) {
        const int cores = static_cast<int>(std::thread::hardware_concurrency());
        const int wanted = std::clamp(cores - 1, 1, 4);
        for (int i = 0; i < wanted; ++i) {
            try {
                std::thread(&DecryptPool::work, this, i).detach();
                ++m_threads;
            } catch (const std::system_error&) {
                break;
            }
        }
    }

    // The threads are detached and the pool is never destroyed, so that a thread never outlives
    // what it uses; at the process's end they are idle (every file withdrew its parts on close and
    // waited for those begun).
    void work(int index) {
        for (;;) {
            Task task;
            {
                std::unique_lock lock(m_mutex);
                for (;;) {
                    if (PageReadAhead::holdPoolForTests.load())
                        m_wake.wait_for(lock, std::chrono::milliseconds(5));
                    else if (m_tasks.empty())
                        m_wake.wait(lock);
                    else
                        break;
                }
                task = std::move(m_tasks.front());
                m_tasks.pop_front();
            }
            ReadAheadBatch& batch = *task.batch;
            ReadAheadCodecs& codecs = *batch.codecs;
            const auto slot = static_cast<std::size_t>(index);
            if (!codecs.byThread[slot] && !codecs.failed[slot]) {
                try {
                    codecs.byThread[slot] = std::make_unique<PageCodec>(codecs.key);
                } catch (const std::exception&) {
                    codecs.failed[slot] = 1;
                }
            }
            batch.decryptPart(task.part, codecs.byThread[slot].get());
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<Task> m_tasks;
    int m_threads = 0;
    const pid_t m_pid;
};

} // namespace

PageReadAhead::PageReadAhead(std::shared_ptr<const CipherKey> key, DiskRead diskRead)
    : m_codecs(std::make_shared<ReadAheadCodecs>()), m_diskRead(std::move(diskRead)),
      m_pageSize(key->settings().pageSize),
      m_pagesPerPart(std::max(1, kPartBytes / m_pageSize)),
      m_partsPerBatch(std::max(1, kBatchBytes / (m_pagesPerPart * m_pageSize))) {
    const DecryptPool* pool = DecryptPool::instance();
    const auto threads = static_cast<std::size_t>(pool ? pool->threads() : 0);
    m_codecs->key = std::move(key);
    m_codecs->byThread.resize(threads);
    m_codecs->failed.assign(threads, 0);
}

PageReadAhead::~PageReadAhead() {
    // No thread of the pool goes on with this file's pages once it is closed: the pages nobody
    // has begun are claimed, and those begun (a page's work at most) are waited for.
    const std::deque<std::shared_ptr<ReadAheadBatch>> batches = m_batches;
    forget();
    for (const auto& batch : batches)
        for (int i = 0; i < batch->pages; ++i)
            while (!batch->claim(i) &&
                   batch->state[static_cast<std::size_t>(i)].load() == kClaimed)
                std::this_thread::yield();
}

std::int64_t PageReadAhead::pagesServed() {
    return g_served.load();
}

void PageReadAhead::forget() {
    if (m_batches.empty())
        return;
    if (DecryptPool* pool = DecryptPool::instance())
        for (const auto& batch : m_batches)
            pool->withdraw(batch.get());
    m_batches.clear();
}

std::shared_ptr<ReadAheadBatch> PageReadAhead::issue(std::uint32_t first, bool takingFirstPart) {
    DecryptPool* pool = DecryptPool::instance();
    if (!pool)
        return nullptr;
    const int full = m_pagesPerPart * m_partsPerBatch;
    auto batch = std::make_shared<ReadAheadBatch>(m_codecs, first, full, m_pageSize,
                                                  m_pagesPerPart);
    const std::int64_t got = m_diskRead(batch->cipher.get(), std::int64_t(batch->bytes(full)),
                                        std::int64_t(first - 1) * m_pageSize);
    const int pages = static_cast<int>(std::max<std::int64_t>(got, 0) / m_pageSize);
    if (pages == 0)
        return nullptr;
    batch->setPages(pages);
    pool->post(batch, takingFirstPart ? 1 : 0);
    m_batches.push_back(batch);
    return batch;
}

PageReadAhead::Outcome PageReadAhead::read(std::uint32_t page, unsigned char* out,
                                           PageCodec& codec) {
    const auto held = std::find_if(m_batches.begin(), m_batches.end(),
                                   [&](const auto& b) { return b->holds(page); });
    if (held != m_batches.end()) {
        const std::shared_ptr<ReadAheadBatch> batch = *held;
        // The batches before are done with; two more are read ahead of this one.
        if (held != m_batches.begin()) {
            DecryptPool* pool = DecryptPool::instance();
            while (m_batches.front() != batch) {
                if (pool)
                    pool->withdraw(m_batches.front().get());
                m_batches.pop_front();
            }
        }
        const int full = m_pagesPerPart * m_partsPerBatch;
        while (m_batches.size() < std::size_t(kBatchesHeld) && m_batches.back()->pages == full &&
               issue(m_batches.back()->first + std::uint32_t(full), false)) {
        }
        m_last = page;
        return serve(*batch, page, out, codec);
    }
    const bool inOrder = m_last != 0 && page > m_last && page - m_last <= 2;
    m_inOrder = inOrder ? m_inOrder + 1 : 0;
    m_last = page;
    if (m_inOrder < 2)
        return Outcome::NotHeld;
    forget();
    // The reader takes the first part at once; the pool the rest.
    const std::shared_ptr<ReadAheadBatch> batch = issue(page, true);
    if (!batch)
        return Outcome::NotHeld;
    return read(page, out, codec); // served, with the batches ahead of it issued
}

PageReadAhead::Outcome PageReadAhead::serve(ReadAheadBatch& batch, std::uint32_t page,
                                            unsigned char* out, PageCodec& codec) {
    const int i = static_cast<int>(page - batch.first);
    const std::uint8_t state = batch.state[static_cast<std::size_t>(i)].load(std::memory_order_acquire);
    if (state == kGood) {
        std::copy_n(batch.at(batch.plain, i), m_pageSize, out);
        g_served.fetch_add(1, std::memory_order_relaxed);
        return Outcome::Page;
    }
    if (state == kFailed)
        return Outcome::Failed;
    // Nobody has begun it, or a thread is at it, or could not: the reader decrypts it itself.
    if (state == kQueued && batch.claim(i))
        batch.state[static_cast<std::size_t>(i)].store(kTaken, std::memory_order_relaxed);
    g_served.fetch_add(1, std::memory_order_relaxed);
    try {
        return codec.decrypt(page, batch.at(batch.cipher, i), out) ? Outcome::Page
                                                                   : Outcome::Failed;
    } catch (const std::exception&) {
        return Outcome::Failed;
    }
}
