#include "connection/Connection.h"
#include "connection/Query.h"
#include "support/TempDir.h"
#include "grid/ResultGridModel.h"

#include <QAbstractItemModelTester>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

// Runs the event loop until `done` holds (or a minute has passed).
template <typename Pred> bool runUntil(Pred done) {
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < 60000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

class ResultGridModelTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        static int argc = 1;
        static char name[] = "result_grid_model_test";
        static char* argv[] = {name, nullptr};
        if (!QCoreApplication::instance())
            new QCoreApplication(argc, argv);
    }
    void SetUp() override {
        file = dir.file(QStringLiteral("q.sqb"));
        runSql(file,
               QStringLiteral("CREATE TABLE t(id INTEGER, name VARCHAR(4), note TEXT, price MONEY);"
                              "INSERT INTO t VALUES(1, 'abcdefgh', 'long', 2.5);"
                              "INSERT INTO t VALUES(2, '中文字', NULL, 3);"));
        db.setDatabase(file);
    }
    QString cell(int row, int col) const { return model->data(model->index(row, col)).toString(); }
    QString title(int col) const { return model->headerData(col, Qt::Horizontal).toString(); }
    void run(const QString& sql) {
        query.setSql(sql);
        query.execSql();
    }

    TempDir dir;
    QString file;
    Connection db;
    Query query{db};
    std::unique_ptr<ResultGridModel> model = std::make_unique<ResultGridModel>(query);
    QAbstractItemModelTester tester{model.get(),
                                    QAbstractItemModelTester::FailureReportingMode::Fatal};
};

TEST_F(ResultGridModelTest, IsEmptyWhileTheQueryIsClosed) {
    EXPECT_EQ(model->rowCount(), 0);
    EXPECT_EQ(model->columnCount(), 0);
    run(QStringLiteral("SELECT * FROM t"));
    query.close();
    EXPECT_EQ(model->rowCount(), 0);
    EXPECT_EQ(model->columnCount(), 0);
}

TEST_F(ResultGridModelTest, ShowsCellsByDeclaredType) {
    run(QStringLiteral("SELECT * FROM t"));
    ASSERT_EQ(model->rowCount(), 2);
    ASSERT_EQ(model->columnCount(), 4);
    EXPECT_EQ(title(1), QStringLiteral("name"));
    EXPECT_EQ(cell(0, 0), QStringLiteral("1"));
    EXPECT_EQ(cell(0, 1), QStringLiteral("abcd")); // VARCHAR(4) cut in bytes
    EXPECT_EQ(cell(1, 1), QStringLiteral("中文")); // two bytes per Chinese character
    EXPECT_EQ(cell(0, 2), QStringLiteral("(MEMO)"));
    EXPECT_EQ(cell(1, 2), QStringLiteral("(MEMO)")); // also when null
    EXPECT_EQ(cell(0, 3), QStringLiteral("2.50"));
    EXPECT_FALSE(model->flags(model->index(0, 0)) & Qt::ItemIsEditable);
}

TEST_F(ResultGridModelTest, ShowsTheRowsOfARunningStatementAsTheyCome) {
    // An endless statement: its rows are shown while it runs, across many screenfuls of them.
    query.setSql(QStringLiteral("WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c) "
                                "SELECT x AS n, 'r' || x AS s FROM c"));
    query.start();
    ASSERT_TRUE(runUntil([&] { return model->totalRows() >= 5000; }));
    ASSERT_TRUE(query.isRunning());
    const std::int64_t shown = model->totalRows();
    for (const std::int64_t r : {std::int64_t{0}, std::int64_t{63}, std::int64_t{64},
                                 std::int64_t{4095}, shown - 1, std::int64_t{1}}) {
        EXPECT_EQ(model->sourceData(r, 0, Qt::DisplayRole).toString(), QString::number(r + 1)) << r;
        EXPECT_EQ(model->sourceData(r, 1, Qt::DisplayRole).toString(),
                  QStringLiteral("r") + QString::number(r + 1))
            << r;
    }
    EXPECT_FALSE(model->sourceData(shown, 0, Qt::DisplayRole).isValid()); // not announced yet
    query.stop();
    ASSERT_TRUE(runUntil([&] { return !query.isRunning(); }));
    EXPECT_GE(model->totalRows(), shown);
    EXPECT_EQ(model->sourceData(shown - 1, 1, Qt::DisplayRole).toString(),
              QStringLiteral("r") + QString::number(shown));
}

TEST_F(ResultGridModelTest, HidesRowidColumnsAndNumbersDuplicateTitles) {
    run(QStringLiteral("SELECT id, rowid, id, ROWID, id AS ID, name FROM t"));
    ASSERT_EQ(model->columnCount(), 4);
    EXPECT_EQ(title(0), QStringLiteral("id"));
    EXPECT_EQ(title(1), QStringLiteral("id_1"));
    EXPECT_EQ(title(2), QStringLiteral("ID_2"));
    EXPECT_EQ(title(3), QStringLiteral("name"));
}

TEST_F(ResultGridModelTest, ShowsAnExpressionAsTextOfAtMost255Bytes) {
    run(QStringLiteral("SELECT count(*), printf('%.300c', 'x') FROM t"));
    EXPECT_EQ(cell(0, 0), QStringLiteral("2"));
    EXPECT_EQ(cell(0, 1), QString(255, QLatin1Char('x')));
}

TEST_F(ResultGridModelTest, KeepsTheTitlesWithoutRowsAfterAStatementWithoutColumns) {
    run(QStringLiteral("SELECT id, name FROM t"));
    QSignalSpy resets(model.get(), &QAbstractItemModel::modelReset);
    run(QStringLiteral("DELETE FROM t WHERE id = 1"));
    EXPECT_GE(resets.count(), 1);
    EXPECT_EQ(model->rowCount(), 0);
    ASSERT_EQ(model->columnCount(), 2);
    EXPECT_EQ(title(1), QStringLiteral("name"));
    run(QStringLiteral("SELECT * FROM t"));
    EXPECT_EQ(model->rowCount(), 1);
}

TEST_F(ResultGridModelTest, FollowsTheQueryWhenTheConnectionCloses) {
    run(QStringLiteral("SELECT * FROM t"));
    db.close();
    EXPECT_EQ(model->rowCount(), 0);
    EXPECT_EQ(model->columnCount(), 0);
}

TEST_F(ResultGridModelTest, ShowsAQueryThatWasOpenBeforeTheModelWasMade) {
    run(QStringLiteral("SELECT * FROM t"));
    ResultGridModel late(query);
    QAbstractItemModelTester lateTester(&late,
                                        QAbstractItemModelTester::FailureReportingMode::Fatal);
    EXPECT_EQ(late.rowCount(), 2);
    EXPECT_EQ(late.columnCount(), 4);
}

} // namespace
