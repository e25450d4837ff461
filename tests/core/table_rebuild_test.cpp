// Rebuilding a table with one column deleted or changed, on real files with both engines: every
// part of the schema that the change does not touch stays as it was.
#include "columns/CreateTableText.h"
#include "columns/TableRebuild.h"
#include "columns/TableRebuildJob.h"
#include "connection/AppError.h"
#include "connection/Connection.h"
#include "connection/ResultSet.h"
#include "connection/SqlText.h"
#include "connection/Transaction.h"
#include "support/Engines.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <QStringList>

namespace {

// Converts through UTF-8 because the corpus holds table and column names such as 表一, which have to
// reach SQL and comparisons unchanged.
QString q(const char* s) {
    return QString::fromUtf8(s);
}

// One table layout to rebuild. A row has to satisfy the deleting, type-changing and renaming tests
// alike, so its columns are chosen with the limits given on the fields below.
struct Schema {
    const char* label;
    const char* setup; // creates the table with its indexes and triggers (and what they use)
    // The bare name as sqlite_master stores it, without SQL quoting and in the same letter case.
    // The helpers quote it themselves, as a literal or as an identifier, so the second case gives
    // od"d, (t) and not the doubled form from its CREATE statement.
    const char* table;
    // Must not be used by an index, trigger, view, key or constraint of the setup. Deleting a
    // column that is still in use is refused, and the deletion tests expect a commit.
    const char* deleteColumn;
    // May be indexed or used by triggers, since a type change keeps the name. It must not be NULL
    // in any row that `rows` leaves in the table, because one test adds NOT NULL to it.
    const char* modifyColumn;
    // Chosen together with `rows`: the affinity of this type must not convert the values already
    // stored. For example 'x' and 5 in an untyped column both stay as they are when the type
    // becomes INT.
    const char* newType;
    bool modernOnly;  // a modern schema (every file runs on the same SQLite now)
    const char* rows; // fills the tables with rows that every column's change keeps as they are
};

// The position in this array becomes the number in the test name, so a row inserted in the middle
// renumbers the tests after it. Each setup leaves the tested table empty and gives it at least one
// index and one trigger, which go away with a dropped table and have to come back. Names and
// values must not contain "|", and values must not contain ", ", because the helpers below split
// on these.
const Schema kCorpus[] = {
    {"plain", R"sql(CREATE TABLE t(id INTEGER PRIMARY KEY, a TEXT, b INT);
CREATE INDEX t_a ON t(a);
CREATE TRIGGER t_ai AFTER INSERT ON t BEGIN UPDATE t SET a = upper(new.a) WHERE id = new.id; END;)sql",
     "t", "b", "a", "VARCHAR(40)", false,
     R"sql(INSERT INTO t(id, a, b) VALUES(1, 'x', 1), (5, 'y', NULL), (9, 'z', 3);)sql"},
    {"quoted names with commas and parentheses",
     R"sql(CREATE TABLE "od""d, (t)"("a,b" int, [c)d] text DEFAULT 'x,)', `e``f` real NOT NULL DEFAULT 0);
CREATE INDEX "i,1" ON "od""d, (t)"("a,b" DESC);
CREATE TRIGGER "tr (1)" BEFORE DELETE ON "od""d, (t)" BEGIN SELECT RAISE(IGNORE) WHERE old."a,b" < 0; END;)sql",
     "od\"d, (t)", "e`f", "c)d", "VARCHAR(99)", false,
     R"sql(INSERT INTO "od""d, (t)" VALUES(1, 'p', 1.5), (-2, 'q', 0);)sql"},
    {"nested CHECK and partial index",
     R"sql(CREATE TABLE t(a int CHECK (a > (1 + (2 * 3))), b text CHECK(b IN ('x,)', 'y')), c blob);
CREATE INDEX ti ON t(b) WHERE b <> 'y';
CREATE TRIGGER tt AFTER UPDATE OF a ON t BEGIN SELECT 1; END;)sql",
     "t", "c", "b", "VARCHAR(99)", false,
     R"sql(INSERT INTO t VALUES(8, 'y', x'00'), (9, 'x,)', NULL);)sql"},
    {"comments everywhere", R"sql(CREATE TABLE log(x);
CREATE TABLE t( -- the key, (comma)
  id INTEGER PRIMARY KEY AUTOINCREMENT, /* b, c */
  b VARCHAR ( 20 ) COLLATE NOCASE DEFAULT 'a''b', -- trailing
  c int -- last
);
CREATE INDEX tb ON t(b COLLATE BINARY);
CREATE TRIGGER tr AFTER DELETE ON t BEGIN INSERT INTO log VALUES(old.id); END;)sql",
     "t", "c", "b", "TEXT", false,
     R"sql(INSERT INTO t(b, c) VALUES('one', 1), ('two', 2), ('three', 3); DELETE FROM t WHERE c = 3;)sql"},
    {"foreign keys of the child", R"sql(CREATE TABLE p(id INTEGER PRIMARY KEY, k TEXT UNIQUE);
CREATE TABLE t(x INTEGER REFERENCES p(id) ON DELETE SET NULL ON UPDATE SET DEFAULT NOT DEFERRABLE INITIALLY DEFERRED NOT NULL DEFAULT 1, y TEXT REFERENCES p(k), z);
CREATE INDEX tx ON t(x);
CREATE TRIGGER tz BEFORE INSERT ON t BEGIN SELECT RAISE(ABORT, 'no') WHERE new.x IS NULL; END;)sql",
     "t", "z", "y", "VARCHAR(99)", false,
     R"sql(INSERT INTO p VALUES(1, 'a'), (2, 'b'); INSERT INTO t VALUES(1, 'a', NULL), (2, 'b', 'zz');)sql"},
    {"parent of another table",
     R"sql(CREATE TABLE t(id INTEGER PRIMARY KEY, code TEXT UNIQUE, note TEXT, extra);
CREATE TABLE c(tid REFERENCES t(id), tcode REFERENCES t(code));
INSERT INTO c VALUES(NULL, NULL);
CREATE INDEX tn ON t(note);
CREATE TRIGGER td AFTER DELETE ON t BEGIN DELETE FROM c WHERE tid = old.id; END;)sql",
     "t", "extra", "code", "VARCHAR(10)", false,
     R"sql(INSERT INTO t VALUES(1, 'c1', 'n', 1), (2, 'c2', NULL, NULL); INSERT INTO c VALUES(1, 'c1'), (2, 'c2');)sql"},
    {"table constraints", R"sql(CREATE TABLE p2(x PRIMARY KEY);
CREATE TABLE t(a int, b int, c text, PRIMARY KEY (a, b), UNIQUE (b) ON CONFLICT IGNORE, CONSTRAINT fk FOREIGN KEY (a) REFERENCES p2(x), CHECK (a <> b));
CREATE INDEX tba ON t(b, a);
CREATE TRIGGER tu AFTER UPDATE ON t BEGIN SELECT new.a; END;)sql",
     "t", "c", "a", "BIGINT", false,
     R"sql(INSERT INTO p2 VALUES(1), (2); INSERT INTO t VALUES(1, 2, 'x'), (2, 3, NULL);)sql"},
    {"without rowid", R"sql(CREATE TABLE t(k TEXT PRIMARY KEY, v BLOB, w INT) WITHOUT ROWID;
CREATE INDEX tv ON t(v);
CREATE TRIGGER tk BEFORE UPDATE OF k ON t BEGIN SELECT RAISE(FAIL, 'key'); END;)sql",
     "t", "w", "v", "TEXT", false,
     R"sql(INSERT INTO t VALUES('a', 'p', 1), ('b', x'71', NULL);)sql"},
    {"autoincrement with a used counter",
     R"sql(CREATE TABLE t(id INTEGER PRIMARY KEY AUTOINCREMENT, a, b);
INSERT INTO t(a) VALUES(1);
INSERT INTO t(a) VALUES(2);
DELETE FROM t;
CREATE INDEX ta ON t(a);
CREATE TRIGGER tb AFTER INSERT ON t WHEN new.a IS NULL BEGIN SELECT 1; END;)sql",
     "t", "b", "a", "INTEGER", false,
     R"sql(INSERT INTO t(a, b) VALUES(3, 'x'), (4, 'y'), (5, 'z'); DELETE FROM t WHERE a = 5;)sql"},
    {"defaults of every kind",
     R"sql(CREATE TABLE t(a DEFAULT NULL, b blob DEFAULT x'00ff', c DEFAULT (datetime('now')), d timestamp DEFAULT CURRENT_TIMESTAMP, e REAL DEFAULT -1.5e+3, f TEXT DEFAULT 'it''s', g INT DEFAULT +7);
CREATE INDEX tf ON t(f, e);
CREATE TRIGGER tg AFTER INSERT ON t BEGIN SELECT new.d; END;)sql",
     "t", "g", "e", "DOUBLE", false,
     R"sql(INSERT INTO t DEFAULT VALUES; INSERT INTO t VALUES(1, x'01', 2, '2020-01-01', 2.5, 'f', 3);)sql"},
    {"named column constraints",
     R"sql(CREATE TABLE t(a int CONSTRAINT nn NOT NULL CONSTRAINT d DEFAULT 5, b text CONSTRAINT u UNIQUE ON CONFLICT REPLACE, c);
CREATE INDEX ta ON t(a);
CREATE TRIGGER tb BEFORE INSERT ON t BEGIN SELECT new.b; END;)sql",
     "t", "c", "a", "SMALLINT", false, R"sql(INSERT INTO t VALUES(1, 'x', NULL), (2, 'y', 9);)sql"},
    {"views and INSTEAD OF triggers", R"sql(CREATE TABLE t(a INT, b TEXT, c REAL);
CREATE VIEW v AS SELECT a, b FROM t;
CREATE VIEW vv AS SELECT a FROM v;
CREATE TRIGGER vi INSTEAD OF INSERT ON v BEGIN INSERT INTO t(a, b) VALUES(new.a, new.b); END;
CREATE INDEX tab ON t(a, b);
CREATE TRIGGER ti AFTER INSERT ON t BEGIN SELECT new.a; END;)sql",
     "t", "c", "b", "VARCHAR(99)", false,
     R"sql(INSERT INTO t VALUES(1, 'x', 0.5), (2, 'y', NULL);)sql"},
    {"trigger of another table writing into it", R"sql(CREATE TABLE t(a INT, b INT);
CREATE TABLE src(k);
CREATE TRIGGER s AFTER INSERT ON src BEGIN INSERT INTO t(a) VALUES(new.k); END;
CREATE INDEX ta ON t(a);
CREATE TRIGGER td AFTER DELETE ON t BEGIN DELETE FROM src WHERE k = old.a; END;)sql",
     "t", "b", "a", "TEXT", false,
     R"sql(INSERT INTO t VALUES('p', 2), ('q', NULL); INSERT INTO src VALUES('r');)sql"},
    {"expression and unique indexes", R"sql(CREATE TABLE t(a TEXT, b INT, c INT);
CREATE INDEX e ON t(lower(a), b + 1);
CREATE UNIQUE INDEX u ON t(b) WHERE b > 0;
CREATE TRIGGER tr AFTER UPDATE OF b ON t BEGIN SELECT old.b; END;)sql",
     "t", "c", "a", "VARCHAR(99)", false,
     R"sql(INSERT INTO t VALUES('A', 1, 1), ('b', 2, NULL);)sql"},
    {"keyword names and letter case",
     R"sql(CREATE TABLE "Order"("Key" TEXT, "select" INT, [from] REAL, `group` TEXT);
CREATE INDEX os ON "Order"("select");
CREATE TRIGGER ok AFTER INSERT ON "order" BEGIN SELECT new."Key"; END;)sql",
     "Order", "group", "Key", "VARCHAR(99)", false,
     R"sql(INSERT INTO "Order" VALUES('k1', 1, 1.5, 'g'), ('k2', NULL, NULL, NULL);)sql"},
    {"non-ASCII names",
     R"sql(CREATE TABLE 表一(编号 INTEGER PRIMARY KEY, 名称 TEXT DEFAULT '无', 备注 TEXT);
CREATE INDEX 表一_名称 ON 表一(名称);
CREATE TRIGGER 表一_新增 AFTER INSERT ON 表一 BEGIN SELECT new.名称; END;)sql",
     "表一", "备注", "名称", "VARCHAR(99)", false,
     R"sql(INSERT INTO 表一 VALUES(1, '甲', 'x'), (2, '乙', NULL);)sql"},
    {"types of several words",
     R"sql(CREATE TABLE t(a "custom type" 'x', b UNSIGNED BIG INT, c DOUBLE PRECISION, d NATIVE CHARACTER(70));
CREATE INDEX tc ON t(c);
CREATE TRIGGER ta AFTER INSERT ON t BEGIN SELECT new.a; END;)sql",
     "t", "d", "b", "VARCHAR(99)", false,
     R"sql(INSERT INTO t VALUES('a', 'u', 1.5, 'd'), ('b', 'v', NULL, NULL);)sql"},
    {"collations and conflict clauses",
     R"sql(CREATE TABLE t(id INTEGER PRIMARY KEY DESC ON CONFLICT REPLACE, name TEXT COLLATE NOCASE UNIQUE, tag TEXT COLLATE RTRIM);
CREATE INDEX tn ON t(name COLLATE BINARY);
CREATE TRIGGER tt BEFORE UPDATE ON t BEGIN SELECT new.name; END;)sql",
     "t", "tag", "name", "VARCHAR(99)", false,
     R"sql(INSERT INTO t(id, name, tag) VALUES(10, 'n1', 't'), (20, 'N2', NULL);)sql"},
    {"created with IF NOT EXISTS and a schema name",
     R"sql(CREATE TABLE IF NOT EXISTS main.t(a, b, c);
CREATE INDEX main.tab ON t(a, b);
CREATE TRIGGER main.tc AFTER INSERT ON t BEGIN SELECT new.b; END;)sql",
     "t", "c", "a", "INT", false, R"sql(INSERT INTO t VALUES('x', 1, 2), (5, 'b', NULL);)sql"},
    {"renamed table", R"sql(CREATE TABLE old(a, b, c);
CREATE INDEX oa ON old(a);
CREATE TRIGGER ob AFTER INSERT ON old BEGIN SELECT new.b; END;
ALTER TABLE old RENAME TO t;)sql",
     "t", "c", "b", "TEXT", false, R"sql(INSERT INTO t VALUES(1, 'b', 3), (2, 'c', NULL);)sql"},
    {"generated columns",
     R"sql(CREATE TABLE t(a INT, b INT GENERATED ALWAYS AS (a * 2) STORED, c AS (a + 1), d TEXT);
CREATE INDEX tb ON t(b);
CREATE TRIGGER tc AFTER UPDATE OF a ON t BEGIN SELECT new.c; END;)sql",
     "t", "d", "a", "BIGINT", true, R"sql(INSERT INTO t(a, d) VALUES(1, 'x'), (2, NULL);)sql"},
    {"strict",
     R"sql(CREATE TABLE t(id INTEGER PRIMARY KEY, name TEXT NOT NULL, qty INT DEFAULT 0, extra ANY) STRICT;
CREATE INDEX tq ON t(qty);
CREATE TRIGGER tn BEFORE INSERT ON t BEGIN SELECT new.name; END;)sql",
     "t", "extra", "qty", "INTEGER", true,
     R"sql(INSERT INTO t VALUES(1, 'a', 3, x'00'), (2, 'b', 4, NULL);)sql"},
    {"strict without rowid",
     R"sql(CREATE TABLE t(k TEXT PRIMARY KEY, v BLOB, w REAL) STRICT, WITHOUT ROWID;
CREATE INDEX tw ON t(w);
CREATE TRIGGER tv AFTER INSERT ON t BEGIN SELECT new.k; END;)sql",
     "t", "v", "w", "ANY", true,
     R"sql(INSERT INTO t VALUES('a', x'00', 1.5), ('b', NULL, 2.0);)sql"},
};

