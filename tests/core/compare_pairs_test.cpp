// Pairs of databases made with the sqlite3 shell, compared and scripted: each pair is compared,
// the script is applied to the first file by the shell, and then sqldiff (keyed by the primary
// key) and a second comparison must find no difference at all.
#include "compare/DatabaseCompare.h"
#include "connection/Connection.h"
#include "connection/SqliteText.h"
#include "import/SqlFileJob.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>

#include <chrono>
#include <thread>

namespace {

// Runs the sqlite3 shell on `file` with `sql` as its input; returns what it printed.
QByteArray shell(const QString& file, const QByteArray& sql) {
    QProcess p;
    // With -bail the shell stops at the first failing statement and exits with an error, so a
    // broken script shows up in the exit code instead of being half applied in silence.
    p.start(QStringLiteral("sqlite3"), {QStringLiteral("-batch"), QStringLiteral("-bail"), file});
    p.write(sql);
    // Ends the shell's input. Without it the shell would go on waiting for more statements until
    // the wait below times out.
    p.closeWriteChannel();
    EXPECT_TRUE(p.waitForFinished(60000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString() << "\n"
                               << sql.left(2000).toStdString();
    return p.readAllStandardOutput();
}

// Returns the SQL that would turn a into b, so an empty result means sqldiff found no difference.
// With --primarykey rows are paired by the declared key instead of the rowid.
QByteArray sqldiff(const QString& a, const QString& b) {
    QProcess p;
    p.start(QStringLiteral("sqldiff"), {QStringLiteral("--primarykey"), a, b});
    EXPECT_TRUE(p.waitForFinished(60000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    return p.readAllStandardOutput();
}

// Runs the task started on `compare` to its end.
void finish(DatabaseCompare& compare) {
    // The task goes on in the background, so it is polled until it stops. The ASSERT after the
    // loop leaves only this helper: the caller continues, with the test already marked as failed.
    while (compare.isRunning())
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    ASSERT_FALSE(compare.error()) << compare.error()->toStdString();
}

// The row counts expected of a comparison: rows without a partner in the other file, and matched
// rows whose contents differ. Rows that are equal are not listed.
struct Counts {
    std::int64_t onlyFirst;
    std::int64_t onlySecond;
    std::int64_t changed;
};

// One pair of databases and what comparing them must report. The members with defaults come last,
// so a case that needs neither can end at its counts.
struct PairCase {
    const char* name;
    QByteArray first;  // SQL that makes the first file
    QByteArray second; // and the second
    QString table;     // the table whose rows are counted
    Counts counts;
    // Something the comparison says of how it matched the rows of `table`, or of its schema.
    QString saying = {};
    // sqldiff attaches the second file to the first, which needs both in one text encoding.
    bool sqldiffReads = true;
};

// For SQL built around names from gbkSqlText, whose bytes have to go through encodeSqliteText. The
// other cases are byte literals already.
QByteArray bytes(const QString& sql) {
    return encodeSqliteText(sql);
}

// Each case's counts follow from its two scripts. In "blobs", row 1 is equal; row 2 (empty against
// NULL), row 3 (01 against 02) and row 5 (3000 against 3001 zero bytes) are changed; row 4 is only
// in the second file. That gives {0, 1, 3}. A value's storage class counts too: 1 against 1.0 is a
// change.
std::vector<PairCase> cases() {
    // The same string goes into the SQL and into the case's table member, so the table is later
    // looked up under the name it was created with.
    const QString gbkName = gbkSqlText(QStringLiteral("客户"));
    const QString gbkColumn = gbkSqlText(QStringLiteral("姓名"));
    // Without a primary key rows are counted as multisets, and none is called changed. In table n
    // the first file has one more (1, 'x') and one more (3, NULL), the second one more (2, 'y')
    // and a (4, 'z'), hence {2, 2, 0}. With a NOCASE key 'apple' and 'APPLE' are one row, but a
    // changed one, because the stored text differs.
    return {
        {"blobs",
         "CREATE TABLE t(id INTEGER PRIMARY KEY, b BLOB);"
         "INSERT INTO t VALUES(1, X'00FF'), (2, X''), (3, X'01'), (5, zeroblob(3000));",
         "CREATE TABLE t(id INTEGER PRIMARY KEY, b BLOB);"
         "INSERT INTO t VALUES(1, X'00FF'), (2, NULL), (3, X'02'), (4, X''), (5, zeroblob(3001));",
         QStringLiteral("t"),
         {0, 1, 3}},
        {"NULL against an empty text, text against a blob of the same bytes",
         "CREATE TABLE t(id INTEGER PRIMARY KEY, v);"
         "INSERT INTO t VALUES(1, NULL), (2, ''), (3, 'ab'), (4, 'same');",
         "CREATE TABLE t(id INTEGER PRIMARY KEY, v);"
         "INSERT INTO t VALUES(1, ''), (2, NULL), (3, X'6162'), (4, 'same');",
         QStringLiteral("t"),
         {0, 0, 3}},
        {"1 against 1.0, and numbers of both classes in the key",
         "CREATE TABLE t(id INTEGER PRIMARY KEY, v);"
         "INSERT INTO t VALUES(1, 1), (2, 2.5), (3, 9007199254740993), (4, -0.0);"
         "CREATE TABLE k(x PRIMARY KEY, v) WITHOUT ROWID;"
         "INSERT INTO k VALUES(1, 'a'), (2.5, 'b'), ('1', 'c');",
         "CREATE TABLE t(id INTEGER PRIMARY KEY, v);"
         "INSERT INTO t VALUES(1, 1.0), (2, 2.5), (3, 9007199254740992.0), (4, 0);"
         "CREATE TABLE k(x PRIMARY KEY, v) WITHOUT ROWID;"
         "INSERT INTO k VALUES(1.0, 'a'), (2.5, 'b'), ('1', 'c');",
         QStringLiteral("t"),
         {0, 0, 3}},
        {"GBK text in values and names",
         bytes(QStringLiteral("CREATE TABLE \"%1\"(id INTEGER PRIMARY KEY, \"%2\" TEXT);"
                              "INSERT INTO \"%1\" VALUES(1, CAST(X'C4E3BAC3' AS TEXT)),"
                              "(2, CAST(X'D6D0CEC4' AS TEXT)), (3, 'plain');")
                   .arg(gbkName, gbkColumn)),
         bytes(QStringLiteral("CREATE TABLE \"%1\"(id INTEGER PRIMARY KEY, \"%2\" TEXT);"
                              "INSERT INTO \"%1\" VALUES(1, CAST(X'C4E3BAC3' AS TEXT)),"
                              "(2, CAST(X'D6D0CEC5' AS TEXT)), (3, '中文'),"
                              "(4, CAST(X'FF00FE' AS TEXT));")
                   .arg(gbkName, gbkColumn)),
         gbkName,
         {0, 1, 2}},
        {"a table without rowid, keyed by text under NOCASE and an integer",
         "CREATE TABLE w(name TEXT COLLATE NOCASE, n INTEGER, v, PRIMARY KEY(name, n)) "
         "WITHOUT ROWID;"
         "INSERT INTO w VALUES('apple', 1, 'x'), ('Banana', 2, 'y'), ('cherry', 3, 'z'),"
         "('date', 4, 'gone');",
         "CREATE TABLE w(name TEXT COLLATE NOCASE, n INTEGER, v, PRIMARY KEY(name, n)) "
         "WITHOUT ROWID;"
         "INSERT INTO w VALUES('APPLE', 1, 'x'), ('banana', 2, 'y2'), ('cherry', 3, 'z'),"
         "('Elder', 5, 'new');",
         QStringLiteral("w"),
         {1, 1, 2},
         QStringLiteral("按主键 name, n 匹配")},
        {"no primary key and duplicate rows, as multisets",
         "CREATE TABLE n(a, b);"
         "INSERT INTO n VALUES(1, 'x'), (1, 'x'), (2, 'y'), (3, NULL), (3, NULL), (3, NULL);",
         "CREATE TABLE n(a, b);"
         "INSERT INTO n VALUES(1, 'x'), (2, 'y'), (2, 'y'), (3, NULL), (3, NULL), (4, 'z');",
         QStringLiteral("n"),
         {2, 2, 0},
         QStringLiteral("多重集合")},
        {"names that need quoting",
         "CREATE TABLE \"odd \"\"name\"\" [x]\"(\"select\" INTEGER PRIMARY KEY, \"a b\", "
         "`c'd`);"
         "INSERT INTO \"odd \"\"name\"\" [x]\" VALUES(1, 'one', 1), (2, 'two', 2);"
         "CREATE INDEX \"idx \"\"q\"\"\" ON \"odd \"\"name\"\" [x]\"(\"a b\");",
         "CREATE TABLE \"odd \"\"name\"\" [x]\"(\"select\" INTEGER PRIMARY KEY, \"a b\", "
         "`c'd`);"
         "INSERT INTO \"odd \"\"name\"\" [x]\" VALUES(1, 'one''s', 1), (3, 'three', 3);"
         "CREATE INDEX \"idx \"\"q\"\"\" ON \"odd \"\"name\"\" [x]\"(\"a b\", `c'd`);",
         QStringLiteral("odd \"name\" [x]"),
         {1, 1, 1},
         QStringLiteral("idx \"q\"")},
        {"a schema change: a column retyped, a CHECK and NOT NULL added, a column dropped",
         "CREATE TABLE s(id INTEGER PRIMARY KEY, a TEXT, b, gone);"
         "INSERT INTO s VALUES(1, '5', NULL, 'x'), (2, 'abc', 'keep', 'y'), (3, '7', -1, 'z');"
         "CREATE INDEX si ON s(a); CREATE VIEW sv AS SELECT id, a FROM s;"
         "CREATE TRIGGER st AFTER UPDATE ON s BEGIN SELECT 1; END;",
         "CREATE TABLE s(id INTEGER PRIMARY KEY, a INTEGER, b NOT NULL CHECK(b <> -1), "
         "extra DEFAULT 'd');"
         "INSERT INTO s VALUES(1, 5, 'filled', 'd'), (2, 'abc', 'keep', 'other'),"
         "(3, 7, 1, 'd');"
         "CREATE INDEX si ON s(a); CREATE VIEW sv AS SELECT id, a, b FROM s;"
         "CREATE TRIGGER st AFTER UPDATE ON s BEGIN SELECT 1; END;",
         QStringLiteral("s"),
         {0, 0, 3},
         QStringLiteral("列 a 的类型由 TEXT 改为 INTEGER")},
        {"a renamed column",
         "CREATE TABLE r(id INTEGER PRIMARY KEY, old_name TEXT, v);"
         "INSERT INTO r VALUES(1, 'a', 1), (2, 'b', 2);",
         "CREATE TABLE r(id INTEGER PRIMARY KEY, new_name TEXT, v);"
         "INSERT INTO r VALUES(1, 'a', 1), (2, 'b', 3);",
         QStringLiteral("r"),
         {0, 0, 1},
         QStringLiteral("列 old_name 改名为 new_name")},
        {"a column renamed and another retyped: renamed, then rebuilt",
         "CREATE TABLE m(id INTEGER PRIMARY KEY, a TEXT, b TEXT);"
         "INSERT INTO m VALUES(1, 'x', '5'), (2, 'y', 'abc');"
         "CREATE INDEX ma ON m(a);",
         "CREATE TABLE m(id INTEGER PRIMARY KEY, a2 TEXT, b INTEGER);"
         "INSERT INTO m VALUES(1, 'x', 5), (2, 'y', 'abc');"
         "CREATE INDEX ma ON m(a2);",
         QStringLiteral("m"),
         {0, 0, 1},
         QStringLiteral("列 a 改名为 a2")},
        {"a table without a primary key rebuilt, its rowids kept",
         "CREATE TABLE n(a TEXT, b); INSERT INTO n VALUES(1, 'x'), (1, 'x'), (2, NULL);",
         "CREATE TABLE n(a TEXT, b NOT NULL); INSERT INTO n VALUES(1, 'x'), (1, 'x'), (2, '');",
         QStringLiteral("n"),
         {1, 1, 0}},
        {"UTF-16 files keyed by text that UTF-16 orders otherwise than UTF-8",
         "PRAGMA encoding = 'UTF-16le';"
         "CREATE TABLE w(k TEXT PRIMARY KEY, v) WITHOUT ROWID;"
         "INSERT INTO w VALUES('a', 1), ('ā', 2), ('b', 3), ('中', 5);",
         "PRAGMA encoding = 'UTF-16le';"
         "CREATE TABLE w(k TEXT PRIMARY KEY, v) WITHOUT ROWID;"
         "INSERT INTO w VALUES('a', 1), ('ā', 20), ('c', 4);",
         QStringLiteral("w"),
         {2, 1, 1}},
        {"files of two text encodings",
         "CREATE TABLE t(k TEXT PRIMARY KEY, v); INSERT INTO t VALUES('a', 1), ('ā', 2);",
         "PRAGMA encoding = 'UTF-16le';"
         "CREATE TABLE t(k TEXT PRIMARY KEY, v); INSERT INTO t VALUES('a', 1), ('ā', 3), "
         "('b', 4);",
         QStringLiteral("t"),
         {0, 1, 1},
         QStringLiteral("按 rowid 匹配（两个文件的文本编码不同）"),
         false},
        {"unique values swapped between rows: a column, an expression, under REPLACE, by key",
         "CREATE TABLE u(id INTEGER PRIMARY KEY, pos INT UNIQUE, name TEXT);"
         "INSERT INTO u VALUES(1, 1, 'a'), (2, 2, 'b'), (3, 3, 'c');"
         "CREATE TABLE e(id INTEGER PRIMARY KEY, name TEXT); CREATE UNIQUE INDEX el ON "
         "e(lower(name)); INSERT INTO e VALUES(1, 'A'), (2, 'b');"
         "CREATE TABLE r(id INTEGER PRIMARY KEY, pos INT UNIQUE ON CONFLICT REPLACE);"
         "INSERT INTO r VALUES(1, 1), (2, 2);"
         "CREATE TABLE w(k TEXT PRIMARY KEY, pos INT UNIQUE) WITHOUT ROWID;"
         "INSERT INTO w VALUES('a', 1), ('b', 2);",
         "CREATE TABLE u(id INTEGER PRIMARY KEY, pos INT UNIQUE, name TEXT);"
         "INSERT INTO u VALUES(1, 2, 'a'), (2, 1, 'b'), (3, 3, 'c2');"
         "CREATE TABLE e(id INTEGER PRIMARY KEY, name TEXT); CREATE UNIQUE INDEX el ON "
         "e(lower(name)); INSERT INTO e VALUES(1, 'B'), (2, 'a');"
         "CREATE TABLE r(id INTEGER PRIMARY KEY, pos INT UNIQUE ON CONFLICT REPLACE);"
         "INSERT INTO r VALUES(1, 2), (2, 1);"
         "CREATE TABLE w(k TEXT PRIMARY KEY, pos INT UNIQUE) WITHOUT ROWID;"
         "INSERT INTO w VALUES('a', 2), ('b', 1);",
         QStringLiteral("u"),
         {0, 0, 3}},
        {"a column added at the end, tables only in one file, an AUTOINCREMENT counter",
         "CREATE TABLE p(id INTEGER PRIMARY KEY AUTOINCREMENT, v);"
         "INSERT INTO p(v) VALUES('a'), ('b');"
         "CREATE TABLE gone(x); INSERT INTO gone VALUES(1);",
         "CREATE TABLE p(id INTEGER PRIMARY KEY AUTOINCREMENT, v, w INTEGER DEFAULT 7);"
         "INSERT INTO p(v) VALUES('a'), ('b'), ('c'); DELETE FROM p WHERE id = 3;"
         "UPDATE p SET w = 8 WHERE id = 2;"
         "CREATE TABLE fresh(k TEXT PRIMARY KEY, n); INSERT INTO fresh VALUES('q', 1);",
         QStringLiteral("p"),
         {0, 0, 1},
         QStringLiteral("新增列 w（INTEGER）")},
    };
}

// Builds both files anew for each case, so no case sees what the script of another has done.
class ComparePairsTest : public ::testing::TestWithParam<PairCase> {
protected:
    // Must stay the first member: the two paths are initialized from it, and as members are
    // destroyed in reverse order it outlives both connections.
    TempDir dir;
    QString a = dir.file(QStringLiteral("first.db"));
    QString b = dir.file(QStringLiteral("second.db"));
    Connection first;
    Connection second;

    void SetUp() override {
        // The sqlite3 shell makes the files, so the comparison reads databases that the program
        // did not write itself. The connections are only told their paths here and are not opened.
        shell(a, GetParam().first);
        shell(b, GetParam().second);
        first.setDatabase(a);
        second.setDatabase(b);
    }
};

// Returns a pointer into the vector it is given, or null when no table has that name. The vector
// has to outlive the pointer, so callers keep it in a local variable instead of passing the result
// of counts() directly.
const TableRowCounts* countsOf(const std::vector<TableRowCounts>& all, const QString& table) {
    for (const TableRowCounts& c : all)
        if (c.name == table)
            return &c;
    return nullptr;
}

} // namespace

TEST_P(ComparePairsTest, comparesAndWritesTheScriptThatMakesTheFirstFileTheSecond) {
    const PairCase& c = GetParam();
    std::string script;
    {
        // The block ends the life of this comparison before the first file is closed and changed
        // by the shell.
        DatabaseCompare compare(first, second);
        compare.startComparison();
        finish(compare);
        const std::vector<TableRowCounts> counts = compare.counts();
        const TableRowCounts* t = countsOf(counts, c.table);
        // Stops the test here when the table is missing, as the lines below go through the
        // pointer.
        ASSERT_TRUE(t) << c.table.toStdString();
        EXPECT_TRUE(t->compared);
        // Key order matters for these counts. In the UTF-16le case 'ā' (bytes 01 01) sorts before
        // 'a' (61 00), while in UTF-8 it sorts after 'b'. Still 'b' and '中' must be found only in
        // the first file, 'c' only in the second and 'ā' as changed: {2, 1, 1}.
        EXPECT_EQ(t->onlyFirst, c.counts.onlyFirst);
        EXPECT_EQ(t->onlySecond, c.counts.onlySecond);
        // A renamed column does not by itself make a row changed: in table r only row 2 counts,
        // for its v of 2 against 3. A retyped one counts where the stored value differs: in table
        // m '5' became the integer 5, while 'abc' stays text under INTEGER affinity and is equal.
        EXPECT_EQ(t->changed, c.counts.changed);
        if (!c.saying.isEmpty()) {
            // The expected phrase may be about how rows were matched or about any object of the
            // schema, so all these texts are searched as one. The line breaks between them keep a
            // phrase from matching across two texts.
            QString said = t->matchText;
            for (const ObjectDifference& d : compare.schema().objects)
                said += QLatin1Char('\n') + d.name + QLatin1Char('\n') +
                        d.details.join(QLatin1Char('\n'));
            EXPECT_TRUE(said.contains(c.saying)) << said.toStdString();
        }
        // Uses the same object, after its comparison has ended: the script is written from that
        // comparison's result, and is taken only once this second task has ended too.
        compare.startScript();
        finish(compare);
        script = compare.takeScript();
    }
    // The files of every case differ, so an empty script would mean that differences were found
    // but not written.
    ASSERT_FALSE(script.empty());
    // Lets go of the file before another process writes to it, so that the shell meets no lock and
    // this connection keeps nothing it read before the change.
    first.close();
    // Run by the shell, the script has to be complete in itself and keep every constraint on the
    // way. Where the unique values 1 and 2 trade rows, simply setting row 1 to 2 would fail while
    // row 2 still holds it.
    shell(a, QByteArray::fromStdString(script));
    if (c.sqldiffReads) {
        EXPECT_EQ(sqldiff(a, b), QByteArray()) << script;
    }

    // Reads both files again through the same two connections, the first having been closed in
    // between. This check also covers the pair of two encodings, which sqldiff is not given.
    DatabaseCompare again(first, second);
    again.startComparison();
    finish(again);
    for (const ObjectDifference& d : again.schema().objects)
        ADD_FAILURE() << "still differs: " << d.name.toStdString() << "\n" << script;
    // Goes over every table and not just the one whose rows were counted, so the further tables of
    // a case, such as e, r and w beside u, are checked here.
    for (const TableRowCounts& t : again.counts()) {
        EXPECT_TRUE(t.compared) << t.name.toStdString();
        EXPECT_FALSE(t.differs()) << t.name.toStdString() << "\n" << script;
    }
}

INSTANTIATE_TEST_SUITE_P(Pairs, ComparePairsTest, ::testing::ValuesIn(cases()),
                         [](const ::testing::TestParamInfo<PairCase>& test) {
                             // GoogleTest allows no spaces or punctuation in these names, so only
                             // letters and digits are kept: "a renamed column" becomes
                             // "arenamedcolumn". Case names must still differ from each other
                             // after this. The cast is needed because isalnum is undefined for
                             // negative char values.
                             std::string name;
                             for (const char* p = test.param.name; *p; ++p)
                                 if (std::isalnum(static_cast<unsigned char>(*p)))
                                     name += *p;
                             return name;
                         });

// Files that SQLCipher itself wrote, in two of its formats (1, without HMAC, and 4): they are
// compared through the one codec, the script is run on the first through the program, and the
// sqlcipher shell then reads the first file, still in its own format, with every row of the
// second.
TEST(CompareEncryptedPairs, filesOfTwoCipherFormatsCompareAndTheScriptMakesTheFirstTheSecond) {
    TempDir dir;
    const QString a = dir.file(QStringLiteral("v1.db"));
    const QString b = dir.file(QStringLiteral("v4.db"));
    const QString vectors = QStringLiteral(WORKBENCH_VECTORS_DIR);
    ASSERT_TRUE(QFile::copy(vectors + QStringLiteral("/sqlcipher-1.1.8-testkey.db"), a));
    ASSERT_TRUE(QFile::copy(vectors + QStringLiteral("/sqlcipher-4.0-testkey.db"), b));
    Connection first;
    first.setDatabase(a);
    first.setPassword(QStringLiteral("testkey"));
    Connection second;
    second.setDatabase(b);
    second.setPassword(QStringLiteral("testkey"));
    std::string script;
    {
        DatabaseCompare compare(first, second);
        compare.startComparison();
        finish(compare);
        const std::vector<TableRowCounts> counts = compare.counts();
        const TableRowCounts* t = countsOf(counts, QStringLiteral("t1"));
        ASSERT_TRUE(t);
        // Each file's rows as an independent reader counts them: 75,709 and 78,536.
        EXPECT_EQ(t->onlyFirst + t->same, 75709);
        // The sums leave out changed, so they come to the full row counts only if no row is
        // reported as changed. It follows that the second file has 78536 - 75709 = 2827 more
        // unmatched rows than the first.
        EXPECT_EQ(t->onlySecond + t->same, 78536);
        EXPECT_TRUE(t->differs());
        compare.startScript();
        finish(compare);
        script = compare.takeScript();
    }
    // The script goes through the program's own connection, which has the password. The plain
    // sqlite3 shell used for the other pairs cannot read an encrypted file.
    SqlFileJob run(first, QByteArray::fromStdString(script), QStringLiteral("script"));
    run.runToEnd();
    ASSERT_EQ(run.state(), SqlFileJob::State::Done) << run.error().toStdString();
    // Closed so that the comparison below reads the file anew after the script.
    first.close();

    DatabaseCompare again(first, second);
    again.startComparison();
    finish(again);
    for (const TableRowCounts& t : again.counts())
        EXPECT_FALSE(t.differs()) << t.name.toStdString();

    // This local name hides the helper function shell, which runs sqlite3 and is not used in this
    // test.
    QProcess shell;
    // The key and the format have to be set before the first read. HMAC off and 4000 iterations
    // are the settings of format 1, so the count succeeds only if the script left the file in its
    // own format.
    shell.start(QStringLiteral("sqlcipher"),
                {a, QStringLiteral("PRAGMA key='testkey'; PRAGMA cipher_use_hmac=OFF; "
                                   "PRAGMA kdf_iter=4000; SELECT count(*) FROM t1; "
                                   "PRAGMA integrity_check;")});
    ASSERT_TRUE(shell.waitForFinished(60000));
    // Exactly two lines are expected: the row count, now that of the second file, and the result
    // of integrity_check. Skipping empty parts drops the piece after the last line break.
    EXPECT_EQ(QString::fromUtf8(shell.readAllStandardOutput()).split(QLatin1Char('\n'),
                                                                    Qt::SkipEmptyParts),
              (QStringList{QStringLiteral("78536"), QStringLiteral("ok")}));
}
