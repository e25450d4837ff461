#include "cipher/CipherVfs.h"
#include "cipher/FileFormat.h"
#include "connection/AppError.h"
#include "connection/Connection.h"
#include "connection/Query.h"
#include "connection/SqlText.h"
#include "connection/SqliteLibrary.h"
#include "connection/Transaction.h"
#include "support/TempDir.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <optional>
#include <stdexcept>
#include <thread>

namespace {

QString loadFailure(const QString& file) {
    try {
        SqliteLibrary lib(file);
    } catch (const AppError& e) {
        return e.message();
    }
    return QStringLiteral("(loaded)");
}

} // namespace

TEST(SqliteLibrary, aMissingFileOrAMissingRequiredEntryPointCannotBeLoaded) {
    EXPECT_EQ(loadFailure(QStringLiteral("/nonexistent/libsqlite3.so.0")),
              QStringLiteral("Could not load SQLite library"));
    // A real shared library that is not SQLite lacks the required entry points.
    EXPECT_EQ(loadFailure(QStringLiteral("libm.so.6")),
              QStringLiteral("Could not load SQLite library"));
}

TEST(SqliteLibrary, theLibraryTellsWhatItOffersAndCarriesTheProgramsVfs) {
    SqliteLibrary library(QStringLiteral("libsqlite3.so.0"));
    EXPECT_GE(library.features().versionNumber, 3040000);
    EXPECT_TRUE(library.features().renameColumn());
    EXPECT_TRUE(library.features().dropColumn());
    EXPECT_NE(library.api().vfs.vfs_find(kVfsPlain), nullptr);
    EXPECT_NE(library.api().vfs.vfs_find(kVfsEncrypted), nullptr);
}

TEST(Connection, theFileNameIsTrimmedAndGetsTheDefaultExtensionWhenItHasNone) {
    const struct {
        const char* given;
        const char* stored;
    } cases[] = {
        {"/db/test", "/db/test.sqb"},      {"/data.d/base", "/data.d/base.sqb"},
        {"/db/name.", "/db/name."},        {"/db/name.db3", "/db/name.db3"},
        {"  /db/a b \t\n", "/db/a b.sqb"}, {"relative", "relative.sqb"},
    };
    Connection db;
    for (const auto& c : cases) {
        db.setDatabase(QString::fromUtf8(c.given));
        EXPECT_EQ(db.database(), QString::fromUtf8(c.stored)) << c.given;
    }
}

TEST(Connection, aConnectionThatCannotLoadItsLibraryStaysClosed) {
    TempDir dir;
    Connection db;
    db.libraryFile = QStringLiteral("/nonexistent/libsqlite3.so.0");
    db.setDatabase(dir.file(QStringLiteral("x.sqb")));
    EXPECT_THROW(db.open(), AppError);
    EXPECT_FALSE(db.isConnected());
}

TEST(Connection, aFileThatCannotBeOpenedFailsTheConnectWithSqlitesMessage) {
    TempDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("folder.sqb")));
    for (const QString& name :
         {dir.file(QStringLiteral("missing/x.sqb")), dir.file(QStringLiteral("folder.sqb"))}) {
        Connection db;
        db.setDatabase(name);
        try {
            db.open();
            ADD_FAILURE() << "opened " << name.toStdString();
        } catch (const AppError& e) {
            EXPECT_EQ(e.message(), QStringLiteral("unable to open database file"));
        }
        EXPECT_FALSE(db.isConnected());
        // The implicit connect of a statement fails the same way.
        try {
            db.execute(QStringLiteral("select 1"));
            ADD_FAILURE() << "ran on " << name.toStdString();
        } catch (const AppError& e) {
            EXPECT_EQ(e.message(), QStringLiteral("unable to open database file"));
        }
    }
}

