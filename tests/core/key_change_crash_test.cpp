// A process killed while it changes a database's key must leave a complete database under the
// file's name: the old one (with the old key) or the new one (with the new key).
//
// The change runs in a child process that stops for the test at the system calls that change a
// file (page writes sampled), and the test kills it just before a chosen one: what the file holds
// after a kill depends only on the changing calls made before it, so a kill lands at the same
// point of the change on an idle and on a loaded machine.
#include "connection/AppError.h"
#include "connection/Connection.h"
#include "connection/KeyChange.h"
#include "connection/ResultSet.h"
#include "support/TempDir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <csignal>
#include <cstddef>
#include <cstdint>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <map>
#include <ostream>
#include <set>
#include <sys/prctl.h>
#include <sys/ptrace.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

// Larger than SQLite's page cache (2000 KiB), so that a change writes pages to the file before
// it commits.
constexpr int kRows = 15000;

// The database opens with `key` and is whole: integrity_check passes and every row is there.
// One connection answers both, so a check costs one key derivation.
bool completeWith(const QString& path, const QString& key) {
    try {
        Connection db;
        db.setDatabase(path);
        db.setPassword(key);
        db.open();
        // A plain file opens whatever password is given (it is told so): with a key, the file
        // must be the encrypted one.
        if (!key.isEmpty() && !db.cipherSettings())
            return false;
        const ResultSet verdict = db.fetch(QStringLiteral("PRAGMA integrity_check"));
        if (verdict.rowCount() != 1 || verdict.text(0, 0) != QLatin1String("ok"))
            return false;
        const ResultSet rows = db.fetch(QStringLiteral("SELECT count(*), sum(n) FROM t"));
        return rows.text(0, 0) == QString::number(kRows) &&
               rows.text(0, 1) == QString::number(qint64(kRows) * (kRows + 1) / 2);
    } catch (const AppError&) {
        return false;
    }
}

void copyFile(const QString& from, const QString& to) {
    QFile::remove(to);
    for (const char* suffix : {"-journal", "-wal", "-shm"})
        QFile::remove(to + QLatin1String(suffix));
    ASSERT_TRUE(QFile::copy(from, to));
}

// The calls that change what a file holds or what it is named: those that write, truncate,
// sync or change permissions, and those that rename or remove a file (marked 1 for the tracer).
// What a killed change leaves behind is settled by the changing calls made before the kill.
// pwrite64, SQLite's way of writing pages, is sampled (see stopAtChangingCalls).
const std::pair<long, std::uint32_t> kChangingCalls[] = {
    {SYS_write, 0},     {SYS_writev, 0},    {SYS_pwritev, 0},   {SYS_pwritev2, 0},
    {SYS_ftruncate, 0}, {SYS_fallocate, 0}, {SYS_fsync, 0},     {SYS_fdatasync, 0},
    {SYS_fchmod, 0},    {SYS_renameat, 1},  {SYS_renameat2, 1}, {SYS_unlinkat, 1},
#ifdef SYS_rename
    {SYS_rename, 1},
#endif
#ifdef SYS_unlink
    {SYS_unlink, 1},
#endif
};

// Page writes sampled as kill points: those at a file offset that is a multiple of this. The
// writes between two samples leave the same kind of half-written file, and a stop at each of them
// (two context switches per page) made the test a quarter slower.
constexpr std::uint32_t kSampledWriteAlignment = 16 * 1024;

// The exit code of a child that could not be traced.
constexpr int kCannotTrace = 4;

#if defined(__x86_64__)
constexpr std::uint32_t kAuditArch = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
constexpr std::uint32_t kAuditArch = AUDIT_ARCH_AARCH64;
#endif

sock_filter statement(int code, std::uint32_t k) {
    return {static_cast<std::uint16_t>(code), 0, 0, k};
}
sock_filter jumpIf(int test, std::uint32_t k, std::uint8_t skipIfTrue, std::uint8_t skipOtherwise) {
    return {static_cast<std::uint16_t>(BPF_JMP | test | BPF_K), skipIfTrue, skipOtherwise, k};
}

