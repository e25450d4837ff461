// The rebuild job on tables that hold rows: failures roll everything back and name the row that
// caused them, renamed columns keep their uses working or are refused, and the job advances in
// slices that can be stopped.
#include "columns/TableRebuildJob.h"
#include "connection/AppError.h"
#include "connection/Connection.h"
#include "connection/ResultSet.h"
#include "support/Engines.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QStringList>

#include <chrono>

namespace {

using namespace std::chrono_literals;

QString q(const char* s) {
    return QString::fromUtf8(s);
}

QByteArray fileBytes(const QString& path) {
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
    return f.readAll();
}

// A database file made from `setup`, and a connection on it.
class JobFixture {
public:
    JobFixture(const QString& setup, const QString& key) {
        m_file = m_dir.file(QStringLiteral("job.db"));
        runSql(m_file, setup, key);
        m_before = fileBytes(m_file);
        db.setDatabase(m_file);
        db.setPassword(key);
        db.open();
    }

    // Closes the connection; whether the file holds exactly the bytes it held after the setup.
    bool unchanged() {
        db.close();
        return fileBytes(m_file) == m_before && !QFile::exists(m_file + "-journal");
    }

    QStringList rows(const QString& sql) {
        const ResultSet r = db.fetch(sql);
        QStringList out;
        for (int i = 0; i < r.rowCount(); ++i) {
            QStringList cells;
            for (int c = 0; c < r.columnCount(); ++c)
                cells << r.text(i, c);
            out << cells.join('|');
        }
        return out;
    }