TEST(Connection, runsItsOwnStatementsWithBoundValuesAndReportsWhatTheyChanged) {
    TempDir dir;
    Connection db;
    db.setDatabase(dir.file(QStringLiteral("t.sqb")));
    db.execute(QStringLiteral("create table t(id integer primary key, v)"));
    const CellValue values[] = {
        CellValue::null(), CellValue::fromInteger(-7), CellValue::fromReal(2.5),
        CellValue::fromText(QStringLiteral("甲'")), CellValue::fromBlob(QByteArray())};
    for (const CellValue& v : values) {
        const std::vector<CellValue> params{v};
        const StatementOutcome out = db.run(QStringLiteral("insert into t(v) values(?)"), params);
        EXPECT_FALSE(out.hasColumns);
        EXPECT_EQ(db.changes(), 1);
    }
    EXPECT_EQ(db.lastInsertRowid(), 5);
    EXPECT_EQ(db.totalChanges(), 5);
    const StatementOutcome out =
        db.run(QStringLiteral("select typeof(v), quote(v) from t order by id"));
    ASSERT_TRUE(out.hasColumns);
    QStringList cells;
    for (int r = 0; r < out.rows.rowCount(); ++r)
        cells << out.rows.text(r, 0) + QLatin1Char(' ') + out.rows.text(r, 1);
    EXPECT_EQ(cells, (QStringList{QStringLiteral("null NULL"), QStringLiteral("integer -7"),
                                  QStringLiteral("real 2.5"), QStringLiteral("text '甲'''"),
                                  QStringLiteral("blob X''")}));
    EXPECT_EQ(db.compileError(QStringLiteral("select missing from t")),
              std::optional<QString>(QStringLiteral("no such column: missing")));
    EXPECT_EQ(db.compileError(QStringLiteral("delete from t")), std::nullopt);
    EXPECT_EQ(selectRows(db.database(), QStringLiteral("select count(*) from t")),
              QStringList{QStringLiteral("5")});
    EXPECT_TRUE(db.isCompleteStatement(QStringLiteral("select ';';")));
    EXPECT_FALSE(db.isCompleteStatement(QStringLiteral("select ';'")));
}

TEST(Connection, readsTableNamesInByteOrderAndReportsAFileThatIsNotADatabase) {
    TempDir dir;
    const QString file = dir.file(QStringLiteral("t.sqb"));
    runSql(file, QStringLiteral("create table a(x); create table B(y); create view v as select 1;"
                                "create index ia on a(x);"));
    Connection db;
    db.setDatabase(file);
    QStringList names;
    EXPECT_TRUE(db.getTableNames(names)); // connects implicitly
    EXPECT_TRUE(db.isConnected());
    EXPECT_EQ(names, (QStringList{QStringLiteral("B"), QStringLiteral("a")}));

    const QString junk = dir.file(QStringLiteral("junk.sqb"));
    QFile f(junk);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(4096, 'x'));
    f.close();
    Connection bad;
    bad.setDatabase(junk);
    // Such a file is told at the connect, with what it is.
    try {
        bad.getTableNames(names);
        ADD_FAILURE() << "read a file that is not a database";
    } catch (const AppError& e) {
        EXPECT_EQ(e.message(), fileFormatMessage(FileKind::NotADatabase));
    }
    EXPECT_FALSE(bad.isConnected());
}

TEST(Connection, anEncryptedFileIsReadableOnlyWithItsKey) {
    TempDir dir;
    const QString file = dir.file(QStringLiteral("enc.sqb"));
    runSql(file, QStringLiteral("create table secret(x); insert into secret values(42);"),
           QStringLiteral("pw"));
    EXPECT_EQ(selectRows(file, QStringLiteral("select x from secret"), QStringLiteral("pw")),
              QStringList{QStringLiteral("42")});
    const std::pair<QString, FileKind> attempts[] = {
        {QString(), FileKind::NeedsPassword}, {QStringLiteral("PW"), FileKind::WrongPassword}};
    for (const auto& [key, kind] : attempts) {
        Connection db;
        db.setDatabase(file);
        db.setPassword(key);
        try {
            db.open();
            ADD_FAILURE() << "opened with " << key.toStdString();
        } catch (const AppError& e) {
            EXPECT_EQ(e.message(), fileFormatMessage(kind));
        }
        EXPECT_FALSE(db.isConnected());
    }
}

