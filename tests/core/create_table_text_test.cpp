// The splitter of stored CREATE TABLE texts and the composition of a changed definition.
#include "columns/CreateTableText.h"
#include "columns/TableRebuild.h"
#include "connection/AppError.h"

#include <gtest/gtest.h>

#include <QStringList>

namespace {

QString q(const char* s) {
    return QString::fromUtf8(s);
}

// A compact picture of a split: one line per element, "col name|type|constraint;constraint" or
// "tc text".
QStringList describe(const CreateTableText& t) {
    QStringList out;
    for (const TableElement& e : t.elements) {
        if (e.column) {
            QStringList cons;
            for (const ColumnConstraint& c : e.column->constraints)
                cons << c.text;
            out << QStringLiteral("col ") + e.column->name + QLatin1Char('|') + e.column->typeText +
                       QLatin1Char('|') + cons.join(QLatin1Char(';'));
        } else {
            out << QStringLiteral("tc ") + e.core;
        }
    }
    return out;
}

struct SplitCase {
    const char* sql;
    const char* tableName;
    std::vector<const char*> elements;
    const char* tail;
};

class SplitTable : public ::testing::TestWithParam<SplitCase> {};

TEST_P(SplitTable, findsColumnsConstraintsAndOptionsAndJoinsBackToTheSameText) {
    const SplitCase& c = GetParam();
    const std::optional<CreateTableText> t = splitCreateTable(q(c.sql));
    ASSERT_TRUE(t.has_value()) << c.sql;
    EXPECT_EQ(t->tableName, q(c.tableName));
    QStringList expected;
    for (const char* e : c.elements)
        expected << q(e);
    EXPECT_EQ(describe(*t), expected) << c.sql;
    EXPECT_EQ(t->tail, q(c.tail));
    EXPECT_EQ(t->text(), q(c.sql));
}

INSTANTIATE_TEST_SUITE_P(
    StoredDefinitions, SplitTable,
    ::testing::Values(
        SplitCase{"CREATE TABLE t(a, b)", "t", {"col a||", "col b||"}, ""},
        SplitCase{"CREATE TABLE \"we\"\"ird, (name)\"(\"a,b\" int, [c)d] text, `e``f` real)",
                  "we\"ird, (name)",
                  {"col a,b|int|", "col c)d|text|", "col e`f|real|"},
                  ""},
        SplitCase{
            "CREATE TABLE t(a int CHECK (a > (1 + (2 * 3))), b text CHECK(b IN ('x,)', "
            "'y')) NOT NULL)",
            "t",
            {"col a|int|CHECK (a > (1 + (2 * 3)))", "col b|text|CHECK(b IN ('x,)', 'y'));NOT NULL"},
            ""},
        SplitCase{"CREATE TABLE t( -- the key, (with a comma)\n  id INTEGER PRIMARY KEY "
                  "AUTOINCREMENT, /* b, c */ b VARCHAR ( 20 ) COLLATE NOCASE DEFAULT 'a''b'\n)",
                  "t",
                  {"col id|INTEGER|PRIMARY KEY AUTOINCREMENT",
                   "col b|VARCHAR ( 20 )|COLLATE NOCASE;DEFAULT 'a''b'"},
                  ""},
        SplitCase{"CREATE TABLE c(p INTEGER REFERENCES par(id) ON DELETE SET NULL ON UPDATE SET "
                  "DEFAULT NOT DEFERRABLE INITIALLY DEFERRED NOT NULL, q DECIMAL(10, 2) DEFAULT "
                  "-1.5e+3 CONSTRAINT u UNIQUE ON CONFLICT REPLACE)",
                  "c",
                  {"col p|INTEGER|REFERENCES par(id) ON DELETE SET NULL ON UPDATE SET DEFAULT "
                   "NOT DEFERRABLE INITIALLY DEFERRED;NOT NULL",
                   "col q|DECIMAL(10, 2)|DEFAULT -1.5e+3;CONSTRAINT u UNIQUE ON CONFLICT REPLACE"},
                  ""},
        SplitCase{"CREATE TABLE t(a DEFAULT NULL NOT NULL, b blob DEFAULT x'00ff' NULL, c "
                  "DEFAULT (datetime('now')), d timestamp DEFAULT CURRENT_TIMESTAMP)",
                  "t",
                  {"col a||DEFAULT NULL;NOT NULL", "col b|blob|DEFAULT x'00ff';NULL",
                   "col c||DEFAULT (datetime('now'))", "col d|timestamp|DEFAULT CURRENT_TIMESTAMP"},
                  ""},
        SplitCase{"CREATE TABLE t(a int, b int, PRIMARY KEY (a, b), UNIQUE (b) ON CONFLICT "
                  "IGNORE, CONSTRAINT fk FOREIGN KEY (a) REFERENCES p(x), CHECK (a <> b)) WITHOUT "
                  "ROWID",
                  "t",
                  {"col a|int|", "col b|int|", "tc PRIMARY KEY (a, b)",
                   "tc UNIQUE (b) ON CONFLICT IGNORE",
                   "tc CONSTRAINT fk FOREIGN KEY (a) REFERENCES p(x)", "tc CHECK (a <> b)"},
                  " WITHOUT ROWID"},
        SplitCase{
            "CREATE TABLE t(a int generated always as (b * 2) stored, b int, c as (b + 1))"
            " STRICT, WITHOUT ROWID",
            "t",
            {"col a|int|generated always as (b * 2) stored", "col b|int|", "col c||as (b + 1)"},
            " STRICT, WITHOUT ROWID"},
        SplitCase{"CREATE TABLE \"main\".'q'(\"my type\" \"custom type\" 'x', k key)",
                  "q",
                  {"col my type|\"custom type\" 'x'|", "col k|key|"},
                  ""},
        SplitCase{"CREATE TABLE t(a int CONSTRAINT nn NOT NULL CONSTRAINT d DEFAULT 5)",
                  "t",
                  {"col a|int|CONSTRAINT nn NOT NULL;CONSTRAINT d DEFAULT 5"},
                  ""}));

TEST(SplitCreateTable, refusesTextsThatAreNotAPlainDefinitionList) {
    for (const char* sql : {"CREATE VIRTUAL TABLE f USING fts5(a, b)", "CREATE TABLE t AS SELECT 1",
                            "CREATE TABLE t(a 'open", "CREATE TABLE t(a int /* open",
                            "CREATE TABLE t(a (int)", "CREATE INDEX i ON t(a)", ""})
        EXPECT_FALSE(splitCreateTable(q(sql))) << sql;
}

TEST(SplitCreateTable, findsAColumnByNameAsSqliteComparesNames) {
    const CreateTableText t = *splitCreateTable(q("CREATE TABLE t(\"Äb\" int, [Name] text)"));
    EXPECT_EQ(t.findColumn(q("name")), 1);
    EXPECT_EQ(t.findColumn(q("Äb")), 0);
    EXPECT_EQ(t.findColumn(q("äb")), -1); // only ASCII letters fold
    EXPECT_EQ(t.columnCount(), 2);
}

struct DeleteCase {
    const char* sql;
    const char* column;
    const char* expected;
};

TEST(CreateSqlWithoutColumn, removesOnlyTheColumnsDefinitionAndKeepsTheLayout) {
    const DeleteCase cases[] = {
        {"CREATE TABLE t(a int, b int, c int)", "b", "CREATE TABLE t(a int, c int)"},
        {"CREATE TABLE t(a int, b int, c int)", "a", "CREATE TABLE t(b int, c int)"},
        {"CREATE TABLE t(a int, b int, c int)", "C", "CREATE TABLE t(a int, b int)"},
        {"CREATE TABLE t(\n  a int,\n  b int\n)", "b", "CREATE TABLE t(\n  a int\n)"},
        {"CREATE TABLE t(\n  a int,\n  b int\n)", "a", "CREATE TABLE t(\n  b int\n)"},
        {"CREATE TABLE t(a int, b int, PRIMARY KEY(a)) WITHOUT ROWID", "b",
         "CREATE TABLE t(a int, PRIMARY KEY(a)) WITHOUT ROWID"},
    };
    for (const DeleteCase& c : cases)
        EXPECT_EQ(createSqlWithoutColumn(*splitCreateTable(q(c.sql)), q(c.column)), q(c.expected))
            << c.sql << " minus " << c.column;
    EXPECT_THROW(createSqlWithoutColumn(*splitCreateTable(q("CREATE TABLE t(a)")), q("z")),
                 AppError);
}

struct ChangeCase {
    const char* sql;
    ColumnChange change;
    const char* expected;
};

TEST(CreateSqlWithColumnChanged, writesOnlyWhatTheUserChanged) {
    const ColumnValues b{q("b"), q("text"), q("'x'"), true};
    auto with = [&](auto edit) {
        ColumnValues v = b;
        edit(v);
        return ColumnChange{b, v};
    };
    const char* sql = "CREATE TABLE t(a, b text COLLATE NOCASE DEFAULT 'x' NOT NULL CHECK(b <> '') "
                      "REFERENCES p(k), c)";
    const ChangeCase cases[] = {
        {sql, with([](ColumnValues&) {}), sql},
        {sql, with([](ColumnValues& v) { v.type = q("VARCHAR(20)"); }),
         "CREATE TABLE t(a, b VARCHAR(20) COLLATE NOCASE DEFAULT 'x' NOT NULL CHECK(b <> '') "
         "REFERENCES p(k), c)"},
        {sql, with([](ColumnValues& v) { v.name = q("new \"b\""); }),
         "CREATE TABLE t(a, \"new \"\"b\"\"\" text COLLATE NOCASE DEFAULT 'x' NOT NULL CHECK(b "
         "<> '') REFERENCES p(k), c)"},
        {sql, with([](ColumnValues& v) { v.defaultValue = q("42"); }),
         "CREATE TABLE t(a, b text COLLATE NOCASE default 42 NOT NULL CHECK(b <> '') "
         "REFERENCES p(k), c)"},
        {sql, with([](ColumnValues& v) { v.defaultValue.clear(); }),
         "CREATE TABLE t(a, b text COLLATE NOCASE NOT NULL CHECK(b <> '') REFERENCES p(k), c)"},
        {sql, with([](ColumnValues& v) { v.notNull = false; }),
         "CREATE TABLE t(a, b text COLLATE NOCASE DEFAULT 'x' CHECK(b <> '') REFERENCES p(k), "
         "c)"},
        {"CREATE TABLE t(a, b)",
         ColumnChange{{q("b"), {}, {}, false}, {q("b"), q("int"), q("0"), true}},
         "CREATE TABLE t(a, b int default 0 Not Null)"},
        // The grid may show "No" for a column that is NOT NULL: checking the box adds nothing
        // twice.
        {"CREATE TABLE t(b NOT NULL)",
         ColumnChange{{q("b"), {}, {}, false}, {q("b"), {}, {}, true}},
         "CREATE TABLE t(b NOT NULL)"},
    };
    for (const ChangeCase& c : cases)
        EXPECT_EQ(
            createSqlWithColumnChanged(*splitCreateTable(q(c.sql)), c.change.shown.name, c.change),
            q(c.expected));
}

TEST(AddColumnSql, composesTheAlterTextWithTheNameAsTheDesignerWritesIt) {
    const QString t = q("t\"1");
    EXPECT_EQ(addColumnSql(t, q("c2"), q("integer"), {}, true),
              q("ALTER TABLE \"t\"\"1\" add [c2] integer "));
    EXPECT_EQ(addColumnSql(t, q("c2"), q("VARCHAR(20)"), q("abc"), true),
              q("ALTER TABLE \"t\"\"1\" add [c2] VARCHAR(20) default abc"));
    EXPECT_EQ(addColumnSql(t, q("c2"), q("integer"), q("0"), false),
              q("ALTER TABLE \"t\"\"1\" add [c2] integer default 0 Not Null"));
    EXPECT_EQ(addColumnSql(t, q("c2"), q("integer"), q("'x y'"), true),
              q("ALTER TABLE \"t\"\"1\" add [c2] integer default 'x y'"));
    // The name as typed: blanks stay inside the brackets; a name with "]" is a quoted identifier.
    EXPECT_EQ(addColumnSql(t, q("my col"), q("text"), {}, true),
              q("ALTER TABLE \"t\"\"1\" add [my col] text "));
    EXPECT_EQ(addColumnSql(t, q("[x]"), q("text"), {}, true),
              q("ALTER TABLE \"t\"\"1\" add \"[x]\" text "));
}

} // namespace