    Connection db;

private:
    TempDir m_dir;
    QString m_file;
    QByteArray m_before;
};

ColumnValues shownColumn(Connection& db, const QString& table, const QString& column) {
    for (const FieldRecord& f : db.getTableInfo(table))
        if (f.name == column)
            return {f.name, f.type, f.dflt_value, f.notnull != 0};
    ADD_FAILURE() << "no column " << column.toStdString();
    return {};
}

// A change to one column of t: none (delete it), a new type, NOT NULL, or a new name.
struct Change {
    const char* newType = nullptr;
    bool notNull = false;
    const char* newName = nullptr;
};

std::optional<ColumnChange> changeOf(Connection& db, const QString& column,
                                     const std::optional<Change>& c) {
    if (!c)
        return std::nullopt;
    const ColumnValues was = shownColumn(db, QStringLiteral("t"), column);
    ColumnValues now = was;
    if (c->newType)
        now.type = q(c->newType);
    if (c->notNull)
        now.notNull = true;
    if (c->newName)
        now.name = q(c->newName);
    return ColumnChange{was, now};
}

// A change that the data or the schema does not allow: the job fails, says why (naming the first
// row that breaks a rule where one does), and leaves the file as it was, byte for byte.
struct Refusal {
    const char* label;
    const char* setup;
    const char* column;
    std::optional<Change> change; // nothing: delete the column
    const char* messageStart;
    const char* messagePart; // also in the message
    // A conversion before the check (every file runs on the same SQLite now).
    bool plainOnly = false;
    bool fillDisk = false; // the database may grow by a few pages only
};

const Refusal kRefusals[] = {
    {"NOT NULL over NULLs",
     "CREATE TABLE t(a, b); INSERT INTO t VALUES(1, 2), (2, NULL), (3, NULL);", "b",
     Change{nullptr, true}, "NOT NULL constraint failed: t.b",
     "; first offending row: rowid 2, b = NULL"},
    {"NOT NULL over NULLs in a table without rowid",
     "CREATE TABLE t(k TEXT PRIMARY KEY, v) WITHOUT ROWID; INSERT INTO t VALUES('a', 1), ('b', "
     "NULL), ('c', NULL);",
     "v", Change{nullptr, true}, "NOT NULL constraint failed: t.v",
     "; first offending row: k = 'b', v = NULL"},
    {"CHECK that a converted value fails",
     "CREATE TABLE t(a, b TEXT CHECK (typeof(b) = 'text')); INSERT INTO t VALUES(1, 'x'), (2, "
     "'5'), (3, '6');",
     "b", Change{"INTEGER"}, "CHECK constraint failed: typeof(b) = 'text'",
     "; first offending row: rowid 2, b = '5'", true},
    {"CHECK that a row already fails",
     "CREATE TABLE t(a, b CHECK (b > 0), c); INSERT INTO t VALUES(1, 1, 1); PRAGMA "
     "ignore_check_constraints=ON; INSERT INTO t VALUES(2, -1, 2); PRAGMA "
     "ignore_check_constraints=OFF;",
     "c", std::nullopt, "CHECK constraint failed: ", "; first offending row: rowid 2"},
    {"UNIQUE that two converted values break",
     "CREATE TABLE t(a, b UNIQUE); INSERT INTO t VALUES(1, '7'), (2, 8), (3, 7);", "b",
     Change{"INTEGER"}, "UNIQUE constraint failed: t.b", "; first offending row: rowid 3, b = 7"},
    {"a column another table's foreign key references",
     "CREATE TABLE t(id INTEGER PRIMARY KEY, code UNIQUE); CREATE TABLE c(x REFERENCES t(code)); "
     "INSERT INTO t VALUES(1, 'a'); INSERT INTO c VALUES('a');",
     "code", std::nullopt, "error in foreign keys: foreign key mismatch", ""},
    {"a foreign key that no longer holds",
     "CREATE TABLE p(code TEXT PRIMARY KEY); CREATE TABLE t(id INTEGER PRIMARY KEY, x TEXT "
     "REFERENCES p(code)); INSERT INTO p VALUES('007'), ('8'); INSERT INTO t VALUES(1, '8'), (2, "
     "'007');",
     "x", Change{"INTEGER"}, "FOREIGN KEY constraint failed",
     "; first offending row: rowid 2 of t (references p)"},
    {"indexes that name the deleted column",
     "CREATE TABLE t(a, b); CREATE INDEX tb ON t(b); CREATE INDEX ta ON t(a); CREATE INDEX tab ON "
     "t(a, b); INSERT INTO t VALUES(1, 2);",
     "b", std::nullopt,
     "error in index tb: no such column: b; error in index tab: no such column: b", ""},
    {"a view that names the deleted column",
     "CREATE TABLE t(a, b); CREATE VIEW v AS SELECT b FROM t; INSERT INTO t VALUES(1, 2);", "b",
     std::nullopt, "error in view v: no such column: b", ""},
    {"a disk that fills",
     "CREATE TABLE t(a, b); WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM c WHERE "
     "i < 2000) INSERT INTO t SELECT i, randomblob(300) FROM c;",
     "a", std::nullopt, "database or disk is full", "", false, true},
    {"a STRICT column that refuses a value",
     "CREATE TABLE t(a INT, b TEXT) STRICT; INSERT INTO t VALUES(1, 'x'), (2, '5');", "b",
     Change{"INT"}, "cannot store TEXT value in INT column t.b",
     "; first offending row: rowid 1, b = 'x'", true},
};

class RebuildJobRefusal : public ::testing::TestWithParam<std::tuple<Engine, int>> {};

TEST_P(RebuildJobRefusal, rollsBackToTheSameBytesAndNamesTheFirstOffendingRow) {
    const Engine engine = std::get<0>(GetParam());
    const Refusal& r = kRefusals[std::get<1>(GetParam())];
    JobFixture f(q(r.setup), q(engine.key));
    if (r.fillDisk)
        f.db.execute(
            QStringLiteral("PRAGMA max_page_count = ") +
            QString::number(f.db.fetch(QStringLiteral("PRAGMA page_count")).integer(0, 0) + 20));

    TableRebuildJob job(f.db, QStringLiteral("t"), q(r.column),
                        changeOf(f.db, q(r.column), r.change));
    job.runToEnd();

    EXPECT_EQ(job.state(), TableRebuildJob::State::Failed) << r.label;
    EXPECT_TRUE(job.error().startsWith(q(r.messageStart)))
        << r.label << ": " << job.error().toStdString();
    EXPECT_TRUE(job.error().contains(q(r.messagePart)))
        << r.label << ": " << job.error().toStdString();
    EXPECT_TRUE(f.unchanged()) << r.label;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RebuildJobRefusal,
    ::testing::Combine(::testing::ValuesIn(kEngines),
                       ::testing::Range(0, static_cast<int>(std::size(kRefusals)))),
    [](const ::testing::TestParamInfo<std::tuple<Engine, int>>& p) {
        return std::string(std::get<0>(p.param).name) + "_" + std::to_string(std::get<1>(p.param));
    });

// A column that an index, a trigger's UPDATE OF list, a view and another table's foreign key use.
const char* kUsedColumn = R"sql(CREATE TABLE t(id INTEGER PRIMARY KEY, a, b);
CREATE TABLE log(x);
CREATE INDEX ta ON t(a);
CREATE TRIGGER tr AFTER UPDATE OF a ON t BEGIN INSERT INTO log VALUES(new.id); END;
CREATE VIEW v AS SELECT id, a FROM t;
CREATE TABLE c(y REFERENCES t(a));
INSERT INTO t VALUES(1, 10, 'x'), (2, 20, 'y');)sql";