TEST(Connection, tableInfoDescribesEveryColumnAlsoOfOddlyNamedTables) {
    TempDir dir;
    const QString file = dir.file(QStringLiteral("t.sqb"));
    runSql(file, QStringLiteral("create table \"a\"\" b;c\"(id integer primary key, "
                                "n varchar(20) not null default 'x')"));
    Connection db;
    db.setDatabase(file);
    const QList<FieldRecord> info = db.getTableInfo(QStringLiteral("a\" b;c"));
    ASSERT_EQ(info.size(), 2);
    EXPECT_EQ(info[0].name, QStringLiteral("id"));
    EXPECT_EQ(info[0].pk, 1);
    EXPECT_EQ(info[1].type, QStringLiteral("varchar(20)"));
    EXPECT_EQ(info[1].notnull, 1);
    EXPECT_EQ(info[1].dflt_value, QStringLiteral("'x'"));
    EXPECT_TRUE(db.getTableInfo(QStringLiteral("missing")).isEmpty());
}

TEST(Connection, closingClosesEveryDatasetRegisteredWithIt) {
    TempDir dir;
    Connection db;
    db.setDatabase(dir.file(QStringLiteral("t.sqb")));
    Query q(db);
    q.setSql(QStringLiteral("select 1"));
    q.open();
    ASSERT_TRUE(q.isOpen());
    db.close();
    EXPECT_FALSE(q.isOpen());
    EXPECT_FALSE(db.isConnected());
}

TEST(Connection, aPasswordIsKeptInOneBufferOfItsOwn) {
    Connection db;
    db.setPassword(QStringLiteral("geheim"));
    const std::span<const unsigned char> held = db.passwordBytes();
    // Every use reads the one buffer: no copy of it is handed out.
    EXPECT_EQ(db.passwordBytes().data(), held.data());
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(held.data()), 6), QByteArray("geheim"));
    EXPECT_TRUE(db.passwordEquals(QStringLiteral("geheim")));
    EXPECT_FALSE(db.passwordEquals(QStringLiteral("Geheim")));
    db.setPassword(QString());
    EXPECT_FALSE(db.hasPassword());
    EXPECT_TRUE(db.passwordBytes().empty());

    // Bytes an array does not own are not written, only let go.
    static const char literal[] = "literal";
    QByteArray raw = QByteArray::fromRawData(literal, 7);
    wipeBytes(raw);
    EXPECT_TRUE(raw.isEmpty());
    EXPECT_STREQ(literal, "literal");
}

TEST(SqlText, parameterMarkersBecomeEmptyLiteralsOutsideQuotes) {
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"select * from t where a = :name", "select * from t where a = ''"},
        {"select :a,:b", "select '',''"},
        {"select * from t where (a=:x)", "select * from t where (a='')"},
        {"select :x;select 2", "select '';select 2"},
        {"select :x\r\nfrom t", "select ''\r\nfrom t"},
        {"select '12:30', \"a:b\", `c:d`", "select '12:30', \"a:b\", `c:d`"},
        {"select 'it''s :x'", "select 'it''s :x'"},
        {"select a::b", "select a:b"},
        {"select :", "select ''"},
        {"select [a:b]", "select [a''"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(rewriteParameterMarkers(QString::fromUtf8(c.in)), QString::fromUtf8(c.out))
            << c.in;
}

TEST(SqlText, identifiersAndLiteralsDoubleTheirQuotes) {
    EXPECT_EQ(quoteIdentifier(QStringLiteral("a\"b")), QStringLiteral("\"a\"\"b\""));
    EXPECT_EQ(quoteIdentifier(QString()), QStringLiteral("\"\""));
    EXPECT_EQ(quoteLiteral(QStringLiteral("it's")), QStringLiteral("'it''s'"));
}

class QueryTest : public ::testing::Test {
protected:
    void SetUp() override {
        file = dir.file(QStringLiteral("q.sqb"));
        runSql(file,
               QStringLiteral("create table t(a integer, b text); insert into t values(1,'x');"
                              "insert into t values(2,'');"));
        db.setDatabase(file);
    }
    QString failure(const QString& sql) {
        query.setSql(sql);
        try {
            query.execSql();
        } catch (const AppError& e) {
            return e.message();
        }
        return QStringLiteral("(ran)");
    }
    TempDir dir;
    QString file;
    Connection db;
    Query query{db};
};

