// Exporting rows to CSV and SQL files: the CSV read back by Python's csv module and the SQL run
// into a fresh database, both compared with what SQLite returns for the same rows.
#include "connection/AppError.h"
#include "connection/Connection.h"
#include "connection/Query.h"
#include "connection/SqlText.h"
#include "export/ExportJob.h"
#include "export/ResultExport.h"
#include "export/TableExport.h"
#include "support/Engines.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QStandardPaths>

#include <sys/resource.h>

#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstring>

namespace {

using namespace std::chrono_literals;

// Text that a CSV reader must get back whole: separators, quotes and line ends inside values,
// Chinese text, NULL beside empty text, blobs, the integer extremes and reals that need every
// digit. Row ids are sparse and negative too, and there are more rows than one slice holds.
const char kAwkward[] = R"sql(
CREATE TABLE "awk ""ward"""(id INTEGER PRIMARY KEY, t TEXT, n INTEGER, r REAL, b BLOB, "a,b");
INSERT INTO "awk ""ward"""(id, t, n, r, b, "a,b") VALUES
  (-9223372036854775808, 'a,b', 9223372036854775807, 0.1, X'00FF10', 'x'),
  (-5, 'say "hi"', -9223372036854775808, 0.1 + 0.2, X'', NULL),
  (0, 'line1' || char(10) || 'line2', 0, 1e20, NULL, ''),
  (7, 'cr' || char(13) || 'only', -1, -0.0, X'41', 1.5),
  (8, 'crlf' || char(13, 10), 42, 1.0, X'0D0A', X'2C'),
  (100, '中文，文本“引号”', NULL, 1e-7, X'E4B8AD', 'it''s'),
  (101, NULL, NULL, NULL, NULL, NULL),
  (102, '', 0, 123456789.125, X'00', ' lead and trail '),
  (103, '"', 1, 9e999, X'22', -9e999),
  (104, 'nul' || char(0) || 'inside', 2, 2.5e-308, X'FF', 'tab	tab');
WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 200)
  INSERT INTO "awk ""ward"""(id, t, n, r) SELECT 1000 + x * 3, 'row ' || x, x * x, x / 7.0 FROM c;
)sql";
const QString kAwkwardTable = QStringLiteral("awk \"ward\"");

// Runs a job in the smallest slices (a handful of rows each) to its end.
void runInSlices(ExportJob& job) {
    int steps = 0;
    while (!job.step(0ns))
        ++steps;
    EXPECT_GT(steps, 2) << "the export ran in one slice";
}

