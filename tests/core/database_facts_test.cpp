#include "connection/Connection.h"
#include "schema/DatabaseFacts.h"
#include "support/Engines.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

namespace {

QString fromUtf8(const char* s) {
    return QString::fromUtf8(s);
}

class DatabaseFactsTest : public testing::TestWithParam<Engine> {
protected:
    QString key() const { return fromUtf8(GetParam().key); }
    // Opens `file` as the program does.
    void open() {
        db.setDatabase(file);
        db.setPassword(key());
        db.open();
    }
    TempDir dir;
    QString file = dir.file(QStringLiteral("facts.db"));
    Connection db;
};

QString factValue(const QList<DatabaseFact>& facts, const char* name) {
    for (const DatabaseFact& f : facts)
        if (f.name == fromUtf8(name))
            return f.value;
    return QStringLiteral("<missing>");
}

} // namespace

TEST(IntegrityLine, NamesTheTableAndRowOfEachKindOfProblem) {
    const QHash<QString, QString> indexes = {{QStringLiteral("idx_b"), QStringLiteral("t")}};
    struct Case {
        const char* line;
        const char* table;
        std::int64_t row;
    };
    const Case cases[] = {
        {"*** in database main ***\nrow 3 missing from index idx_b", "t", 3},
        {"row 12 missing from index IDX_B", "t", 12},
        {"wrong # of entries in index idx_b", "t", -1},
        {"non-unique entry in index gone", "gone", -1},
        {"NULL value in people.name", "people", -1},
        {"CHECK constraint failed in orders", "orders", -1},
        {"On tree page 4 cell 0: invalid page number 99", "", -1},
    };
    for (const Case& c : cases) {
        const IntegrityProblem p = integrityProblemFromLine(fromUtf8(c.line), indexes);
        EXPECT_EQ(p.table, fromUtf8(c.table)) << c.line;
        EXPECT_EQ(p.row, c.row) << c.line;
        EXPECT_FALSE(p.description.startsWith(QLatin1String("***"))) << c.line;
    }
}

TEST(IntegrityRows, OnlyASingleOkIsSoundAndAFailureIsAProblem) {
    const auto lines = [](const QStringList& texts) {
        ResultSet rows({ResultColumn{QStringLiteral("integrity_check"), QString()}});
        for (const QString& t : texts)
            rows.setValue(rows.appendNullRow(), 0, CellValue::fromText(t));
        return rows;
    };
    const QString failed = QStringLiteral("PRAGMA integrity_check 未能执行完：");
    struct Case {
        QStringList rows;
        std::optional<QString> failure;
        QStringList problems;
    };
    const Case cases[] = {
        {{QStringLiteral("ok")}, std::nullopt, {}},
        {{QStringLiteral("ok")},
         QStringLiteral("interrupted"),
         {QStringLiteral("ok"), failed + QStringLiteral("interrupted")}},
        {{QStringLiteral(
             "*** in database main ***\nPage 4: btreeInitPage() returns error code 11")},
         QStringLiteral("database disk image is malformed"),
         {QStringLiteral("Page 4: btreeInitPage() returns error code 11"),
          failed + QStringLiteral("database disk image is malformed")}},
        {{}, std::nullopt, {failed + QStringLiteral("没有返回结果")}},
        {{},
         QStringLiteral("file is not a database"),
         {failed + QStringLiteral("file is not a database")}},
    };
    for (const Case& c : cases) {
        QStringList found;
        for (const IntegrityProblem& p : integrityProblems(lines(c.rows), {}, c.failure))
            found << p.description;
        EXPECT_EQ(found, c.problems) << c.rows.join(QLatin1Char('/')).toStdString();
    }
}

TEST(DamagedFile, TheCheckListsTheLinesBeforeItsFailureAndTheFailure) {
    TempDir dir;
    const QString file = dir.file(QStringLiteral("damaged.db"));
    writeFileWithDamagedTablePage(file);
    Connection db;
    db.setDatabase(file);
    db.open();
    QStringList found;
    for (const IntegrityProblem& p : checkIntegrity(db))
        found << p.description;
    EXPECT_EQ(found, (QStringList{QStringLiteral("Page 4: btreeInitPage() returns error code 11"),
                                  QStringLiteral("PRAGMA integrity_check 未能执行完：database disk "
                                                 "image is malformed")}));
}

TEST_P(DatabaseFactsTest, SoundFileHasNoProblems) {
    runSql(file,
           QStringLiteral("CREATE TABLE p(id INTEGER PRIMARY KEY); CREATE TABLE c(x REFERENCES "
                          "p(id)); CREATE INDEX cx ON c(x); INSERT INTO p VALUES(1); INSERT INTO "
                          "c VALUES(1);"),
           key());
    open();
    EXPECT_TRUE(checkIntegrity(db).isEmpty());
}