TEST_F(QueryTest, runsOnlyTheFirstStatementAndKeepsItsRows) {
    query.setSql(QStringLiteral("select a, b from t order by a; delete from t"));
    query.execSql();
    ASSERT_TRUE(query.isOpen());
    EXPECT_EQ(query.recordCount(), 2);
    EXPECT_EQ(query.result().column(1).name, QStringLiteral("b"));
    EXPECT_EQ(query.result().column(0).declType.toLower(), QStringLiteral("integer"));
    EXPECT_EQ(selectRows(file, QStringLiteral("select count(*) from t")),
              QStringList{QStringLiteral("2")});
}

TEST_F(QueryTest, aStatementWithoutColumnsRunsOnceAndKeepsThePreviousLayout) {
    query.setSql(QStringLiteral("select a, b from t"));
    query.execSql();
    query.setSql(QStringLiteral("insert into t values(3, 'y')"));
    query.execSql();
    EXPECT_TRUE(query.isOpen());
    EXPECT_EQ(query.recordCount(), 0);
    EXPECT_EQ(query.result().columnCount(), 2);
    EXPECT_EQ(query.changes(), 1);
    EXPECT_EQ(selectRows(file, QStringLiteral("select count(*) from t where a = 3")),
              QStringList{QStringLiteral("1")});
}

TEST_F(QueryTest, failuresCarrySqlitesMessageAndLeaveTheQueryClosed) {
    EXPECT_EQ(failure(QString()), QStringLiteral("no query specified"));
    EXPECT_EQ(failure(QStringLiteral(" \r\n\t")), QStringLiteral("no query specified"));
    EXPECT_EQ(failure(QStringLiteral("selec 1")), QStringLiteral("near \"selec\": syntax error"));
    EXPECT_EQ(failure(QStringLiteral("select * from missing")),
              QStringLiteral("no such table: missing"));
    EXPECT_FALSE(query.isOpen());
    EXPECT_EQ(failure(QStringLiteral("insert into t values(1,2,3)")),
              QStringLiteral("table t has 2 columns but 3 values were supplied"));
}

TEST_F(QueryTest, markersAreRewrittenUnlessTheTextIsRaw) {
    query.setSql(QStringLiteral("select a from t where b = :name"));
    query.execSql();
    ASSERT_EQ(query.recordCount(), 1);
    EXPECT_EQ(query.result().integer(0, 0), 2);
    query.setRawSql(true);
    query.setSql(QStringLiteral("select '[a:b]'"));
    query.execSql();
    EXPECT_EQ(query.result().text(0, 0), QStringLiteral("[a:b]"));
}

TEST_F(QueryTest, theBracketCommitsOrRollsBackAndReportsTheDroppedError) {
    EXPECT_FALSE(runInTransaction(db, query, QStringLiteral("insert into t values(5,'c')")));
    EXPECT_EQ(selectRows(file, QStringLiteral("select count(*) from t where a=5")),
              QStringList{QStringLiteral("1")});

    const auto dropped = runInTransaction(db, [&] {
        db.execute(QStringLiteral("insert into t values(6,'d')"));
        db.execute(QStringLiteral("insert into nowhere values(1)"));
    });
    ASSERT_TRUE(dropped.has_value());
    EXPECT_EQ(*dropped, QStringLiteral("no such table: nowhere"));
    EXPECT_EQ(selectRows(file, QStringLiteral("select count(*) from t where a=6")),
              QStringList{QStringLiteral("0")});
}