// PRAGMA table_info without column positions (they shift when a column goes).
QStringList withoutRow(QStringList rows, int index) {
    // Works on its own copy, so the caller's list stays usable. The index has to be a real
    // position, which means that rowOf() must have found the column.
    rows.removeAt(index);
    return rows;
}

// Expects rows whose first field is the column name, as tableInfo() returns them: "a|int|1|5|0" is
// found as a. The comparison is exact, including letter case.
int rowOf(const QStringList& info, const QString& column) {
    for (int i = 0; i < info.size(); ++i)
        if (info[i].section(QLatin1Char('|'), 0, 0) == column)
            return i;
    // Callers index with the result directly, so they may ask only for columns that the table has.
    return -1;
}

// Fixture for one pairing of an engine with one corpus row. Each test gets its own directory and a
// fresh database, and the rebuild and the checks share the one open connection m_db.
class Rebuild : public ::testing::TestWithParam<std::tuple<Engine, int>> {
protected:
    // The password is set before open(), so that the file is created with the engine's key. The
    // setup runs last, on the open connection, and the tests start from its result.
    void SetUp() override {
        m_engine = std::get<0>(GetParam());
        m_schema = kCorpus[std::get<1>(GetParam())];
        m_file = m_dir.file(QStringLiteral("corpus.db"));
        m_db.setDatabase(m_file);
        m_db.setPassword(key());
        m_db.open();
        runSql(m_db, q(m_schema.setup));
    }

