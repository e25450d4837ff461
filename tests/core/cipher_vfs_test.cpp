// Encrypted files through the program's VFS: SQLCipher's own sample files, files written in every
// format, the journal and the WAL left by a process killed mid-transaction, a tampered page, and
// what reaches the disk.
#include "cipher/CipherSettings.h"
#include "cipher/FileFormat.h"
#include "connection/AppError.h"
#include "connection/Connection.h"
#include "connection/ResultSet.h"
#include "support/CipherFiles.h"
#include "support/KilledChild.h"
#include "support/TempDir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

namespace {

// Goes in front of every row's text, so that a byte search of a file shows whether row data was
// written there unencrypted. It is plain ASCII, which makes the bytes searched for the same as
// those UTF-8 text would hold.
const QString kMarker = QStringLiteral("PLAINTEXT-MARKER-");

// Gives the test a copy of its own to open, so nothing a connection does can alter the sample. A
// failed copy is recorded as a test failure, and the path is still returned.
QString vectorCopy(const TempDir& dir, const char* name) {
    const QString copy = dir.file(QString::fromLatin1(name));
    EXPECT_TRUE(
        QFile::copy(QStringLiteral(WORKBENCH_VECTORS_DIR "/") + QString::fromLatin1(name), copy));
    // QFile::copy carries the source's permissions over, so a read-only sample would give a copy
    // that SQLite could not open for writing.
    QFile::setPermissions(copy, QFile::ReadOwner | QFile::WriteOwner);
    return copy;
}

// First column of the first row as text, or a null string when there are no rows, which then fails
// a comparison with any expected value that is not empty.
QString scalar(Connection& db, const QString& sql) {
    const ResultSet rows = db.fetch(sql);
    return rows.rowCount() > 0 ? rows.text(0, 0) : QString();
}

// Whether any byte sequence of `marker` is in the file at `path`.
bool fileHolds(const QString& path, const QString& marker) {
    // The whole file is read in one piece, so a marker cannot be missed by lying across two reads.
    // A file that cannot be opened also gives false.
    QFile f(path);
    return f.open(QIODevice::ReadOnly) && f.readAll().contains(marker.toUtf8());
}

} // namespace

// No cipher settings are given here: the password alone has to be enough for each of the sample
// formats to be opened.
TEST(CipherVfs, SqlCiphersOwnSampleFilesOpenWithTheirPasswordAndShowTheirRows) {
    const TempDir dir;
    const struct {
        const char* file;
        int rows;
    } samples[] = {{"sqlcipher-4.0-testkey.db", 78536},
                   {"sqlcipher-3.0-testkey.db", 78536},
                   {"sqlcipher-2.0-le-testkey.db", 78536},
                   {"sqlcipher-2.0-be-testkey.db", 78536},
                   {"sqlcipher-1.1.8-testkey.db", 75709}};
    for (const auto& s : samples) {
        SCOPED_TRACE(s.file);
        Connection db;
        db.setDatabase(vectorCopy(dir, s.file));
        db.setPassword(QStringLiteral("testkey"));
        db.open();
        EXPECT_EQ(scalar(db, QStringLiteral("SELECT count(*) FROM t1")), QString::number(s.rows));
        // ORDER BY rowid fixes which row comes first. Joining both columns into one text checks
        // them together, as 1 and 1 give "1|1".
        EXPECT_EQ(scalar(db, QStringLiteral("SELECT a || '|' || b FROM t1 ORDER BY rowid LIMIT 1")),
                  QStringLiteral("1|1"));
        EXPECT_EQ(scalar(db, QStringLiteral("PRAGMA integrity_check")), QStringLiteral("ok"));
        // Modern SQL on an old file: a window function.
        EXPECT_EQ(scalar(db, QStringLiteral("SELECT max(r) FROM (SELECT row_number() OVER () AS "
                                            "r FROM t1)")),
                  QString::number(s.rows));
    }
}

