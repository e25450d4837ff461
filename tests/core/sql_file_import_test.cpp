// Running SQL files: statements cut from a stream as they complete, the file's own transaction
// brackets taken into one, the first failure named by its line with everything rolled back, a
// stop mid-file, and the round trip of the program's own SQL export.
#include "connection/Connection.h"
#include "connection/TestSeam.h"
#include "export/ExportJob.h"
#include "export/TableExport.h"
#include "import/SqlFileJob.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <QFile>

namespace {

using namespace std::chrono_literals;

void writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

} // namespace

class SqlFileImportTest : public ::testing::Test {
protected:
    TempDir dir;
    QString file = dir.file(QStringLiteral("target.sqb"));
    QString sql = dir.file(QStringLiteral("script.sql"));
    Connection db;

    void SetUp() override {
        runSql(file, QStringLiteral("CREATE TABLE kept(x);"));
        db.setDatabase(file);
    }
    QStringList tables() {
        return selectRows(file, QStringLiteral("SELECT name FROM sqlite_master WHERE type = "
                                               "'table' ORDER BY name"));
    }
};

TEST_F(SqlFileImportTest, runsTheStatementsInOrderInOneTransaction) {
    writeFile(sql, "\xEF\xBB\xBF-- a comment; with a semicolon\n"
                   "BEGIN TRANSACTION;\n"
                   "CREATE TABLE t(a, b);\n"
                   "/* block; comment */ INSERT INTO t VALUES(1, 'x;y'), (2, 'it''s; \"q\"');\n"
                   "CREATE TRIGGER tr AFTER INSERT ON t BEGIN\n"
                   "  UPDATE t SET b = b || ';' WHERE a = new.a;\n"
                   "END;\n"
                   "INSERT INTO t VALUES(3, 'z');\n"
                   "COMMIT;\n"
                   "INSERT INTO t VALUES(4, '无分号')");
    SqlFileJob job(db, sql);
    const std::uint64_t generation = db.schemaGeneration();
    int slices = 0;
    while (!job.step(0ns))
        ++slices;
    ASSERT_EQ(job.state(), SqlFileJob::State::Done) << job.error().toStdString();
    EXPECT_GT(slices, 3);
    EXPECT_EQ(job.progress().statements, 7);
    EXPECT_EQ(job.progress().bytesRead, job.progress().totalBytes);
    EXPECT_TRUE(job.changedSchema());
    EXPECT_GT(db.schemaGeneration(), generation);
    EXPECT_FALSE(db.inTransaction());
    EXPECT_EQ(selectRows(file, QStringLiteral("SELECT a, b FROM t ORDER BY a")),
              (QStringList{"1|x;y", "2|it's; \"q\"", "3|z;", QStringLiteral("4|无分号;")}));
}

TEST_F(SqlFileImportTest, theFirstFailingStatementIsNamedByItsLineAndEverythingRollsBack) {
    const std::pair<QByteArray, QString> cases[] = {
        {"CREATE TABLE t(a UNIQUE);\nINSERT INTO t VALUES(1);\n\n  -- next\n"
         "  INSERT INTO t\n  VALUES(1);\nINSERT INTO t VALUES(2);\n",
         "第 5 行的语句出错：违反唯一约束：已有相同的值（UNIQUE constraint failed: t.a）\n"
         "INSERT INTO t VALUES(1);"},
        {"BEGIN;\nCREATE TABLE t(a);\nINSERT INTO nowhere VALUES(1);\nCOMMIT;\n",
         "第 3 行的语句出错：没有名为 nowhere 的表（no such table: nowhere）\n"
         "INSERT INTO nowhere VALUES(1);"},
        {"CREATE TABLE t(a);\nROLLBACK;\n",
         "第 2 行的语句出错：导入在一个事务中进行，不能执行文件中的 ROLLBACK\nROLLBACK;"},
        {"CREATE TABLE t(a);\nINSERT INTO t VALUES('unfinished);\n",
         "第 2 行的语句出错：unrecognized token: \"'unfinished);\n\""},
    };
    for (const auto& [bytes, message] : cases) {
        SCOPED_TRACE(bytes.toStdString());
        writeFile(sql, bytes);
        SqlFileJob job(db, sql);
        job.runToEnd();
        EXPECT_EQ(job.state(), SqlFileJob::State::Failed);
        EXPECT_TRUE(job.error().startsWith(message)) << job.error().toStdString();
        EXPECT_FALSE(db.inTransaction());
        EXPECT_EQ(tables(), QStringList{"kept"});
    }
}

