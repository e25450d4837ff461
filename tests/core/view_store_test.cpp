// A view's rows made into temporary tables for the data tab: an order waits for the whole store
// and then holds the view's rows in that order, ties in the view's own; the store is read once
// for every order; dropping removes both tables and leaves the temporary database's journal mode
// as it was.
#include "connection/AppError.h"
#include "connection/Connection.h"
#include "rows/ViewStore.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace {

using namespace std::chrono_literals;

class ViewStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        file = dir.file(QStringLiteral("v.db"));
        // Many ties in b, so that an order that broke them otherwise would show.
        runSql(file, QStringLiteral("CREATE TABLE t(a INTEGER PRIMARY KEY, b INT, c TEXT);"
                                    "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 "
                                    "FROM n WHERE i < 3000) "
                                    "INSERT INTO t SELECT i, i % 7, 'c' || (i * 37 % 1000) FROM n;"
                                    "CREATE VIEW v AS SELECT c, b FROM t ORDER BY c DESC, a;"));
        db.setDatabase(file);
        db.open();
    }
    QStringList rows(const QString& sql) {
        const ResultSet r = db.fetch(sql);
        QStringList out;
        for (int i = 0; i < r.rowCount(); ++i)
            out << r.text(i, 0) + QLatin1Char('|') + r.text(i, 1);
        return out;
    }
    QStringList tables() {
        const ResultSet r = db.fetch(QStringLiteral(
            "SELECT name FROM temp.sqlite_master WHERE type = 'table' ORDER BY name"));
        QStringList out;
        for (int i = 0; i < r.rowCount(); ++i)
            out << r.text(i, 0);
        return out;
    }
    // Copies slices until the store is whole.
    static void copyAll(ViewStore& store) {
        while (store.isCopying())
            if (store.copy(5ms).copied == 0)
                std::this_thread::yield(); // rows still being read
    }

    TempDir dir;
    QString file;
    Connection db;
    const QString view = QStringLiteral("v");
    const QString store = QLatin1String(ViewStore::kViewStore);
    const QString ordered = QLatin1String(ViewStore::kOrderedViewStore);
};

TEST_F(ViewStoreTest, anOrderWaitsForTheWholeStoreThenHoldsTheViewsRowsInThatOrder) {
    ViewStore s(db);
    EXPECT_EQ(s.prepare(view, 1, true, false), store);
    EXPECT_TRUE(s.isOrderWaiting());
    EXPECT_TRUE(s.isPending());
    bool ready = false;
    while (!ready) {
        const ViewStore::Slice slice = s.copy(5ms);
        EXPECT_FALSE(slice.failure);
        ready = slice.orderReady;
        if (slice.copied == 0 && !ready)
            std::this_thread::yield();
    }
    EXPECT_FALSE(s.isCopying());
    EXPECT_EQ(rows(QStringLiteral("SELECT * FROM temp.") + store),
              rows(QStringLiteral("SELECT * FROM v")));

    // The whole store is there: the order is read from it, not from the view again.
    runSql(file, QStringLiteral("DELETE FROM t"));
    EXPECT_EQ(s.prepare(view, 1, true, true), ordered);
    EXPECT_FALSE(s.isPending());
    const QStringList expected = rows(
        QStringLiteral("SELECT c, b FROM (SELECT rowid AS r, * FROM temp.") + store +
        QStringLiteral(") ORDER BY b DESC, r"));
    EXPECT_EQ(expected.size(), 3000);
    EXPECT_EQ(rows(QStringLiteral("SELECT * FROM temp.") + ordered), expected);
    EXPECT_EQ(tables(), (QStringList{store, ordered}));

    // Back to the view's own order: the ordered store goes; without keep, the view is read anew.
    EXPECT_EQ(s.prepare(view, -1, false, true), store);
    EXPECT_EQ(tables(), QStringList{store});
    EXPECT_THROW(s.prepare(view, 2, false, true), AppError); // the view has two columns
    EXPECT_EQ(s.prepare(view, -1, false, false), store);
    copyAll(s);
    EXPECT_TRUE(rows(QStringLiteral("SELECT * FROM temp.") + store).isEmpty());
}

TEST_F(ViewStoreTest, droppingRemovesBothTablesAndKeepsTheTemporaryJournalMode) {
    db.execute(QStringLiteral("PRAGMA temp.journal_mode = TRUNCATE"));
    for (const bool inTransaction : {false, true}) {
        SCOPED_TRACE(inTransaction ? "in a transaction" : "outside one");
        ViewStore s(db);
        s.prepare(view, -1, false, false);
        copyAll(s);
        s.prepare(view, 0, false, true);
        ASSERT_EQ(tables(), (QStringList{store, ordered}));
        if (inTransaction)
            db.execute(QStringLiteral("BEGIN"));
        s.drop();
        EXPECT_TRUE(tables().isEmpty());
        EXPECT_FALSE(s.isPending());
        if (inTransaction)
            db.execute(QStringLiteral("COMMIT"));
        EXPECT_EQ(db.fetch(QStringLiteral("PRAGMA temp.journal_mode")).text(0, 0),
                  QStringLiteral("truncate"));
    }
}

} // namespace
