/*
 * Provokes real SQLite errors and compares the text a user would read with the expected sentence.
 * Failures come through the connection as exceptions, `explainedMessage` turns them into a Chinese
 * sentence, and SQLite's own text follows in brackets. Errors that are awkward to provoke, such as
 * a lock or a full disk, are passed in directly as a result code and text. Messages without a
 * known sentence, or without a code, have to come out unchanged.
 */
#include "connection/AppError.h"
#include "connection/Connection.h"
#include "connection/SqliteMessage.h"
#include "support/TempDir.h"

#include <QFile>
#include <gtest/gtest.h>

#include <sqlite3.h>

namespace {

// What the user reads for the failure of `sql` on `db`.
QString failure(Connection& db, const QString& sql) {
    // A statement that succeeds gives "(ran)", which equals none of the expected texts, so a
    // failure that does not happen shows up as a mismatch.
    try {
        db.execute(sql);
    } catch (const AppError& e) {
        return explainedMessage(e);
    }
    return QStringLiteral("(ran)");
}

} // namespace

TEST(SqliteMessage, commonFailuresGetAChineseSentenceBeforeSqlitesOwnText) {
    TempDir dir;
    Connection db;
    db.setDatabase(dir.file(QStringLiteral("m.sqb")));
    db.open();
    // SQLite checks foreign keys only on connections that ask for it. Without this, inserting 9
    // into `k` would succeed and the foreign key case would yield "(ran)".
    db.execute(QStringLiteral("PRAGMA foreign_keys = ON"));
    db.execute(QStringLiteral(
        "CREATE TABLE p(id INTEGER PRIMARY KEY, u TEXT UNIQUE, n TEXT NOT NULL, c INT CHECK (c > 0))"));
    db.execute(QStringLiteral("CREATE TABLE k(p INT REFERENCES p(id))"));
    // The row the cases collide with: 'a' breaks the UNIQUE column and 1 the primary key. SQLite
    // reports both as a UNIQUE failure, yet each needs its own sentence.
    db.execute(QStringLiteral("INSERT INTO p VALUES (1, 'a', 'x', 1)"));
    const struct {
        const char* sql;
        const char* shown;
    } cases[] = {
        {"INSERT INTO p VALUES (2, 'a', 'x', 1)",
         "违反唯一约束：已有相同的值（UNIQUE constraint failed: p.u）"},
        {"INSERT INTO p VALUES (1, 'b', 'x', 1)",
         "违反主键约束：已有相同的主键（UNIQUE constraint failed: p.id）"},
        {"INSERT INTO p VALUES (2, 'b', NULL, 1)",
         "违反非空约束：该列不能为 NULL（NOT NULL constraint failed: p.n）"},
        {"INSERT INTO p VALUES (2, 'b', 'x', 0)",
         "违反 CHECK 约束（CHECK constraint failed: c > 0）"},
        {"INSERT INTO k VALUES (9)", "违反外键约束（FOREIGN KEY constraint failed）"},
        {"SELEC 1", "SQL 语法错误：在“SELEC”附近（near \"SELEC\": syntax error）"},
        {"SELECT * FROM nowhere", "没有名为 nowhere 的表（no such table: nowhere）"},
        {"SELECT missing FROM p", "没有名为 missing 的列（no such column: missing）"},
        // Any other message stays as SQLite says it.
        {"SELECT abs(1, 2)", "wrong number of arguments to function abs()"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(failure(db, QString::fromUtf8(c.sql)), QString::fromUtf8(c.shown)) << c.sql;

    // Set last, since it would make the INSERT cases above fail as writes rather than by their
    // constraints. The DELETE is refused although `k` holds no rows.
    db.execute(QStringLiteral("PRAGMA query_only = ON"));
    EXPECT_EQ(failure(db, QStringLiteral("DELETE FROM k")),
              QStringLiteral("数据库是只读的，不能修改（attempt to write a readonly database）"));
}

TEST(SqliteMessage, aFileThatIsNotADatabaseSaysSoWithSqlitesText) {
    TempDir dir;
    const QString file = dir.file(QStringLiteral("junk.sqb"));
    QFile junk(file);
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    // A SQLite file's first bytes, and nothing of a database after them: SQLite reads it.
    junk.write(QByteArray("SQLite format 3", 16) + QByteArray(4080, 'x'));
    // Closing flushes the 4096 bytes to disk before SQLite opens the file.
    junk.close();
    Connection db;
    db.setDatabase(file);
    QString shown;
    // The error may come from opening or from the first read, so both are tried. If neither
    // throws, `shown` stays empty and the comparison fails.
    try {
        db.open();
        db.execute(QStringLiteral("SELECT * FROM sqlite_master"));
    } catch (const AppError& e) {
        shown = explainedMessage(e);
    }
    EXPECT_EQ(shown, QStringLiteral("密码错误，或者该文件不是数据库（file is not a database）"));
}

TEST(SqliteMessage, aLockAndAFullDiskAreToldByTheirCodes) {
    EXPECT_EQ(explainedMessage(SQLITE_BUSY, QStringLiteral("database is locked")),
              QStringLiteral("数据库正被其他程序使用，已被锁定（database is locked）"));
    // An extended code: its low byte is SQLITE_LOCKED. It must get the same sentence as
    // SQLITE_BUSY, so matching on plain primary codes alone would miss it.
    EXPECT_EQ(explainedMessage(SQLITE_LOCKED_SHAREDCACHE, QStringLiteral("database table is locked")),
              QStringLiteral("数据库正被其他程序使用，已被锁定（database table is locked）"));
    EXPECT_EQ(explainedMessage(SQLITE_FULL, QStringLiteral("database or disk is full")),
              QStringLiteral("磁盘已满，无法写入（database or disk is full）"));
    // The program's own messages carry no code and stay as they are.
    EXPECT_EQ(explainedMessage(AppError(QStringLiteral("no query specified"))),
              QStringLiteral("no query specified"));
}
