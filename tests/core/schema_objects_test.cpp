#include "connection/Connection.h"
#include "schema/SchemaObjects.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

namespace {

class SchemaObjectsTest : public testing::Test {
protected:
    void SetUp() override {
        runSql(file,
               QStringLiteral("CREATE TABLE p(id INTEGER PRIMARY KEY, name TEXT);"
                              "CREATE TABLE c(x REFERENCES p(id), y UNIQUE);"
                              "CREATE TABLE lone(z);"
                              "CREATE VIEW pv AS SELECT name FROM p;"
                              "CREATE VIEW pvv AS SELECT * FROM pv;"
                              "CREATE INDEX c_x ON c(x);"
                              "CREATE TRIGGER lone_t AFTER INSERT ON lone BEGIN SELECT 1; END;"));
        db.setDatabase(file);
        db.open();
    }
    SchemaObject object(SchemaObject::Kind kind, const char* name) {
        return SchemaObject{kind, QString::fromUtf8(name), QString(), QString()};
    }
    TempDir dir;
    QString file = dir.file(QStringLiteral("schema.db"));
    Connection db;
};

} // namespace

TEST(SchemaSql, ComposesQuotedStatements) {
    const QList<IndexColumn> columns = {{QStringLiteral("a"), false},
                                        {QStringLiteral("b\"c"), true}};
    EXPECT_EQ(createIndexSql(QStringLiteral("i"), QStringLiteral("my t"), columns, false, {}),
              QStringLiteral("CREATE INDEX \"i\" ON \"my t\"(\"a\", \"b\"\"c\" DESC)"));
    EXPECT_EQ(createIndexSql(QStringLiteral("u"), QStringLiteral("t"), columns.mid(0, 1), true,
                             QStringLiteral("  a > 0 ")),
              QStringLiteral("CREATE UNIQUE INDEX \"u\" ON \"t\"(\"a\") WHERE a > 0"));
    EXPECT_EQ(createViewSql(QStringLiteral("v"), QStringLiteral(" SELECT 1 ;; \n")),
              QStringLiteral("CREATE VIEW \"v\" AS SELECT 1"));
    EXPECT_EQ(dropObjectSql(SchemaObject::Kind::Trigger, QStringLiteral("t\"r")),
              QStringLiteral("DROP TRIGGER \"t\"\"r\""));
    EXPECT_EQ(renameTableSql(QStringLiteral("a"), QStringLiteral("新表")),
              QStringLiteral("ALTER TABLE \"a\" RENAME TO \"新表\""));
}

TEST_F(SchemaObjectsTest, ListsEveryObjectByKindWithItsTableButNotSqlitesOwn) {
    QStringList listed;
    for (const SchemaObject& o : readSchemaObjects(db))
        listed << kindTitle(o.kind) + QLatin1Char(':') + o.name + QLatin1Char('@') + o.table;
    EXPECT_EQ(listed, (QStringList{QStringLiteral("表:c@c"), QStringLiteral("表:lone@lone"),
                                   QStringLiteral("表:p@p"), QStringLiteral("视图:pv@pv"),
                                   QStringLiteral("视图:pvv@pvv"), QStringLiteral("索引:c_x@c"),
                                   QStringLiteral("触发器:lone_t@lone")}));
    EXPECT_TRUE(readSchemaObjects(db).first().sql.startsWith(QLatin1String("CREATE TABLE c")));
}

TEST_F(SchemaObjectsTest, DependentsAreNamedAndTheProbeChangesNothing) {
    EXPECT_EQ(objectsDependingOn(db, object(SchemaObject::Kind::Table, "p")),
              (QStringList{QStringLiteral("表 c（外键）"), QStringLiteral("视图 pv"),
                           QStringLiteral("视图 pvv")}));
    EXPECT_EQ(objectsDependingOn(db, object(SchemaObject::Kind::View, "pv")),
              QStringList{QStringLiteral("视图 pvv")});
    EXPECT_TRUE(objectsDependingOn(db, object(SchemaObject::Kind::Table, "lone")).isEmpty());
    EXPECT_TRUE(objectsDependingOn(db, object(SchemaObject::Kind::Index, "c_x")).isEmpty());
    EXPECT_EQ(readSchemaObjects(db).size(), 7);
    EXPECT_FALSE(db.inTransaction());
    EXPECT_EQ(selectRows(file, QStringLiteral("SELECT count(*) FROM sqlite_master")),
              QStringList{QStringLiteral("8")}); // with the constraint's own index
}

TEST_F(SchemaObjectsTest, RelationsOfATableListIndexesTriggersAndKeysBothWays) {
    runSql(db, QStringLiteral("CREATE UNIQUE INDEX p_name ON p(name DESC, id) WHERE name <> '';"
                              "CREATE TRIGGER p_t BEFORE DELETE ON p BEGIN SELECT 1; END;"
                              "CREATE TABLE q(k, FOREIGN KEY(k) REFERENCES c(y));"));
    const TableRelations p = readTableRelations(db, QStringLiteral("p"));
    EXPECT_EQ(p.indexes,
              QStringList{QStringLiteral("p_name (name DESC, id) UNIQUE WHERE name <> ''")});
    EXPECT_EQ(p.triggers, QStringList{QStringLiteral("p_t")});
    EXPECT_TRUE(p.foreignKeys.isEmpty());
    EXPECT_EQ(p.referencedBy, QStringList{QStringLiteral("c(x) → id")});

    const TableRelations c = readTableRelations(db, QStringLiteral("c"));
    EXPECT_EQ(c.indexes, (QStringList{QStringLiteral("c_x (x)"),
                                      QStringLiteral("sqlite_autoindex_c_1 (y) UNIQUE（约束）")}));
    EXPECT_EQ(c.foreignKeys, QStringList{QStringLiteral("x → p(id)")});
    EXPECT_EQ(c.referencedBy, QStringList{QStringLiteral("q(k) → y")});
    EXPECT_TRUE(c.triggers.isEmpty());
}
