// A whole table changed through the rebuild job: every row and rowid kept, the indexes,
// triggers, views and foreign keys working after it; what a change would break named before it
// runs (probe()); and what the rows say about the new constraints before anything is written
// (TableEditSurvey).
#include "columns/CreateTableText.h"
#include "columns/TableDesign.h"
#include "columns/TableEditSurvey.h"
#include "columns/TableRebuildJob.h"
#include "columns/TableSnapshot.h"
#include "connection/AppError.h"
#include "connection/Connection.h"
#include "connection/ResultSet.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QStringList>

#include <chrono>
#include <functional>

namespace {

using namespace std::chrono_literals;

QString q(const char* s) {
    return QString::fromUtf8(s);
}

QByteArray fileBytes(const QString& path) {
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    return f.readAll();
}

class EditFixture {
public:
    explicit EditFixture(const char* setup) {
        file = m_dir.file(QStringLiteral("edit.db"));
        runSql(file, q(setup));
        before = fileBytes(file);
        db.setDatabase(file);
        db.open();
    }

    // The edit of table `table` that `change` makes to its design as read now.
    TableEdit edit(const QString& table, const std::function<void(TableDesign&)>& change) {
        const CreateTableText current = storedDefinition(db, table);
        TableEdit e{table, current.text(), readTableDesign(current), {}};
        change(e.wanted);
        return e;
    }

    QStringList rows(const QString& sql) {
        const ResultSet r = db.fetch(sql);
        QStringList out;
        for (std::int64_t i = 0; i < r.rowCount(); ++i) {
            QStringList cells;
            for (int c = 0; c < r.columnCount(); ++c)
                cells << (r.isNull(i, c) ? QStringLiteral("NULL") : r.text(i, c));
            out << cells.join(QLatin1Char('|'));
        }
        return out;
    }

    bool unchanged() {
        db.close();
        return fileBytes(file) == before && !QFile::exists(file + QStringLiteral("-journal"));
    }

    Connection db;
    QString file;
    QByteArray before;

private:
    TempDir m_dir;
};

// Runs a job in the smallest slices, so that the copy takes several.
void runInSlices(TableRebuildJob& job) {
    int steps = 0;
    while (!job.step(0ns))
        ++steps;
    EXPECT_GT(steps, 0);
}

void moveColumn(TableDesign& d, int from, int to) {
    const ColumnDesign c = d.columns[static_cast<size_t>(from)];
    d.columns.erase(d.columns.begin() + from);
    d.columns.insert(d.columns.begin() + to, c);
}

// A table t of 3000 rows with an index, a trigger, a view and foreign keys both ways.
const char* const kSchema = R"sql(
PRAGMA foreign_keys=ON;
CREATE TABLE p(code TEXT PRIMARY KEY);
INSERT INTO p VALUES('a'), ('b');
CREATE TABLE t(id INTEGER PRIMARY KEY, name TEXT, qty INT, code TEXT REFERENCES p(code));
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 3000)
INSERT INTO t SELECT i * 3, 'n' || i, i % 7, CASE i % 2 WHEN 0 THEN 'a' ELSE 'b' END FROM n;
CREATE TABLE c(x INTEGER REFERENCES t(id));
INSERT INTO c VALUES(3), (6);
CREATE TABLE log(msg);
CREATE INDEX t_name ON t(name);
CREATE TRIGGER t_upd AFTER UPDATE OF qty ON t BEGIN INSERT INTO log VALUES(new.name); END;
CREATE VIEW v AS SELECT id, name, qty FROM t WHERE qty > 3;
)sql";

struct ApplyCase {
    const char* label;
    std::function<void(TableDesign&)> change;
    const char* rowsAfter;  // SELECT over t after the change, to compare with rowsBefore
    const char* rowsBefore; // the same values read before the change
    const char* viewAfter;  // the view's rows after, compared with before
};