QByteArray readFile(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

void writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

QString python() {
    return QStandardPaths::findExecutable(QStringLiteral("python3"));
}

// The records of a CSV file as Python's csv module reads it.
QList<QStringList> readCsvWithPython(const QString& path) {
    QProcess p;
    p.start(python(),
            {QStringLiteral("-c"),
             QStringLiteral("import csv, json, sys\n"
                            "with open(sys.argv[1], newline='', encoding='utf-8') as f:\n"
                            "    json.dump(list(csv.reader(f, strict=True)), sys.stdout)\n"),
             path});
    p.waitForFinished(60000);
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    QList<QStringList> records;
    for (const QJsonValue& record : QJsonDocument::fromJson(p.readAllStandardOutput()).array()) {
        QStringList fields;
        for (const QJsonValue& field : record.toArray())
            fields << field.toString();
        records << fields;
    }
    return records;
}

// Whether `field` is what the CSV form writes for `cell`, compared by meaning: reals as the
// double they read back as (the sign of zero too), blobs as their hexadecimal digits.
bool csvFieldMatches(const QString& field, const CellValue& cell) {
    switch (cell.type) {
    case CellValue::Type::Null:
        return field.isEmpty();
    case CellValue::Type::Integer:
        return field == QString::number(cell.integer);
    case CellValue::Type::Real: {
        bool ok = true;
        double read = HUGE_VAL;
        if (field == QStringLiteral("-Inf"))
            read = -HUGE_VAL;
        else if (field != QStringLiteral("Inf"))
            read = field.toDouble(&ok);
        return ok && read == cell.real && std::signbit(read) == std::signbit(cell.real);
    }
    case CellValue::Type::Text:
        return field == QString::fromUtf8(cell.bytes);
    case CellValue::Type::Blob:
        return field == QString::fromLatin1(cell.bytes.toHex().toUpper());
    }
    return false;
}

// Whether two result sets hold the same cells: same types, same integers, the same doubles bit
// for bit, the same bytes.
void expectSameRows(const ResultSet& actual, const ResultSet& expected) {
    ASSERT_EQ(actual.rowCount(), expected.rowCount());
    ASSERT_EQ(actual.columnCount(), expected.columnCount());
    for (int r = 0; r < expected.rowCount(); ++r) {
        for (int c = 0; c < expected.columnCount(); ++c) {
            const CellValue a = actual.value(r, c);
            const CellValue e = expected.value(r, c);
            EXPECT_EQ(a.type, e.type) << "row " << r << " column " << c;
            EXPECT_EQ(a.integer, e.integer) << "row " << r << " column " << c;
            EXPECT_EQ(std::memcmp(&a.real, &e.real, sizeof(double)), 0)
                << "row " << r << " column " << c << ": " << a.real << " vs " << e.real;
            EXPECT_EQ(a.bytes, e.bytes) << "row " << r << " column " << c;
        }
    }
}

class ExportTest : public ::testing::Test {
protected:
    TempDir dir;
    QString file = dir.file(QStringLiteral("source.sqb"));
    Connection db;

    void SetUp() override {
        runSql(file, QString::fromUtf8(kAwkward));
        db.setDatabase(file);
    }
    std::unique_ptr<ExportJob> tableJob(const QString& table, ExportFormat format,
                                        const QString& target) {
        const auto columns = format == ExportFormat::Sql ? TableExportSource::Columns::Insertable
                                                         : TableExportSource::Columns::All;
        return std::make_unique<ExportJob>(std::make_unique<TableExportSource>(db, table, columns),
                                           format, target);
    }
    // The files of the temporary folder other than the source database.
    QStringList otherFiles() {
        QStringList names = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden);
        names.removeAll(QStringLiteral("source.sqb"));
        return names;
    }
};

TEST_F(ExportTest, csvOfATableReadsBackWithPythonsCsvModuleAsTheRowsSelectGives) {
    if (python().isEmpty())
        GTEST_SKIP() << "python3 is not installed";
    const QString target = dir.file(QStringLiteral("awkward.csv"));
    auto job = tableJob(kAwkwardTable, ExportFormat::Csv, target);
    runInSlices(*job);
    ASSERT_EQ(job->state(), ExportJob::State::Done) << job->error().toStdString();

    const ResultSet expected =
        db.fetch(QStringLiteral("SELECT * FROM \"awk \"\"ward\"\"\" ORDER BY rowid"));
    EXPECT_EQ(job->progress().written, expected.rowCount());
    const QList<QStringList> records = readCsvWithPython(target);
    ASSERT_EQ(records.size(), expected.rowCount() + 1);
    EXPECT_EQ(records[0],
              (QStringList{QStringLiteral("id"), QStringLiteral("t"), QStringLiteral("n"),
                           QStringLiteral("r"), QStringLiteral("b"), QStringLiteral("a,b")}));
    for (int r = 0; r < expected.rowCount(); ++r) {
        ASSERT_EQ(records[r + 1].size(), expected.columnCount()) << "record " << r + 1;
        for (int c = 0; c < expected.columnCount(); ++c)
            EXPECT_TRUE(csvFieldMatches(records[r + 1][c], expected.value(r, c)))
                << "row " << r << " column " << c << ": " << records[r + 1][c].toStdString();
    }

    // What the csv module does not tell: CR LF ends every record, NULL is an empty field and
    // an empty text a quoted one, no byte order mark.
    const QByteArray bytes = readFile(target);
    EXPECT_TRUE(bytes.startsWith("id,t,n,r,b,\"a,b\"\r\n"));
    EXPECT_TRUE(bytes.contains("\r\n101,,,,,\r\n"));
    EXPECT_TRUE(bytes.contains("\r\n102,\"\",0,123456789.125,00, lead and trail \r\n"));
    EXPECT_TRUE(bytes.contains("\r\n0,\"line1\nline2\",0,1.0e+20,,\"\"\r\n"));
    EXPECT_TRUE(bytes.endsWith("\r\n"));
}

