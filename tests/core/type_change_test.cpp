// What a new column type does to stored values, by SQLite's affinity rules, checked against the
// engine itself, on a plain and on an encrypted file.
#include "columns/TableRebuildJob.h"
#include "columns/TypeChange.h"
#include "connection/Connection.h"
#include "connection/ResultSet.h"
#include "support/Engines.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <algorithm>
#include <chrono>

namespace {

QString q(const char* s) {
    return QString::fromUtf8(s);
}

class OnEngine : public ::testing::TestWithParam<Engine> {
protected:
    void SetUp() override {
        m_db.setDatabase(m_dir.file(QStringLiteral("types.db")));
        m_db.setPassword(q(GetParam().key));
        m_db.open();
    }
    TempDir m_dir;
    Connection m_db;
};

// CAST(x AS type) converts by the type's affinity; what it makes of a text with a fraction and
// of an integer tells the five affinities apart.
Affinity affinityByCast(Connection& db, const QString& type) {
    const ResultSet r =
        db.fetch(QStringLiteral("SELECT typeof(CAST('1.5' AS ") + type +
                 QStringLiteral(")), typeof(CAST(1 AS ") + type + QStringLiteral("))"));
    const QString both = r.text(0, 0) + QLatin1Char('|') + r.text(0, 1);
    if (both == QLatin1String("integer|integer"))
        return Affinity::Integer;
    if (both == QLatin1String("real|real"))
        return Affinity::Real;
    if (both == QLatin1String("real|integer"))
        return Affinity::Numeric;
    if (both == QLatin1String("text|text"))
        return Affinity::Text;
    EXPECT_EQ(both, QStringLiteral("blob|blob")) << type.toStdString();
    return Affinity::Blob;
}

TEST_P(OnEngine, theAffinityOfADeclaredTypeIsTheOneSqliteGivesIt) {
    const struct {
        const char* type;
        Affinity affinity;
    } cases[] = {
        {"INTEGER", Affinity::Integer},
        {"int", Affinity::Integer},
        {"UNSIGNED BIG INT", Affinity::Integer},
        {"FLOATING POINT", Affinity::Integer}, // "INT" in POINT comes first
        {"CHARINT", Affinity::Integer},
        {"VARCHAR(20)", Affinity::Text},
        {"NATIVE CHARACTER(70)", Affinity::Text},
        {"clob", Affinity::Text},
        {"TEXTBLOB", Affinity::Text},
        {"BLOB", Affinity::Blob},
        {"REALBLOB", Affinity::Blob},
        {"REAL", Affinity::Real},
        {"DOUBLE PRECISION", Affinity::Real},
        {"Float", Affinity::Real},
        {"NUMERIC", Affinity::Numeric},
        {"DECIMAL(10,5)", Affinity::Numeric},
        {"BOOLEAN", Affinity::Numeric},
        {"DATETIME", Affinity::Numeric},
        {"STRING", Affinity::Numeric},
        {"\"custom type\"", Affinity::Numeric},
        {"ınt", Affinity::Numeric}, // a dotless i is no ASCII I
    };
    for (const auto& c : cases) {
        EXPECT_EQ(affinityOfType(q(c.type)), c.affinity) << c.type;
        EXPECT_EQ(affinityByCast(m_db, q(c.type)), c.affinity) << c.type;
    }
    EXPECT_EQ(affinityOfType(QString()), Affinity::Blob);
}

// Values of every kind in a column without type, which stores each as it comes.
const char* kValues = R"sql(CREATE TABLE t(id INTEGER PRIMARY KEY, v);
INSERT INTO t(v) VALUES('abc'), ('007'), ('12'), (' 12 '), ('1.5'), ('1.50'), ('3.0e+5'), (1.5),
  (3.0), (7), (x'01'), (NULL), (0.1 + 0.2), (9007199254740993);)sql";

struct Expected {
    const char* type;
    std::int64_t unconverted;
    std::int64_t altered;
    const char* accepted; // the storage classes a converted value has, as an SQL list
    const char* description;
};

const Expected kExpected[] = {
    {"INTEGER", 6, 3, "('integer')",
     "6 个值不能转换为 INTEGER，将按原样保存（例如 rowid 1 的 'abc'）；3 个值转换后会改变（例如 "
     "rowid 2 的 '007' 将变为 7）。"},
    {"DOUBLE", 2, 5, "('real')",
     "2 个值不能转换为 DOUBLE，将按原样保存（例如 rowid 1 的 'abc'）；5 个值转换后会改变（例如 "
     "rowid 2 的 '007' 将变为 7.0）。"},
    {"DECIMAL(10,2)", 2, 4, "('integer','real')",
     "2 个值不能转换为 DECIMAL(10,2)，将按原样保存（例如 rowid 1 的 'abc'）；4 个值转换后会改变"
     "（例如 rowid 2 的 '007' 将变为 7）。"},
    {"VARCHAR(10)", 1, 1, "('text')",
     "1 个值不能转换为 VARCHAR(10)，将按原样保存（例如 rowid 11 的 X'01'）；1 个值转换后会改变"
     "（例如 rowid 13 的 3.00000000000000044408e-01 将变为 '0.3'）。"},
    {"BLOB", 0, 0, "('null','integer','real','text','blob')", ""},
};