    // The rows of a statement, each row's cells joined by "|" (read on the test's connection:
    // opening a keyed file costs a key derivation each time).
    QStringList rows(const QString& sql) const {
        // The result is addressed by row and column number, so the cells come out in the order of
        // the SELECT list. Helpers that split a row again depend on that order.
        const ResultSet r = m_db.fetch(sql);
        QStringList out;
        for (int i = 0; i < r.rowCount(); ++i) {
            QStringList cells;
            for (int c = 0; c < r.columnCount(); ++c)
                cells << r.text(i, c);
            out << cells.join(QLatin1Char('|'));
        }
        return out;
    }

    QString key() const { return q(m_engine.key); }
    QString table() const { return q(m_schema.table); }

    // Every schema entry but the table's own row: type, name, table and text.
    QStringList others() const {
        // The table's own row is left out because its text is what a rebuild may change. The
        // automatic indexes behind UNIQUE and PRIMARY KEY are still listed, with no SQL text, so
        // losing one or giving it another name shows up. Sorting by type and name keeps the order
        // of re-creation out of the comparison.
        return rows(QStringLiteral("SELECT type, name, tbl_name, sql FROM sqlite_master WHERE "
                                   "NOT (type='table' AND name=") +
                    quoteLiteral(table()) + QStringLiteral(") ORDER BY type, name"));
    }
    QString tableSql() const {
        // The name is compared as a literal and so case-sensitively. Without a matching row,
        // value(0) gives an empty string instead of an access out of range.
        return rows(QStringLiteral("SELECT sql FROM sqlite_master WHERE type='table' AND name=") +
                    quoteLiteral(table()))
            .value(0);
    }
    // name|type|notnull|dflt_value|pk of every column (the position left out: it shifts).
    QStringList tableInfo() const {
        QStringList info = rows(QStringLiteral("PRAGMA table_info(") + quoteIdentifier(table()) +
                                QLatin1Char(')'));
        for (QString& r : info)
            r = r.section(QLatin1Char('|'), 1);
        return info;
    }
    QStringList sequence() const {
        // SQLite creates sqlite_sequence with the first AUTOINCREMENT table, so in the other
        // schemas reading it would be an error. The counter cannot be worked out from the rows: in
        // the case with a used counter, ids 3, 4 and 5 are inserted and 5 is deleted, which leaves
        // a highest rowid of 4 but a counter of 5.
        if (rows(QStringLiteral("SELECT 1 FROM sqlite_master WHERE name='sqlite_sequence'"))
                .isEmpty())
            return {};
        return rows(QStringLiteral("SELECT name, seq FROM sqlite_sequence"));
    }
    // The column as the database describes it now. The tests use it as the old side of a
    // ColumnChange and as the starting point for the new side, so that a field they don't set
    // counts as unchanged.
    ColumnValues shown(const QString& column) const {
        for (const FieldRecord& f : m_db.getTableInfo(table()))
            if (f.name == column)
                return {f.name, f.type, f.dflt_value, f.notnull != 0};
        // Records the failure without ending the test, because ASSERT macros cannot be used in a
        // function that returns a value. The empty values only let the caller go on.
        ADD_FAILURE() << "no column " << column.toStdString();
        return {};
    }