const ApplyCase kApplyCases[] = {
    {"reordered columns", [](TableDesign& d) { moveColumn(d, 3, 1); },
     "SELECT rowid, id, name, qty, code FROM t ORDER BY rowid",
     "SELECT rowid, id, name, qty, code FROM t ORDER BY rowid", "SELECT * FROM v"},
    {"a renamed and a retyped column",
     [](TableDesign& d) {
         d.renameColumn(q("name"), q("title"));
         d.columns[2].type = q("REAL");
     },
     "SELECT rowid, id, title, CAST(qty AS INT), typeof(qty), code FROM t ORDER BY rowid",
     "SELECT rowid, id, name, qty, 'real', code FROM t ORDER BY rowid", "SELECT id FROM v"},
    {"a composite key, a check and a new column",
     [](TableDesign& d) {
         ConstraintDesign u;
         u.kind = ConstraintDesign::Unique;
         u.columns = QStringList{q("name"), q("code")};
         d.constraints.push_back(u);
         d.columns[2].check = q("qty >= 0");
         ColumnDesign note;
         note.name = q("note");
         note.type = q("TEXT");
         note.defaultValue = q("'-'");
         d.columns.insert(d.columns.begin() + 1, note);
     },
     "SELECT rowid, id, name, qty, code, note FROM t ORDER BY rowid",
     "SELECT rowid, id, name, qty, code, '-' FROM t ORDER BY rowid", "SELECT * FROM v"},
    {"made STRICT", [](TableDesign& d) { d.strict = true; },
     "SELECT rowid, id, name, qty, code FROM t ORDER BY rowid",
     "SELECT rowid, id, name, qty, code FROM t ORDER BY rowid", "SELECT * FROM v"},
};

void PrintTo(const ApplyCase& c, std::ostream* os) {
    *os << c.label;
}

class ApplyEdit : public ::testing::TestWithParam<ApplyCase> {};

TEST_P(ApplyEdit, keepsEveryRowAndEveryObjectWorking) {
    const ApplyCase& c = GetParam();
    EditFixture f(kSchema);
    const QStringList rowsBefore = f.rows(q(c.rowsBefore));
    const QStringList viewBefore = f.rows(q(c.viewAfter));
    const QString objects = q("SELECT name FROM sqlite_master WHERE type IN ('index', 'trigger', "
                              "'view') AND name NOT LIKE 'sqlite%' ORDER BY name");
    const QStringList indexes = f.rows(objects);
    TableRebuildJob job(f.db, f.edit(q("t"), c.change));
    runInSlices(job);
    ASSERT_EQ(job.state(), TableRebuildJob::State::Committed) << job.error().toStdString();
    EXPECT_EQ(job.progress().copied, 3000);

    EXPECT_EQ(f.rows(q(c.rowsAfter)), rowsBefore);
    EXPECT_EQ(f.rows(q(c.viewAfter)), viewBefore);
    EXPECT_EQ(f.rows(objects), indexes);
    EXPECT_EQ(f.rows(q("PRAGMA integrity_check")), QStringList{q("ok")});
    EXPECT_TRUE(f.rows(q("PRAGMA foreign_key_check")).isEmpty());
    // The index is used and the trigger fires on the new table.
    f.db.execute(q("UPDATE t SET qty = qty WHERE id = 3"));
    EXPECT_EQ(f.rows(q("SELECT count(*) FROM log")), QStringList{q("1")});
    EXPECT_EQ(f.rows(q("SELECT count(*) FROM t INDEXED BY t_name")), QStringList{q("3000")});
}

INSTANTIATE_TEST_SUITE_P(Cases, ApplyEdit, ::testing::ValuesIn(kApplyCases), [](const auto& test) {
    std::string s = test.param.label;
    for (char& ch : s)
        if (!isalnum(static_cast<unsigned char>(ch)))
            ch = '_';
    return s;
});

TEST(EditJob, tableWithoutRowidMadeAndUnmadeKeepsItsRows) {
    EditFixture f("CREATE TABLE k(a TEXT, b INT, v, PRIMARY KEY (a, b)); WITH RECURSIVE n(i) AS "
                  "(SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 500) INSERT INTO k SELECT "
                  "'k' || (i % 10), i, i * 2 FROM n;");
    const QStringList before = f.rows(q("SELECT a, b, v FROM k ORDER BY a, b"));
    for (bool without : {true, false}) {
        TableRebuildJob job(f.db,
                            f.edit(q("k"), [&](TableDesign& d) { d.withoutRowid = without; }));
        job.runToEnd();
        ASSERT_EQ(job.state(), TableRebuildJob::State::Committed) << job.error().toStdString();
        EXPECT_EQ(storedDefinition(f.db, q("k")).isWithoutRowid(), without);
        EXPECT_EQ(f.rows(q("SELECT a, b, v FROM k ORDER BY a, b")), before);
    }
}