TEST(CipherVfs, FilesWrittenInEveryFormatReadBackAndTellTheirFormat) {
    const TempDir dir;
    CipherSettings custom = fewIterations(CipherPreset::SqlCipher4);
    custom.pageSize = 8192;
    custom.kdfAlgorithm = CipherAlgorithm::Sha256;
    custom.hmacAlgorithm = CipherAlgorithm::Sha256;
    // A plaintext header leaves the start of the file readable, where SQLCipher otherwise keeps
    // the salt. The salt must therefore come from the settings: 32 hex digits, 16 bytes.
    CipherSettings header = custom;
    header.plaintextHeaderSize = 32;
    header.plaintextHeaderSalt = QByteArray::fromHex("00112233445566778899aabbccddeeff");
    CipherSettings noHmac = custom;
    noHmac.hmacAlgorithm.reset();
    const CipherSettings formats[] = {fewIterations(CipherPreset::SqlCipher4),
                                      fewIterations(CipherPreset::SqlCipher3),
                                      fewIterations(CipherPreset::SqlCipher2BigEndian),
                                      fewIterations(CipherPreset::SqlCipher1),
                                      custom,
                                      header,
                                      noHmac};
    int i = 0;
    for (const CipherSettings& s : formats) {
        SCOPED_TRACE(s.toText().toStdString());
        const QString file = dir.file(QStringLiteral("f%1.db").arg(i++));
        for (const char* mode : {"DELETE", "WAL"}) {
            // Both journal modes use the same file name, so the file of the first pass has to go
            // or CREATE TABLE would fail in the second. The connections of that pass are already
            // destroyed by then.
            QFile::remove(file);
            {
                Connection db;
                openWith(db, file, s);
                db.execute(QStringLiteral("PRAGMA journal_mode = ") + QLatin1String(mode));
                db.execute(QStringLiteral("CREATE TABLE t(n INTEGER PRIMARY KEY, s TEXT)"));
                db.execute(
                    QStringLiteral(
                        "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < "
                        "3000) INSERT INTO t SELECT x, '") +
                    kMarker + QStringLiteral("' || x FROM c"));
                // Removes 1000 of the 3000 rows, which leaves the 2000 counted below and free
                // space inside the pages for integrity_check to go over.
                db.execute(QStringLiteral("DELETE FROM t WHERE n % 3 = 0"));
            }
            // Searched only after the writing connection is gone: closing the last connection
            // checkpoints the WAL, so in both modes the rows are in the main file by now.
            EXPECT_FALSE(fileHolds(file, kMarker));
            Connection db;
            db.setDatabase(file);
            db.setPassword(QStringLiteral("pw"));
            db.setPreferredCipherSettings(s);
            db.open();
            // The settings the connection reports after opening must equal those the file was
            // written with, in every field that the comparison covers.
            EXPECT_EQ(db.cipherSettings(), s);
            EXPECT_EQ(QFileInfo(file).size() % s.pageSize, 0);
            EXPECT_EQ(scalar(db, QStringLiteral("SELECT count(*) FROM t")), QStringLiteral("2000"));
            EXPECT_EQ(scalar(db, QStringLiteral("PRAGMA integrity_check")), QStringLiteral("ok"));
        }
    }
}

TEST(CipherVfs, ATamperedByteIsAnErrorNamingItsPageNeverOtherData) {
    const TempDir dir;
    const QString file = dir.file(QStringLiteral("t.db"));
    const CipherSettings s = fewIterations(CipherPreset::SqlCipher4);
    {
        Connection db;
        openWith(db, file, s);
        db.execute(QStringLiteral("CREATE TABLE t(x)"));
        // Two blobs of 3000 bytes do not fit a page of 4096, so each row takes a page of its own
        // and page 5 is sure to hold part of the table.
        db.execute(QStringLiteral("INSERT INTO t SELECT randomblob(3000) FROM "
                                  "(WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM "
                                  "c WHERE x < 20) SELECT x FROM c)"));
    }
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        // Pages count from 1, so page 5 begins at 4 * 4096 = 16384 and the byte changed is at
        // 16584.
        f.seek(4 * 4096 + 200); // a byte of page 5
        char c = 0;
        f.getChar(&c);
        // Reading the byte moved the position on by one, so it is set back to overwrite the same
        // byte. The XOR with 1 changes the byte whatever its value was.
        f.seek(4 * 4096 + 200);
        f.putChar(static_cast<char>(c ^ 0x01));
    }
    Connection db;
    // Kept outside the try block: page 1 is untouched, so opening must succeed and the error must
    // come from the query.
    openWith(db, file, s);
    try {
        db.fetch(QStringLiteral("SELECT sum(length(x)) FROM t"));
        ADD_FAILURE() << "a tampered page was read";
    } catch (const AppError& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("第 5 页未通过 HMAC 校验")))
            << e.message().toStdString();
    }
}