    // Runs the rebuild in the bracket; the message of a rolled-back rebuild, if any.
    std::optional<QString> rebuild(const QString& column, const std::optional<ColumnChange>& c) {
        // Meant for the tests on an empty table: rebuildTable() drops the table and creates it
        // again and does not carry rows over. An error thrown inside makes runInTransaction() roll
        // back and return the message, so an empty optional means that the change was committed.
        return runInTransaction(m_db, [&] {
            rebuildTable(m_db, table(), column, c, [&](const QString& sql) { m_db.execute(sql); });
        });
    }

    // Runs the rebuild job to its end; the reason when it did not commit.
    std::optional<QString> rebuildWithRows(const QString& column,
                                           const std::optional<ColumnChange>& c) {
        // Unlike rebuild(), this keeps the rows, and the job is not wrapped in runInTransaction()
        // here. Only the Committed state counts as success; for another final state the job's own
        // error text is returned.
        TableRebuildJob job(m_db, table(), column, c);
        job.runToEnd();
        if (job.state() == TableRebuildJob::State::Committed)
            return std::nullopt;
        return job.error();
    }

    // Every row of the table, each as "name=value" cells in SQL literal form (rowid first when
    // the table has one), sorted.
    QStringList tableRows() const {
        const QString t = quoteIdentifier(table());
        // Fetches no rows, only the column names. They come from SELECT * and not from table_info
        // because this way the generated columns are included.
        const ResultSet layout = m_db.fetch(QStringLiteral("SELECT * FROM ") + t + " LIMIT 0");
        QStringList names;
        QStringList cells;
        // A WITHOUT ROWID table has no rowid to select, and asking for one would be an error. In
        // the other tables a rebuild has to keep the rowids even where no column shows them.
        if (!splitCreateTable(tableSql())->isWithoutRowid()) {
            names << QStringLiteral("rowid");
            cells << QStringLiteral("quote(rowid)");
        }
        for (int c = 0; c < layout.columnCount(); ++c) {
            names << layout.column(c).name;
            // quote() makes the storage class visible: the integer 5 gives 5, the text gives '5',
            // a blob gives X'00' and a null gives NULL. A value that changed its class during the
            // rebuild would otherwise look the same.
            cells << QStringLiteral("quote(") + quoteIdentifier(layout.column(c).name) + ')';
        }
        QStringList out;
        for (const QString& row :
             rows(QStringLiteral("SELECT ") + cells.join(',') + QStringLiteral(" FROM ") + t)) {
            // The names and the quoted cells were collected in step, so the value at position i
            // belongs to names[i].
            const QStringList values = row.split('|');
            QStringList named;
            for (int i = 0; i < names.size(); ++i)
                named << names[i] + '=' + values.value(i);
            // The same separator is used in withCell() to take the row apart again, so both have
            // to change together.
            out << named.join(QStringLiteral(", "));
        }
        // The SELECT has no ORDER BY, so the order of the rows is not guaranteed. The sort is by
        // text, which puts rowid=10 before rowid=2; that does no harm as long as both sides are
        // sorted this way.
        out.sort();
        return out;
    }