TEST_P(DatabaseFactsTest, PlantedFaultsAreListedWithTableAndRow) {
    // The index is declared over another column than its entries hold: every row is missing
    // from it. A child row refers to a parent that does not exist.
    runSql(file,
           QStringLiteral("CREATE TABLE t(a, b); INSERT INTO t VALUES(1, 'x'), (2, 'y');"
                          "CREATE INDEX tb ON t(b);"
                          "CREATE TABLE p(id INTEGER PRIMARY KEY);"
                          "CREATE TABLE c(x REFERENCES p(id)); INSERT INTO c VALUES(7);"
                          "PRAGMA writable_schema = ON;"
                          "UPDATE sqlite_master SET sql = 'CREATE INDEX tb ON t(a)' "
                          "WHERE name = 'tb';"),
           key());
    open();
    const QList<IntegrityProblem> problems = checkIntegrity(db);
    QStringList found;
    for (const IntegrityProblem& p : problems)
        found << QStringLiteral("%1:%2").arg(p.table).arg(p.row);
    EXPECT_TRUE(found.contains(QStringLiteral("t:1")))
        << found.join(QLatin1Char(' ')).toStdString();
    EXPECT_TRUE(found.contains(QStringLiteral("t:2")))
        << found.join(QLatin1Char(' ')).toStdString();
    ASSERT_FALSE(problems.isEmpty());
    EXPECT_EQ(found.last(), QStringLiteral("c:1"));
    EXPECT_TRUE(problems.last().description.contains(QLatin1String("p")));
}

TEST_P(DatabaseFactsTest, FactsReportTheFileSettings) {
    // SQLCipher sets its page size through its own pragma: the plain page size is for plain files.
    runSql(file,
           (key().isEmpty() ? QStringLiteral("PRAGMA page_size = 8192;") : QString()) +
               QStringLiteral("PRAGMA user_version = 42; PRAGMA application_id = 1234;"
                              "CREATE TABLE t(a);"),
           key());
    open();
    const QList<DatabaseFact> facts = readDatabaseFacts(db);
    EXPECT_EQ(factValue(facts, "路径"), file);
    EXPECT_EQ(factValue(facts, "user_version"), QStringLiteral("42"));
    EXPECT_EQ(factValue(facts, "application_id"), QStringLiteral("1234"));
    EXPECT_EQ(factValue(facts, "编码"), QStringLiteral("UTF-8"));
    EXPECT_EQ(factValue(facts, "空闲页"), QStringLiteral("0"));
    EXPECT_EQ(factValue(facts, "auto_vacuum"), QStringLiteral("0 (NONE)"));
    EXPECT_TRUE(factValue(facts, "引擎版本").startsWith(QLatin1String("SQLite 3.")));
    const qint64 pageSize = factValue(facts, "页大小").toLongLong();
    const qint64 pageCount = factValue(facts, "页数").toLongLong();
    EXPECT_GT(pageCount, 0);
    EXPECT_EQ(factValue(facts, "文件大小"),
              QString::number(databaseFileSize(db)) + QStringLiteral(" 字节"));
    if (key().isEmpty()) {
        EXPECT_EQ(pageSize, 8192);
        EXPECT_EQ(pageSize * pageCount, databaseFileSize(db));
        EXPECT_EQ(factValue(facts, "加密格式"), QStringLiteral("未加密"));
        EXPECT_EQ(factValue(facts, "加密算法"), QStringLiteral("<missing>"));
    } else {
        // A new encrypted file is written in SQLCipher 4's format, and every setting is told.
        EXPECT_EQ(pageSize, 4096);
        EXPECT_EQ(factValue(facts, "加密格式"), QStringLiteral("SQLCipher 4"));
        EXPECT_EQ(factValue(facts, "加密算法"), QStringLiteral("AES-256-CBC"));
        EXPECT_EQ(factValue(facts, "密钥派生算法"), QStringLiteral("PBKDF2-HMAC-SHA512"));
        EXPECT_EQ(factValue(facts, "密钥派生迭代次数"), QStringLiteral("256000"));
        EXPECT_EQ(factValue(facts, "HMAC 算法"), QStringLiteral("HMAC-SHA512"));
        EXPECT_EQ(factValue(facts, "每页保留字节"), QStringLiteral("80"));
        EXPECT_EQ(factValue(facts, "明文头大小"), QStringLiteral("0"));
    }
    if (!key().isEmpty()) {
        for (const DatabaseFact& f : facts)
            EXPECT_FALSE(f.value.contains(key())) << f.name.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Engines, DatabaseFactsTest, testing::ValuesIn(kEngines),
                         [](const testing::TestParamInfo<Engine>& engine) {
                             return std::string(engine.param.name);
                         });
