// The read-ahead of an encrypted file's pages (PageReadAhead, beneath the VFS): pages read in
// order come through it with the same rows in every format, a tampered page met through it is
// still an error naming the page (and one read ahead but never asked for is none), a page that
// another connection changed after it was read ahead is read anew, and a scan stopped or closed
// at any moment leaves nothing behind. Each runs with the pool's threads free and held (the
// reading thread then decrypts every page itself from the batches read ahead).
#include "cipher/CipherSettings.h"
#include "cipher/PageReadAhead.h"
#include "connection/AppError.h"
#include "connection/Connection.h"
#include "connection/ResultSet.h"
#include "connection/Statement.h"
#include "support/CipherFiles.h"
#include "support/TempDir.h"

#include <QFile>
#include <gtest/gtest.h>

namespace {

std::int64_t integer(Connection& db, const QString& sql) {
    return db.fetch(sql).integer(0, 0);
}

// Table t of `rows` rows of about 1 KB (n, and a text that carries n), written in order.
void fillTable(Connection& db, int rows) {
    db.execute(QStringLiteral("CREATE TABLE t(n INTEGER PRIMARY KEY, v INTEGER, pad TEXT)"));
    db.execute(QStringLiteral("INSERT INTO t SELECT x, x, printf('%.1000d', x) FROM (WITH "
                              "RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE "
                              "x < %1) SELECT x FROM c)")
                   .arg(rows));
}

// The sum of n over rows 1..k.
std::int64_t sumTo(std::int64_t k) {
    return k * (k + 1) / 2;
}

// Flips a byte in the middle of page `page` of the file.
void tamper(const QString& file, int pageSize, int page) {
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    const qint64 at = qint64(page - 1) * pageSize + pageSize / 2;
    f.seek(at);
    char c = 0;
    f.getChar(&c);
    f.seek(at);
    f.putChar(static_cast<char>(c ^ 0x01));
}

// Runs the body with the pool free and then held, restoring it whatever happens.
class ReadAhead : public testing::TestWithParam<bool> {
protected:
    void SetUp() override { PageReadAhead::holdPoolForTests = GetParam(); }
    void TearDown() override { PageReadAhead::holdPoolForTests = false; }
};

} // namespace

TEST_P(ReadAhead, PagesReadInOrderComeThroughItWithTheSameRowsInEveryFormat) {
    const TempDir dir;
    CipherSettings large = fewIterations(CipherPreset::SqlCipher4);
    large.pageSize = 65536; // one page a part, four parts a batch
    const CipherSettings formats[] = {fewIterations(CipherPreset::SqlCipher4),
                                      fewIterations(CipherPreset::SqlCipher3),
                                      fewIterations(CipherPreset::SqlCipher1), large};
    int i = 0;
    for (const CipherSettings& s : formats) {
        SCOPED_TRACE(s.toText().toStdString());
        const QString file = dir.file(QStringLiteral("f%1.db").arg(i++));
        {
            Connection db;
            openWith(db, file, s);
            fillTable(db, 3000);
        }
        Connection db;
        openWith(db, file, s);
        const std::int64_t before = PageReadAhead::pagesServed();
        EXPECT_EQ(integer(db, QStringLiteral("SELECT sum(n) FROM t WHERE pad = printf('%.1000d', "
                                             "v)")),
                  sumTo(3000));
        EXPECT_GT(PageReadAhead::pagesServed() - before, 3000 * 1000 / s.pageSize / 2);
        EXPECT_EQ(db.fetch(QStringLiteral("PRAGMA integrity_check")).text(0, 0),
                  QStringLiteral("ok"));
    }
}