// The rows of a JSON or JSON Lines file as Python's json module reads them: each member as
// [name, type name, value], a float as the hexadecimal digits of its 8 bytes so that it compares
// bit for bit.
QList<QJsonArray> readJsonWithPython(const QString& path, bool lines) {
    QProcess p;
    p.start(python(),
            {QStringLiteral("-c"),
             QStringLiteral(
                 "import json, struct, sys\n"
                 "with open(sys.argv[1], encoding='utf-8') as f:\n"
                 "    text = f.read()\n"
                 "rows = [json.loads(l) for l in text.splitlines()] if sys.argv[2] == 'lines' "
                 "else json.loads(text)\n"
                 "def typed(v):\n"
                 "    if isinstance(v, float): return ['float', struct.pack('<d', v).hex()]\n"
                 "    return [type(v).__name__, v]\n"
                 "json.dump([[[k] + typed(v) for k, v in r.items()] for r in rows], sys.stdout)\n"),
             path, lines ? QStringLiteral("lines") : QStringLiteral("array")});
    p.waitForFinished(60000);
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    QList<QJsonArray> rows;
    for (const QJsonValue& row : QJsonDocument::fromJson(p.readAllStandardOutput()).array())
        rows << row.toArray();
    return rows;
}

// Whether a [name, type, value] member from readJsonWithPython() holds `cell` as the JSON form
// writes it.
bool jsonMemberMatches(const QJsonArray& member, const CellValue& cell) {
    const QString type = member[1].toString();
    switch (cell.type) {
    case CellValue::Type::Null:
        return type == QStringLiteral("NoneType");
    case CellValue::Type::Integer:
        return type == QStringLiteral("int") && member[2].toInteger() == cell.integer;
    case CellValue::Type::Real: {
        double read = 0;
        const QByteArray bits = QByteArray::fromHex(member[2].toString().toLatin1());
        if (type != QStringLiteral("float") || bits.size() != sizeof read)
            return false;
        std::memcpy(&read, bits.constData(), sizeof read);
        return std::memcmp(&read, &cell.real, sizeof read) == 0;
    }
    case CellValue::Type::Text:
        return type == QStringLiteral("str") &&
               member[2].toString() == QString::fromUtf8(cell.bytes);
    case CellValue::Type::Blob:
        return type == QStringLiteral("str") &&
               QByteArray::fromBase64(member[2].toString().toLatin1()) == cell.bytes;
    }
    return false;
}

TEST_F(ExportTest, jsonOfATableReadsBackWithPythonsJsonModuleAsTheRowsSelectGives) {
    if (python().isEmpty())
        GTEST_SKIP() << "python3 is not installed";
    const ResultSet expected =
        db.fetch(QStringLiteral("SELECT * FROM \"awk \"\"ward\"\"\" ORDER BY rowid"));
    const QStringList names{QStringLiteral("id"), QStringLiteral("t"), QStringLiteral("n"),
                            QStringLiteral("r"),  QStringLiteral("b"), QStringLiteral("a,b")};
    for (const ExportFormat format : {ExportFormat::Json, ExportFormat::JsonLines}) {
        const bool lines = format == ExportFormat::JsonLines;
        const QString target =
            dir.file(lines ? QStringLiteral("awkward.jsonl") : QStringLiteral("awkward.json"));
        auto job = tableJob(kAwkwardTable, format, target);
        runInSlices(*job);
        ASSERT_EQ(job->state(), ExportJob::State::Done) << job->error().toStdString();
        const QList<QJsonArray> rows = readJsonWithPython(target, lines);
        ASSERT_EQ(rows.size(), expected.rowCount());
        for (int r = 0; r < expected.rowCount(); ++r) {
            ASSERT_EQ(rows[r].size(), expected.columnCount()) << "row " << r;
            for (int c = 0; c < expected.columnCount(); ++c) {
                const QJsonArray member = rows[r][c].toArray();
                EXPECT_EQ(member[0].toString(), names[c]);
                EXPECT_TRUE(jsonMemberMatches(member, expected.value(r, c)))
                    << (lines ? "lines" : "array") << " row " << r << " column " << c << ": "
                    << QJsonDocument(member).toJson(QJsonDocument::Compact).toStdString();
            }
        }
        const QByteArray bytes = readFile(target);
        if (lines) {
            EXPECT_EQ(bytes.count('\n'), expected.rowCount()); // one object a line
            EXPECT_TRUE(bytes.startsWith("{\"id\":-9223372036854775808,\"t\":\"a,b\","));
        } else {
            EXPECT_TRUE(bytes.startsWith("[\n{\"id\":-9223372036854775808,"));
            EXPECT_TRUE(bytes.contains("},\n{\"id\":-5,"));
            EXPECT_TRUE(bytes.endsWith("}\n]\n"));
        }
    }
    // No rows: an empty array, an empty file of lines.
    db.execute(QStringLiteral("CREATE TABLE empty(a)"));
    for (const auto& [format, text] : {std::pair{ExportFormat::Json, QByteArray("[\n]\n")},
                                       std::pair{ExportFormat::JsonLines, QByteArray()}}) {
        const QString target = dir.file(QStringLiteral("empty.json"));
        auto job = tableJob(QStringLiteral("empty"), format, target);
        job->runToEnd();
        ASSERT_EQ(job->state(), ExportJob::State::Done);
        EXPECT_EQ(readFile(target), text);
    }
}