TEST(RebuildJob, aRenamedColumnKeepsItsIndexViewForeignKeyAndUpdateOfTriggerWorking) {
    JobFixture f(q(kUsedColumn), {});
    TableRebuildJob job(f.db, QStringLiteral("t"), QStringLiteral("a"),
                        changeOf(f.db, QStringLiteral("a"), Change{"INT", false, "a2"}));
    job.runToEnd();
    ASSERT_EQ(job.state(), TableRebuildJob::State::Committed) << job.error().toStdString();

    f.db.execute(QStringLiteral("UPDATE t SET a2 = 11 WHERE id = 1"));
    EXPECT_EQ(f.rows(QStringLiteral("SELECT x FROM log")), QStringList{QStringLiteral("1")});
    EXPECT_EQ(f.rows(QStringLiteral("SELECT * FROM v ORDER BY id")),
              (QStringList{QStringLiteral("1|11"), QStringLiteral("2|20")}));
    EXPECT_EQ(f.rows(QStringLiteral("SELECT sql FROM sqlite_master WHERE name IN ('ta', 'c') "
                                    "ORDER BY name")),
              (QStringList{QStringLiteral("CREATE TABLE c(y REFERENCES t(\"a2\"))"),
                           QStringLiteral("CREATE INDEX ta ON t(\"a2\")")}));
    EXPECT_EQ(f.rows(QStringLiteral("SELECT type FROM pragma_table_info('t') WHERE name = 'a2'")),
              QStringList{QStringLiteral("INT")});
    EXPECT_EQ(f.rows(QStringLiteral("PRAGMA integrity_check")), QStringList{QStringLiteral("ok")});
}

TEST(RebuildJob, anEmptyTableRenamesItsColumnWhereItIsUsedToo) {
    JobFixture f(q(kUsedColumn) + QStringLiteral("; DELETE FROM t;"), {});
    TableRebuildJob job(f.db, QStringLiteral("t"), QStringLiteral("a"),
                        changeOf(f.db, QStringLiteral("a"), Change{nullptr, false, "a2"}));
    job.runToEnd();
    ASSERT_EQ(job.state(), TableRebuildJob::State::Committed) << job.error().toStdString();
    EXPECT_EQ(f.rows(QStringLiteral("SELECT sql FROM sqlite_master WHERE name = 'tr'")),
              QStringList{QStringLiteral("CREATE TRIGGER tr AFTER UPDATE OF \"a2\" ON t BEGIN "
                                         "INSERT INTO log VALUES(new.id); END")});
}

// SQLite refuses its own rename while any view is broken; the rebuild then renames a column that
// nothing uses itself.
TEST(RebuildJob, aBrokenViewElsewhereDoesNotStopTheRenameOfAnUnusedColumn) {
    JobFixture f(q("CREATE TABLE t(a, b); INSERT INTO t VALUES(1, 2);"
                   "CREATE VIEW broken AS SELECT * FROM gone;"),
                 {});
    TableRebuildJob job(f.db, QStringLiteral("t"), QStringLiteral("b"),
                        changeOf(f.db, QStringLiteral("b"), Change{nullptr, false, "c"}));
    job.runToEnd();
    ASSERT_EQ(job.state(), TableRebuildJob::State::Committed) << job.error().toStdString();
    EXPECT_EQ(f.rows(QStringLiteral("SELECT rowid, a, c FROM t")), QStringList{"1|1|2"});
}