    // Has to run before a test takes its snapshots. The triggers from the setup fire here and are
    // part of the starting state: in the first case 'x' is stored as 'X', and in another the
    // deleted row leaves an entry in log.
    void fillRows() { runSql(m_db, q(m_schema.rows)); }

    // The stored definition is `before` without `column`: the head as given, the tail and every
    // other element as written.
    void expectDefinitionWithout(const CreateTableText& before, const QString& column,
                                 const QString& head) const {
        // The head is passed in because the two ways of rebuilding write it differently: rebuild()
        // keeps the original text, while the job's table has been renamed into place.
        const CreateTableText after = *splitCreateTable(tableSql());
        EXPECT_EQ(after.head, head);
        EXPECT_EQ(after.tail, before.tail);
        QStringList coresBefore, coresAfter;
        for (const TableElement& e : before.elements)
            if (!e.column || e.column->name != column)
                coresBefore << e.core;
        for (const TableElement& e : after.elements)
            coresAfter << e.core;
        // Comparing lists also checks the order, so a column or constraint that moved to another
        // place fails.
        EXPECT_EQ(coresAfter, coresBefore);
    }

    // tableInfo() with the type and the notnull flag of `column` replaced.
    QStringList tableInfoWith(const QString& column, const QString& type, bool notNull) const {
        // Starts from the table's current state, so a test has to call this before the rebuild.
        // Called afterwards it would compare the new schema with itself.
        QStringList info = tableInfo();
        QStringList cells = info[rowOf(info, column)].split(QLatin1Char('|'));
        // With the position cut off, field 0 is the name, 1 the type and 2 the notnull flag.
        // Changing a to SMALLINT turns "a|int|1|5|0" into "a|SMALLINT|1|5|0"; the default and the
        // key flag are carried over.
        cells[1] = type;
        cells[2] = notNull ? QStringLiteral("1") : QStringLiteral("0");
        info[rowOf(info, column)] = cells.join(QLatin1Char('|'));
        return info;
    }

    void expectHealthy() const {
        // Both checks are needed, since integrity_check does not look for foreign key violations.
        // It answers with the single row "ok" when it finds nothing, while foreign_key_check
        // returns one row per violation and so none at all when the keys hold.
        EXPECT_EQ(rows(QStringLiteral("PRAGMA integrity_check")),
                  QStringList{QStringLiteral("ok")});
        EXPECT_EQ(rows(QStringLiteral("PRAGMA foreign_key_check")), QStringList());
    }

    Engine m_engine{};
    Schema m_schema{};
    TempDir m_dir;
    QString m_file;
    // Mutable because the const helpers read through it. It is declared after m_dir and so is
    // destroyed first, which means the connection is gone before the directory that holds its
    // file.
    mutable Connection m_db;
};

// Works on the empty table through rebuild(). The snapshots have to be taken first, because the
// rebuild replaces the schema they describe.
TEST_P(Rebuild, deletingAColumnChangesOnlyThatColumnsDefinition) {
    const QString column = q(m_schema.deleteColumn);
    const QStringList othersBefore = others();
    const QStringList infoBefore = tableInfo();
    const QStringList sequenceBefore = sequence();
    const CreateTableText before = *splitCreateTable(tableSql());

    const std::optional<QString> failure = rebuild(column, std::nullopt);
    // The streamed message is evaluated only when the assertion fails, and in that case the
    // optional holds a value. The same pattern is used in the tests below.
    ASSERT_FALSE(failure) << failure->toStdString();

    EXPECT_EQ(others(), othersBefore);
    EXPECT_EQ(sequence(), sequenceBefore);
    // The expected list is the old one minus a single row, so a type, default, NOT NULL or key
    // flag lost on one of the remaining columns is noticed.
    EXPECT_EQ(tableInfo(), withoutRow(infoBefore, rowOf(infoBefore, column)));
    expectDefinitionWithout(before, column, before.head);
    expectHealthy();
}

// Old and new values are the same, yet the table is still rebuilt. The stored text has to come
// back character for character, with its comments, spacing and style of quoting.
TEST_P(Rebuild, modifyingAColumnWithoutChangesLeavesTheSchemaAsItWas) {
    const QString column = q(m_schema.modifyColumn);
    const QStringList othersBefore = others();
    const QString sqlBefore = tableSql();
    const ColumnValues values = shown(column);

    const std::optional<QString> failure = rebuild(column, ColumnChange{values, values});
    ASSERT_FALSE(failure) << failure->toStdString();

    EXPECT_EQ(others(), othersBefore);
    EXPECT_EQ(tableSql(), sqlBefore);
    expectHealthy();
}

TEST_P(Rebuild, modifyingAColumnsTypeChangesOnlyThatType) {
    const QString column = q(m_schema.modifyColumn);
    const QStringList othersBefore = others();
    const ColumnValues values = shown(column);
    ColumnValues wanted = values;
    wanted.type = q(m_schema.newType);
    // Computed before the rebuild, while tableInfo() still describes the old table. The NOT NULL
    // flag is passed through unchanged, so the type is the only expected difference.
    const QStringList infoExpected = tableInfoWith(column, wanted.type, values.notNull);

    const std::optional<QString> failure = rebuild(column, ColumnChange{values, wanted});
    ASSERT_FALSE(failure) << failure->toStdString();

    EXPECT_EQ(others(), othersBefore);
    EXPECT_EQ(tableInfo(), infoExpected);
    expectHealthy();
}