TEST(ExportText, fieldsAndValuesAreWrittenAsTheFormsSay) {
    struct Case {
        CellView cell;
        QByteArray csv;
        const char* sql;
        QByteArray json;
    };
    using T = CellValue::Type;
    const Case cases[] = {
        {{T::Null, 0, 0, {}}, "", "NULL", "null"},
        {{T::Text, 0, 0, ""}, "\"\"", "''", "\"\""},
        {{T::Text, 0, 0, "plain"}, "plain", "'plain'", "\"plain\""},
        {{T::Text, 0, 0, "it's \"so\", yes"},
         "\"it's \"\"so\"\", yes\"",
         "'it''s \"so\", yes'",
         "\"it's \\\"so\\\", yes\""},
        {{T::Text, 0, 0, "a\r\nb"}, "\"a\r\nb\"", "'a'||char(13)||'\nb'", "\"a\\r\\nb\""},
        {{T::Text, 0, 0, "\r\r'x\r"},
         "\"\r\r'x\r\"",
         "char(13,13)||'''x'||char(13)",
         "\"\\r\\r'x\\r\""},
        {{T::Text, 0, 0, "tab\t\\ \x01\x1F"},
         "tab\t\\ \x01\x1F",
         "'tab\t\\ \x01\x1F'",
         "\"tab\\t\\\\ \\u0001\\u001f\""},
        {{T::Text, 0, 0, QByteArrayView("a\0b", 3)},
         QByteArray("a\0b", 3),
         "CAST(X'610062' AS TEXT)",
         "\"a\\u0000b\""},
        {{T::Text, 0, 0, "\xD6\xD0\xCE\xC4"}, "中文", "CAST(X'D6D0CEC4' AS TEXT)", "\"中文\""},
        {{T::Blob, 0, 0, "\x01\xAB"}, "01AB", "X'01AB'", "\"Aas=\""},
        {{T::Blob, 0, 0, "\x01\xAB\xFF"}, "01ABFF", "X'01ABFF'", "\"Aav/\""},
        {{T::Blob, 0, 0, {}}, "", "X''", "\"\""},
        {{T::Integer, -9223372036854775807 - 1, 0, {}},
         "-9223372036854775808",
         "-9223372036854775808",
         "-9223372036854775808"},
        {{T::Real, 0, 0.1, {}}, "0.1", "0.1", "0.1"},
        {{T::Real, 0, 0.1 + 0.2, {}},
         "0.30000000000000004",
         "0.30000000000000004",
         "0.30000000000000004"},
        {{T::Real, 0, 2.0, {}}, "2.0", "2.0", "2.0"},
        {{T::Real, 0, -0.0, {}}, "-0.0", "-0.0", "-0.0"},
        {{T::Real, 0, 1e20, {}}, "1.0e+20", "1.0e+20", "1.0e+20"},
        {{T::Real, 0, HUGE_VAL, {}}, "Inf", "1e999", "1e999"},
        {{T::Real, 0, -HUGE_VAL, {}}, "-Inf", "-1e999", "-1e999"},
    };
    for (const Case& c : cases) {
        std::string csv;
        std::string sql;
        std::string json;
        appendCsvField(csv, c.cell);
        appendSqlValue(sql, c.cell);
        appendJsonValue(json, c.cell);
        EXPECT_EQ(QByteArray::fromStdString(csv), c.csv) << c.sql;
        EXPECT_EQ(sql, c.sql) << c.csv.toStdString();
        EXPECT_EQ(QByteArray::fromStdString(json), c.json) << c.sql;
    }
    // Member names are escaped as strings are.
    EXPECT_EQ(jsonKeys({QStringLiteral("a\"b"), QStringLiteral("c")}),
              (std::vector<std::string>{"{\"a\\\"b\":", ",\"c\":"}));
}