TEST(EditJob, aRenameAloneRunsAlterTableAndCopiesNothing) {
    EditFixture f(kSchema);
    std::vector<QString> run;
    TableRebuildJob job(f.db,
                        f.edit(q("t"),
                               [](TableDesign& d) {
                                   d.name = q("T");
                                   d.renameColumn(q("qty"), q("amount"));
                               }),
                        [&](const QString& sql) {
                            run.push_back(sql);
                            f.db.execute(sql);
                        });
    job.runToEnd();
    ASSERT_EQ(job.state(), TableRebuildJob::State::Committed) << job.error().toStdString();
    EXPECT_EQ(job.progress().copied, 0);
    ASSERT_EQ(run.size(), 3u); // the table through a scratch name (letter case only), the column
    EXPECT_EQ(run[2], q("ALTER TABLE main.\"T\" RENAME COLUMN \"qty\" TO \"amount\""));
    EXPECT_EQ(f.rows(q("SELECT name FROM sqlite_master WHERE type='table' AND name='T'")),
              QStringList{q("T")});
    // SQLite carried the rename into the view and the trigger.
    EXPECT_EQ(f.rows(q("SELECT count(*) FROM v")),
              f.rows(q("SELECT count(*) FROM T WHERE amount > 3")));
}

TEST(EditJob, aDefinitionChangedSinceItWasReadChangesNothing) {
    EditFixture f("CREATE TABLE t(a, b); INSERT INTO t VALUES(1, 2);");
    TableEdit edit = f.edit(q("t"), [](TableDesign& d) { d.columns[1].type = q("INT"); });
    f.db.execute(q("ALTER TABLE t ADD COLUMN c"));
    f.db.close();
    f.before = fileBytes(f.file);
    f.db.open();
    TableRebuildJob job(f.db, edit);
    job.runToEnd();
    EXPECT_EQ(job.state(), TableRebuildJob::State::Failed);
    EXPECT_TRUE(job.error().contains(q("定义已被修改"))) << job.error().toStdString();
    EXPECT_TRUE(f.unchanged());
}

TEST(EditJob, aRefusedCopyRollsBackToTheSameBytes) {
    EditFixture f("CREATE TABLE t(a, b); INSERT INTO t VALUES(1, 'x'), (2, 'x');");
    TableRebuildJob job(f.db, f.edit(q("t"), [](TableDesign& d) { d.columns[1].unique = true; }));
    job.runToEnd();
    EXPECT_EQ(job.state(), TableRebuildJob::State::Failed);
    EXPECT_TRUE(job.error().startsWith(q("UNIQUE constraint failed: t.b")))
        << job.error().toStdString();
    EXPECT_TRUE(job.error().contains(q("first offending row: rowid 2")));
    EXPECT_TRUE(f.unchanged());
}

TEST(EditProbe, namesTheObjectsARemovedColumnBreaksAndChangesNothing) {
    EditFixture f(R"sql(
CREATE TABLE t(id INTEGER PRIMARY KEY, a, b UNIQUE);
CREATE TABLE other(x);
CREATE TABLE c(y REFERENCES t(b));
CREATE INDEX t_a ON t(a);
CREATE INDEX t_id ON t(id);
CREATE TRIGGER t_ins AFTER INSERT ON t BEGIN SELECT new.a; END;
CREATE TRIGGER other_ins AFTER INSERT ON other BEGIN UPDATE t SET a = 1; END;
CREATE TRIGGER other_del AFTER DELETE ON other BEGIN SELECT 1; END;
CREATE VIEW va AS SELECT a FROM t;
CREATE VIEW vid AS SELECT id FROM t;
INSERT INTO t VALUES(1, 2, 3);
)sql");
    TableRebuildJob probe(f.db, f.edit(q("t"), [](TableDesign& d) {
        d.removeColumn(2);
        d.removeColumn(1);
    }));
    const std::vector<BrokenObject> broken = probe.probe();
    QStringList found;
    for (const BrokenObject& b : broken)
        found << b.type + QLatin1Char(' ') + b.name;
    EXPECT_EQ(found, (QStringList{q("index t_a"), q("trigger t_ins"), q("view va"),
                                  q("trigger other_ins"), q("table c")}));
    EXPECT_EQ(broken[2].dropSql(), q("DROP VIEW main.\"va\""));
    EXPECT_TRUE(broken[4].dropSql().isEmpty());
    EXPECT_TRUE(f.unchanged());
}