// The rows as tableRows() shows them, with the cell of `column` dropped or renamed.
QStringList withCell(const QStringList& rows, const QString& column,
                     const std::optional<QString>& newName) {
    // Turns the rows from before a rebuild into the ones expected after it. Without a new name the
    // cell is removed; with one, only the name in front of "=" is replaced.
    QStringList out;
    for (const QString& row : rows) {
        QStringList cells = row.split(QStringLiteral(", "));
        for (int i = 0; i < cells.size(); ++i)
            if (cells[i].startsWith(column + '=')) {
                if (newName)
                    cells[i] = *newName + cells[i].mid(column.size());
                else
                    cells.removeAt(i);
                // A column has one cell in a row, and removeAt() has just shifted the later ones,
                // so the loop must not go on.
                break;
            }
        out << cells.join(QStringLiteral(", "));
    }
    // tableRows() sorts the finished text, and the text has changed here, so the order has to be
    // established again before the lists can be compared.
    out.sort();
    return out;
}

TEST_P(Rebuild, deletingAColumnOfATableWithRowsKeepsEveryOtherValueAndRowid) {
    fillRows();
    const QString column = q(m_schema.deleteColumn);
    const QStringList othersBefore = others();
    const QStringList infoBefore = tableInfo();
    const QStringList sequenceBefore = sequence();
    const QStringList rowsBefore = tableRows();
    // Two empty lists would compare equal, and the check of the values after the rebuild would
    // then show nothing.
    ASSERT_FALSE(rowsBefore.isEmpty());
    const CreateTableText before = *splitCreateTable(tableSql());

    // Goes through the job, since the rows have to survive. Values, rowids and the AUTOINCREMENT
    // counter are compared separately below, because each can be lost while the others are kept.
    const std::optional<QString> failure = rebuildWithRows(column, std::nullopt);
    ASSERT_FALSE(failure) << failure->toStdString();

    EXPECT_EQ(tableRows(), withCell(rowsBefore, column, std::nullopt));
    EXPECT_EQ(others(), othersBefore);
    EXPECT_EQ(sequence(), sequenceBefore);
    EXPECT_EQ(tableInfo(), withoutRow(infoBefore, rowOf(infoBefore, column)));
    // The renamed copy's text: SQLite writes the name in double quotes, the rest stays.
    expectDefinitionWithout(before, column, before.named(table()).head);
    expectHealthy();
}

TEST_P(Rebuild, modifyingTypeAndNotNullOfAColumnWithRowsKeepsEveryValueAndRowid) {
    fillRows();
    const QString column = q(m_schema.modifyColumn);
    const QStringList othersBefore = others();
    const QStringList sequenceBefore = sequence();
    const QStringList rowsBefore = tableRows();
    ASSERT_FALSE(rowsBefore.isEmpty());
    const ColumnValues values = shown(column);
    ColumnValues wanted = values;
    wanted.type = q(m_schema.newType);
    // Succeeds because the corpus rows leave no NULL in this column. For a column that was NOT
    // NULL before, only the type changes.
    wanted.notNull = true;
    const QStringList infoExpected = tableInfoWith(column, wanted.type, true);

    const std::optional<QString> failure = rebuildWithRows(column, ColumnChange{values, wanted});
    ASSERT_FALSE(failure) << failure->toStdString();

    // Compared without adjustment: the column keeps its name, and the quoted form of a value would
    // reveal a conversion by the new type's affinity.
    EXPECT_EQ(tableRows(), rowsBefore);
    EXPECT_EQ(others(), othersBefore);
    EXPECT_EQ(sequence(), sequenceBefore);
    EXPECT_EQ(tableInfo(), infoExpected);
    expectHealthy();
}

// The rebuild's rename does to the rest of the schema what SQLite's own ALTER
// TABLE ... RENAME COLUMN does, and refuses what it refuses.
class RenameRebuild : public Rebuild {};

// SQLite's own rename runs on a second database with the same setup, and its result is the
// expected one. This avoids writing down by hand how the indexes, triggers and views of each case
// should read afterwards.
TEST_P(RenameRebuild, renamingAColumnWithRowsChangesTheSchemaAsSqlitesOwnRenameDoes) {
    fillRows();
    const QString column = q(m_schema.modifyColumn);
    const QString newName = column + QStringLiteral("_2");
    const QString reference = m_dir.file(QStringLiteral("reference.db"));
    // Only the setup is needed here, as nothing but the schema is read from the reference. No key
    // is passed, so the file is opened without one.
    runSql(reference, q(m_schema.setup));
    bool sqliteRenames = true;
    try {
        runSql(reference, QStringLiteral("ALTER TABLE ") + quoteIdentifier(table()) +
                              QStringLiteral(" RENAME COLUMN ") + quoteIdentifier(column) +
                              QStringLiteral(" TO ") + quoteIdentifier(newName));
    } catch (const AppError&) {
        // A refusal is a valid outcome and not a failure of the test. It only decides which of the
        // two sets of checks below applies.
        sqliteRenames = false;
    }
    const QStringList othersBefore = others();
    const QStringList rowsBefore = tableRows();
    ASSERT_FALSE(rowsBefore.isEmpty());
    const ColumnValues values = shown(column);
    ColumnValues wanted = values;
    wanted.name = newName;

    const std::optional<QString> failure = rebuildWithRows(column, ColumnChange{values, wanted});

    if (!sqliteRenames) {
        // Where SQLite refuses, the job has to refuse as well, with its own wording, and leave
        // both the schema and the rows as they were.
        ASSERT_TRUE(failure.has_value());
        EXPECT_TRUE(failure->startsWith(QStringLiteral("cannot rename column ")))
            << failure->toStdString();
        EXPECT_EQ(others(), othersBefore);
        EXPECT_EQ(tableRows(), rowsBefore);
        return;
    }
    ASSERT_FALSE(failure) << failure->toStdString();
    // The query has to stay the same as the one in others(), including its order, or the two lists
    // would differ for reasons unrelated to the rename. The table's own text is not part of this
    // comparison.
    EXPECT_EQ(others(),
              selectRows(reference,
                         QStringLiteral("SELECT type, name, tbl_name, sql FROM sqlite_master WHERE "
                                        "NOT (type='table' AND name=") +
                             quoteLiteral(table()) + QStringLiteral(") ORDER BY type, name")));
    EXPECT_EQ(tableRows(), withCell(rowsBefore, column, newName));
    expectHealthy();
}