struct SqlCase {
    const char* name;
    const char* setup;
    const char* table;
    bool byRowid;
    bool modernEngine; // a modern schema (every file runs on the same SQLite now)
};

const SqlCase kSqlCases[] = {
    {"awkwardValues", kAwkward, "awk \"ward\"", true, false},
    {"withoutRowid",
     "CREATE TABLE w(k TEXT, n INTEGER, v, PRIMARY KEY(k DESC, n)) WITHOUT ROWID;"
     "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 90)"
     "  INSERT INTO w SELECT 'k' || (x % 7), x, x * 0.5 FROM c;",
     "w", false, false},
    {"everyRowidNameTaken",
     "CREATE TABLE h(rowid TEXT, _rowid_ TEXT, oid TEXT);"
     "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 90)"
     "  INSERT INTO h SELECT 'r' || x, NULL, x FROM c;",
     "h", false, false},
    {"generatedColumns",
     "CREATE TABLE g(a INTEGER, b AS (a * 2), c TEXT GENERATED ALWAYS AS ('#' || a) STORED);"
     "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 90)"
     "  INSERT INTO g(a) SELECT x FROM c;",
     "g", true, true},
};

class SqlExportCases : public ::testing::TestWithParam<std::tuple<SqlCase, Engine>> {
protected:
    TempDir dir;
};

TEST_P(SqlExportCases, sqlOfATableRunIntoAFreshDatabaseGivesTheSameTableAndRows) {
    const auto& [c, engine] = GetParam();
    const QString key = QString::fromLatin1(engine.key);
    const QString file = dir.file(QStringLiteral("source.sqb"));
    runSql(file, QString::fromUtf8(c.setup), key);
    const QString table = QString::fromUtf8(c.table);
    const QString select = QStringLiteral("SELECT * FROM ") + quoteIdentifier(table) +
                           (c.byRowid ? QStringLiteral(" ORDER BY rowid") : QString());
    const QString master = QStringLiteral("SELECT sql FROM sqlite_master WHERE name = ?1");
    const std::vector<CellValue> name{CellValue::fromText(table)};

    Connection source;
    source.setDatabase(file);
    source.setPassword(key);
    auto tableSource = std::make_unique<TableExportSource>(
        source, table, TableExportSource::Columns::Insertable, 12345);
    EXPECT_EQ(tableSource->readsByRowid(), c.byRowid);
    const QString target = dir.file(QStringLiteral("out.sql"));
    ExportJob job(std::move(tableSource), ExportFormat::Sql, target);
    EXPECT_EQ(job.progress().total, 12345);
    runInSlices(job);
    ASSERT_EQ(job.state(), ExportJob::State::Done) << job.error().toStdString();

    Connection copy;
    copy.setDatabase(dir.file(QStringLiteral("copy.sqb")));
    runSql(copy, QString::fromUtf8(readFile(target)));
    expectSameRows(copy.fetch(select), source.fetch(select));
    EXPECT_EQ(copy.fetch(master, name).text(0, 0), source.fetch(master, name).text(0, 0));
    EXPECT_FALSE(copy.inTransaction());
    // The rows can also go into a table that exists.
    EXPECT_TRUE(readFile(target).startsWith("BEGIN TRANSACTION;\nCREATE TABLE IF NOT EXISTS "));
}