TEST(EditProbe, theObjectsTheUserLetsGoAreDroppedAndTheRestKept) {
    EditFixture f(R"sql(
CREATE TABLE t(id INTEGER PRIMARY KEY, a, b);
CREATE INDEX t_a ON t(a);
CREATE VIEW va AS SELECT a FROM t;
CREATE VIEW vb AS SELECT b FROM t;
INSERT INTO t VALUES(1, 2, 3), (5, 6, 7);
)sql");
    auto change = [](TableDesign& d) { d.removeColumn(1); };
    TableEdit edit = f.edit(q("t"), change);
    {
        TableRebuildJob probe(f.db, edit);
        for (const BrokenObject& b : probe.probe())
            edit.dropFirst << b.dropSql();
    }
    EXPECT_EQ(edit.dropFirst,
              (QStringList{q("DROP INDEX main.\"t_a\""), q("DROP VIEW main.\"va\"")}));
    TableRebuildJob job(f.db, edit);
    job.runToEnd();
    ASSERT_EQ(job.state(), TableRebuildJob::State::Committed) << job.error().toStdString();
    EXPECT_EQ(f.rows(q("SELECT name FROM sqlite_master ORDER BY name")),
              (QStringList{q("t"), q("vb")}));
    EXPECT_EQ(f.rows(q("SELECT * FROM vb")), (QStringList{q("3"), q("7")}));
    EXPECT_EQ(f.rows(q("SELECT rowid, * FROM t")), (QStringList{q("1|1|3"), q("5|5|7")}));
}

TEST(EditProbe, aDefinitionSqliteRefusesIsTheChangesOwnError) {
    EditFixture f("CREATE TABLE t(a, b); INSERT INTO t VALUES(1, 2);");
    TableRebuildJob probe(f.db,
                          f.edit(q("t"), [](TableDesign& d) { d.columns[1].check = q("b >"); }));
    EXPECT_THROW(probe.probe(), AppError);
    // SQLite's refusal names the table as the user knows it, not the one being made.
    TableRebuildJob strict(f.db, f.edit(q("t"), [](TableDesign& d) {
        d.strict = true;
        d.columns[0].type = q("VARCHAR(9)");
    }));
    try {
        strict.probe();
        ADD_FAILURE() << "a STRICT table took VARCHAR";
    } catch (const AppError& e) {
        EXPECT_EQ(e.message(), q("unknown datatype for t.a: \"VARCHAR(9)\""))
            << e.message().toStdString();
    }
    EXPECT_TRUE(f.unchanged());
}

// What the survey finds: the constraints broken, with the count of rows and the first one.
struct SurveyCase {
    const char* label;
    const char* setup;
    std::function<void(TableDesign&)> change;
    std::vector<const char*> findings;
    std::vector<const char*> typeEffects = {};
};

