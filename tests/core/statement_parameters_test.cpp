// The parameters a statement names, the text it runs with them bound, and the values typed for
// them, compared with what SQLite itself numbers and binds.
#include "connection/Connection.h"
#include "connection/SqliteLibrary.h"
#include "connection/Statement.h"
#include "script/StatementParameters.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

namespace {

// A bare `?` takes one more than the highest number so far: in `?, ?5, ?` they are 1, 5 and 6. A
// new name takes the next number in the same way and a repeated name takes none, so after `:a, @b,
// $c, :a` a `?` is 4. The list follows first appearance, not number.
TEST(StatementParameters, namesFollowSqlitesNumberingAndAreListedOnce) {
    struct Case {
        const char* sql;
        QStringList names;
    };
    const Case cases[] = {
        {"SELECT 1", {}},
        {"SELECT ?, ?5, ?", {"?1", "?5", "?6"}},
        {"SELECT :a, @b, $c, :a, ?", {":a", "@b", "$c", "?4"}},
        {"SELECT ?2, ?, ?2", {"?2", "?3"}},
        // A number is one parameter however it is spelt, also one a name took.
        {"SELECT ?05, ?5, :a, ?3, ?006", {"?5", ":a", "?3"}},
        // Inside strings, quoted names and comments markers are text.
        {"SELECT ':x', \":y\", [:z], `:w` -- :c\n /* @d */, :real", {":real"}},
        // A double colon is a colon: "::x" names :x.
        {"SELECT '1'::x", {":x"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(statementParameters(QString::fromUtf8(c.sql)), c.names) << c.sql;
}

// Each value is its parameter's name plus its position in the list, so a result column tells which
// value reached it. In the first statement `?9` is fifth in the list and the last `?` becomes
// number 10, hence "?9=5" and "?10=6".
TEST(StatementParameters, boundValuesReachTheNumbersSqliteGivesTheNames) {
    TempDir dir;
    Connection db;
    db.setDatabase(dir.file(QStringLiteral("p.sqb")));
    db.open();
    const QString sql = QStringLiteral("SELECT ?, :a, ?, @b, :a, ?9, ?");
    std::map<QString, CellValue> values;
    int n = 0;
    for (const QString& name : statementParameters(sql))
        values[name] = CellValue::fromText(name + QLatin1Char('=') + QString::number(++n));
    // Declared before the statements prepared from it, so it is destroyed after them.
    ConnectionLease lease(db);
    Statement s = lease.prepare(sql);
    s.bindNamed(values);
    ASSERT_TRUE(s.step());
    QStringList got;
    for (int c = 0; c < s.columnCount(); ++c)
        got << QString::fromUtf8(s.value(c).bytes);
    EXPECT_EQ(got, (QStringList{"?1=1", ":a=2", "?3=3", "@b=4", ":a=2", "?9=5", "?10=6"}));

    // "?05" and "?5" are one parameter, and so are ":a" and the "?006" of its number.
    const QString spelt = QStringLiteral("SELECT ?05, ?5, :a, ?3, ?006");
    // Both start afresh, so no value of the first statement can be bound to the second. Here `?05`
    // takes 5 and `:a` takes 6, which `?006` then names again.
    values.clear();
    n = 0;
    for (const QString& name : statementParameters(spelt))
        values[name] = CellValue::fromText(name + QLatin1Char('=') + QString::number(++n));
    Statement t = lease.prepare(spelt);
    t.bindNamed(values);
    ASSERT_TRUE(t.step());
    got.clear();
    for (int c = 0; c < t.columnCount(); ++c)
        got << QString::fromUtf8(t.value(c).bytes);
    EXPECT_EQ(got, (QStringList{"?5=1", "?5=1", ":a=2", "?3=3", ":a=2"}));
}

// Only the `::` in `a::b` shrinks. Those in the string, the quoted name and the comment are text
// and must survive, and a single colon is left as it is.
TEST(StatementParameters, doubleColonsOutsideQuotesBecomeOne) {
    EXPECT_EQ(collapseDoubleColons(QStringLiteral("SELECT a::b, ':: kept', \"x::y\" -- ::\n")),
              QStringLiteral("SELECT a:b, ':: kept', \"x::y\" -- ::\n"));
    EXPECT_EQ(collapseDoubleColons(QStringLiteral("SELECT :a")), QStringLiteral("SELECT :a"));
}

TEST(StatementParameters, typedValuesReadAsTheirTypeOrSayWhyNot) {
    using T = ParameterType;
    struct Case {
        T type;
        const char* typed;
        std::optional<CellValue> value;
    };
    // Text is kept as typed, blanks and emptiness included, while an integer may have blanks
    // around it but not be empty. A real needs a decimal point, and Null ignores what was typed.
    // Hex allows blanks between bytes and the X'..' form. An odd digit count such as "abc" is
    // refused, and so are digits outside ASCII, which a Unicode digit test would let through.
    const Case cases[] = {
        {T::Text, "", CellValue::fromText(QString())},
        {T::Text, " it's ", CellValue::fromText(QStringLiteral(" it's "))},
        {T::Integer, " -42 ", CellValue::fromInteger(-42)},
        {T::Integer, "", std::nullopt},
        {T::Integer, "4.5", std::nullopt},
        {T::Real, "2.5e3", CellValue::fromReal(2500)},
        {T::Real, "1,5", std::nullopt},
        {T::Null, "anything", CellValue::null()},
        {T::HexBlob, "00 ff10", CellValue::fromBlob(QByteArray("\x00\xff\x10", 3))},
        {T::HexBlob, "X'0A'", CellValue::fromBlob(QByteArray("\x0a", 1))},
        {T::HexBlob, "", CellValue::fromBlob(QByteArray())},
        {T::HexBlob, "abc", std::nullopt},
        {T::HexBlob, "zz", std::nullopt},
        {T::HexBlob, "\uFF11\uFF12", std::nullopt}, // full-width digits
        {T::HexBlob, "\u0661\u0662", std::nullopt}, // Arabic-Indic digits
    };
    for (const Case& c : cases) {
        QString why;
        const std::optional<CellValue> v = parameterValue(c.type, QString::fromUtf8(c.typed), &why);
        // Stops the test on a mismatch, because the comparisons below read both optionals and one
        // of them would be empty.
        ASSERT_EQ(v.has_value(), c.value.has_value()) << c.typed;
        // A refusal must also give a reason to show the user.
        if (!v) {
            EXPECT_FALSE(why.isEmpty()) << c.typed;
            continue;
        }
        // The type is compared as well as the content, since a text and a blob can hold the same
        // bytes.
        EXPECT_EQ(v->type, c.value->type) << c.typed;
        EXPECT_EQ(v->integer, c.value->integer) << c.typed;
        EXPECT_EQ(v->real, c.value->real) << c.typed;
        EXPECT_EQ(v->bytes, c.value->bytes) << c.typed;
    }
}

} // namespace