INSTANTIATE_TEST_SUITE_P(Tables, SqlExportCases,
                         ::testing::Combine(::testing::ValuesIn(kSqlCases),
                                            ::testing::ValuesIn(kEngines)),
                         [](const auto& param) {
                             return std::string(std::get<0>(param.param).name) + "_" +
                                    std::get<1>(param.param).name;
                         });

TEST_F(ExportTest, aQueryResultExportsTheColumnsAndRowsItsGridShows) {
    if (python().isEmpty())
        GTEST_SKIP() << "python3 is not installed";
    Query query(db);
    query.setSql(
        QStringLiteral("SELECT id, t AS name, n AS name, rowid AS rowid FROM \"awk \"\"ward\"\"\" "
                       "WHERE id < 1000 ORDER BY id DESC"));
    query.execSql();
    const QString csvFile = dir.file(QStringLiteral("result.csv"));
    const QString sqlFile = dir.file(QStringLiteral("result.sql"));
    for (const auto& [format, target] :
         {std::pair{ExportFormat::Csv, csvFile}, std::pair{ExportFormat::Sql, sqlFile}}) {
        ExportJob job(std::make_unique<ResultExportSource>(query.result(), query.recordCount(),
                                                           QStringLiteral("result")),
                      format, target);
        EXPECT_EQ(job.progress().total, 10);
        job.runToEnd();
        ASSERT_EQ(job.state(), ExportJob::State::Done) << job.error().toStdString();
        EXPECT_EQ(job.progress().written, 10);
    }
    // The rowid column is left out and the repeated name numbered, as in the grid.
    const QList<QStringList> records = readCsvWithPython(csvFile);
    ASSERT_EQ(records.size(), 11);
    EXPECT_EQ(records[0], (QStringList{QStringLiteral("id"), QStringLiteral("name"),
                                       QStringLiteral("name_1")}));
    EXPECT_EQ(records[1], (QStringList{QStringLiteral("104"), QString::fromUtf8("nul\0inside", 10),
                                       QStringLiteral("2")}));
    Connection copy;
    copy.setDatabase(dir.file(QStringLiteral("copy.sqb")));
    copy.execute(QStringLiteral("CREATE TABLE result(id, name, name_1)"));
    runSql(copy, QString::fromUtf8(readFile(sqlFile)));
    expectSameRows(copy.fetch(QStringLiteral("SELECT * FROM result")),
                   db.fetch(QStringLiteral("SELECT id, t, n FROM \"awk \"\"ward\"\"\" WHERE id < "
                                           "1000 ORDER BY id DESC")));
}

TEST_F(ExportTest, aCancelledOrFailedExportLeavesNoFileAndAnExistingTargetAsItWas) {
    const QString target = dir.file(QStringLiteral("keep.csv"));
    writeFile(target, "old contents\n");
    {
        auto job = tableJob(kAwkwardTable, ExportFormat::Csv, target);
        EXPECT_FALSE(job->step(0ns));
        EXPECT_GT(job->progress().written, 0);
        job->cancel();
        EXPECT_EQ(job->state(), ExportJob::State::Cancelled);
    }
    EXPECT_EQ(readFile(target), QByteArray("old contents\n"));
    EXPECT_EQ(otherFiles(), QStringList{QStringLiteral("keep.csv")});

    // The table goes between two slices: the next slice fails with SQLite's message.
    {
        auto job = tableJob(kAwkwardTable, ExportFormat::Sql, target);
        EXPECT_FALSE(job->step(0ns));
        db.execute(QStringLiteral("DROP TABLE \"awk \"\"ward\"\"\""));
        EXPECT_TRUE(job->step(0ns));
        EXPECT_EQ(job->state(), ExportJob::State::Failed);
        EXPECT_TRUE(job->error().contains(QStringLiteral("no such table")))
            << job->error().toStdString();
    }
    EXPECT_EQ(readFile(target), QByteArray("old contents\n"));
    EXPECT_EQ(otherFiles(), QStringList{QStringLiteral("keep.csv")});

    // Dropping a job under way is cancelling it.
    const QString fresh = dir.file(QStringLiteral("fresh.csv"));
    runSql(file, QString::fromUtf8(kAwkward));
    tableJob(kAwkwardTable, ExportFormat::Csv, fresh)->step(0ns);
    EXPECT_EQ(otherFiles(), QStringList{QStringLiteral("keep.csv")});
}