constexpr int kManyRows = 20000;
const char* kManyRowsSetup =
    "CREATE TABLE t(id INTEGER PRIMARY KEY, a INT, b TEXT, c);"
    "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 20000) "
    "INSERT INTO t SELECT i * 3, i, 'row ' || i, randomblob(40) FROM n;"
    "CREATE INDEX ta ON t(a);";

class RebuildJobOnEngine : public ::testing::TestWithParam<Engine> {};

TEST_P(RebuildJobOnEngine, renamingAColumnNothingUsesKeepsEveryRow) {
    JobFixture f(q(kUsedColumn), q(GetParam().key));
    TableRebuildJob job(f.db, QStringLiteral("t"), QStringLiteral("b"),
                        changeOf(f.db, QStringLiteral("b"), Change{nullptr, false, "note"}));
    job.runToEnd();
    ASSERT_EQ(job.state(), TableRebuildJob::State::Committed) << job.error().toStdString();
    EXPECT_EQ(f.rows(QStringLiteral("SELECT rowid, id, a, note FROM t ORDER BY rowid")),
              (QStringList{QStringLiteral("1|1|10|x"), QStringLiteral("2|2|20|y")}));
}

TEST_P(RebuildJobOnEngine, foreignKeyEnforcementIsOffDuringTheRebuildAndOnAgainAfter) {
    JobFixture f(q("CREATE TABLE t(id INTEGER PRIMARY KEY, a, b);"
                   "CREATE TABLE c(x REFERENCES t(id) ON DELETE CASCADE);"
                   "INSERT INTO t VALUES(1, 1, 1), (2, 2, NULL); INSERT INTO c VALUES(1), (2);"),
                 q(GetParam().key));
    f.db.execute(QStringLiteral("PRAGMA foreign_keys=ON"));

    // Dropping the old table with enforcement on would delete the child rows.
    TableRebuildJob job(f.db, QStringLiteral("t"), QStringLiteral("a"), std::nullopt);
    job.runToEnd();
    ASSERT_EQ(job.state(), TableRebuildJob::State::Committed) << job.error().toStdString();
    EXPECT_EQ(f.rows(QStringLiteral("SELECT x FROM c ORDER BY x")),
              (QStringList{QStringLiteral("1"), QStringLiteral("2")}));
    EXPECT_EQ(f.rows(QStringLiteral("PRAGMA foreign_keys")), QStringList{QStringLiteral("1")});

    TableRebuildJob failing(f.db, QStringLiteral("t"), QStringLiteral("b"),
                            changeOf(f.db, QStringLiteral("b"), Change{nullptr, true}));
    failing.runToEnd();
    EXPECT_EQ(failing.state(), TableRebuildJob::State::Failed);
    EXPECT_EQ(f.rows(QStringLiteral("PRAGMA foreign_keys")), QStringList{QStringLiteral("1")});
}

TEST_P(RebuildJobOnEngine, aTransactionAlreadyOpenStopsTheJobBeforeItChangesAnything) {
    JobFixture f(q("CREATE TABLE t(a, b); INSERT INTO t VALUES(1, 2);"), q(GetParam().key));
    f.db.execute(QStringLiteral("PRAGMA foreign_keys=ON"));
    f.db.execute(QStringLiteral("begin transaction"));
    TableRebuildJob job(f.db, QStringLiteral("t"), QStringLiteral("b"), std::nullopt);
    EXPECT_THROW(job.step(10ms), AppError);
    EXPECT_EQ(job.state(), TableRebuildJob::State::Ready);
    f.db.execute(QStringLiteral("rollback transaction"));
    EXPECT_EQ(f.rows(QStringLiteral("PRAGMA foreign_keys")), QStringList{QStringLiteral("1")});
    EXPECT_TRUE(f.unchanged());
}

TEST_P(RebuildJobOnEngine, cancellingMidwayLeavesTheFileAsItWas) {
    JobFixture f(q(kManyRowsSetup), q(GetParam().key));
    TableRebuildJob job(f.db, QStringLiteral("t"), QStringLiteral("a"),
                        changeOf(f.db, QStringLiteral("a"), Change{"TEXT", true}));
    while (job.progress().copied == 0)
        ASSERT_FALSE(job.step(1ms));
    ASSERT_LT(job.progress().copied, kManyRows);
    job.cancel();
    EXPECT_EQ(job.state(), TableRebuildJob::State::Cancelled);
    EXPECT_TRUE(job.step(1ms));
    EXPECT_TRUE(f.unchanged());
}