TEST_P(OnEngine, aTypeChangeCountsTheValuesThatWouldNotConvertOrWouldChange) {
    runSql(m_db, q(kValues));
    const QString before =
        m_db.fetch(QStringLiteral("SELECT group_concat(quote(v)) FROM t")).text(0, 0);
    for (const Expected& e : kExpected) {
        const TypeChangeEffect effect =
            typeChangeEffect(m_db, QStringLiteral("t"), QStringLiteral("v"), q(e.type));
        EXPECT_EQ(effect.unconverted, e.unconverted) << e.type;
        EXPECT_EQ(effect.altered, e.altered) << e.type;
        EXPECT_EQ(effect.changesValues(), e.unconverted + e.altered > 0) << e.type;
        EXPECT_EQ(effect.description, q(e.description)) << e.type;
        EXPECT_FALSE(effect.strict);
    }
    // The survey changed nothing and left no scratch table behind.
    EXPECT_EQ(m_db.fetch(QStringLiteral("SELECT group_concat(quote(v)) FROM t")).text(0, 0),
              before);
    EXPECT_EQ(m_db.fetch(QStringLiteral("SELECT count(*) FROM sqlite_temp_master")).integer(0, 0),
              0);
}

// The engine's own conversion, in the rebuilt table, leaves exactly the counted values
// unconverted.
TEST_P(OnEngine, theRebuiltColumnHoldsAsManyUnconvertedValuesAsCounted) {
    for (const Expected& e : kExpected) {
        m_db.execute(QStringLiteral("DROP TABLE IF EXISTS t"));
        runSql(m_db, q(kValues));
        const TypeChangeEffect effect =
            typeChangeEffect(m_db, QStringLiteral("t"), QStringLiteral("v"), q(e.type));
        const ColumnValues was{QStringLiteral("v"), QString(), QString(), false};
        ColumnValues now = was;
        now.type = q(e.type);
        TableRebuildJob job(m_db, QStringLiteral("t"), QStringLiteral("v"), ColumnChange{was, now});
        job.runToEnd();
        ASSERT_EQ(job.state(), TableRebuildJob::State::Committed) << job.error().toStdString();
        EXPECT_EQ(m_db.fetch(QStringLiteral("SELECT count(*) FROM t WHERE typeof(v) NOT IN ") +
                             q(e.accepted) + QStringLiteral(" AND v IS NOT NULL"))
                      .integer(0, 0),
                  effect.unconverted)
            << e.type;
    }
}

INSTANTIATE_TEST_SUITE_P(Engines, OnEngine, ::testing::ValuesIn(kEngines),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(TypeChange, aStrictTableSaysTheUnconvertedValuesWouldStopTheChange) {
    TempDir dir;
    Connection db;
    db.setDatabase(dir.file(QStringLiteral("strict.db")));
    db.open();
    runSql(db, QStringLiteral("CREATE TABLE t(a TEXT, b ANY) STRICT;"
                              "INSERT INTO t VALUES('x', 'y'), ('5', 'z');"));
    const TypeChangeEffect intoInt =
        typeChangeEffect(db, QStringLiteral("t"), QStringLiteral("a"), QStringLiteral("INT"));
    EXPECT_TRUE(intoInt.strict);
    EXPECT_EQ(intoInt.unconverted, 1);
    EXPECT_EQ(intoInt.description,
              QStringLiteral("1 个值不能转换为 INT，STRICT 表将拒绝修改（例如 rowid 1 的 'x'）。"));
    const TypeChangeEffect intoAny =
        typeChangeEffect(db, QStringLiteral("t"), QStringLiteral("a"), QStringLiteral("ANY"));
    EXPECT_FALSE(intoAny.changesValues());
}

TEST(TypeChange, aSurveyAdvancesInSlicesAndCountsEveryRow) {
    TempDir dir;
    Connection db;
    db.setDatabase(dir.file(QStringLiteral("slices.db")));
    db.open();
    runSql(db,
           QStringLiteral(
               "CREATE TABLE t(v TEXT);"
               "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 30000) "
               "INSERT INTO t SELECT CASE i % 3 WHEN 0 THEN 'x' || i WHEN 1 THEN '0' || i "
               "ELSE i END FROM n;"));
    TypeChangeSurvey survey(db, QStringLiteral("t"), QStringLiteral("v"), QStringLiteral("INT"));
    std::vector<std::int64_t> looked;
    while (!survey.step(std::chrono::milliseconds(1)))
        looked.push_back(survey.progress().looked);
    EXPECT_GT(looked.size(), 3u);
    EXPECT_TRUE(std::is_sorted(looked.begin(), looked.end()));
    EXPECT_EQ(survey.progress().looked, 30000);
    EXPECT_EQ(survey.progress().total, 30000);
    const TypeChangeEffect sliced = survey.effect();
    EXPECT_EQ(sliced.unconverted, 10000);
    EXPECT_EQ(sliced.altered, 10000);
    EXPECT_EQ(
        sliced.description,
        QStringLiteral("10000 个值不能转换为 INT，将按原样保存（例如 rowid 3 的 'x3'）；10000 "
                       "个值转换后会改变（例如 rowid 1 的 '01' 将变为 1）。"));
}

} // namespace