// Runs each schema with each engine. The range follows the size of kCorpus, so a new row is picked
// up without a change here.
INSTANTIATE_TEST_SUITE_P(Corpus, Rebuild,
                         ::testing::Combine(::testing::ValuesIn(kEngines),
                                            ::testing::Range(0,
                                                             static_cast<int>(std::size(kCorpus)))),
                         [](const ::testing::TestParamInfo<std::tuple<Engine, int>>& p) {
                             // Built from the engine name and the index because test names allow
                             // only letters, digits and underscores, while the labels contain
                             // spaces.
                             return std::string(std::get<0>(p.param).name) + "_" +
                                    std::to_string(std::get<1>(p.param));
                         });

// Tests defined for Rebuild are not repeated for the derived fixture, so this runs the rename
// comparison alone. One engine is used, in line with the reference file, which is opened without a
// key.
INSTANTIATE_TEST_SUITE_P(Corpus, RenameRebuild,
                         ::testing::Combine(::testing::Values(kEngines[0]),
                                            ::testing::Range(0,
                                                             static_cast<int>(std::size(kCorpus)))),
                         [](const ::testing::TestParamInfo<std::tuple<Engine, int>>& p) {
                             return std::string(std::get<0>(p.param).name) + "_" +
                                    std::to_string(std::get<1>(p.param));
                         });

// Changes that SQLite would refuse, or that would leave a view, trigger or foreign key naming a
// column that is gone: the rebuild is rolled back and says why.
struct Refusal {
    const char* label;
    // The table has to be called t, because the test passes that name to the rebuild.
    const char* setup;
    // For a rename this has to be the second column of t, since the test reads the old values from
    // position 1.
    const char* column;
    const char* newName; // nullptr: delete the column; otherwise rename it
    // An empty string keeps the old type. It may be null only when newName is null too, because
    // the test looks at its first character.
    const char* newType; // with newName: the new type
    // An empty string accepts any wording; the test then still requires that there is some reason.
    const char* message; // the start of the reason
};

// These cases describe rebuildTable() on its own, which creates the indexes again from their old
// text. That is why renaming an indexed column is refused here, although the rebuild job can do
// it. When several indexes break, the reasons are joined by "; ", as for tb and tcb, and the
// unaffected ta is not mentioned.
const Refusal kRefusals[] = {
    {"indexed column deleted", "CREATE TABLE t(a, b); CREATE INDEX tb ON t(b);", "b", nullptr,
     nullptr, "error in index tb: no such column: b"},
    {"column of several indexes deleted",
     "CREATE TABLE t(a, b, c); CREATE INDEX tb ON t(b); CREATE INDEX ta ON t(a); CREATE INDEX tcb "
     "ON t(c, b);",
     "b", nullptr, nullptr,
     "error in index tb: no such column: b; error in index tcb: no such column: b"},
    {"column of a table CHECK deleted", "CREATE TABLE t(a, b, CHECK (b > 0));", "b", nullptr,
     nullptr, "no such column: b"},
    {"key of a table without rowid deleted", "CREATE TABLE t(a PRIMARY KEY, b) WITHOUT ROWID;", "a",
     nullptr, nullptr, ""},
    {"column of a view deleted", "CREATE TABLE t(a, b); CREATE VIEW v AS SELECT b FROM t;", "b",
     nullptr, nullptr, "error in view v: no such column: b"},
    {"column used by the table's trigger deleted",
     "CREATE TABLE t(a, b); CREATE TABLE log(x); CREATE TRIGGER tr AFTER INSERT ON t BEGIN "
     "INSERT INTO log VALUES(new.b); END;",
     "b", nullptr, nullptr, "error in triggers on t: "},
    {"column written by another table's trigger deleted",
     "CREATE TABLE t(a, b); CREATE TABLE src(k); CREATE TRIGGER s AFTER INSERT ON src BEGIN "
     "INSERT INTO t(b) VALUES(new.k); END;",
     "b", nullptr, nullptr, "error in triggers on src: "},
    {"column referenced by a child table deleted",
     "CREATE TABLE t(a, b UNIQUE); CREATE TABLE c(x REFERENCES t(b));", "b", nullptr, nullptr,
     "error in foreign keys: foreign key mismatch"},
    {"indexed column renamed", "CREATE TABLE t(a, b); CREATE INDEX tb ON t(b);", "b", "b2", "",
     "error in index tb: no such column: b"},
    {"type that does not parse", "CREATE TABLE t(a, b int); CREATE INDEX ta ON t(a);", "b", "b",
     "int(", ""},
};

class RebuildRefusal : public ::testing::TestWithParam<std::tuple<Engine, int>> {};