INSTANTIATE_TEST_SUITE_P(Engines, RebuildJobOnEngine, ::testing::ValuesIn(kEngines),
                         [](const auto& p) { return std::string(p.param.name); });

// After some failures SQLite ends the transaction by itself; the job then has nothing to roll
// back and reports the failure, not a failed "rollback transaction".
TEST(RebuildJob, aTransactionThatSqliteEndedIsNotRolledBackAgain) {
    JobFixture f(q("CREATE TABLE t(a, b); INSERT INTO t VALUES(1, 2);"), {});
    TableRebuildJob job(f.db, QStringLiteral("t"), QStringLiteral("b"), std::nullopt,
                        [&](const QString& sql) {
                            if (sql.startsWith(QLatin1String("DROP TABLE"))) {
                                f.db.execute(QStringLiteral("rollback transaction"));
                                throw AppError(QStringLiteral("database or disk is full"));
                            }
                            f.db.execute(sql);
                        });
    EXPECT_NO_THROW(job.runToEnd());
    EXPECT_EQ(job.state(), TableRebuildJob::State::Failed);
    EXPECT_EQ(job.error(), QStringLiteral("database or disk is full"));
    EXPECT_TRUE(f.unchanged());
}

TEST(RebuildJob, anEmptyTableIsDroppedAndCreatedAgainAsBefore) {
    JobFixture f(q("CREATE TABLE t(a, b, c); CREATE INDEX tb ON t(b);"), {});
    QStringList ran;
    TableRebuildJob job(f.db, QStringLiteral("t"), QStringLiteral("c"), std::nullopt,
                        [&](const QString& sql) {
                            ran << sql;
                            f.db.execute(sql);
                        });
    job.runToEnd();
    EXPECT_EQ(job.state(), TableRebuildJob::State::Committed);
    EXPECT_EQ(ran, (QStringList{QStringLiteral("DROP TABLE \"t\""),
                                QStringLiteral("CREATE TABLE t(a, b)"),
                                QStringLiteral("CREATE INDEX tb ON t(b)")}));
}

TEST(RebuildJob, aChangeThatChangesNothingLeavesATableWithRowsAlone) {
    JobFixture f(q("CREATE TABLE t(a, b NOT NULL); INSERT INTO t VALUES(1, 2);"), {});
    QStringList ran;
    const ColumnValues values = shownColumn(f.db, QStringLiteral("t"), QStringLiteral("b"));
    TableRebuildJob job(f.db, QStringLiteral("t"), QStringLiteral("b"),
                        ColumnChange{values, values}, [&](const QString& sql) { ran << sql; });
    job.runToEnd();
    EXPECT_EQ(job.state(), TableRebuildJob::State::Committed);
    EXPECT_EQ(ran, QStringList());
    EXPECT_TRUE(f.unchanged());
}

TEST(RebuildJob, advancesInSlicesAndReportsTheRowsCopied) {
    JobFixture f(q(kManyRowsSetup), {});
    const QString sums = QStringLiteral("SELECT count(*), sum(id), sum(a), sum(length(b)) FROM t");
    const QStringList sumsBefore = f.rows(sums);
    TableRebuildJob job(f.db, QStringLiteral("t"), QStringLiteral("c"), std::nullopt);
    std::vector<std::int64_t> copied;
    int steps = 0;
    while (!job.step(1ms)) {
        ++steps;
        copied.push_back(job.progress().copied);
        EXPECT_EQ(job.state(), TableRebuildJob::State::Running);
    }
    ASSERT_EQ(job.state(), TableRebuildJob::State::Committed) << job.error().toStdString();
    EXPECT_GT(steps, 3);
    EXPECT_TRUE(std::is_sorted(copied.begin(), copied.end()));
    EXPECT_EQ(job.progress().copied, kManyRows);
    EXPECT_EQ(job.progress().total, kManyRows);
    EXPECT_EQ(f.rows(sums), sumsBefore);
}

} // namespace
