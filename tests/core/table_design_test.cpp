// Reading a table's whole design from its CREATE TABLE text, composing the text for a changed
// design, and choosing between ALTER TABLE alone and a rebuild. Every composed text is checked
// by SQLite itself, which must accept it and give the table the columns asked for.
#include "columns/CreateTableText.h"
#include "columns/TableDesign.h"
#include "connection/AppError.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <functional>

namespace {

QString q(const char* s) {
    return QString::fromUtf8(s);
}

TableDesign designOf(const char* sql) {
    const std::optional<CreateTableText> split = splitCreateTable(q(sql));
    EXPECT_TRUE(split.has_value()) << sql;
    return split ? readTableDesign(*split) : TableDesign{};
}

TableEditPlan planFor(const char* sql, const std::function<void(TableDesign&)>& edit,
                      bool renameByAlter = true) {
    const std::optional<CreateTableText> split = splitCreateTable(q(sql));
    TableDesign d = readTableDesign(*split);
    edit(d);
    return planTableEdit(split, d, renameByAlter);
}

// A column as "name|type|flags|default|check|collate|generated", flags being N (NOT NULL), P
// (PRIMARY KEY), A (AUTOINCREMENT), U (UNIQUE), S (STORED).
QString columnText(const ColumnDesign& c) {
    QString flags;
    flags += c.notNull ? u"N" : u"";
    flags += c.primaryKey ? u"P" : u"";
    flags += c.autoincrement ? u"A" : u"";
    flags += c.unique ? u"U" : u"";
    flags += c.stored ? u"S" : u"";
    return QStringList{c.name, c.type, flags, c.defaultValue, c.check, c.collate, c.generated}.join(
        QLatin1Char('|'));
}

QString constraintText(const ConstraintDesign& c) {
    static const char* const kinds[] = {"PK", "UNIQUE", "CHECK", "FK", "OTHER"};
    return QStringList{QString::fromLatin1(kinds[c.kind]),
                       c.name,
                       c.columns.join(QLatin1Char(',')),
                       c.check,
                       c.foreignTable,
                       c.foreignColumns.join(QLatin1Char(',')),
                       c.onDelete,
                       c.onUpdate,
                       c.deferrable,
                       c.kind == ConstraintDesign::Other ? c.text : QString(),
                       c.onColumn() ? QStringLiteral("col") : QStringLiteral("table")}
        .join(QLatin1Char('|'));
}

struct ReadCase {
    const char* label;
    const char* sql;
    std::vector<const char*> columns;
    std::vector<const char*> constraints;
    bool withoutRowid = false;
    bool strict = false;
};

void PrintTo(const ReadCase& c, std::ostream* os) {
    *os << c.label;
}

class ReadDesign : public ::testing::TestWithParam<ReadCase> {};

TEST_P(ReadDesign, readsEveryColumnConstraintAndOption) {
    const ReadCase& c = GetParam();
    const TableDesign d = designOf(c.sql);
    QStringList columns;
    for (const ColumnDesign& col : d.columns)
        columns << columnText(col);
    QStringList expected;
    for (const char* e : c.columns)
        expected << q(e);
    EXPECT_EQ(columns, expected);
    QStringList constraints;
    for (const ConstraintDesign& k : d.constraints)
        constraints << constraintText(k);
    expected.clear();
    for (const char* e : c.constraints)
        expected << q(e);
    EXPECT_EQ(constraints, expected);
    EXPECT_EQ(d.withoutRowid, c.withoutRowid);
    EXPECT_EQ(d.strict, c.strict);
}

const ReadCase kReadCases[] = {
    {"every column clause",
     R"sql(CREATE TABLE t(id INTEGER PRIMARY KEY AUTOINCREMENT, "a b" TEXT NOT NULL DEFAULT 'x' COLLATE NOCASE CHECK (length("a b") > 0), c REAL UNIQUE DEFAULT -1.5, g INT GENERATED ALWAYS AS (c * 2) STORED, h AS (id + 1)))sql",
     {"id|INTEGER|PA||||", "a b|TEXT|N|'x'|length(\"a b\") > 0|NOCASE|", "c|REAL|U|-1.5|||",
      "g|INT|S||||c * 2", "h||||||id + 1"},
     {}},
    {"table constraints and foreign keys",
     R"sql(CREATE TABLE c(a INT REFERENCES p(id) ON DELETE SET NULL ON UPDATE CASCADE NOT DEFERRABLE, b TEXT, x, CONSTRAINT pk PRIMARY KEY (a, "b"), UNIQUE(b COLLATE NOCASE), CHECK (a <> b), FOREIGN KEY (b, x) REFERENCES q DEFERRABLE INITIALLY DEFERRED))sql",
     {"a|INT|||||", "b|TEXT|||||", "x||||||"},
     {"FK||a||p|id|SET NULL|CASCADE|NOT DEFERRABLE||col", "PK|pk|a,b||||||||table",
      "UNIQUE||b||||||||table", "CHECK|||a <> b|||||||table",
      "FK||b,x||q||||DEFERRABLE INITIALLY DEFERRED||table"}},
    {"a key with a conflict clause is kept as written",
     "CREATE TABLE t(a, b, PRIMARY KEY(a) ON CONFLICT REPLACE) WITHOUT ROWID, STRICT",
     {"a||||||", "b||||||"},
     {"OTHER|||||||||PRIMARY KEY(a) ON CONFLICT REPLACE|table"},
     true,
     true},
    {"several checks on a column read as one",
     "CREATE TABLE t(a INT CHECK(a > 0) CHECK (a < 9))",
     {"a|INT|||(a > 0) AND (a < 9)||"},
     {}},
};

INSTANTIATE_TEST_SUITE_P(Cases, ReadDesign, ::testing::ValuesIn(kReadCases), [](const auto& test) {
    std::string s = test.param.label;
    for (char& ch : s)
        if (!isalnum(static_cast<unsigned char>(ch)))
            ch = '_';
    return s;
});

// A change, the way it must take and the definition SQLite must then hold.
struct EditCase {
    const char* label;
    const char* sql;
    std::function<void(TableDesign&)> edit;
    TableEditPlan::Way way;
    const char* target;              // the composed definition (Rebuild, Create); or nullptr
    std::vector<const char*> alters; // the ALTER TABLE statements (renames, additions)
};

ColumnDesign column(const char* name, const char* type) {
    ColumnDesign c;
    c.name = q(name);
    c.type = q(type);
    return c;
}

void move(TableDesign& d, int from, int to) {
    const ColumnDesign c = d.columns[static_cast<size_t>(from)];
    d.columns.erase(d.columns.begin() + from);
    d.columns.insert(d.columns.begin() + to, c);
}

const EditCase kEditCases[] = {
    {"nothing changed",
     "CREATE TABLE t(a INT, b TEXT)",
     [](TableDesign&) {},
     TableEditPlan::Way::Nothing,
     nullptr,
     {}},
    {"a renamed column is ALTER TABLE alone",
     "CREATE TABLE t(a INT, b TEXT, CHECK (a > 0))",
     [](TableDesign& d) { d.renameColumn(q("a"), q("x")); },
     TableEditPlan::Way::Alter,
     nullptr,
     {"ALTER TABLE \"t\" RENAME COLUMN \"a\" TO \"x\""}},
    {"a renamed table and an added column are ALTER TABLE alone",
     "CREATE TABLE t(a INT)",
     [](TableDesign& d) {
         d.name = q("t2");
         ColumnDesign c = column("n", "INT");
         c.notNull = true;
         c.defaultValue = q("0");
         d.columns.push_back(c);
     },
     TableEditPlan::Way::Alter,
     nullptr,
     {"ALTER TABLE \"t\" RENAME TO \"t2\"",
      "ALTER TABLE \"t2\" ADD COLUMN \"n\" INT DEFAULT 0 NOT NULL"}},
    {"two columns that change names go through a scratch name",
     "CREATE TABLE t(a, b)",
     [](TableDesign& d) {
         d.renameColumn(q("a"), q("tmp"));
         d.renameColumn(q("b"), q("a"));
         d.renameColumn(q("tmp"), q("b"));
     },
     TableEditPlan::Way::Alter,
     nullptr,
     {"ALTER TABLE \"t\" RENAME COLUMN \"a\" TO \"a_old\"",
      "ALTER TABLE \"t\" RENAME COLUMN \"b\" TO \"a\"",
      "ALTER TABLE \"t\" RENAME COLUMN \"a_old\" TO \"b\""}},
    {"a column whose default is not constant needs a rebuild",
     "CREATE TABLE t(a)",
     [](TableDesign& d) {
         ColumnDesign c = column("at", "TEXT");
         c.defaultValue = q("CURRENT_TIMESTAMP");
         d.columns.push_back(c);
     },
     TableEditPlan::Way::Rebuild,
     "CREATE TABLE t(a, \"at\" TEXT DEFAULT CURRENT_TIMESTAMP)",
     {}},
    {"reordered columns keep their text and comments, and the layout stays",
     "CREATE TABLE t (\n  id INTEGER PRIMARY KEY, -- the key\n  name TEXT COLLATE NOCASE,\n  qty "
     "INT\n)",
     [](TableDesign& d) { move(d, 2, 0); },
     TableEditPlan::Way::Rebuild,
     "CREATE TABLE t (\n  qty INT,\n  id INTEGER PRIMARY KEY, -- the key\n  name TEXT COLLATE "
     "NOCASE\n)",
     {}},
    {"a removed column takes its foreign key and its place in a key with it",
     "CREATE TABLE t(a INT REFERENCES p(id), b TEXT, c, UNIQUE(a, b), PRIMARY KEY(a))",
     [](TableDesign& d) { d.removeColumn(0); },
     TableEditPlan::Way::Rebuild,
     "CREATE TABLE t(b TEXT, c, UNIQUE (\"b\"))",
     {}},
    {"a rename and a change: the uses of the name are renamed in the text",
     "CREATE TABLE t(a INT CHECK (a > 0), b TEXT, PRIMARY KEY (a, b), FOREIGN KEY (a) REFERENCES "
     "t(a))",
     [](TableDesign& d) {
         d.renameColumn(q("a"), q("n"));
         d.columns[1].type = q("VARCHAR(9)");
     },
     TableEditPlan::Way::Rebuild,
     "CREATE TABLE t(\"n\" INT CHECK (\"n\" > 0), b VARCHAR(9), PRIMARY KEY (\"n\", b), FOREIGN "
     "KEY "
     "(\"n\") REFERENCES t(\"n\"))",
     {"ALTER TABLE \"t\" RENAME COLUMN \"a\" TO \"n\""}},
    {"new clauses, a composite key, a foreign key and the options",
     "CREATE TABLE t(a INTEGER, b TEXT)",
     [](TableDesign& d) {
         d.columns[1].notNull = true;
         d.columns[1].unique = true;
         d.columns[1].check = q("b <> ''");
         d.columns[1].collate = q("NOCASE");
         ConstraintDesign pk;
         pk.kind = ConstraintDesign::PrimaryKey;
         pk.columns = QStringList{q("a"), q("b")};
         d.constraints.push_back(pk);
         ConstraintDesign fk;
         fk.kind = ConstraintDesign::ForeignKey;
         fk.columns = QStringList{q("a")};
         fk.foreignTable = q("p");
         fk.foreignColumns = QStringList{q("id")};
         fk.onDelete = q("CASCADE");
         fk.deferrable = q("DEFERRABLE INITIALLY DEFERRED");
         d.constraints.push_back(fk);
         d.withoutRowid = true;
         d.strict = true;
     },
     TableEditPlan::Way::Rebuild,
     "CREATE TABLE t(a INTEGER, b TEXT NOT NULL UNIQUE CHECK (b <> '') COLLATE NOCASE, PRIMARY "
     "KEY (\"a\", \"b\"), FOREIGN KEY (\"a\") REFERENCES \"p\" (\"id\") ON DELETE CASCADE "
     "DEFERRABLE INITIALLY DEFERRED) WITHOUT ROWID, STRICT",
     {}},
    {"a changed foreign key of a column moves to the table",
     "CREATE TABLE t(a INT REFERENCES p(id) ON DELETE CASCADE, b)",
     [](TableDesign& d) { d.constraints[0].onDelete = q("SET NULL"); },
     TableEditPlan::Way::Rebuild,
     "CREATE TABLE t(a INT, b, FOREIGN KEY (\"a\") REFERENCES \"p\" (\"id\") ON DELETE SET NULL)",
     {}},
    {"AUTOINCREMENT added to the key it belongs to",
     "CREATE TABLE t(id INTEGER PRIMARY KEY ASC, v)",
     [](TableDesign& d) { d.columns[0].autoincrement = true; },
     TableEditPlan::Way::Rebuild,
     "CREATE TABLE t(id INTEGER PRIMARY KEY ASC AUTOINCREMENT, v)",
     {}},
};

void PrintTo(const EditCase& c, std::ostream* os) {
    *os << c.label;
}

class PlanEdit : public ::testing::TestWithParam<EditCase> {};

TEST_P(PlanEdit, composesWhatTheChangeNeedsAndSqliteAcceptsIt) {
    const EditCase& c = GetParam();
    const TableEditPlan plan = planFor(c.sql, c.edit);
    EXPECT_EQ(plan.way, c.way);
    if (c.target) {
        EXPECT_EQ(plan.target.text(), q(c.target));
    }
    QStringList alters = plan.renameStatements() + plan.additionStatements();
    if (!plan.tableRename().isEmpty())
        alters.prepend(plan.tableRename());
    QStringList expected;
    for (const char* a : c.alters)
        expected << q(a);
    EXPECT_EQ(alters, expected);

    // SQLite takes the statements in their order, and the table ends with the design's columns.
    TempDir dir;
    const QString file = dir.file(QStringLiteral("plan.db"));
    runSql(file, QStringLiteral("CREATE TABLE p(id INTEGER PRIMARY KEY); ") + q(c.sql));
    const std::optional<CreateTableText> split = splitCreateTable(q(c.sql));
    TableDesign wanted = readTableDesign(*split);
    c.edit(wanted);
    for (const QString& s : plan.statements())
        ASSERT_NO_THROW(runSql(file, s)) << s.toStdString();
    if (plan.way == TableEditPlan::Way::Rebuild || plan.way == TableEditPlan::Way::Alter ||
        plan.way == TableEditPlan::Way::Nothing) {
        QStringList names;
        for (const ColumnDesign& col : wanted.columns)
            names << col.name;
        EXPECT_EQ(selectRows(file, QStringLiteral("SELECT name FROM pragma_table_xinfo('") +
                                       wanted.name + QStringLiteral("')")),
                  names);
        const QStringList stored =
            selectRows(file, QStringLiteral("SELECT sql FROM sqlite_master WHERE name='") +
                                 wanted.name + QLatin1Char('\''));
        ASSERT_EQ(stored.size(), 1);
        // Read back, the table has the design asked for (names as SQLite writes them).
        TableDesign back = readTableDesign(*splitCreateTable(stored.front()));
        EXPECT_EQ(back.columns.size(), wanted.columns.size());
        for (size_t i = 0; i < back.columns.size() && i < wanted.columns.size(); ++i) {
            ColumnDesign w = wanted.columns[i];
            ColumnDesign b = back.columns[i];
            w.origin = b.origin = 0;
            EXPECT_EQ(columnText(b), columnText(w));
        }
        EXPECT_EQ(back.withoutRowid, wanted.withoutRowid);
        EXPECT_EQ(back.strict, wanted.strict);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, PlanEdit, ::testing::ValuesIn(kEditCases), [](const auto& test) {
    std::string s = test.param.label;
    for (char& ch : s)
        if (!isalnum(static_cast<unsigned char>(ch)))
            ch = '_';
    return s;
});

TEST(PlanEdit, aNewTableIsOneCreateTableLaidOutALineAColumn) {
    TableDesign d = newTableDesign(q("新表"));
    ColumnDesign id = column("id", "INTEGER");
    id.primaryKey = true;
    id.autoincrement = true;
    d.columns.push_back(id);
    ColumnDesign name = column("name", "TEXT");
    name.notNull = true;
    name.defaultValue = q("'无'");
    d.columns.push_back(name);
    const TableEditPlan plan = planTableEdit(std::nullopt, d);
    EXPECT_EQ(plan.way, TableEditPlan::Way::Create);
    EXPECT_EQ(
        plan.statements(),
        QStringList{q("CREATE TABLE \"新表\" (\n    \"id\" INTEGER PRIMARY KEY AUTOINCREMENT,\n"
                      "    \"name\" TEXT DEFAULT '无' NOT NULL\n)")});
}

TEST(PlanEdit, anEngineThatCannotRenameColumnsCopiesFromTheOldNames) {
    const TableEditPlan plan = planFor(
        "CREATE TABLE t(a, b)", [](TableDesign& d) { d.renameColumn(q("a"), q("x")); }, false);
    EXPECT_EQ(plan.way, TableEditPlan::Way::Rebuild);
    EXPECT_TRUE(plan.columnSteps.empty());
    EXPECT_EQ(plan.copyTargets, (QStringList{q("x"), q("b")}));
    EXPECT_EQ(plan.copySources, (QStringList{q("a"), q("b")}));
    EXPECT_EQ(plan.target.text(), q("CREATE TABLE t(\"x\", b)"));
}

TEST(PlanEdit, theRebuildCopiesRowidsOnlyBetweenTablesThatHaveThem) {
    const TableEditPlan keep =
        planFor("CREATE TABLE t(a, b)", [](TableDesign& d) { d.columns[1].type = q("INT"); });
    EXPECT_TRUE(keep.keepRowids);
    EXPECT_EQ(keep.statements()[1],
              q("INSERT INTO \"new_t\" (\"rowid\", \"a\", \"b\") SELECT \"rowid\", \"a\", \"b\" "
                "FROM \"t\""));
    const TableEditPlan without =
        planFor("CREATE TABLE t(a PRIMARY KEY, b)", [](TableDesign& d) { d.withoutRowid = true; });
    EXPECT_FALSE(without.keepRowids);
    EXPECT_EQ(without.statements()[1],
              q("INSERT INTO \"new_t\" (\"a\", \"b\") SELECT \"a\", \"b\" FROM \"t\""));
}

struct ProblemCase {
    const char* sql;
    std::function<void(TableDesign&)> edit;
    const char* problem; // nullptr: none
};

TEST(DesignProblems, namesWhatSqliteWouldRefuseOrTheDesignLacks) {
    const ProblemCase cases[] = {
        {"CREATE TABLE t(a)", [](TableDesign&) {}, nullptr},
        {"CREATE TABLE t(a)", [](TableDesign& d) { d.name.clear(); }, "表名不能为空"},
        {"CREATE TABLE t(a)", [](TableDesign& d) { d.columns.clear(); }, "表至少要有一个字段"},
        {"CREATE TABLE t(a, b)", [](TableDesign& d) { d.columns[1].name = q("A"); },
         "字段名 A 重复"},
        {"CREATE TABLE t(a, b)", [](TableDesign& d) { d.columns[1].name.clear(); },
         "第 2 个字段没有名称"},
        {"CREATE TABLE t(a INT PRIMARY KEY)",
         [](TableDesign& d) { d.columns[0].autoincrement = true; },
         "只有 INTEGER PRIMARY KEY 的字段可以自增（字段 a）"},
        {"CREATE TABLE t(a PRIMARY KEY, b UNIQUE)",
         [](TableDesign& d) { d.columns[1].primaryKey = true; }, "表只能有一个主键"},
        {"CREATE TABLE t(a, b)", [](TableDesign& d) { d.withoutRowid = true; },
         "WITHOUT ROWID 的表必须有主键"},
        {"CREATE TABLE t(a INT, b VARCHAR(5))", [](TableDesign& d) { d.strict = true; },
         "STRICT 表的字段类型只能是 INT、INTEGER、REAL、TEXT、BLOB 或 ANY（字段 b "
         "的类型是“VARCHAR(5)”）"},
        {"CREATE TABLE t(a, UNIQUE(a))",
         [](TableDesign& d) { d.constraints[0].columns = {q("z")}; }, "约束用到的字段 z 不存在"},
        {"CREATE TABLE t(a, b, FOREIGN KEY(a, b) REFERENCES p(x))", [](TableDesign&) {},
         "外键的字段数（2）与引用的字段数（1）不同"},
    };
    for (const ProblemCase& c : cases) {
        TableDesign d = designOf(c.sql);
        c.edit(d);
        const QStringList problems = designProblems(d);
        if (c.problem)
            EXPECT_EQ(problems, QStringList{q(c.problem)}) << c.sql;
        else
            EXPECT_TRUE(problems.isEmpty()) << c.sql;
    }
}

TEST(TableDesign, renamingAColumnRenamesItsUsesButNotFunctionsCollationsOrOtherTables) {
    TableDesign d = designOf(
        "CREATE TABLE t(a INT CHECK (a > 0 AND a(1) AND b COLLATE a), b, PRIMARY KEY (a), FOREIGN "
        "KEY (b) REFERENCES t(a), FOREIGN KEY (a) REFERENCES p(a))");
    d.renameColumn(q("A"), q("z"));
    EXPECT_EQ(d.columns[0].name, q("z"));
    EXPECT_EQ(d.columns[0].check, q("\"z\" > 0 AND a(1) AND b COLLATE a"));
    EXPECT_EQ(d.constraints[0].columns, QStringList{q("z")});
    EXPECT_EQ(d.constraints[1].foreignColumns, QStringList{q("z")});
    EXPECT_EQ(d.constraints[2].columns, QStringList{q("z")});
    EXPECT_EQ(d.constraints[2].foreignColumns, QStringList{q("a")});
}

TEST(TableDesign, isRowidAliasOnlyForTheIntegerKeyOfATableWithRowid) {
    EXPECT_TRUE(isRowidAlias(designOf("CREATE TABLE t(id INTEGER PRIMARY KEY, v)"), 0));
    EXPECT_TRUE(isRowidAlias(designOf("CREATE TABLE t(id integer, v, PRIMARY KEY(id))"), 0));
    EXPECT_FALSE(isRowidAlias(designOf("CREATE TABLE t(id INT PRIMARY KEY, v)"), 0));
    EXPECT_FALSE(isRowidAlias(designOf("CREATE TABLE t(id INTEGER, v, PRIMARY KEY(id, v))"), 0));
    EXPECT_FALSE(
        isRowidAlias(designOf("CREATE TABLE t(id INTEGER PRIMARY KEY, v) WITHOUT ROWID"), 0));
}

} // namespace