TEST_F(SqlFileImportTest, stoppingMidFileRollsBack) {
    QByteArray bytes = "CREATE TABLE t(n);\n";
    for (int i = 0; i < 500; ++i)
        bytes += "INSERT INTO t VALUES(" + QByteArray::number(i) + ");\n";
    writeFile(sql, bytes);
    SqlFileJob job(db, sql);
    const struct Reset {
        ~Reset() { TestSeam::reset(); }
    } reset;
    TestSeam::importStep = [&](std::int64_t n) {
        if (n == 100)
            job.cancel();
    };
    EXPECT_TRUE(job.step(1h));
    EXPECT_EQ(job.state(), SqlFileJob::State::Cancelled);
    EXPECT_EQ(job.progress().statements, 100);
    EXPECT_FALSE(db.inTransaction());
    EXPECT_EQ(tables(), QStringList{"kept"});
}

TEST_F(SqlFileImportTest, theProgramsSqlExportComesBackWithTheSameSchemaAndBytes) {
    // More rows than one chunk of the file holds, so statements straddle the chunks.
    const QString source = dir.file(QStringLiteral("source.sqb"));
    runSql(source, QStringLiteral(
                       "CREATE TABLE \"odd \"\"name\"\"\"(id INTEGER PRIMARY KEY, t TEXT NOT NULL "
                       "DEFAULT '', r REAL, b BLOB, n, CHECK (r IS NULL OR r > -1e300));"
                       "INSERT INTO \"odd \"\"name\"\"\" VALUES(-5, 'a;b', 0.1, X'00FF', NULL),"
                       "(7, 'it''s', 1e20, X'', 'x'), (8, '中文；“引号”', -1.5e-7, NULL, 2.5),"
                       "(9, 'tab' || char(9) || 'lf' || char(10) || 'end', NULL, X'0A', 9),"
                       "(10, '', 9223372036854775807, X'3B', -9223372036854775808);"
                       "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c "
                       "WHERE x < 4000) INSERT INTO \"odd \"\"name\"\"\"(id, t, r, n) "
                       "SELECT 100 + x, 'row ' || x || ';' || hex(zeroblob(150)), x / 7.0, x "
                       "FROM c;"));
    Connection from;
    from.setDatabase(source);
    const QString table = QStringLiteral("odd \"name\"");
    ExportJob out(
        std::make_unique<TableExportSource>(from, table, TableExportSource::Columns::Insertable),
        ExportFormat::Sql, sql);
    out.runToEnd();
    ASSERT_EQ(out.state(), ExportJob::State::Done);
    ASSERT_GT(QFile(sql).size(), 1 << 20);

    const QString empty = dir.file(QStringLiteral("empty.sqb"));
    Connection into;
    into.setDatabase(empty);
    SqlFileJob job(into, sql);
    job.runToEnd();
    ASSERT_EQ(job.state(), SqlFileJob::State::Done) << job.error().toStdString();
    const QString schema = QStringLiteral("SELECT type, name, tbl_name, sql FROM sqlite_master");
    EXPECT_EQ(selectRows(empty, schema), selectRows(source, schema));
    const QString rows = QStringLiteral(
        "SELECT id, typeof(t), hex(t), typeof(r), quote(r), typeof(b), hex(b), typeof(n), "
        "quote(n) FROM \"odd \"\"name\"\"\" ORDER BY id");
    const QStringList original = selectRows(source, rows);
    EXPECT_EQ(original.size(), 4005);
    EXPECT_EQ(selectRows(empty, rows), original);
}