TEST_F(QueryTest, aTransactionRollsBackWhenLeftByAnExceptionAndASavepointUndoesOnlyItsOwn) {
    const auto count = [&](int a) {
        return selectRows(file, QStringLiteral("select count(*) from t where a=%1").arg(a));
    };
    try {
        Transaction t(db);
        db.execute(QStringLiteral("insert into t values(7,'e')"));
        throw std::runtime_error("left early");
    } catch (const std::runtime_error&) {
    }
    EXPECT_FALSE(db.inTransaction());
    EXPECT_EQ(count(7), QStringList{QStringLiteral("0")});

    Transaction outer(db);
    db.execute(QStringLiteral("insert into t values(8,'f')"));
    {
        Transaction inner(db, QStringLiteral("one row"));
        db.execute(QStringLiteral("insert into t values(9,'g')"));
    } // not committed: only its own row is undone
    {
        Transaction inner(db, QStringLiteral("one row"));
        db.execute(QStringLiteral("insert into t values(10,'h')"));
        inner.commit();
    }
    EXPECT_TRUE(db.inTransaction());
    outer.commit();
    EXPECT_EQ(count(8), QStringList{QStringLiteral("1")});
    EXPECT_EQ(count(9), QStringList{QStringLiteral("0")});
    EXPECT_EQ(count(10), QStringList{QStringLiteral("1")});
}

TEST_F(QueryTest, aSavepointThatBeganTheTransactionRollsBackLeavingTheFileByteForByte) {
    const auto bytes = [&] {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    db.execute(QStringLiteral("select 1")); // connected
    const QByteArray before = bytes();
    ASSERT_FALSE(before.isEmpty());
    {
        Transaction row(db, QStringLiteral("one row"));
        db.execute(QStringLiteral("insert into t values(11, zeroblob(100000))"));
        row.rollback();
    }
    EXPECT_FALSE(db.inTransaction());
    EXPECT_EQ(bytes(), before);
    {
        Transaction row(db, QStringLiteral("one row"));
        db.execute(QStringLiteral("update t set b = 'y' where a = 1"));
    } // left without a commit
    EXPECT_FALSE(db.inTransaction());
    EXPECT_EQ(bytes(), before);
}

TEST_F(QueryTest, sqlitesErrorsCarryTheirExtendedResultCode) {
    db.execute(QStringLiteral("create table u(x not null unique)"));
    db.execute(QStringLiteral("insert into u values(1)"));
    const auto code = [&](const QString& sql) {
        try {
            db.execute(sql);
        } catch (const AppError& e) {
            return e.sqliteCode();
        }
        return -1;
    };
    EXPECT_EQ(code(QStringLiteral("insert into u values(null)")), 1299); // CONSTRAINT_NOTNULL
    EXPECT_EQ(code(QStringLiteral("insert into u values(1)")), 2067);    // CONSTRAINT_UNIQUE
    EXPECT_EQ(code(QStringLiteral("select * from nowhere")), 1);         // SQLITE_ERROR
}

TEST_F(QueryTest, aFailingBeginOrRollbackEscapesTheBracket) {
    db.execute(QStringLiteral("begin"));
    EXPECT_THROW(runInTransaction(db, query, QStringLiteral("select 1")), AppError);
    db.execute(QStringLiteral("rollback"));
    // The statement ends the bracket's transaction itself: commit and rollback both fail.
    try {
        runInTransaction(db, query, QStringLiteral("commit"));
        FAIL() << "the rollback failure did not escape";
    } catch (const AppError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("cannot rollback - no transaction is active"));
    }
}

namespace {

// A second connection, on its own thread, that holds the write lock of a file until it is told
// to commit, as another program writing the file would.
class LockHolder {
public:
    explicit LockHolder(const QString& file) {
        std::promise<void> locked;
        std::future<void> isLocked = locked.get_future();
        m_thread = std::thread([this, file, &locked] {
            Connection other;
            other.setDatabase(file);
            other.execute(QStringLiteral("begin exclusive"));
            other.execute(QStringLiteral("insert into t values(1)"));
            locked.set_value();
            m_release.get_future().wait();
            other.execute(QStringLiteral("commit"));
        });
        isLocked.wait();
    }
    ~LockHolder() {
        release();
        m_thread.join();
    }
    LockHolder(const LockHolder&) = delete;
    LockHolder& operator=(const LockHolder&) = delete;
    void release() {
        if (!m_released.exchange(true))
            m_release.set_value();
    }

private:
    std::promise<void> m_release;
    std::atomic<bool> m_released{false};
    std::thread m_thread;
};

} // namespace