TEST_F(ExportTest, aTableWhoseColumnsAnotherProgramChangesBetweenSlicesEndsTheExportWithNoFile) {
    struct Case {
        const char* change; // run by another connection after the first slice; %1: the table
        bool stops;         // whether the export ends with the message
    };
    const Case cases[] = {
        {"ALTER TABLE %1 ADD COLUMN c INTEGER DEFAULT 7", true},
        {"ALTER TABLE %1 RENAME COLUMN t TO t2", true},
        {"ALTER TABLE %1 DROP COLUMN \"a,b\"", true},
        {"DROP TABLE %1; CREATE TABLE %1(id INTEGER PRIMARY KEY, t TEXT)", true},
        // Other changes of the schema leave the table's columns as they were.
        {"CREATE INDEX awk_n ON %1(n); CREATE TABLE other(x)", false},
    };
    const QString table = quoteIdentifier(kAwkwardTable);
    const QString target = dir.file(QStringLiteral("keep.csv"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.change);
        runSql(file, QStringLiteral("DROP TABLE IF EXISTS other; DROP TABLE %1;").arg(table) +
                         QString::fromUtf8(kAwkward));
        writeFile(target, "old contents\n");
        auto job = tableJob(kAwkwardTable, ExportFormat::Csv, target);
        ASSERT_FALSE(job->step(0ns));
        const std::int64_t before = job->progress().written;
        EXPECT_GT(before, 0);
        runSql(file, QString::fromUtf8(c.change).arg(table));
        if (!c.stops) {
            runInSlices(*job);
            EXPECT_EQ(job->state(), ExportJob::State::Done) << job->error().toStdString();
            EXPECT_EQ(job->progress().written, 210);
            continue;
        }
        EXPECT_TRUE(job->step(0ns));
        EXPECT_EQ(job->state(), ExportJob::State::Failed);
        EXPECT_EQ(job->error(),
                  QStringLiteral("表 awk \"ward\" 的结构在导出开始后已改变，导出已停止"));
        EXPECT_EQ(job->progress().written, before); // nothing was read with the old columns
        EXPECT_EQ(readFile(target), QByteArray("old contents\n"));
        EXPECT_EQ(otherFiles(), QStringList{QStringLiteral("keep.csv")});
    }
}

TEST_F(ExportTest, aWriteErrorEndsTheExportWithTheSystemsMessageAndLeavesNoFile) {
    // A folder that does not exist.
    const QString missing = dir.file(QStringLiteral("no-such-folder/t.csv"));
    auto job = tableJob(kAwkwardTable, ExportFormat::Csv, missing);
    EXPECT_TRUE(job->step(1s));
    EXPECT_EQ(job->state(), ExportJob::State::Failed);
    EXPECT_TRUE(
        job->error().startsWith(QStringLiteral("无法创建文件 ") + missing + QStringLiteral("：")))
        << job->error().toStdString();

    // A disk that fills up: the process may write no file beyond 4 KiB.
    const QString target = dir.file(QStringLiteral("full.csv"));
    writeFile(target, "old contents\n");
    rlimit before{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = before;
    small.rlim_cur = 4096;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    job = tableJob(kAwkwardTable, ExportFormat::Csv, target);
    job->runToEnd();
    setrlimit(RLIMIT_FSIZE, &before);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_EQ(job->state(), ExportJob::State::Failed);
    EXPECT_EQ(job->error(), QStringLiteral("写入文件 %1 时出错：%2")
                                .arg(target, QString::fromLocal8Bit(std::strerror(EFBIG))));
    EXPECT_EQ(readFile(target), QByteArray("old contents\n"));
    EXPECT_EQ(otherFiles(), QStringList{QStringLiteral("full.csv")});
}

} // namespace