const SurveyCase kSurveyCases[] = {
    {"nothing to say",
     "CREATE TABLE t(a, b); INSERT INTO t VALUES(1, 2);",
     [](TableDesign& d) { d.columns[1].notNull = true; },
     {}},
    {"NOT NULL over NULLs, a new column without a default",
     "CREATE TABLE t(a, b); INSERT INTO t VALUES(1, 2), (2, NULL), (3, NULL);",
     [](TableDesign& d) {
         d.columns[1].notNull = true;
         ColumnDesign c;
         c.name = q("c");
         c.notNull = true;
         d.columns.push_back(c);
     },
     {"NOT NULL (b)：2 行不满足，第一行：rowid 2", "NOT NULL (c)：3 行不满足，第一行：rowid 1"}},
    {"CHECK on the values as the new type stores them",
     "CREATE TABLE t(a TEXT); INSERT INTO t VALUES('1'), ('x'), ('2');",
     [](TableDesign& d) {
         d.columns[0].type = q("INTEGER");
         d.columns[0].check = q("typeof(a) = 'integer'");
     },
     {"CHECK (typeof(a) = 'integer')：1 行不满足，第一行：rowid 2"},
     {"字段 a：1 个值不能转换为 INTEGER，将按原样保存（例如 rowid 2 的 'x'）。"}},
    {"UNIQUE under a collation that makes two values equal",
     "CREATE TABLE t(a TEXT UNIQUE); INSERT INTO t VALUES('x'), ('y'), ('X'), ('Y'), ('z');",
     [](TableDesign& d) { d.columns[0].collate = q("NOCASE"); },
     {"UNIQUE (a)：2 行不满足，第一行：rowid 3"}},
    {"a composite key over a table without rowid and NULLs in a key column",
     "CREATE TABLE t(a, b, v); INSERT INTO t VALUES(1, 1, 0), (1, 2, 0), (1, 1, 0), (2, NULL, 0);",
     [](TableDesign& d) {
         ConstraintDesign pk;
         pk.kind = ConstraintDesign::PrimaryKey;
         pk.columns = QStringList{q("a"), q("b")};
         d.constraints.push_back(pk);
     },
     {"PRIMARY KEY (a, b)：1 行不满足，第一行：rowid 3"}},
    {"a foreign key to rows that are not there, and one that refers to the table itself",
     "CREATE TABLE p(id INTEGER PRIMARY KEY); INSERT INTO p VALUES(1); CREATE TABLE t(id "
     "INTEGER PRIMARY KEY, pid, up); INSERT INTO t VALUES(1, 1, NULL), (2, 5, 1), (3, 6, 9);",
     [](TableDesign& d) {
         ConstraintDesign fk;
         fk.kind = ConstraintDesign::ForeignKey;
         fk.columns = QStringList{q("pid")};
         fk.foreignTable = q("p");
         d.constraints.push_back(fk);
         fk.columns = QStringList{q("up")};
         fk.foreignTable = q("t");
         fk.foreignColumns = QStringList{q("id")};
         d.constraints.push_back(fk);
     },
     {"FOREIGN KEY (pid) REFERENCES p：2 行不满足，第一行：rowid 2",
      "FOREIGN KEY (up) REFERENCES t：1 行不满足，第一行：rowid 3"}},
    {"a table without rowid names its rows by their key",
     "CREATE TABLE t(k TEXT PRIMARY KEY, v) WITHOUT ROWID; INSERT INTO t VALUES('a', 1), ('b', "
     "NULL);",
     [](TableDesign& d) { d.columns[1].notNull = true; },
     {"NOT NULL (v)：1 行不满足，第一行：k = 'b'"}},
    {"made STRICT over values that its types refuse",
     "CREATE TABLE t(a INT, b TEXT); INSERT INTO t VALUES(1, 'x'), ('y', 'z');",
     [](TableDesign& d) { d.strict = true; },
     {},
     {"字段 a：1 个值不能转换为 INT，STRICT 表将拒绝修改（例如 rowid 2 的 'y'）。"}},
};

void PrintTo(const SurveyCase& c, std::ostream* os) {
    *os << c.label;
}

class Survey : public ::testing::TestWithParam<SurveyCase> {};

TEST_P(Survey, findsTheRowsThatBreakTheNewDesign) {
    const SurveyCase& c = GetParam();
    EditFixture f(c.setup);
    const TableEdit edit = f.edit(q("t"), c.change);
    {
        TableEditSurvey survey(f.db, q("t"), edit.wanted);
        while (!survey.step(0ns)) {
        }
        QStringList expected;
        for (const char* e : c.findings)
            expected << q(e);
        EXPECT_EQ(survey.findingLines(), expected);
        expected.clear();
        for (const char* e : c.typeEffects)
            expected << q(e);
        EXPECT_EQ(survey.typeEffects(), expected);
        EXPECT_EQ(survey.progress().looked, survey.progress().total);
    }
    EXPECT_TRUE(f.rows(q("SELECT name FROM sqlite_temp_master")).isEmpty());
    EXPECT_TRUE(f.unchanged());
}

INSTANTIATE_TEST_SUITE_P(Cases, Survey, ::testing::ValuesIn(kSurveyCases), [](const auto& test) {
    std::string s = test.param.label;
    for (char& ch : s)
        if (!isalnum(static_cast<unsigned char>(ch)))
            ch = '_';
    return s;
});

} // namespace
