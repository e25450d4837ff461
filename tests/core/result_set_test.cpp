#include "connection/Connection.h"
#include "connection/ResultSet.h"
#include "connection/SqliteDatabase.h"
#include "connection/SqliteLibrary.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

TEST(ResultSet, keepsEveryTypeOfValueAndMixedColumns) {
    TempDir dir;
    const QString file = dir.file(QStringLiteral("r.sqb"));
    runSql(file, QStringLiteral("create table t(v);"
                                "insert into t values(9223372036854775807);"
                                "insert into t values(-1.5);"
                                "insert into t values('中文 text');"
                                "insert into t values(x'00ff');"
                                "insert into t values(null);"
                                "insert into t values(zeroblob(100000));"));
    Connection db;
    db.setDatabase(file);
    const ResultSet rows = db.fetch(QStringLiteral("select v from t order by rowid"));
    ASSERT_EQ(rows.rowCount(), 6);
    using T = ResultSet::Type;
    EXPECT_EQ(rows.type(0, 0), T::Integer);
    EXPECT_EQ(rows.integer(0, 0), 9223372036854775807LL);
    EXPECT_EQ(rows.real(1, 0), -1.5);
    EXPECT_EQ(rows.text(2, 0), QStringLiteral("中文 text"));
    EXPECT_EQ(rows.type(3, 0), T::Blob);
    EXPECT_EQ(rows.bytes(3, 0).toByteArray(), QByteArray("\x00\xff", 2));
    EXPECT_TRUE(rows.isNull(4, 0));
    EXPECT_EQ(rows.bytes(5, 0).size(), 100000);
}

TEST(ResultSet, aLibraryWithoutValueEntryPointsStoresTheSameCells) {
    // Both engines read a cell's value once; a library without those entry points asks the
    // statement for each part of the cell, and must store the same.
    TempDir dir;
    const QString file = dir.file(QStringLiteral("r.sqb"));
    runSql(file, QStringLiteral("create table t(v);"
                                "insert into t values(-9223372036854775807 - 1), (2.5e-300), "
                                "('中文'), (''), (x''), (x'00ff'), (null), (zeroblob(20000));"));
    SqliteLibrary library(QStringLiteral("libsqlite3.so.0"));
    ASSERT_NE(library.api().column_value, nullptr);
    SqliteApi without = library.api();
    without.column_value = nullptr;
    SqliteDatabase db(library.api(), file, SQLITE_OPEN_READONLY);
    ResultSet once({{QStringLiteral("v"), {}}});
    ResultSet parts({{QStringLiteral("v"), {}}});
    sqlite3_stmt* stmt = nullptr;
    ASSERT_EQ(
        library.api().prepare_v2(db.handle(), "select v from t order by rowid", -1, &stmt, nullptr),
        SQLITE_OK);
    while (library.api().step(stmt) == SQLITE_ROW) {
        once.appendRow(library.api(), stmt);
        parts.appendRow(without, stmt);
    }
    library.api().finalize(stmt);
    ASSERT_EQ(once.rowCount(), 8);
    ASSERT_EQ(parts.rowCount(), 8);
    for (int r = 0; r < 8; ++r) {
        EXPECT_EQ(once.type(r, 0), parts.type(r, 0)) << r;
        EXPECT_EQ(once.integer(r, 0), parts.integer(r, 0)) << r;
        EXPECT_EQ(once.real(r, 0), parts.real(r, 0)) << r;
        EXPECT_EQ(once.bytes(r, 0).toByteArray(), parts.bytes(r, 0).toByteArray()) << r;
    }
    EXPECT_EQ(once.integer(0, 0), INT64_MIN);
    EXPECT_EQ(once.real(1, 0), 2.5e-300);
    EXPECT_EQ(once.text(2, 0), QStringLiteral("中文"));
    EXPECT_EQ(once.type(4, 0), ResultSet::Type::Blob);
    EXPECT_EQ(once.bytes(5, 0).toByteArray(), QByteArray("\x00\xff", 2));
    EXPECT_TRUE(once.isNull(6, 0));
    EXPECT_EQ(once.bytes(7, 0).size(), 20000);
}

TEST(ResultSet, rowsCanBeInsertedChangedAndRemoved) {
    ResultSet rows({{QStringLiteral("a"), {}}, {QStringLiteral("b"), {}}});
    const std::int64_t r0 = rows.appendNullRow();
    rows.setValue(r0, 0, CellValue::fromInteger(1));
    rows.setValue(r0, 1, CellValue::fromText(QStringLiteral("one")));
    const std::int64_t r1 = rows.appendNullRow();
    rows.setValue(r1, 0, CellValue::fromInteger(3));
    rows.insertNullRow(1);
    rows.setValue(1, 0, CellValue::fromReal(2.5));
    ASSERT_EQ(rows.rowCount(), 3);
    EXPECT_EQ(rows.text(0, 1), QStringLiteral("one"));
    EXPECT_EQ(rows.real(1, 0), 2.5);
    EXPECT_TRUE(rows.isNull(1, 1));
    EXPECT_EQ(rows.integer(2, 0), 3);
    rows.removeRow(0);
    EXPECT_EQ(rows.rowCount(), 2);
    EXPECT_EQ(rows.real(0, 0), 2.5);
    rows.setValue(1, 1, CellValue::fromText(QStringLiteral("three")));
    EXPECT_EQ(rows.text(1, 1), QStringLiteral("three"));
    EXPECT_TRUE(rows.isNull(0, 1));
}

TEST(ResultSet, largeValuesAreHeldOnceBesideSmallOnesOfEverySize) {
    TempDir dir;
    const QString file = dir.file(QStringLiteral("r.sqb"));
    const qint64 shared = static_cast<qint64>(ResultSet::kSharedBytes);
    // Sizes on each side of the limits of the chunked, own-chunk and shared values.
    const qint64 sizes[] = {0, 3, 16 * 1024 - 1, 16 * 1024, shared - 1, shared, shared * 3};
    QString sql = QStringLiteral("create table t(v);");
    for (const qint64 n : sizes)
        sql += n > 0 ? QStringLiteral("insert into t values(randomblob(%1));").arg(n)
                     : QStringLiteral("insert into t values(x'');");
    runSql(file, sql);
    Connection db;
    db.setDatabase(file);
    const ResultSet stored = db.fetch(QStringLiteral("select v from t order by rowid"));
    const ResultSet hexes = db.fetch(QStringLiteral("select hex(v) from t order by rowid"));
    ResultSet given({{QStringLiteral("v"), {}}});
    for (int i = 0; i < static_cast<int>(std::size(sizes)); ++i) {
        SCOPED_TRACE(sizes[i]);
        const CellValue v = stored.value(i, 0);
        ASSERT_EQ(v.bytes.size(), sizes[i]);
        EXPECT_EQ(v.bytes.toHex().toUpper(), hexes.bytes(i, 0).toByteArray());
        EXPECT_EQ(stored.bytes(i, 0), v.bytes);
        // A large value read is shared by every reader; a value given is kept as given.
        const bool large = sizes[i] >= shared || sizes[i] == 0; // empty ones share trivially
        EXPECT_EQ(stored.value(i, 0).bytes.isSharedWith(v.bytes), large);
        given.setValue(given.appendNullRow(), 0, v);
        EXPECT_EQ(given.value(i, 0).bytes.isSharedWith(v.bytes), large);
        EXPECT_EQ(given.value(i, 0).bytes, v.bytes);
    }
    given.clearRows();
    EXPECT_EQ(given.rowCount(), 0);
}
