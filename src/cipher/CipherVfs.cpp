#include "cipher/CipherVfs.h"

#include "cipher/PageCodec.h"
#include "cipher/PageReadAhead.h"

#include <QCoreApplication>
#include <QFile>

#include <array>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <new>
#include <openssl/evp.h>
#include <sqlite3.h>
#include <vector>

namespace {

// ---- the registry of keys ----

std::mutex& registryMutex() {
    static std::mutex m;
    return m;
}
std::map<std::string, std::shared_ptr<const CipherKey>>& registry() {
    static std::map<std::string, std::shared_ptr<const CipherKey>> r;
    return r;
}

std::shared_ptr<const CipherKey> findKey(const char* id) {
    if (!id)
        return nullptr;
    const std::lock_guard lock(registryMutex());
    const auto it = registry().find(id);
    return it == registry().end() ? nullptr : it->second;
}

thread_local std::optional<PageFailure> t_failure;

// ---- the VFS ----

CipherVfsApi g_api;
sqlite3_vfs* g_base = nullptr; // the default VFS of the loaded library
sqlite3_vfs g_plainVfs{};
sqlite3_vfs g_encryptedVfs{};

std::uint32_t get4(const unsigned char* p) {
    return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 |
           std::uint32_t(p[3]);
}
void put4(unsigned char* p, std::uint32_t v) {
    p[0] = static_cast<unsigned char>(v >> 24);
    p[1] = static_cast<unsigned char>(v >> 16);
    p[2] = static_cast<unsigned char>(v >> 8);
    p[3] = static_cast<unsigned char>(v);
}

// The sum of the bytes that a rollback journal's record checksum adds up (every 200th byte from
// the end of the page): the checksum is a nonce plus this sum, so it is carried from the plain
// page to the encrypted one by the difference of the two sums.
std::uint32_t journalSum(const unsigned char* page, int pageSize) {
    std::uint32_t sum = 0;
    for (int i = pageSize - 200; i > 0; i -= 200)
        sum += page[i];
    return sum;
}

// The WAL's running checksum over `n` bytes (a multiple of 8), from `seed`.
std::array<std::uint32_t, 2> walChecksum(bool bigEndian, const unsigned char* data, int n,
                                         std::array<std::uint32_t, 2> seed) {
    std::uint32_t s1 = seed[0];
    std::uint32_t s2 = seed[1];
    for (int i = 0; i < n; i += 8) {
        std::uint32_t a;
        std::uint32_t b;
        if (bigEndian) {
            a = get4(data + i);
            b = get4(data + i + 4);
        } else {
            a = std::uint32_t(data[i]) | std::uint32_t(data[i + 1]) << 8 |
                std::uint32_t(data[i + 2]) << 16 | std::uint32_t(data[i + 3]) << 24;
            b = std::uint32_t(data[i + 4]) | std::uint32_t(data[i + 5]) << 8 |
                std::uint32_t(data[i + 6]) << 16 | std::uint32_t(data[i + 7]) << 24;
        }
        s1 += a + s2;
        s2 += b + s1;
    }
    return {s1, s2};
}

enum class Kind { Main, Journal, Wal, Temp };

constexpr int kWalHeader = 32;
constexpr int kFrameHeader = 24;

struct Chain {
    std::int64_t frame = 0;
    std::array<std::uint32_t, 2> sum{};
};
// The last frame whose running checksum as SQLite computes it (over the clear pages) is known.
struct WalChains {
    Chain plain;
};

// What an encrypted file keeps besides the file itself.
struct FileState {
    Kind kind = Kind::Main;
    QString name;
    std::shared_ptr<const CipherKey> key;
    std::unique_ptr<PageCodec> codec; // main file, journal, WAL
    std::unique_ptr<PageReadAhead> readAhead; // main file
    int pageSize = 0;
    std::vector<unsigned char> disk;  // a page (or frame) as it is on disk
    std::vector<unsigned char> plain; // a page in the clear

    // The rollback journal: the record being written or read.
    sqlite3_int64 pageAt = -1; // where the page of the record whose number was just seen goes
    std::uint32_t pageNumber = 0;
    sqlite3_int64 checksumAt = -1; // where that record's checksum goes
    std::uint32_t plainSum = 0;
    std::uint32_t diskSum = 0;
    bool badRecord = false;
    sqlite3_int64 headerAt = -1;     // the journal header last read
    std::uint32_t checksumNonce = 0; // its nonce, which every checksum of its records starts from

    // The WAL.
    bool walBigEndian = false;
    bool walHeaderKnown = false;
    std::array<std::uint32_t, 2> walHeaderChecksum{};
    WalChains chains;
    std::vector<std::uint32_t> framePage; // page number of each frame
    std::int64_t pendingFrame = 0; // a frame header written whose checksum is not yet SQLCipher's
    std::array<unsigned char, kFrameHeader> pendingHeader{};

    // Temporary files: AES-256-CTR by offset.
    EVP_CIPHER_CTX* ctr = nullptr;
    std::array<unsigned char, 8> nonce{};
    std::vector<unsigned char> scratch;