TEST(CipherVfs, AKillMidTransactionLeavesTheDataWhollyBeforeOrAfterInBothJournalModes) {
    const TempDir dir;
    const CipherSettings s = fewIterations(CipherPreset::SqlCipher3);
    for (const char* mode : {"DELETE", "WAL"}) {
        SCOPED_TRACE(mode);
        const QString file = dir.file(QStringLiteral("k-%1.db").arg(QLatin1String(mode)));
        {
            Connection db;
            openWith(db, file, s);
            db.execute(QStringLiteral("PRAGMA journal_mode = ") + QLatin1String(mode));
            db.execute(QStringLiteral("CREATE TABLE t(n INTEGER PRIMARY KEY, pad BLOB)"));
            db.execute(QStringLiteral("INSERT INTO t SELECT x, randomblob(500) FROM (WITH "
                                      "RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c "
                                      "WHERE x < 4000) SELECT x FROM c)"));
        }
        // Committed and not checkpointed (WAL), then a second transaction under way when the
        // process dies: its changed pages spill into the file (a small cache) or the log.
        inKilledChild([&] {
            Connection db;
            openWith(db, file, s);
            db.execute(QStringLiteral("PRAGMA cache_size = 10"));
            // Runs before BEGIN and so commits by itself. This row has to survive the kill, and
            // its pad of one byte keeps it out of the count of 500-byte rows.
            db.execute(QStringLiteral("INSERT INTO t VALUES (100000, x'01')"));
            db.execute(QStringLiteral("BEGIN"));
            // The new length of 600 marks uncommitted data: any row that kept it after recovery
            // would be missing from the count of length 500.
            db.execute(QStringLiteral("UPDATE t SET pad = randomblob(600)"));
            db.execute(QStringLiteral("DELETE FROM t WHERE n % 2 = 0"));
            // Dies before COMMIT and before the connection's destructor runs, which would roll
            // back in good order and leave nothing to recover.
            dieNow();
        });
        // Looked at before the file is opened again, since recovery may remove these files.
        const bool hot = QFileInfo::exists(file + QStringLiteral("-journal")) ||
                         QFileInfo::exists(file + QStringLiteral("-wal"));
        EXPECT_TRUE(hot); // something for the recovery to do
        Connection db;
        openWith(db, file, s);
        EXPECT_EQ(scalar(db, QStringLiteral("PRAGMA integrity_check")), QStringLiteral("ok"));
        // The 4000 rows of the set-up and the one committed in the child. Had the unfinished
        // DELETE taken effect, only the 2000 odd rows would be left.
        EXPECT_EQ(scalar(db, QStringLiteral("SELECT count(*) FROM t")), QStringLiteral("4001"));
        EXPECT_EQ(scalar(db, QStringLiteral("SELECT count(*) FROM t WHERE length(pad) = 500")),
                  QStringLiteral("4000"));
    }
}

TEST(CipherVfs, NothingOfTheRowsReachesTheDiskInTheClearNotEvenSqlitesTemporaryFiles) {
    const TempDir dir;
    const QString file = dir.file(QStringLiteral("s.db"));
    const CipherSettings s = fewIterations(CipherPreset::SqlCipher4);
    Connection db;
    openWith(db, file, s);
    // Sends temporary tables and sorts to files instead of memory. The small caches that follow
    // force their pages out to those files.
    db.execute(QStringLiteral("PRAGMA temp_store = FILE"));
    db.execute(QStringLiteral("PRAGMA cache_size = 20"));
    db.execute(QStringLiteral("PRAGMA temp.cache_size = 20"));
    db.execute(QStringLiteral("CREATE TABLE t(n INTEGER PRIMARY KEY, s TEXT)"));
    // 7919 shares no factor with 100000, so the numbers are a permutation (x = 1 gives 7919, x = 2
    // gives 15838) and the rows are not inserted in sorted order.
    db.execute(
        QStringLiteral("WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE "
                       "x < 100000) INSERT INTO t SELECT x, '") +
        kMarker + QStringLiteral("' || (x * 7919 % 100000) FROM c"));
    db.execute(QStringLiteral("CREATE TEMP TABLE copy AS SELECT * FROM t"));
    // A sort larger than the cache spills to temporary files; while its first row is read they
    // are open (SQLite removes their names at once), and every one of them is looked into.
    Statement sort = db.prepare(QStringLiteral("SELECT s FROM t ORDER BY s DESC"));
    ASSERT_TRUE(sort.step());
    int looked = 0;
    const QDir fds(QStringLiteral("/proc/self/fd"));
    // The targets of unlinked files no longer exist, and QDir::System is what makes the listing
    // include such broken links.
    for (const QFileInfo& fd : fds.entryInfoList(QDir::System | QDir::Files)) {
        const QString target = fd.symLinkTarget();
        // Keeps SQLite's temporary files, whose names begin with etilqs_, and the files of the
        // test's directory. Other open descriptors are passed over.
        if (!target.contains(QLatin1String("etilqs_")) && !target.startsWith(dir.path()))
            continue;
        ++looked;
        // Opened through its entry under /proc and not by the target's name, which no longer leads
        // to a file once SQLite has unlinked it.
        EXPECT_FALSE(fileHolds(fd.absoluteFilePath(), kMarker)) << target.toStdString();
    }
    EXPECT_GE(looked, 3); // the database, the temporary table's file, the sort's
    // Then the files that still have a name in the test's directory, whether or not a descriptor
    // was open on them.
    for (const QFileInfo& f : QDir(dir.path()).entryInfoList(QDir::Files))
        EXPECT_FALSE(fileHolds(f.absoluteFilePath(), kMarker)) << f.fileName().toStdString();
}