TEST_P(RebuildRefusal, rollsBackAndReportsWhy) {
    const Engine engine = std::get<0>(GetParam());
    const Refusal& r = kRefusals[std::get<1>(GetParam())];
    TempDir dir;
    const QString file = dir.file(QStringLiteral("refuse.db"));
    const QString key = q(engine.key);
    // The setup and the snapshot work on the file before the connection for the rebuild is opened,
    // so the comparison at the end is between two states of the file.
    runSql(file, q(r.setup), key);
    const QString schema =
        QStringLiteral("SELECT type, name, sql FROM sqlite_master ORDER BY 1, 2");
    const QStringList before = selectRows(file, schema, key);

    Connection db;
    db.setDatabase(file);
    db.setPassword(key);
    db.open();
    std::optional<ColumnChange> change;
    // Without a new name the change stays empty, which is how rebuildTable() is told to delete the
    // column.
    if (r.newName) {
        const FieldRecord f = db.getTableInfo(QStringLiteral("t")).at(1);
        const ColumnValues was{f.name, f.type, f.dflt_value, f.notnull != 0};
        ColumnValues now = was;
        now.name = q(r.newName);
        // Tests the first character, so "" leaves the type alone while "int(" replaces it and
        // gives a CREATE TABLE that does not parse.
        if (*r.newType)
            now.type = q(r.newType);
        change = ColumnChange{was, now};
    }
    // By the time a broken index or view is noticed, the table may already have been dropped. The
    // transaction is what brings it back, and runInTransaction() hands over the reason.
    const std::optional<QString> failure = runInTransaction(db, [&] {
        rebuildTable(db, QStringLiteral("t"), q(r.column), change,
                     [&](const QString& sql) { db.execute(sql); });
    });
    // Closed before the file is read again, so that the last check sees what is stored in it and
    // not the state of this connection.
    db.close();

    ASSERT_TRUE(failure.has_value()) << r.label;
    // Needed next to the check of the beginning, because every string starts with the empty one
    // and some cases expect no particular text.
    EXPECT_FALSE(failure->isEmpty());
    EXPECT_TRUE(failure->startsWith(q(r.message))) << r.label << ": " << failure->toStdString();
    EXPECT_EQ(selectRows(file, schema, key), before) << r.label;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RebuildRefusal,
    ::testing::Combine(::testing::ValuesIn(kEngines),
                       ::testing::Range(0, static_cast<int>(std::size(kRefusals)))),
    [](const ::testing::TestParamInfo<std::tuple<Engine, int>>& p) {
        return std::string(std::get<0>(p.param).name) + "_" + std::to_string(std::get<1>(p.param));
    });

// The counterpart to the refusal for a view that loses its column: v already names a missing table
// before the rebuild, so its error is not caused by the change and must not stop it.
TEST(RebuildTable, ignoresAViewThatWasBrokenBefore) {
    TempDir dir;
    const QString file = dir.file(QStringLiteral("broken.db"));
    runSql(file, QStringLiteral("CREATE TABLE t(a, b); CREATE VIEW v AS SELECT * FROM gone;"));
    Connection db;
    db.setDatabase(file);
    db.open();
    const std::optional<QString> failure = runInTransaction(db, [&] {
        rebuildTable(db, QStringLiteral("t"), QStringLiteral("b"), std::nullopt,
                     [&](const QString& sql) { db.execute(sql); });
    });
    db.close();
    EXPECT_FALSE(failure) << failure->toStdString();
    EXPECT_EQ(selectRows(file, QStringLiteral("SELECT sql FROM sqlite_master WHERE name='t'")),
              QStringList{QStringLiteral("CREATE TABLE t(a)")});
}

// Dropping a table takes its indexes and triggers with it, so they are created again after the new
// table. The expected order is that of their creation, i2, tr, i1, and not by name or by kind. The
// table name contains a double quote to check that it is doubled in the generated statements.
TEST(RebuildTable, runsDropThenCreateThenTheIndexesAndTriggersInTheirOrder) {
    TempDir dir;
    const QString file = dir.file(QStringLiteral("order.db"));
    runSql(file,
           QStringLiteral("CREATE TABLE \"t\"\"x\"(a, b, c); CREATE INDEX i2 ON \"t\"\"x\"(b);"
                          "CREATE TRIGGER tr AFTER INSERT ON \"t\"\"x\" BEGIN SELECT 1; END;"
                          "CREATE INDEX i1 ON \"t\"\"x\"(a);"));
    Connection db;
    db.setDatabase(file);
    db.open();
    QStringList ran;
    rebuildTable(db, QStringLiteral("t\"x"), QStringLiteral("c"), std::nullopt,
                 [&](const QString& sql) {
                     // Noted before it is executed, so a statement that fails would be in the list
                     // too. It does have to be executed, since the statements build on one
                     // another: the new table can't be created while the old one exists.
                     ran << sql;
                     db.execute(sql);
                 });
    EXPECT_EQ(
        ran, (QStringList{
                 QStringLiteral("DROP TABLE \"t\"\"x\""),
                 QStringLiteral("CREATE TABLE \"t\"\"x\"(a, b)"),
                 QStringLiteral("CREATE INDEX i2 ON \"t\"\"x\"(b)"),
                 QStringLiteral("CREATE TRIGGER tr AFTER INSERT ON \"t\"\"x\" BEGIN SELECT 1; END"),
                 QStringLiteral("CREATE INDEX i1 ON \"t\"\"x\"(a)"),
             }));
}

// An unknown table and an unknown column both end in an AppError. There is no runInTransaction()
// around these calls, which would turn the exception into a returned message.
TEST(RebuildTable, refusesATableItCannotRead) {
    TempDir dir;
    const QString file = dir.file(QStringLiteral("none.db"));
    runSql(file, QStringLiteral("CREATE TABLE t(a, b);"));
    Connection db;
    db.setDatabase(file);
    db.open();
    auto run = [&](const QString& sql) { db.execute(sql); };
    EXPECT_THROW(rebuildTable(db, QStringLiteral("nope"), QStringLiteral("a"), std::nullopt, run),
                 AppError);
    EXPECT_THROW(rebuildTable(db, QStringLiteral("t"), QStringLiteral("zz"), std::nullopt, run),
                 AppError);
}

} // namespace