// Makes the calling process stop for its tracer at every changing call and at every sampled page
// write (seccomp hands the call to the tracer before it runs).
void stopAtChangingCalls() {
    const sock_filter allow = statement(BPF_RET | BPF_K, SECCOMP_RET_ALLOW);
    const sock_filter trace = statement(BPF_RET | BPF_K, SECCOMP_RET_TRACE);
    // The low half of pwrite64's offset (little-endian).
    const std::uint32_t offsetLow = offsetof(seccomp_data, args) + 3 * sizeof(std::uint64_t);
    std::vector<sock_filter> filter{
        statement(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
        jumpIf(BPF_JEQ, kAuditArch, 1, 0),
        allow,
        statement(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        jumpIf(BPF_JEQ, SYS_pwrite64, 0, 4),
        statement(BPF_LD | BPF_W | BPF_ABS, offsetLow),
        jumpIf(BPF_JSET, kSampledWriteAlignment - 1, 0, 1),
        allow,
        trace};
    for (const auto& [nr, mark] : kChangingCalls) {
        filter.push_back(jumpIf(BPF_JEQ, static_cast<std::uint32_t>(nr), 0, 1));
        filter.push_back(statement(BPF_RET | BPF_K, SECCOMP_RET_TRACE | mark));
    }
    filter.push_back(allow);
    const sock_fprog program{static_cast<unsigned short>(filter.size()), filter.data()};
    if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 ||
        prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) != 0)
        _exit(kCannotTrace);
}

void* ptraceData(long value) {
    return reinterpret_cast<void*>(static_cast<std::intptr_t>(value));
}

// What a traced change did before it ended or was killed.
struct Trace {
    int exitCode = -1;                    // -1 when killed
    bool finished = false;                // exited with status 0
    long changes = 0;                     // changing calls made
    std::vector<long> renamesAndRemovals; // their indexes among the changing calls
};

// Runs the change in a child process traced at its changing calls. With `killAt` >= 0 the child
// is killed with SIGKILL as it is about to make changing call number `killAt` (counted from 0),
// so exactly `killAt` of them have happened; when it makes fewer, it runs to its end.
Trace runChild(const KeyChangeRequest& request, long killAt) {
    const pid_t pid = fork();
    if (pid == 0) {
        if (ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0)
            _exit(kCannotTrace);
        stopAtChangingCalls();
        raise(SIGSTOP); // waits until the parent traces
        int code = 0;
        try {
            changeDatabaseKey(request);
        } catch (...) {
            code = 3;
        }
        _exit(code);
    }
    Trace trace;
    int status = 0;
    waitpid(pid, &status, 0);
    if (WIFEXITED(status)) {
        trace.exitCode = WEXITSTATUS(status);
        return trace;
    }
    ptrace(PTRACE_SETOPTIONS, pid, nullptr, ptraceData(PTRACE_O_TRACESECCOMP | PTRACE_O_EXITKILL));
    int signal = 0;
    for (;;) {
        ptrace(PTRACE_CONT, pid, nullptr, ptraceData(signal));
        waitpid(pid, &status, 0);
        signal = 0;
        if (WIFEXITED(status)) {
            trace.exitCode = WEXITSTATUS(status);
            trace.finished = trace.exitCode == 0;
            return trace;
        }
        if (WIFSIGNALED(status))
            return trace;
        if (status >> 8 != (SIGTRAP | (PTRACE_EVENT_SECCOMP << 8))) {
            signal = WSTOPSIG(status); // a signal of the child's own: deliver it
            continue;
        }
        if (trace.changes == killAt) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            return trace;
        }
        unsigned long mark = 0;
        ptrace(PTRACE_GETEVENTMSG, pid, nullptr, &mark);
        if (mark == 1)
            trace.renamesAndRemovals.push_back(trace.changes);
        ++trace.changes;
    }
}

struct Change {
    const char* name;
    const char* oldKey;
    const char* newKey;
};
void PrintTo(const Change& change, std::ostream* os) {
    *os << change.name;
}

// Which database a killed change left under the file's name.
enum class Left { Old, New, Neither };
void PrintTo(Left left, std::ostream* os) {
    *os << (left == Left::Old ? "the old one" : left == Left::New ? "the new one" : "neither");
}

} // namespace

class KeyChangeKill : public ::testing::TestWithParam<Change> {};