    ~FileState() {
        EVP_CIPHER_CTX_free(ctr);
        if (!plain.empty())
            std::fill(plain.begin(), plain.end(), 0);
        if (!scratch.empty())
            std::fill(scratch.begin(), scratch.end(), 0);
    }
};

struct CipherFile {
    sqlite3_file base;
    sqlite3_file* real;
    FileState* state;
};

CipherFile* cf(sqlite3_file* f) {
    return reinterpret_cast<CipherFile*>(f);
}
sqlite3_file* real(sqlite3_file* f) {
    return cf(f)->real;
}
FileState& st(sqlite3_file* f) {
    return *cf(f)->state;
}

int failPage(FileState& s, std::uint32_t page, bool onWrite) {
    t_failure = PageFailure{page, s.name, onWrite};
    return onWrite ? SQLITE_IOERR_WRITE : SQLITE_IOERR_DATA;
}

int readReal(sqlite3_file* f, void* buf, int amt, sqlite3_int64 off) {
    sqlite3_file* r = real(f);
    return r->pMethods->xRead(r, buf, amt, off);
}
int writeReal(sqlite3_file* f, const void* buf, int amt, sqlite3_int64 off) {
    sqlite3_file* r = real(f);
    return r->pMethods->xWrite(r, buf, amt, off);
}

// ---- pages of the main file ----

// Up to `size` bytes at `offset` of the real file, for the read-ahead: the bytes read, or -1.
std::int64_t readAhead(sqlite3_file* r, unsigned char* out, std::int64_t size,
                       std::int64_t offset) {
    sqlite3_int64 fileSize = 0;
    if (r->pMethods->xFileSize(r, &fileSize) != SQLITE_OK)
        return -1;
    const std::int64_t n = std::clamp<std::int64_t>(fileSize - offset, 0, size);
    if (n == 0)
        return 0;
    return r->pMethods->xRead(r, out, static_cast<int>(n), offset) == SQLITE_OK ? n : -1;
}

// Reads page `pageNumber` into s.plain. SQLITE_IOERR_SHORT_READ (s.plain zeroed) past the end.
int readPlainPage(sqlite3_file* f, std::uint32_t pageNumber, unsigned char* out) {
    FileState& s = st(f);
    const int rc =
        readReal(f, s.disk.data(), s.pageSize, sqlite3_int64(pageNumber - 1) * s.pageSize);
    if (rc == SQLITE_IOERR_SHORT_READ) {
        std::memset(out, 0, static_cast<std::size_t>(s.pageSize));
        return rc;
    }
    if (rc != SQLITE_OK)
        return rc;
    try {
        if (!s.codec->decrypt(pageNumber, s.disk.data(), out))
            return failPage(s, pageNumber, false);
    } catch (const std::exception&) {
        return failPage(s, pageNumber, false);
    }
    return SQLITE_OK;
}

int writePlainPage(sqlite3_file* f, std::uint32_t pageNumber, const unsigned char* page,
                   sqlite3_int64 off) {
    FileState& s = st(f);
    try {
        s.codec->encrypt(pageNumber, page, s.disk.data());
    } catch (const std::exception&) {
        return failPage(s, pageNumber, true);
    }
    return writeReal(f, s.disk.data(), s.pageSize, off);
}

int mainRead(sqlite3_file* f, void* buf, int amt, sqlite3_int64 off) {
    FileState& s = st(f);
    auto* out = static_cast<unsigned char*>(buf);
    const int P = s.pageSize;
    if (amt == P && off % P == 0) {
        const auto page = static_cast<std::uint32_t>(off / P + 1);
        switch (s.readAhead->read(page, out, *s.codec)) {
        case PageReadAhead::Outcome::Page:
            return SQLITE_OK;
        case PageReadAhead::Outcome::Failed:
            return failPage(s, page, false);
        case PageReadAhead::Outcome::NotHeld:
            break;
        }
        return readPlainPage(f, page, out);
    }
    // A part of a page (SQLite's first look at the header) or more than one.
    int rc = SQLITE_OK;
    sqlite3_int64 pos = off;
    while (pos < off + amt) {
        const auto page = static_cast<std::uint32_t>(pos / P + 1);
        const int inPage = static_cast<int>(pos % P);
        const int n = static_cast<int>(std::min<sqlite3_int64>(P - inPage, off + amt - pos));
        const int prc = readPlainPage(f, page, s.plain.data());
        if (prc != SQLITE_OK && prc != SQLITE_IOERR_SHORT_READ)
            return prc;
        if (prc == SQLITE_IOERR_SHORT_READ)
            rc = prc;
        std::memcpy(out + (pos - off), s.plain.data() + inPage, static_cast<std::size_t>(n));
        pos += n;
    }
    return rc;
}

int mainWrite(sqlite3_file* f, const void* buf, int amt, sqlite3_int64 off) {
    FileState& s = st(f);
    const auto* in = static_cast<const unsigned char*>(buf);
    const int P = s.pageSize;
    if (amt == P && off % P == 0) {
        const auto page = static_cast<std::uint32_t>(off / P + 1);
        if (page == 1) {
            // A page 1 that says another page size or reserve would make a file no reader opens.
            const int stored = in[16] << 8 | in[17];
            if ((stored == 1 ? 65536 : stored) != P || in[20] != s.codec->reserve())
                return failPage(s, 1, true);
        }
        return writePlainPage(f, page, in, off);
    }
    // A part of a page: read, change, write back.
    sqlite3_int64 pos = off;
    while (pos < off + amt) {
        const auto page = static_cast<std::uint32_t>(pos / P + 1);
        const int inPage = static_cast<int>(pos % P);
        const int n = static_cast<int>(std::min<sqlite3_int64>(P - inPage, off + amt - pos));
        const int rc = readPlainPage(f, page, s.plain.data());
        if (rc != SQLITE_OK && rc != SQLITE_IOERR_SHORT_READ)
            return rc;
        std::memcpy(s.plain.data() + inPage, in + (pos - off), static_cast<std::size_t>(n));
        const int wrc = writePlainPage(f, page, s.plain.data(), sqlite3_int64(page - 1) * P);
        if (wrc != SQLITE_OK)
            return wrc;
        pos += n;
    }
    return SQLITE_OK;
}

// ---- the rollback journal ----

// The first bytes of every header of a rollback journal.
constexpr unsigned char kJournalMagic[8] = {0xd9, 0xd5, 0x05, 0xf9, 0x20, 0xa1, 0x63, 0xd7};
// A record is the page number (4 bytes), the page, and a checksum (4 bytes), each written and
// read by a call of its own; everything else (headers, a super-journal's name) passes as it is.

int journalWrite(sqlite3_file* f, const void* buf, int amt, sqlite3_int64 off) {
    FileState& s = st(f);
    const auto* in = static_cast<const unsigned char*>(buf);
    if (amt == 4 && off == s.checksumAt) {
        unsigned char value[4];
        put4(value, get4(in) - s.plainSum + s.diskSum);
        s.checksumAt = -1;
        return writeReal(f, value, 4, off);
    }
    if (amt == s.pageSize && off == s.pageAt) {
        s.pageAt = -1;
        try {
            s.codec->encrypt(s.pageNumber, in, s.disk.data());
        } catch (const std::exception&) {
            return failPage(s, s.pageNumber, true);
        }
        s.plainSum = journalSum(in, s.pageSize);
        s.diskSum = journalSum(s.disk.data(), s.pageSize);
        s.checksumAt = off + s.pageSize;
        return writeReal(f, s.disk.data(), amt, off);
    }
    if (amt == 4) {
        s.pageNumber = get4(in);
        s.pageAt = off + 4;
    } else {
        s.pageAt = -1;
    }
    s.checksumAt = -1;
    return writeReal(f, buf, amt, off);
}

int journalRead(sqlite3_file* f, void* buf, int amt, sqlite3_int64 off) {
    FileState& s = st(f);
    auto* out = static_cast<unsigned char*>(buf);
    if (amt == s.pageSize && off == s.pageAt) {
        s.pageAt = -1;
        const int rc = readReal(f, s.disk.data(), amt, off);
        if (rc != SQLITE_OK) {
            std::memset(out, 0, static_cast<std::size_t>(amt));
            return rc;
        }
        bool ok = false;
        try {
            ok = s.codec->decrypt(s.pageNumber, s.disk.data(), out);
        } catch (const std::exception&) {
        }
        // A torn record fails its HMAC: its checksum is then made not to match, which ends the
        // playback there, as the ciphertext's own checksum would.
        s.badRecord = !ok;
        if (!ok)
            std::memcpy(out, s.disk.data(), static_cast<std::size_t>(amt));
        s.plainSum = journalSum(out, s.pageSize);
        s.diskSum = journalSum(s.disk.data(), s.pageSize);
        s.checksumAt = off + s.pageSize;
        return SQLITE_OK;
    }
    const int rc = readReal(f, buf, amt, off);
    if (amt == 8 && rc == SQLITE_OK && std::memcmp(out, kJournalMagic, 8) == 0)
        s.headerAt = off;
    if (amt == 4 && rc == SQLITE_OK && off == s.headerAt + 12)
        s.checksumNonce = get4(out);
    if (amt == 4 && off == s.checksumAt && rc == SQLITE_OK) {
        // SQLCipher's checksum runs over the encrypted page; another implementation's over the
        // clear one may be read too. Either is handed on as SQLite computes it; any other value
        // (a torn record) does not match.
        const std::uint32_t disk = get4(out);
        const std::uint32_t clear = s.checksumNonce + s.plainSum;
        const bool matches = disk == s.checksumNonce + s.diskSum || disk == clear;
        put4(out, !s.badRecord && matches ? clear : clear + 1);
        s.checksumAt = -1;
        return rc;
    }
    if (amt == 4 && rc == SQLITE_OK) {
        s.pageNumber = get4(out);
        s.pageAt = off + 4;
    } else {
        s.pageAt = -1;
    }
    s.checksumAt = -1;
    return rc;
}

// ---- the WAL ----
// A frame is a 24-byte header (page number, database size, two salts, the running checksum) and
// the page. SQLite writes a frame's header and then its page, each by a call of its own, and
// computes the checksum over the plain page: the checksum on disk is made SQLCipher's (over the
// encrypted page, running on from the previous frame's on disk) once the page is there, and
// translated back when SQLite reads whole frames (recovery) to check them.

sqlite3_int64 frameOffset(const FileState& s, std::int64_t frame) {
    return kWalHeader + (frame - 1) * (s.pageSize + kFrameHeader);
}
std::int64_t frameWithHeaderAt(const FileState& s, sqlite3_int64 off) {
    const sqlite3_int64 d = off - kWalHeader;
    const sqlite3_int64 size = s.pageSize + kFrameHeader;
    return d >= 0 && d % size == 0 ? d / size + 1 : 0;
}
std::int64_t frameWithPageAt(const FileState& s, sqlite3_int64 off) {
    return frameWithHeaderAt(s, off - kFrameHeader);
}

int walLoadHeader(sqlite3_file* f) {
    FileState& s = st(f);
    if (s.walHeaderKnown)
        return SQLITE_OK;
    unsigned char header[kWalHeader];
    const int rc = readReal(f, header, kWalHeader, 0);
    if (rc != SQLITE_OK)
        return rc;
    s.walBigEndian = (get4(header) & 1) != 0;
    s.walHeaderChecksum = {get4(header + 24), get4(header + 28)};
    s.walHeaderKnown = true;
    return SQLITE_OK;
}

// The running checksum on disk up to frame `frame - 1`, read from the disk itself: another
// connection (or SQLCipher in another process) may have written the log since this one looked.
int diskSeed(sqlite3_file* f, WalChains&, std::int64_t frame, std::array<std::uint32_t, 2>& seed) {
    FileState& s = st(f);
    if (frame == 1) {
        s.walHeaderKnown = false;
        const int rc = walLoadHeader(f);
        seed = s.walHeaderChecksum;
        return rc;
    }
    unsigned char sum[8];
    const int rc = readReal(f, sum, 8, frameOffset(s, frame - 1) + 16);
    seed = {get4(sum), get4(sum + 4)};
    return rc;
}

// Writes SQLCipher's checksum into the header of `frame`, whose header is `header` and whose
// encrypted page is `page`.
int fixFrame(sqlite3_file* f, WalChains& chains, std::int64_t frame, const unsigned char* header,
             const unsigned char* page) {
    FileState& s = st(f);
    std::array<std::uint32_t, 2> sum{};
    int rc = diskSeed(f, chains, frame, sum);
    if (rc != SQLITE_OK)
        return rc;
    sum = walChecksum(s.walBigEndian, header, 8, sum);
    sum = walChecksum(s.walBigEndian, page, s.pageSize, sum);
    unsigned char bytes[8];
    put4(bytes, sum[0]);
    put4(bytes + 4, sum[1]);
    rc = writeReal(f, bytes, 8, frameOffset(s, frame) + 16);
    return rc;
}

// A frame header written alone (SQLite rewriting the checksums of frames already written) gets
// SQLCipher's checksum from the page on disk.
int flushPendingFrame(sqlite3_file* f) {
    FileState& s = st(f);
    if (s.pendingFrame == 0)
        return SQLITE_OK;
    const std::int64_t frame = std::exchange(s.pendingFrame, 0);
    int rc = readReal(f, s.disk.data(), s.pageSize, frameOffset(s, frame) + kFrameHeader);
    if (rc == SQLITE_IOERR_SHORT_READ)
        return SQLITE_OK; // no page yet: nothing a reader would take for a frame
    if (rc != SQLITE_OK)
        return rc;
    return fixFrame(f, s.chains, frame, s.pendingHeader.data(), s.disk.data());
}

int walPageNumber(sqlite3_file* f, std::int64_t frame, std::uint32_t& page) {
    FileState& s = st(f);
    if (frame < static_cast<std::int64_t>(s.framePage.size()) && s.framePage[frame] != 0) {
        page = s.framePage[frame];
        return SQLITE_OK;
    }
    unsigned char bytes[4];
    const int rc = readReal(f, bytes, 4, frameOffset(s, frame));
    page = get4(bytes);
    return rc;
}

void rememberFramePage(FileState& s, std::int64_t frame, std::uint32_t page) {
    if (frame >= static_cast<std::int64_t>(s.framePage.size()))
        s.framePage.resize(static_cast<std::size_t>(frame + 1024), 0);
    s.framePage[frame] = page;
}

void forgetWal(FileState& s) {
    s.walHeaderKnown = false;
    s.pendingFrame = 0;
    s.framePage.clear();
    s.chains = {};
}

int walWrite(sqlite3_file* f, const void* buf, int amt, sqlite3_int64 off) {
    FileState& s = st(f);
    const auto* in = static_cast<const unsigned char*>(buf);
    if (off == 0) {
        forgetWal(s);
        return writeReal(f, buf, amt, off);
    }
    WalChains& chains = s.chains;
    if (const std::int64_t frame = frameWithHeaderAt(s, off); frame != 0 && amt == kFrameHeader) {
        int rc = flushPendingFrame(f);
        if (rc != SQLITE_OK)
            return rc;
        rc = writeReal(f, buf, amt, off);
        if (rc != SQLITE_OK)
            return rc;
        s.pendingFrame = frame;
        std::memcpy(s.pendingHeader.data(), in, kFrameHeader);
        rememberFramePage(s, frame, get4(in));
        if (chains.plain.frame >= frame)
            chains.plain = {};
        return rc;
    }
    if (const std::int64_t frame = frameWithPageAt(s, off); frame != 0 && amt == s.pageSize) {
        std::array<unsigned char, kFrameHeader> header{};
        int rc = SQLITE_OK;
        if (s.pendingFrame == frame) {
            header = s.pendingHeader;
            s.pendingFrame = 0;
        } else {
            // A page written again in place within a transaction.
            rc = flushPendingFrame(f);
            if (rc == SQLITE_OK)
                rc = readReal(f, header.data(), kFrameHeader, frameOffset(s, frame));
            if (rc != SQLITE_OK)
                return rc;
        }
        const std::uint32_t page = get4(header.data());
        try {
            s.codec->encrypt(page, in, s.disk.data());
        } catch (const std::exception&) {
            return failPage(s, page, true);
        }
        rc = writeReal(f, s.disk.data(), amt, off);
        if (rc != SQLITE_OK)
            return rc;
        if (chains.plain.frame >= frame)
            chains.plain = {};
        return fixFrame(f, chains, frame, header.data(), s.disk.data());
    }
    const int rc = flushPendingFrame(f);
    return rc != SQLITE_OK ? rc : writeReal(f, buf, amt, off);
}

// Reads frame `frame` whole into `out` as SQLite expects it: the page in the clear and the
// header's checksum running over the clear pages. A frame whose checksum on disk does not run on
// from the previous one, or whose page fails its HMAC, gets a checksum that does not match.
int readFrame(sqlite3_file* f, WalChains& chains, std::int64_t frame, unsigned char* out,
              bool& valid);

// The running checksum as SQLite computes it up to frame `frame - 1`.
int plainSeed(sqlite3_file* f, WalChains& chains, std::int64_t frame,
              std::array<std::uint32_t, 2>& seed) {
    FileState& s = st(f);
    if (frame == 1) {
        const int rc = walLoadHeader(f);
        seed = s.walHeaderChecksum;
        return rc;
    }
    if (chains.plain.frame == frame - 1) {
        seed = chains.plain.sum;
        return SQLITE_OK;
    }
    // Out of order (rare): the frames before it are read again from the first.
    std::vector<unsigned char> whole(static_cast<std::size_t>(s.pageSize + kFrameHeader));
    for (std::int64_t i = 1; i < frame; ++i) {
        bool valid = false;
        const int rc = readFrame(f, chains, i, whole.data(), valid);
        if (rc != SQLITE_OK)
            return rc;
    }
    std::fill(whole.begin(), whole.end(), 0);
    seed = chains.plain.sum;
    return SQLITE_OK;
}

int readFrame(sqlite3_file* f, WalChains& chains, std::int64_t frame, unsigned char* out,
              bool& valid) {
    FileState& s = st(f);
    const int size = s.pageSize + kFrameHeader;
    std::array<std::uint32_t, 2> seed{};
    int rc = plainSeed(f, chains, frame, seed);
    if (rc != SQLITE_OK)
        return rc;
    std::array<std::uint32_t, 2> disk{};
    rc = diskSeed(f, chains, frame, disk);
    if (rc != SQLITE_OK)
        return rc;
    rc = readReal(f, s.disk.data(), size, frameOffset(s, frame));
    if (rc != SQLITE_OK) {
        std::memset(out, 0, static_cast<std::size_t>(size));
        return rc;
    }
    disk = walChecksum(s.walBigEndian, s.disk.data(), 8, disk);
    disk = walChecksum(s.walBigEndian, s.disk.data() + kFrameHeader, s.pageSize, disk);
    valid = disk[0] == get4(s.disk.data() + 16) && disk[1] == get4(s.disk.data() + 20);
    const std::uint32_t page = get4(s.disk.data());
    if (valid) {
        try {
            valid = s.codec->decrypt(page, s.disk.data() + kFrameHeader, out + kFrameHeader);
        } catch (const std::exception&) {
            valid = false;
        }
    }
    if (!valid)
        std::memcpy(out + kFrameHeader, s.disk.data() + kFrameHeader,
                    static_cast<std::size_t>(s.pageSize));
    std::memcpy(out, s.disk.data(), 16);
    std::array<std::uint32_t, 2> sum = walChecksum(s.walBigEndian, out, 8, seed);
    sum = walChecksum(s.walBigEndian, out + kFrameHeader, s.pageSize, sum);
    if (valid) {
        chains.plain = {frame, sum};
        rememberFramePage(s, frame, page);
    } else {
        sum[0] = ~sum[0];
        chains.plain = {};
    }
    put4(out + 16, sum[0]);
    put4(out + 20, sum[1]);
    return SQLITE_OK;
}

int walRead(sqlite3_file* f, void* buf, int amt, sqlite3_int64 off) {
    FileState& s = st(f);
    auto* out = static_cast<unsigned char*>(buf);
    int rc = flushPendingFrame(f);
    if (rc != SQLITE_OK)
        return rc;
    if (off == 0)
        s.walHeaderKnown = false; // read anew after another connection restarted the log
    if (const std::int64_t frame = frameWithHeaderAt(s, off);
        frame != 0 && amt == s.pageSize + kFrameHeader) {
        bool valid = false;
        return readFrame(f, s.chains, frame, out, valid);
    }
    const sqlite3_int64 d = off - kWalHeader - kFrameHeader;
    const sqlite3_int64 size = s.pageSize + kFrameHeader;
    if (d >= 0 && d % size + amt <= s.pageSize) {
        // All or part of a frame's page.
        const std::int64_t frame = d / size + 1;
        const int inPage = static_cast<int>(d % size);
        std::uint32_t page = 0;
        rc = walPageNumber(f, frame, page);
        if (rc == SQLITE_OK)
            rc = readReal(f, s.disk.data(), s.pageSize, frameOffset(s, frame) + kFrameHeader);
        if (rc != SQLITE_OK) {
            std::memset(out, 0, static_cast<std::size_t>(amt));
            return rc;
        }
        unsigned char* target = amt == s.pageSize ? out : s.plain.data();
        try {
            if (!s.codec->decrypt(page, s.disk.data(), target))
                return failPage(s, page, false);
        } catch (const std::exception&) {
            return failPage(s, page, false);
        }
        if (target != out)
            std::memcpy(out, s.plain.data() + inPage, static_cast<std::size_t>(amt));
        return SQLITE_OK;
    }
    return readReal(f, buf, amt, off);
}

// ---- temporary files: AES-256-CTR by offset ----

bool applyCtr(FileState& s, unsigned char* data, int n, sqlite3_int64 off) {
    if (n <= 0)
        return true;
    unsigned char iv[16];
    std::memcpy(iv, s.nonce.data(), 8);
    const auto block = static_cast<std::uint64_t>(off / 16);
    for (int i = 0; i < 8; ++i)
        iv[8 + i] = static_cast<unsigned char>(block >> (56 - 8 * i));
    int len = 0;
    if (EVP_EncryptInit_ex(s.ctr, nullptr, nullptr, nullptr, iv) != 1)
        return false;
    if (const int skip = static_cast<int>(off % 16); skip > 0) {
        unsigned char zeros[16] = {};
        unsigned char discard[16];
        if (EVP_EncryptUpdate(s.ctr, discard, &len, zeros, skip) != 1)
            return false;
    }
    return EVP_EncryptUpdate(s.ctr, data, &len, data, n) == 1;
}

int tempRead(sqlite3_file* f, void* buf, int amt, sqlite3_int64 off) {
    FileState& s = st(f);
    auto* out = static_cast<unsigned char*>(buf);
    const int rc = readReal(f, buf, amt, off);
    int valid = amt;
    if (rc == SQLITE_IOERR_SHORT_READ) {
        sqlite3_int64 size = 0;
        sqlite3_file* r = real(f);
        if (r->pMethods->xFileSize(r, &size) != SQLITE_OK)
            size = off;
        valid = static_cast<int>(std::clamp<sqlite3_int64>(size - off, 0, amt));
    } else if (rc != SQLITE_OK) {
        return rc;
    }
    if (!applyCtr(s, out, valid, off))
        return SQLITE_IOERR_READ;
    return rc;
}

int tempWrite(sqlite3_file* f, const void* buf, int amt, sqlite3_int64 off) {
    FileState& s = st(f);
    if (s.scratch.size() < static_cast<std::size_t>(amt))
        s.scratch.resize(static_cast<std::size_t>(amt));
    std::memcpy(s.scratch.data(), buf, static_cast<std::size_t>(amt));
    if (!applyCtr(s, s.scratch.data(), amt, off))
        return SQLITE_IOERR_WRITE;
    return writeReal(f, s.scratch.data(), amt, off);
}

// ---- the methods ----

int xRead(sqlite3_file* f, void* buf, int amt, sqlite3_int64 off) {
    switch (st(f).kind) {
    case Kind::Main:
        return mainRead(f, buf, amt, off);
    case Kind::Journal:
        return journalRead(f, buf, amt, off);
    case Kind::Wal:
        return walRead(f, buf, amt, off);
    case Kind::Temp:
        return tempRead(f, buf, amt, off);
    }
    return SQLITE_IOERR_READ;
}

// Pages read ahead are dropped before the file changes, and whenever its locks change: another
// connection may change the file only while this one holds no lock that keeps it from doing so.
void forgetReadAhead(sqlite3_file* f) {
    if (PageReadAhead* readAhead = st(f).readAhead.get())
        readAhead->forget();
}

int xWrite(sqlite3_file* f, const void* buf, int amt, sqlite3_int64 off) {
    forgetReadAhead(f);
    switch (st(f).kind) {
    case Kind::Main:
        return mainWrite(f, buf, amt, off);
    case Kind::Journal:
        return journalWrite(f, buf, amt, off);
    case Kind::Wal:
        return walWrite(f, buf, amt, off);
    case Kind::Temp:
        return tempWrite(f, buf, amt, off);
    }
    return SQLITE_IOERR_WRITE;
}

int xClose(sqlite3_file* f) {
    FileState* s = cf(f)->state;
    if (s->kind == Kind::Wal)
        flushPendingFrame(f);
    sqlite3_file* r = real(f);
    const int rc = r->pMethods ? r->pMethods->xClose(r) : SQLITE_OK;
    delete s;
    cf(f)->state = nullptr;
    return rc;
}

int xTruncate(sqlite3_file* f, sqlite3_int64 size) {
    FileState& s = st(f);
    forgetReadAhead(f);
    if (s.kind == Kind::Wal) {
        flushPendingFrame(f);
        forgetWal(s);
    }
    s.pageAt = s.checksumAt = -1;
    return real(f)->pMethods->xTruncate(real(f), size);
}
int xSync(sqlite3_file* f, int flags) {
    if (st(f).kind == Kind::Wal) {
        const int rc = flushPendingFrame(f);
        if (rc != SQLITE_OK)
            return rc;
    }
    return real(f)->pMethods->xSync(real(f), flags);
}
int xFileSize(sqlite3_file* f, sqlite3_int64* size) {
    return real(f)->pMethods->xFileSize(real(f), size);
}
int xLock(sqlite3_file* f, int level) {
    forgetReadAhead(f);
    return real(f)->pMethods->xLock(real(f), level);
}
int xUnlock(sqlite3_file* f, int level) {
    forgetReadAhead(f);
    return real(f)->pMethods->xUnlock(real(f), level);
}
int xCheckReservedLock(sqlite3_file* f, int* out) {
    return real(f)->pMethods->xCheckReservedLock(real(f), out);
}
int xFileControl(sqlite3_file* f, int op, void* arg) {
    return real(f)->pMethods->xFileControl(real(f), op, arg);
}
int xSectorSize(sqlite3_file* f) {
    return real(f)->pMethods->xSectorSize(real(f));
}
int xDeviceCharacteristics(sqlite3_file* f) {
    // Without an atomic batch, every change goes through the journal, where it is encrypted.
    return real(f)->pMethods->xDeviceCharacteristics(real(f)) & ~SQLITE_IOCAP_BATCH_ATOMIC;
}
int xShmMap(sqlite3_file* f, int region, int size, int extend, void volatile** out) {
    return real(f)->pMethods->xShmMap(real(f), region, size, extend, out);
}
int xShmLock(sqlite3_file* f, int offset, int n, int flags) {
    forgetReadAhead(f);
    return real(f)->pMethods->xShmLock(real(f), offset, n, flags);
}
void xShmBarrier(sqlite3_file* f) {
    real(f)->pMethods->xShmBarrier(real(f));
}
int xShmUnmap(sqlite3_file* f, int deleteFlag) {
    forgetReadAhead(f);
    return real(f)->pMethods->xShmUnmap(real(f), deleteFlag);
}

// Version 2: no memory-mapped reads, which would pass the pages by.
const sqlite3_io_methods kMethods = {2,
                                     xClose,
                                     xRead,
                                     xWrite,
                                     xTruncate,
                                     xSync,
                                     xFileSize,
                                     xLock,
                                     xUnlock,
                                     xCheckReservedLock,
                                     xFileControl,
                                     xSectorSize,
                                     xDeviceCharacteristics,
                                     xShmMap,
                                     xShmLock,
                                     xShmBarrier,
                                     xShmUnmap,
                                     nullptr,
                                     nullptr};

constexpr int kTempFlags = SQLITE_OPEN_TEMP_DB | SQLITE_OPEN_TEMP_JOURNAL | SQLITE_OPEN_SUBJOURNAL |
                           SQLITE_OPEN_TRANSIENT_DB | SQLITE_OPEN_DELETEONCLOSE;

std::size_t realOffset() {
    return (sizeof(CipherFile) + 15) / 16 * 16;
}

int xOpen(sqlite3_vfs* vfs, sqlite3_filename name, sqlite3_file* file, int flags, int* outFlags) {
    const bool encryptTemps = vfs->pAppData != nullptr;
    Kind kind;
    const char* keyId = nullptr;
    if (!name || (flags & kTempFlags) != 0) {
        if (!encryptTemps)
            return g_base->xOpen(g_base, name, file, flags, outFlags);
        kind = Kind::Temp;
    } else if (flags & SQLITE_OPEN_MAIN_DB) {
        keyId = g_api.uri_parameter(name, "cipherkey");
        kind = Kind::Main;
    } else if (flags & (SQLITE_OPEN_MAIN_JOURNAL | SQLITE_OPEN_WAL)) {
        keyId = g_api.uri_parameter(g_api.filename_database(name), "cipherkey");
        kind = (flags & SQLITE_OPEN_WAL) ? Kind::Wal : Kind::Journal;
    } else {
        return g_base->xOpen(g_base, name, file, flags, outFlags);
    }
    std::shared_ptr<const CipherKey> key;
    if (kind != Kind::Temp) {
        if (!keyId)
            return g_base->xOpen(g_base, name, file, flags, outFlags);
        key = findKey(keyId);
        if (!key)
            return SQLITE_CANTOPEN;
    }
    CipherFile* c = cf(file);
    c->base.pMethods = nullptr;
    c->real = reinterpret_cast<sqlite3_file*>(reinterpret_cast<char*>(file) + realOffset());
    c->state = nullptr;
    std::memset(c->real, 0, static_cast<std::size_t>(g_base->szOsFile));
    int rc = g_base->xOpen(g_base, name, c->real, flags, outFlags);
    if (rc != SQLITE_OK)
        return rc;
    auto state = std::make_unique<FileState>();
    try {
        state->kind = kind;
        state->name = name ? QString::fromUtf8(name) : QString();
        if (kind == Kind::Temp) {
            state->ctr = EVP_CIPHER_CTX_new();
            std::array<unsigned char, 32> tempKey{};
            randomBytes(tempKey);
            randomBytes(state->nonce);
            const bool ok = state->ctr && EVP_EncryptInit_ex(state->ctr, EVP_aes_256_ctr(), nullptr,
                                                             tempKey.data(), nullptr) == 1;
            OPENSSL_cleanse(tempKey.data(), tempKey.size());
            if (!ok)
                throw std::runtime_error("AES-256-CTR");
        } else {
            state->key = key;
            state->codec = std::make_unique<PageCodec>(key);
            state->pageSize = key->settings().pageSize;
            state->disk.resize(static_cast<std::size_t>(state->pageSize + kFrameHeader));
            state->plain.resize(static_cast<std::size_t>(state->pageSize));
            if (kind == Kind::Main) {
                sqlite3_file* underlying = c->real;
                state->readAhead = std::make_unique<PageReadAhead>(
                    key, [underlying](unsigned char* out, std::int64_t size, std::int64_t offset) {
                        return readAhead(underlying, out, size, offset);
                    });
            }
        }
    } catch (const std::exception&) {
        c->real->pMethods->xClose(c->real);
        return SQLITE_CANTOPEN;
    }
    c->state = state.release();
    c->base.pMethods = &kMethods;
    return rc;
}

int xDelete(sqlite3_vfs*, const char* name, int syncDir) {
    return g_base->xDelete(g_base, name, syncDir);
}
int xAccess(sqlite3_vfs*, const char* name, int flags, int* out) {
    return g_base->xAccess(g_base, name, flags, out);
}
int xFullPathname(sqlite3_vfs*, const char* name, int n, char* out) {
    return g_base->xFullPathname(g_base, name, n, out);
}
void* xDlOpen(sqlite3_vfs*, const char* name) {
    return g_base->xDlOpen(g_base, name);
}
void xDlError(sqlite3_vfs*, int n, char* out) {
    g_base->xDlError(g_base, n, out);
}
void (*xDlSym(sqlite3_vfs*, void* handle, const char* name))(void) {
    return g_base->xDlSym(g_base, handle, name);
}
void xDlClose(sqlite3_vfs*, void* handle) {
    g_base->xDlClose(g_base, handle);
}
int xRandomness(sqlite3_vfs*, int n, char* out) {
    return g_base->xRandomness(g_base, n, out);
}
int xSleep(sqlite3_vfs*, int micro) {
    return g_base->xSleep(g_base, micro);
}
int xCurrentTime(sqlite3_vfs*, double* out) {
    return g_base->xCurrentTime(g_base, out);
}
int xGetLastError(sqlite3_vfs*, int n, char* out) {
    return g_base->xGetLastError ? g_base->xGetLastError(g_base, n, out) : 0;
}
int xCurrentTimeInt64(sqlite3_vfs*, sqlite3_int64* out) {
    return g_base->xCurrentTimeInt64(g_base, out);
}

void fill(sqlite3_vfs& vfs, const char* name, bool encryptTemps) {
    vfs = sqlite3_vfs{};
    vfs.iVersion = 2;
    vfs.szOsFile = static_cast<int>(realOffset()) + g_base->szOsFile;
    vfs.mxPathname = g_base->mxPathname;
    vfs.zName = name;
    vfs.pAppData = encryptTemps ? &vfs : nullptr;
    vfs.xOpen = xOpen;
    vfs.xDelete = xDelete;
    vfs.xAccess = xAccess;
    vfs.xFullPathname = xFullPathname;
    vfs.xDlOpen = xDlOpen;
    vfs.xDlError = xDlError;
    vfs.xDlSym = xDlSym;
    vfs.xDlClose = xDlClose;
    vfs.xRandomness = xRandomness;
    vfs.xSleep = xSleep;
    vfs.xCurrentTime = xCurrentTime;
    vfs.xGetLastError = xGetLastError;
    vfs.xCurrentTimeInt64 = xCurrentTimeInt64;
}

} // namespace

