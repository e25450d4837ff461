// Sampling rows for a chart: a table's or a view's rows read on a thread of their own (on both
// engines) and a query's result in memory give the same evenly sampled points, NULLs and other
// values that are not numbers as NaN, and a stopped reading ends with the reason.
#include "connection/Connection.h"
#include "connection/Query.h"
#include "connection/TestSeam.h"
#include "rows/PlotSample.h"
#include "support/Engines.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <thread>

namespace {

using namespace std::chrono_literals;

// Waits for the sampler's reading to end and takes every point.
PlotPoints takeAll(PlotSampler& sampler) {
    PlotPoints points;
    const auto until = std::chrono::steady_clock::now() + 60s;
    while (!sampler.isDone() && std::chrono::steady_clock::now() < until) {
        sampler.take(points);
        std::this_thread::sleep_for(1ms);
    }
    sampler.take(points);
    return points;
}

// The points as text, a point a line ("x y1 y2", NaN as "-"), to compare whole.
QStringList pointTexts(const PlotPoints& p) {
    QStringList out;
    auto text = [](double v) { return std::isnan(v) ? QStringLiteral("-") : QString::number(v); };
    for (std::int64_t r = 0; r < p.size(); ++r) {
        QStringList values{text(p.x(r))};
        for (int s = 0; s < p.yCount; ++s)
            values << text(p.y(r, s));
        out << values.join(QLatin1Char(' '));
    }
    return out;
}

TEST(PlotSample, theStepSpreadsAtMostTheAskedPointsOverTheRows) {
    struct Case {
        std::int64_t rows, maxPoints, step;
    };
    for (const Case& c :
         {Case{0, 100, 1}, Case{100, 100, 1}, Case{101, 100, 2}, Case{1000, 100, 10},
          Case{1001, 100, 11}, Case{10'000'000, 100'000, 100}, Case{5, 0, 1}}) {
        EXPECT_EQ(plotStep(c.rows, c.maxPoints), c.step) << c.rows << " / " << c.maxPoints;
        if (c.maxPoints > 0) { // every k-th row from the first: never more points than asked
            EXPECT_LE((c.rows + c.step - 1) / c.step, c.maxPoints);
        }
    }
}

TEST(PlotSample, valuesReadAsNumbersOrNot) {
    using T = CellValue::Type;
    EXPECT_EQ(plotNumber({T::Integer, -7, 0, {}}), -7.0);
    EXPECT_EQ(plotNumber({T::Real, 0, 2.5, {}}), 2.5);
    EXPECT_EQ(plotNumber({T::Text, 0, 0, " 12.5 "}), 12.5);
    EXPECT_EQ(plotNumber({T::Text, 0, 0, "1e3"}), 1000.0);
    for (const CellView& notNumber :
         {CellView{T::Null, 0, 0, {}}, CellView{T::Text, 0, 0, "12 apples"},
          CellView{T::Text, 0, 0, ""}, CellView{T::Blob, 0, 0, "\x01"}})
        EXPECT_TRUE(std::isnan(plotNumber(notNumber)));
}

class PlotSamplerTest : public ::testing::TestWithParam<Engine> {
protected:
    void SetUp() override {
        file = dir.file(QStringLiteral("plot.db"));
        // 1,005 rows: y is NULL every 4th row and a text that is no number every 10th.
        runSql(file,
               QStringLiteral("CREATE TABLE t(i INTEGER PRIMARY KEY, x REAL, y, z INTEGER);"
                              "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n "
                              "WHERE i < 1005) INSERT INTO t SELECT i, i * 0.5, "
                              "CASE WHEN i % 4 = 0 THEN NULL WHEN i % 10 = 0 THEN 'n/a' "
                              "ELSE i * 2 END, -i FROM n;"
                              "CREATE VIEW v AS SELECT x, y, z FROM t WHERE i % 2 = 1;"),
               QString::fromLatin1(GetParam().key));
        db.setDatabase(file);
        db.setPassword(QString::fromLatin1(GetParam().key));
        db.open();
    }
    TempDir dir;
    QString file;
    Connection db;
};

TEST_P(PlotSamplerTest, aTableAndItsResultGiveTheSameEvenSample) {
    const PlotRequest request{QStringLiteral("x"), {QStringLiteral("y"), QStringLiteral("z")}, 100};
    PlotSampler sampler(db, QStringLiteral("t"), request);
    const PlotPoints points = takeAll(sampler);
    ASSERT_FALSE(sampler.error()) << sampler.error()->toStdString();
    EXPECT_EQ(sampler.totalRows(), 1005);
    EXPECT_EQ(sampler.step(), 11);
    // Rows 1, 12, 23, ...: 92 of them.
    const QStringList texts = pointTexts(points);
    ASSERT_EQ(texts.size(), 92);
    EXPECT_EQ(texts[0], QStringLiteral("0.5 2 -1"));
    EXPECT_EQ(texts[1], QStringLiteral("6 - -12")); // row 12: NULL
    EXPECT_EQ(texts[3], QStringLiteral("17 68 -34"));
    EXPECT_EQ(texts[19], QStringLiteral("105 - -210"));     // row 210: 'n/a'
    EXPECT_EQ(texts[91], QStringLiteral("501 2004 -1002")); // row 1002: the last of the sample
    // The same rows read by a query give the same points.
    Query query(db);
    query.setSql(QStringLiteral("SELECT i AS rowid, x, y, z FROM t"));
    query.execSql();
    EXPECT_EQ(pointTexts(samplePlotRows(query.result(), query.recordCount(), request)), texts);
}

TEST_P(PlotSamplerTest, theRowNumberIsTheXOfAViewAndACountGivenIsTrusted) {
    PlotSampler sampler(db, QStringLiteral("v"), {QString(), {QStringLiteral("z")}, 1000}, 503);
    const QStringList texts = pointTexts(takeAll(sampler));
    ASSERT_FALSE(sampler.error());
    EXPECT_EQ(sampler.step(), 1);
    ASSERT_EQ(texts.size(), 503);
    EXPECT_EQ(texts[0], QStringLiteral("1 -1"));
    EXPECT_EQ(texts[502], QStringLiteral("503 -1005"));
}

TEST_P(PlotSamplerTest, aStoppedReadingEndsInterruptedAndAMissingTableFails) {
    db.execute(QStringLiteral("CREATE TABLE big AS WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL "
                              "SELECT i + 1 FROM n WHERE i < 50000) SELECT i AS z FROM n"));
    TestSeam::holdSamplesAfterFirstBatch = true;
    {
        PlotSampler sampler(db, QStringLiteral("big"), {QString(), {QStringLiteral("z")}, 50000});
        PlotPoints first;
        const auto until = std::chrono::steady_clock::now() + 60s;
        while (!sampler.take(first) && !sampler.isDone() &&
               std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(1ms);
        EXPECT_GT(first.size(), 0);
        sampler.stop();
        takeAll(sampler);
        EXPECT_EQ(sampler.error(), QStringLiteral("interrupted"));
        EXPECT_LT(sampler.rowsRead(), 50000);
    }
    TestSeam::holdSamplesAfterFirstBatch = false;
    PlotSampler missing(db, QStringLiteral("gone"), {QString(), {QStringLiteral("z")}, 1000});
    takeAll(missing);
    EXPECT_EQ(missing.error(), QStringLiteral("no such table: gone"));
}

INSTANTIATE_TEST_SUITE_P(Engines, PlotSamplerTest, ::testing::ValuesIn(kEngines),
                         [](const auto& test) { return std::string(test.param.name); });

} // namespace