TEST_P(KeyChangeKill, aKillAtAnyMomentLeavesTheOldOrTheNewDatabaseComplete) {
    const Change change = GetParam();
    const QString oldKey = QString::fromUtf8(change.oldKey);
    const QString newKey = QString::fromUtf8(change.newKey);
    TempDir dir;
    const QString pristine = dir.file(QStringLiteral("pristine.sqb"));
    runSql(pristine,
           QStringLiteral("CREATE TABLE t(n INTEGER, pad BLOB);"
                          "WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM c "
                          "WHERE i < %1) INSERT INTO t SELECT i, randomblob(200) FROM c;")
               .arg(kRows),
           oldKey);
    ASSERT_GT(QFileInfo(pristine).size(), 3 * 1024 * 1024);
    const QString path = dir.file(QStringLiteral("data.sqb"));
    const KeyChangeRequest request = keyChangeRequest(path, oldKey, newKey, pristine);
    // One change in this process first: the sanitizers' type checks learn its classes here once
    // (each first check writes to a pipe of their own), so that every traced child makes the same
    // changing calls.
    copyFile(pristine, path);
    changeDatabaseKey(request);

    // An undisturbed change, to learn its changing calls.
    copyFile(pristine, path);
    const Trace full = runChild(request, -1);
    ASSERT_NE(full.exitCode, kCannotTrace) << "the system does not let a test trace its child";
    ASSERT_TRUE(full.finished);
    ASSERT_TRUE(completeWith(path, newKey));
    ASSERT_FALSE(full.renamesAndRemovals.empty());
    const long lastSwitch = full.renamesAndRemovals.back();

    // Kills spread evenly over the whole change, and one on each side of its last rename or
    // removal, where the new database takes the old one's place.
    std::set<long> killPoints{lastSwitch, lastSwitch + 1};
    const int spread = 20;
    for (int i = 0; i < spread; ++i)
        killPoints.insert(full.changes * i / spread);
    std::map<long, Left> left;
    const QDir folder(dir.path());
    const QStringList pristineAndFile{QStringLiteral("data.sqb"), QStringLiteral("pristine.sqb")};
    const QString copyName = QFileInfo(keyChangeTempPath(path)).fileName();
    for (const long killAt : killPoints) {
        copyFile(pristine, path);
        ASSERT_EQ(runChild(request, killAt).changes, killAt);
        // Beside the file, a kill leaves at most the working copy, and opening the file removes
        // it.
        QStringList leftBeside = folder.entryList(QDir::Files, QDir::Name);
        const bool copyLeft = leftBeside.removeOne(copyName);
        EXPECT_EQ(leftBeside, pristineAndFile) << "after " << killAt << " changing calls";
        EXPECT_EQ(removeInterruptedKeyChange(path), copyLeft) << "after " << killAt;
        EXPECT_EQ(folder.entryList(QDir::Files, QDir::Name), pristineAndFile);
        // Either key may be tried first after a crash; try the new one first, the harder order.
        left[killAt] = completeWith(path, newKey)   ? Left::New
                       : completeWith(path, oldKey) ? Left::Old
                                                    : Left::Neither;
        EXPECT_NE(left[killAt], Left::Neither)
            << "neither key opens a complete database after " << killAt << " of " << full.changes
            << " changing calls";
    }
    // The switch is one step: just before it the old database is there, just after it the new.
    EXPECT_EQ(left[lastSwitch], Left::Old);
    EXPECT_EQ(left[lastSwitch + 1], Left::New);

    // The next change cleans up after one killed at the last moment before the switch, and
    // succeeds.
    copyFile(pristine, path);
    runChild(request, lastSwitch);
    changeDatabaseKey(request);
    EXPECT_TRUE(completeWith(path, newKey));
    EXPECT_FALSE(QFileInfo::exists(keyChangeTempPath(path)));
    EXPECT_FALSE(QFileInfo::exists(path + QStringLiteral("-journal")));
}

// Raw keys (x'...' with 64 hex digits) skip SQLCipher's key derivation, which is the same work
// whatever a kill leaves behind: each open and each change then costs no derivation.
constexpr char kOldKey[] = "x'0f1e2d3c4b5a69788796a5b4c3d2e1f00f1e2d3c4b5a69788796a5b4c3d2e1f0'";
constexpr char kNewKey[] = "x'00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff'";

INSTANTIATE_TEST_SUITE_P(EncryptDecryptRekey, KeyChangeKill,
                         ::testing::Values(Change{"encrypt", "", kNewKey},
                                           Change{"decrypt", kOldKey, ""},
                                           Change{"rekey", kOldKey, kNewKey}),
                         [](const auto& p) { return std::string(p.param.name); });