bool registerCipherVfs(const CipherVfsApi& api) {
    if (!api.vfs_find || !api.vfs_register || !api.uri_parameter || !api.filename_database)
        return false;
    static std::mutex m;
    const std::lock_guard lock(m);
    sqlite3_vfs* base = api.vfs_find(nullptr);
    if (!base || base == &g_plainVfs || base == &g_encryptedVfs || base->iVersion < 2)
        return false;
    g_api = api;
    if (g_base == base && api.vfs_find(kVfsPlain) == &g_plainVfs)
        return true; // registered with this library already
    g_base = base;
    fill(g_plainVfs, kVfsPlain, false);
    fill(g_encryptedVfs, kVfsEncrypted, true);
    return api.vfs_register(&g_plainVfs, 0) == SQLITE_OK &&
           api.vfs_register(&g_encryptedVfs, 0) == SQLITE_OK;
}

KeyRegistration::KeyRegistration(std::shared_ptr<const CipherKey> key) : m_key(std::move(key)) {
    static std::atomic<std::uint64_t> next{1};
    char id[32];
    std::snprintf(id, sizeof id, "k%llu", static_cast<unsigned long long>(next.fetch_add(1)));
    m_id = id;
    const std::lock_guard lock(registryMutex());
    registry()[m_id] = m_key;
}

KeyRegistration::~KeyRegistration() {
    const std::lock_guard lock(registryMutex());
    registry().erase(m_id);
}

QByteArray cipherUri(const QString& path, const KeyRegistration* key) {
    QByteArray uri("file:");
    uri += QFile::encodeName(path).toPercentEncoding("/");
    if (key)
        uri += "?cipherkey=" + QByteArray::fromStdString(key->id());
    return uri;
}

std::optional<PageFailure> takePageFailure() {
    return std::exchange(t_failure, std::nullopt);
}

QString pageFailureMessage(const PageFailure& failure) {
    if (failure.onWrite)
        return QCoreApplication::translate("CipherVfs", "无法加密文件 %1 的第 %2 页")
            .arg(failure.file)
            .arg(failure.page);
    return QCoreApplication::translate(
               "CipherVfs", "文件 %1 的第 %2 页未通过 HMAC 校验：该页已损坏或被篡改，未读取其内容")
        .arg(failure.file)
        .arg(failure.page);
}
