// The logic under the query tab's scripts: splitting with SQLite, classifying statements, running
// them, the history file, the plan tree and completion.
#include "connection/Connection.h"
#include "connection/SqliteLibrary.h"
#include "script/QueryHistory.h"
#include "script/QueryPlan.h"
#include "script/ScriptRun.h"
#include "script/ScriptSplit.h"
#include "script/SqlCompletion.h"
#include "script/SqlLexer.h"
#include "script/StatementKind.h"
#include "support/TempDir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <optional>

namespace {

const SqliteLibrary& library() {
    static SqliteLibrary lib(QStringLiteral("libsqlite3.so.0"));
    return lib;
}

std::vector<ScriptStatement> split(const QString& text) {
    return splitStatements(text, [](const char* s) { return library().api().complete(s) != 0; });
}

QStringList texts(const std::vector<ScriptStatement>& statements) {
    QStringList out;
    for (const ScriptStatement& s : statements)
        out << s.text;
    return out;
}

} // namespace

TEST(ScriptSplit, splitsWhereSqliteSeesAStatementEnd) {
    struct Case {
        const char* script;
        QStringList statements;
    } cases[] = {
        {"SELECT 1; SELECT 2;", {"SELECT 1;", "SELECT 2;"}},
        {"SELECT 'a;b'; -- c;d\nSELECT \"x;\" FROM t", {"SELECT 'a;b';", "SELECT \"x;\" FROM t"}},
        {"CREATE TRIGGER tr AFTER INSERT ON t BEGIN UPDATE t SET a=1; DELETE FROM t; END; SELECT "
         "3;",
         {"CREATE TRIGGER tr AFTER INSERT ON t BEGIN UPDATE t SET a=1; DELETE FROM t; END;",
          "SELECT 3;"}},
        {"  ;; /* only a comment */ ; ", {}},
        {"SELECT '中文'; SELECT '😀';\nSELECT 4", {"SELECT '中文';", "SELECT '😀';", "SELECT 4"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(texts(split(QString::fromUtf8(c.script))), c.statements) << c.script;
}

TEST(ScriptSplit, eachStatementKnowsItsLineAndPlaceInTheScript) {
    const QString script = QStringLiteral("-- header\nCREATE TABLE t(a);\n\n  INSERT INTO t\n"
                                          "VALUES('中');  SELECT * FROM t;");
    const std::vector<ScriptStatement> s = split(script);
    ASSERT_EQ(s.size(), 3u);
    EXPECT_EQ(s[0].line, 2);
    EXPECT_EQ(s[1].line, 4);
    EXPECT_EQ(s[1].firstLine(), QStringLiteral("INSERT INTO t"));
    EXPECT_EQ(s[2].line, 5);
    for (const ScriptStatement& st : s)
        EXPECT_EQ(script.mid(st.start, st.text.size()), st.text);
    EXPECT_EQ(statementAt(s, script.indexOf(QStringLiteral("VALUES"))), 1);
    EXPECT_EQ(statementAt(s, 0), -1);
}

TEST(ScriptSplit, placesAndLinesHoldPastCharactersOfMoreThanOneByte) {
    // Statements after text of two-, three- and four-byte characters (the last two UTF-16 units).
    const QString script = QStringLiteral("SELECT 'é';\n/* 中;😀 */ SELECT '😀😀'; -- ü;\n\n"
                                          "INSERT INTO \"表\" VALUES('a;b');SELECT 1");
    const std::vector<ScriptStatement> s = split(script);
    ASSERT_EQ(s.size(), 4u);
    for (const ScriptStatement& st : s)
        EXPECT_EQ(script.mid(st.start, st.text.size()), st.text);
    EXPECT_EQ(texts(s), (QStringList{QStringLiteral("SELECT 'é';"), QStringLiteral("SELECT '😀😀';"),
                                     QStringLiteral("INSERT INTO \"表\" VALUES('a;b');"),
                                     QStringLiteral("SELECT 1")}));
    EXPECT_EQ(s[1].line, 2);
    EXPECT_EQ(s[2].line, 4);
    EXPECT_EQ(s[3].line, 4);
}

TEST(StatementKind, readsWhatAStatementNeedsFromItsFirstWords) {
    struct Case {
        const char* sql;
        bool control, outside, dangerous, reads;
    } cases[] = {
        {"begin immediate", true, false, false, false},
        {"COMMIT", true, false, false, false},
        {"end transaction", true, false, false, false},
        {"SAVEPOINT a", true, false, false, false},
        {"VACUUM", false, true, false, false},
        {"VACUUM INTO '/tmp/x.db'", false, true, false, false},
        {"PRAGMA journal_mode = WAL", false, true, false, false},
        {"PRAGMA main.journal_mode", false, false, false, true},
        {"ATTACH 'b.db' AS b", false, true, false, false},
        {"pragma writable_schema=1", false, false, true, false},
        {"PRAGMA writable_schema", false, false, false, true},
        {"UPDATE sqlite_master SET sql = 'x'", false, false, true, false},
        {"DELETE FROM main.\"sqlite_schema\" WHERE 1", false, false, true, false},
        {"INSERT OR REPLACE INTO [sqlite_master] VALUES(1)", false, false, true, false},
        {"WITH c AS (SELECT 1) UPDATE sqlite_master SET sql=''", false, false, true, false},
        {"INSERT INTO t SELECT * FROM sqlite_master", false, false, false, false},
        {"SELECT * FROM sqlite_master", false, false, false, true},
        {"WITH c AS (SELECT 1) SELECT * FROM c", false, false, false, true},
        {"WITH c AS (SELECT 1) INSERT INTO t SELECT * FROM c", false, false, false, false},
        {"/* lead */ select 1", false, false, false, true},
    };
    for (const Case& c : cases) {
        const StatementKind k = classifyStatement(QString::fromUtf8(c.sql));
        EXPECT_EQ(k.transactionControl, c.control) << c.sql;
        EXPECT_EQ(k.outsideTransaction, c.outside) << c.sql;
        EXPECT_EQ(!k.danger.isEmpty(), c.dangerous) << c.sql;
        EXPECT_EQ(k.reads, c.reads) << c.sql;
    }
}

TEST(StatementKind, findsAKeyAnywhereInAText) {
    struct Case {
        const char* sql;
        bool key;
    } cases[] = {
        {"PRAGMA key = 'secret'", true},
        {"select 1;\npragma main.rekey='x'", true},
        {"PRAGMA hexkey=\"00ff\"", true},
        {"ATTACH DATABASE 'b.db' AS b KEY 'pw'", true},
        {"SELECT 'PRAGMA key = 1'", false},
        {"SELECT key FROM settings", false},
        {"ATTACH 'b.db' AS b; SELECT key FROM t", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(setsKey(QString::fromUtf8(c.sql)), c.key) << c.sql;
}

TEST(SqlLexer, colourableTokensAndStateCarriedAcrossLines) {
    const QString line1 = QStringLiteral("SELECT [a b], 'x''y', 1.5e3, :p /* open");
    LexState state = LexState::Normal;
    std::vector<SqlTokenKind> kinds;
    for (const SqlToken& t : lexSql(line1, state))
        if (t.kind != SqlTokenKind::Space && t.kind != SqlTokenKind::Punct)
            kinds.push_back(t.kind);
    EXPECT_EQ(kinds, (std::vector<SqlTokenKind>{SqlTokenKind::Keyword, SqlTokenKind::QuotedName,
                                                SqlTokenKind::String, SqlTokenKind::Number,
                                                SqlTokenKind::Parameter, SqlTokenKind::Comment}));
    EXPECT_EQ(state, LexState::BlockComment);
    const std::vector<SqlToken> next = lexSql(u"still */ FROM \"t\"\"q\"", state);
    EXPECT_EQ(next.front().kind, SqlTokenKind::Comment);
    EXPECT_EQ(next.front().length, 8);
    EXPECT_EQ(state, LexState::Normal);
    const QString t = QStringLiteral("\"t\"\"q\"");
    EXPECT_EQ(tokenName(t, lexSql(t).front()), QStringLiteral("t\"q"));
}

TEST(SqlLexer, knowsKeywordsInAnyLetterCaseAndNothingElse) {
    struct Case {
        const char* word;
        bool keyword;
    } cases[] = {
        {"select", true},
        {"SeLeCt", true},
        {"CURRENT_TIMESTAMP", true},
        {"current_timestampx", false},
        {"selec", false},
        {"selects", false},
        {"", false},
        {"sélect", false},
        {"表", false},
        {"a", false},
        {"IN", true},
        {"without", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(isSqlKeyword(QString::fromUtf8(c.word)), c.keyword) << c.word;
    for (const QString& k : sqlKeywords())
        EXPECT_TRUE(isSqlKeyword(k.toLower())) << k.toStdString();
}

TEST(ScriptRun, runsInOrderAndStopsAtTheFirstFailureOrAtRows) {
    TempDir dir;
    Connection db;
    db.setDatabase(dir.file(QStringLiteral("run.sqb")));
    db.open();
    const std::vector<QString> statements = {
        QStringLiteral("CREATE TABLE t(a INTEGER NOT NULL)"),
        QStringLiteral("INSERT INTO t VALUES(1),(2)"),
        QStringLiteral("SELECT * FROM t"),
        QStringLiteral("INSERT INTO t VALUES(NULL)"),
        QStringLiteral("INSERT INTO t VALUES(3)"),
    };
    std::atomic<bool> stop{false};
    std::vector<StatementRun> reports;
    std::optional<ConnectionLease> lease(std::in_place, db);
    EXPECT_EQ(runStatements(*lease, statements, 0, stop, reports), 2);
    ASSERT_EQ(reports.size(), 3u);
    EXPECT_EQ(reports[0].result, StatementRun::Result::Done);
    EXPECT_FALSE(reports[0].readOnly);
    EXPECT_EQ(reports[1].changes, 2);
    EXPECT_EQ(reports[2].result, StatementRun::Result::ReturnsRows);
    reports.clear();
    EXPECT_EQ(runStatements(*lease, statements, 3, stop, reports), 3);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].result, StatementRun::Result::Failed);
    EXPECT_EQ(reports[0].code, SQLITE_CONSTRAINT_NOTNULL);
    EXPECT_TRUE(reports[0].error.contains(QStringLiteral("NOT NULL")));
    reports.clear();
    stop = true;
    EXPECT_EQ(runStatements(*lease, statements, 4, stop, reports), 4);
    EXPECT_EQ(reports[0].result, StatementRun::Result::Stopped);
    lease.reset();
    EXPECT_EQ(db.fetch(QStringLiteral("SELECT count(*) FROM t")).text(0, 0), QStringLiteral("2"));
}

TEST(QueryHistory, keepsTheNewestFirstAcrossLoadsWithoutKeysAndWithinItsCap) {
    TempDir dir;
    const QString file = dir.file(QStringLiteral("sub/history.json"));
    QueryHistory h(file);
    const QDateTime when =
        QDateTime::fromString(QStringLiteral("2026-01-02T03:04:05.006Z"), Qt::ISODateWithMs);
    EXPECT_TRUE(h.add(
        {when, QStringLiteral("a.sqb"), QStringLiteral("返回 1 行"), QStringLiteral("SELECT 1")}));
    EXPECT_FALSE(h.add({when, QStringLiteral("a.sqb"), {}, QStringLiteral("PRAGMA key='x'")}));
    EXPECT_FALSE(h.add({when, QStringLiteral("a.sqb"), {}, QStringLiteral("  ")}));
    EXPECT_TRUE(h.add({when, QStringLiteral("b.sqb"), {}, QStringLiteral("select 2")}));
    QueryHistory again(file);
    again.load();
    ASSERT_EQ(again.entries().size(), 2u);
    EXPECT_EQ(again.entries()[0].text, QStringLiteral("select 2"));
    EXPECT_EQ(again.entries()[1].outcome, QStringLiteral("返回 1 行"));
    EXPECT_EQ(again.entries()[1].when, when);
    EXPECT_EQ(again.search(QStringLiteral("SELECT 1")), std::vector<int>{1});
    EXPECT_EQ(again.search(QStringLiteral("B.SQB")), std::vector<int>{0});
    // Each save replaced the file whole and left nothing beside it.
    EXPECT_EQ(QDir(QFileInfo(file).absolutePath()).entryList(QDir::Files),
              QStringList{QStringLiteral("history.json")});
}

TEST(QueryHistory, keepsAtMostItsCapDroppingTheOldest) {
    TempDir dir;
    const QString file = dir.file(QStringLiteral("history.json"));
    {
        // A full history written by an earlier run, newest first, plus five too many.
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        QJsonArray items;
        for (int i = QueryHistory::kMaxEntries + 4; i >= 0; --i)
            items.append(QJsonObject{{QStringLiteral("text"), QStringLiteral("SELECT %1").arg(i)}});
        f.write(QJsonDocument(items).toJson());
    }
    QueryHistory h(file);
    h.load();
    ASSERT_EQ(static_cast<int>(h.entries().size()), QueryHistory::kMaxEntries);
    EXPECT_TRUE(h.add({QDateTime::currentDateTime(), {}, {}, QStringLiteral("SELECT new")}));
    QueryHistory again(file);
    again.load();
    ASSERT_EQ(static_cast<int>(again.entries().size()), QueryHistory::kMaxEntries);
    EXPECT_EQ(again.entries().front().text, QStringLiteral("SELECT new"));
    EXPECT_EQ(again.entries().back().text, QStringLiteral("SELECT 6"));
}

TEST(QueryPlan, indentsChildrenUnderTheirParents) {
    const std::vector<PlanRow> rows = {{2, 0, QStringLiteral("SCAN a")},
                                       {5, 0, QStringLiteral("CORRELATED SUBQUERY 1")},
                                       {8, 5, QStringLiteral("SEARCH b USING INDEX i (x=?)")},
                                       {9, 8, QStringLiteral("USE TEMP B-TREE")}};
    EXPECT_EQ(indentPlan(rows),
              (QStringList{QStringLiteral("SCAN a"), QStringLiteral("CORRELATED SUBQUERY 1"),
                           QStringLiteral("  SEARCH b USING INDEX i (x=?)"),
                           QStringLiteral("    USE TEMP B-TREE")}));
}

TEST(SqlCompletion, offersColumnsOfNamedTablesAndAfterATableOrAlias) {
    CompletionSchema schema;
    schema.tables = {QStringLiteral("orders"), QStringLiteral("people")};
    schema.columnsOf = [](const QString& t) {
        return t == QLatin1String("orders") ? QStringList{QStringLiteral("amount")}
                                            : QStringList{QStringLiteral("name")};
    };
    struct Case {
        const char* text; // the cursor stands at "|"
        const char* prefix;
        const char* qualifier;
        bool offersAmount, offersName, offersKeywords;
    } cases[] = {
        {"SELECT to| FROM orders", "to", "", true, false, true},
        {"SELECT | FROM people", "", "", false, true, true},
        {"SELECT orders.| FROM x", "", "orders", true, false, false},
        {"SELECT o.na| FROM people o", "na", "o", false, true, false},
        {"SELECT p.| FROM people AS p", "", "p", false, true, false},
        {"SELECT \"orders\".| ", "", "orders", true, false, false},
        {"SELECT z.| FROM people", "", "z", false, false, false},
    };
    for (const Case& c : cases) {
        QString text = QString::fromUtf8(c.text);
        const qsizetype cursor = text.indexOf(QLatin1Char('|'));
        text.remove(cursor, 1);
        const CompletionPlace place = completionPlace(text, cursor);
        EXPECT_EQ(place.prefix, QString::fromUtf8(c.prefix)) << c.text;
        EXPECT_EQ(place.qualifier, QString::fromUtf8(c.qualifier)) << c.text;
        const QStringList words = completionWords(text, place, schema);
        EXPECT_EQ(words.contains(QStringLiteral("amount")), c.offersAmount) << c.text;
        EXPECT_EQ(words.contains(QStringLiteral("name")), c.offersName) << c.text;
        EXPECT_EQ(words.contains(QStringLiteral("SELECT")), c.offersKeywords) << c.text;
    }
}