class BusyTest : public ::testing::Test {
protected:
    void SetUp() override {
        file = dir.file(QStringLiteral("busy.sqb"));
        runSql(file, QStringLiteral("create table t(x)"));
        db.setDatabase(file);
        db.open();
        db.setBusyNotifier([this](bool waiting) { notices.push_back(waiting); });
    }
    TempDir dir;
    QString file;
    Connection db;
    std::vector<bool> notices;
};

TEST_F(BusyTest, aStatementWaitsForAnotherWritersLockAndRunsWhenItIsReleased) {
    db.setBusyTimeout(60000);
    std::optional<LockHolder> holder;
    holder.emplace(file);
    // The other writer commits as soon as this connection says that it waits.
    db.setBusyNotifier([&](bool waiting) {
        notices.push_back(waiting);
        if (waiting)
            holder->release();
    });
    db.execute(QStringLiteral("insert into t values(2)"));
    EXPECT_EQ(notices, (std::vector<bool>{true, false}));
    holder.reset();
    EXPECT_EQ(selectRows(file, QStringLiteral("select x from t order by x")),
              (QStringList{QStringLiteral("1"), QStringLiteral("2")}));
}

TEST_F(BusyTest, aLockHeldLongerThanTheTimeoutFailsWithSqlitesMessage) {
    db.setBusyTimeout(200);
    {
        const LockHolder holder(file);
        try {
            db.execute(QStringLiteral("insert into t values(2)"));
            ADD_FAILURE() << "the statement ran while another connection held the lock";
        } catch (const AppError& e) {
            EXPECT_EQ(e.message(), QStringLiteral("database is locked"));
        }
        EXPECT_EQ(notices, (std::vector<bool>{true, false}));
    }
    // Once the lock is gone, statements run without a wait.
    notices.clear();
    db.execute(QStringLiteral("insert into t values(3)"));
    EXPECT_TRUE(notices.empty());
    EXPECT_EQ(selectRows(file, QStringLiteral("select x from t order by x")),
              (QStringList{QStringLiteral("1"), QStringLiteral("3")}));
}

TEST_F(BusyTest, aBracketOfWritesTakesTheWriteLockAtItsBeginning) {
    Connection other;
    other.setDatabase(file);
    other.setBusyTimeout(0);
    // Before the bracket's first write, another program cannot take the write lock (after a read
    // of a deferred transaction it could, and the bracket's write would then fail half-way).
    QString otherBegin;
    EXPECT_EQ(runInTransaction(db,
                               [&] {
                                   db.fetch(QStringLiteral("select count(*) from t"));
                                   try {
                                       other.execute(QStringLiteral("begin immediate"));
                                       other.execute(QStringLiteral("rollback"));
                                   } catch (const AppError& e) {
                                       otherBegin = e.message();
                                   }
                                   db.execute(QStringLiteral("insert into t values(2)"));
                               }),
              std::nullopt);
    EXPECT_EQ(otherBegin, QStringLiteral("database is locked"));
    // Another program's write lock, kept past the wait, ends the bracket before its body runs.
    db.setBusyTimeout(200);
    bool ran = false;
    {
        const LockHolder holder(file);
        EXPECT_EQ(runInTransaction(db, [&] { ran = true; }),
                  std::optional<QString>(QStringLiteral("database is locked")));
    }
    EXPECT_FALSE(ran);
    EXPECT_FALSE(db.inTransaction());
    EXPECT_EQ(selectRows(file, QStringLiteral("select x from t order by x")),
              (QStringList{QStringLiteral("1"), QStringLiteral("2")}));
}

TEST(ExceptionText, everyCaughtExceptionBecomesTheTextTheUserSees) {
    const auto textOf = [](auto thrower) {
        try {
            thrower();
        } catch (...) {
            return exceptionText();
        }
        return QStringLiteral("(nothing thrown)");
    };
    EXPECT_EQ(textOf([] { throw AppError(QStringLiteral("no such table: 表")); }),
              QStringLiteral("no such table: 表"));
    EXPECT_EQ(textOf([] { throw std::runtime_error("disk I/O error"); }),
              QStringLiteral("disk I/O error"));
    EXPECT_EQ(textOf([] { throw 42; }), QStringLiteral("未知错误"));
}