TEST_P(ReadAhead, ATamperedPageMetThroughItIsAnErrorNamingItAndOneNeverAskedForIsNone) {
    const TempDir dir;
    const QString file = dir.file(QStringLiteral("t.db"));
    const CipherSettings s = fewIterations(CipherPreset::SqlCipher4);
    int lastPageOfT = 0;
    {
        Connection db;
        openWith(db, file, s);
        fillTable(db, 1000); // about 250 pages
        lastPageOfT = static_cast<int>(integer(db, QStringLiteral("PRAGMA page_count")));
        db.execute(QStringLiteral("CREATE TABLE u(x)"));
        db.execute(QStringLiteral("INSERT INTO u SELECT randomblob(3000) FROM (WITH RECURSIVE "
                                  "c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 20) "
                                  "SELECT x FROM c)"));
    }
    // A page of u just past t's last one: read ahead with t's last pages, never asked for.
    tamper(file, s.pageSize, lastPageOfT + 2);
    {
        Connection db;
        openWith(db, file, s);
        const std::int64_t before = PageReadAhead::pagesServed();
        EXPECT_EQ(integer(db, QStringLiteral("SELECT sum(n) FROM t")), sumTo(1000));
        EXPECT_GT(PageReadAhead::pagesServed() - before, 200);
    }
    // A page in the middle of t.
    tamper(file, s.pageSize, 120);
    Connection db;
    openWith(db, file, s);
    const std::int64_t before = PageReadAhead::pagesServed();
    try {
        db.fetch(QStringLiteral("SELECT sum(length(pad)) FROM t"));
        ADD_FAILURE() << "a tampered page was read";
    } catch (const AppError& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("第 120 页未通过 HMAC 校验")))
            << e.message().toStdString();
    }
    EXPECT_GT(PageReadAhead::pagesServed() - before, 100); // the pages before it came through it
}

TEST_P(ReadAhead, APageAnotherConnectionChangedAfterItWasReadAheadIsReadAnew) {
    const TempDir dir;
    const CipherSettings s = fewIterations(CipherPreset::SqlCipher4);
    for (const char* mode : {"DELETE", "WAL"}) {
        SCOPED_TRACE(mode);
        const QString file = dir.file(QStringLiteral("c-%1.db").arg(QLatin1String(mode)));
        {
            Connection db;
            openWith(db, file, s);
            db.execute(QStringLiteral("PRAGMA journal_mode = ") + QLatin1String(mode));
            fillTable(db, 1600); // about 400 pages
        }
        Connection reader;
        openWith(reader, file, s);
        {
            // Rows 1..200 read in order: the pages after them are read ahead.
            const std::int64_t before = PageReadAhead::pagesServed();
            Statement scan = reader.prepare(QStringLiteral("SELECT n FROM t ORDER BY n"));
            for (int n = 1; n <= 200; ++n)
                ASSERT_TRUE(scan.step());
            EXPECT_GT(PageReadAhead::pagesServed() - before, 30);
        }
        {
            // Another connection changes rows 201..1600 (and, in WAL mode, moves the change
            // into the file itself) once the reader's transaction has ended.
            Connection writer;
            openWith(writer, file, s);
            writer.execute(QStringLiteral("UPDATE t SET v = -v, pad = printf('%.1000d', -v) "
                                          "WHERE n > 200"));
            if (QLatin1String(mode) == QLatin1String("WAL"))
                writer.execute(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
        }
        EXPECT_EQ(integer(reader, QStringLiteral("SELECT sum(v) FROM t WHERE n > 200 AND pad = "
                                                 "printf('%.1000d', v)")),
                  -(sumTo(1600) - sumTo(200)));
    }
}

TEST_P(ReadAhead, AScanStoppedOrClosedAtAnyMomentLeavesNothingBehind) {
    const TempDir dir;
    const QString file = dir.file(QStringLiteral("s.db"));
    const CipherSettings s = fewIterations(CipherPreset::SqlCipher3); // 1 KB pages: many batches
    {
        Connection db;
        openWith(db, file, s);
        fillTable(db, 2000);
    }
    for (const int rows : {3, 300, 1999}) {
        SCOPED_TRACE(rows);
        {
            // Stopped: the statement fails, and the next reads the whole table.
            Connection db;
            openWith(db, file, s);
            Statement scan = db.prepare(QStringLiteral("SELECT n FROM t"));
            for (int n = 0; n < rows; ++n)
                ASSERT_TRUE(scan.step());
            db.interrupt();
            EXPECT_THROW(scan.step(), AppError);
        }
        {
            // Closed with batches read ahead and not yet decrypted.
            Connection db;
            openWith(db, file, s);
            Statement scan = db.prepare(QStringLiteral("SELECT n FROM t"));
            for (int n = 0; n < rows; ++n)
                ASSERT_TRUE(scan.step());
        }
    }
    Connection db;
    openWith(db, file, s);
    EXPECT_EQ(integer(db, QStringLiteral("SELECT sum(n) FROM t WHERE pad = printf('%.1000d', v)")),
              sumTo(2000));
}

INSTANTIATE_TEST_SUITE_P(PoolFreeAndHeld, ReadAhead, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& p) {
                             return p.param ? "PoolHeld" : "PoolFree";
                         });
