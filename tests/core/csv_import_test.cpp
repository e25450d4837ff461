// Importing CSV files: the streaming reader on RFC 4180 cases, the type guess, the import job into
// new and existing tables (refusals rolled back and named, a stop mid-file), and the round trip of
// the program's own CSV export.
#include "connection/AppError.h"
#include "connection/Connection.h"
#include "export/ExportJob.h"
#include "export/TableExport.h"
#include "import/ColumnGuess.h"
#include "import/CsvImportJob.h"
#include "import/CsvReader.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QFile>
#include <QStringDecoder>

namespace {

using namespace std::chrono_literals;

// A record as the tests write it: fields joined by "|", a quoted empty field shown as "".
QString shown(const CsvRecord& record) {
    QStringList fields;
    for (size_t i = 0; i < record.fields.size(); ++i) {
        const std::string_view text = record.text(i);
        fields << (record.fields[i].quoted && text.empty()
                       ? QStringLiteral("\"\"")
                       : QStringDecoder(QStringConverter::Utf8,
                                        QStringConverter::Flag::ConvertInitialBom)
                             .decode(QByteArrayView(text.data(), qsizetype(text.size()))));
    }
    return fields.join(QLatin1Char('|'));
}

struct ReadCase {
    const char* name;
    QByteArray bytes;
    CsvFormat format;
    QStringList records;
    QList<std::int64_t> lines; // where each record starts
};

// A device that hands out one byte per read, as a file read in the smallest chunks would.
class TrickleDevice : public QIODevice {
public:
    explicit TrickleDevice(QByteArray bytes) : m_bytes(std::move(bytes)) {
        open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    }

protected:
    qint64 readData(char* data, qint64 maxSize) override {
        if (m_at >= m_bytes.size() || maxSize <= 0)
            return 0;
        *data = m_bytes[m_at++];
        return 1;
    }
    qint64 writeData(const char*, qint64) override { return -1; }
    bool isSequential() const override { return true; }

private:
    QByteArray m_bytes;
    qsizetype m_at = 0;
};

void writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

} // namespace

TEST(CsvReader, readsRfc4180RecordsStreaming) {
    const CsvFormat comma{',', '"', CsvEncoding::Utf8};
    const QByteArray gbk = gbkBytes(QStringLiteral("東京|億元\r\n\"甲|乙\"|丙\r\n"));
    const ReadCase cases[] = {
        {"lf", "a,b\n1,2\n", comma, {"a|b", "1|2"}, {1, 2}},
        {"crlf without a last line end", "a,b\r\n1,2", comma, {"a|b", "1|2"}, {1, 2}},
        {"cr only", "a\rb\r", comma, {"a", "b"}, {1, 2}},
        {"quoted separators and quotes",
         "\"x,y\",\"say \"\"hi\"\"\"\n",
         comma,
         {QStringLiteral("x,y|say \"hi\"")},
         {1}},
        {"embedded line ends",
         "\"l1\r\nl2\nl3\",z\nnext,1\n",
         comma,
         {QStringLiteral("l1\r\nl2\nl3|z"), "next|1"},
         {1, 4}},
        {"byte order mark",
         "\xEF\xBB\xBF"
         "a,b\n",
         comma,
         {"a|b"},
         {1}},
        {"empty fields", "a,,\"\"\n,\n", comma, {"a||\"\"", "|"}, {1, 2}},
        {"ragged lines", "a,b,c\n1\n\n2,3\n", comma, {"a|b|c", "1", "", "2|3"}, {1, 2, 3, 4}},
        {"text after a closing quote", "\"ab\"c,d\n", comma, {"abc|d"}, {1}},
        {"semicolons", "a;\"b;c\"\n", {';', '"', CsvEncoding::Utf8}, {"a|b;c"}, {1}},
        {"tabs, no quoting", "a\t\"b\"\n", {'\t', 0, CsvEncoding::Utf8}, {"a|\"b\""}, {1}},
        // '東' and '億' end with the byte of '|' in GB18030.
        {"gb18030 with a bar",
         gbk,
         {'|', '"', CsvEncoding::Gb18030},
         {QStringLiteral("東京|億元"), QStringLiteral("甲|乙|丙")},
         {1, 2}},
    };
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Whole, and one byte at a time: records straddle every chunk boundary.
        QBuffer whole;
        whole.setData(c.bytes);
        ASSERT_TRUE(whole.open(QIODevice::ReadOnly));
        TrickleDevice trickle(c.bytes);
        for (QIODevice* device :
             {static_cast<QIODevice*>(&whole), static_cast<QIODevice*>(&trickle)}) {
            CsvReader reader(*device, c.format);
            CsvRecord record;
            QStringList records;
            QList<std::int64_t> lines;
            while (reader.next(record)) {
                records << shown(record);
                lines << record.line;
            }
            EXPECT_EQ(records, c.records);
            EXPECT_EQ(lines, c.lines);
            EXPECT_EQ(reader.bytesRead(), c.bytes.size());
        }
    }
}

TEST(CsvReader, aQuoteThatNeverEndsNamesItsLine) {
    QBuffer device;
    device.setData("a,b\n1,\"open\n2,3\n");
    ASSERT_TRUE(device.open(QIODevice::ReadOnly));
    CsvReader reader(device, {',', '"', CsvEncoding::Utf8});
    CsvRecord record;
    ASSERT_TRUE(reader.next(record));
    try {
        reader.next(record);
        FAIL() << "no error";
    } catch (const AppError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("第 2 行：引号中的字段直到文件结尾都没有结束"));
    }
}

TEST(CsvFormat, autoSettlesEncodingAndSeparatorFromTheStart) {
    EXPECT_EQ(resolveCsvEncoding(CsvEncoding::Auto, "plain,ascii"), CsvEncoding::Utf8);
    EXPECT_EQ(resolveCsvEncoding(CsvEncoding::Auto, QStringLiteral("中文").toUtf8()),
              CsvEncoding::Utf8);
    // A sample cut inside a character is still UTF-8.
    EXPECT_EQ(resolveCsvEncoding(CsvEncoding::Auto, QStringLiteral("中文").toUtf8().chopped(1)),
              CsvEncoding::Utf8);
    EXPECT_EQ(resolveCsvEncoding(CsvEncoding::Auto, gbkBytes(QStringLiteral("中文"))),
              CsvEncoding::Gb18030);
    EXPECT_EQ(resolveCsvEncoding(CsvEncoding::Utf8, gbkBytes(QStringLiteral("中文"))),
              CsvEncoding::Utf8);
    EXPECT_EQ(detectCsvSeparator("a;b;c,d\n1,2,3,4,5", '"'), ';');
    EXPECT_EQ(detectCsvSeparator("\"a;b;c\"\tx\n", '"'), '\t');
    EXPECT_EQ(detectCsvSeparator("a|b\n", '"'), '|');
    EXPECT_EQ(detectCsvSeparator("single\n", '"'), ',');
    // In GB18030 the separator is looked for in the decoded text, not in the bytes.
    const CsvFormat settled =
        settleCsvFormat({0, '"', CsvEncoding::Auto}, gbkBytes(QStringLiteral("東億東,名\n")));
    EXPECT_EQ(settled.encoding, CsvEncoding::Gb18030);
    EXPECT_EQ(settled.separator, ',');
}

TEST(ColumnGuess, numbersAndTypes) {
    const std::pair<const char*, GuessedType> kinds[] = {
        {"12", GuessedType::Integer}, {"-3", GuessedType::Integer},
        {"0", GuessedType::Integer},  {"007", GuessedType::Text},
        {"1.5", GuessedType::Real},   {"-0.25", GuessedType::Real},
        {"2e10", GuessedType::Real},  {"1E-7", GuessedType::Real},
        {"1.", GuessedType::Text},    {".5", GuessedType::Text},
        {"1e", GuessedType::Text},    {"12a", GuessedType::Text},
        {" 1", GuessedType::Text},    {"99999999999999999999", GuessedType::Real},
    };
    for (const auto& [text, kind] : kinds)
        EXPECT_EQ(numberKindOf(text), kind) << text;

    for (const char* type : {"INTEGER", "", "varchar(20)", "DECIMAL(10, 2)", "UNSIGNED BIG INT"})
        EXPECT_TRUE(isPlainTypeName(QString::fromUtf8(type))) << type;
    for (const char* type : {"TEXT, b TEXT", "TEXT) --", "INT(", "TEXT DEFAULT 'x'", "1INT"})
        EXPECT_FALSE(isPlainTypeName(QString::fromUtf8(type))) << type;

    CsvRecord a;
    CsvRecord b;
    QBuffer device;
    device.setData("1,1,x,,1\n2,2.5,3,,\n");
    ASSERT_TRUE(device.open(QIODevice::ReadOnly));
    CsvReader reader(device, {',', '"', CsvEncoding::Utf8});
    ASSERT_TRUE(reader.next(a) && reader.next(b));
    ColumnTypeGuess guess;
    guess.add(a);
    guess.add(b);
    EXPECT_EQ(guess.types(),
              (std::vector<GuessedType>{GuessedType::Integer, GuessedType::Real, GuessedType::Text,
                                        GuessedType::Text, GuessedType::Integer}));

    CsvRecord header;
    header.data = " id name id";
    header.fields = {{0, 3, false}, {3, 0, false}, {4, 4, false}, {8, 3, false}};
    EXPECT_EQ(columnNamesOf(&header, 5), (QStringList{"id", "field2", "name", "id_2", "field5"}));
}

class CsvImportTest : public ::testing::Test {
protected:
    TempDir dir;
    QString file = dir.file(QStringLiteral("shop.sqb"));
    QString csv = dir.file(QStringLiteral("rows.csv"));
    Connection db;
    CsvImportOptions options{{0, '"', CsvEncoding::Auto}, true, true};

    void SetUp() override {
        runSql(file, QStringLiteral("CREATE TABLE goods(id INTEGER PRIMARY KEY, "
                                    "name TEXT NOT NULL, price REAL CHECK(price >= 0), code TEXT);"
                                    "INSERT INTO goods VALUES(1, '茶', 12.5, '001');"));
        db.setDatabase(file);
    }
    QStringList rows(const QString& table) {
        return selectRows(file, QStringLiteral("SELECT * FROM (SELECT quote(id), quote(name), "
                                               "quote(price), quote(code) FROM %1) ")
                                    .arg(table));
    }
    std::unique_ptr<CsvImportJob> job(const QByteArray& bytes, CsvImportTarget target) {
        writeFile(csv, bytes);
        return std::make_unique<CsvImportJob>(db, csv, options, std::move(target));
    }
};

TEST_F(CsvImportTest, aNewTableTakesNumbersAsNumbersWithTheGuessedTypes) {
    writeFile(csv, "id;name;price;code\r\n2;\"绿;茶\";3;007\r\n3;\"\";0.5;\r\n\r\n4;x;;12\r\n");
    const CsvSample sample = sampleCsvFile(csv, options);
    EXPECT_EQ(sample.format.separator, ';');
    EXPECT_EQ(sample.names, (QStringList{"id", "name", "price", "code"}));
    EXPECT_EQ(sample.rows.size(), 3u);
    CsvImportTarget target = sample.newTable(QStringLiteral("new"));
    QStringList types;
    for (const auto& c : std::as_const(target.columns))
        types << c.type;
    EXPECT_EQ(types, (QStringList{"INTEGER", "TEXT", "REAL", "TEXT"}));
    CsvImportJob import(db, csv, options, target);
    int slices = 0;
    while (!import.step(0ns))
        ++slices;
    ASSERT_EQ(import.state(), CsvImportJob::State::Done) << import.error().toStdString();
    EXPECT_EQ(import.progress().rows, 3);
    EXPECT_EQ(import.progress().bytesRead, import.progress().totalBytes);
    // An empty field is NULL, a quoted one an empty text; "007" in a TEXT column keeps its zeros.
    EXPECT_EQ(rows(QStringLiteral("new")), (QStringList{QStringLiteral("2|'绿;茶'|3.0|'007'"),
                                                        "3|''|0.5|NULL", "4|'x'|NULL|'12'"}));
}

TEST_F(CsvImportTest, anExistingTableRefusesARowAndEverythingRollsBack) {
    const QString before = rows(QStringLiteral("goods")).join(QLatin1Char('\n'));
    const CsvImportTarget goods{QStringLiteral("goods"), false, {}};
    const std::pair<QByteArray, QString> cases[] = {
        {"id,name,price,code\n2,a,1,x\n3,,2,y\n", "第 3 行列 name 的值被拒绝："},
        {"id,name,price,code\n2,a,1,x\n\n1,b,2,y\n", "第 4 行的值被拒绝："},
        {"code,price,name\nx,1,a\ny,-2,b\n", "第 3 行列 price 的值被拒绝："},
        {"2,a,1,x\n3,\"b\nc\",2\n", "第 2 行有 3 个字段，应为 4 个"},
    };
    for (const auto& [bytes, message] : cases) {
        SCOPED_TRACE(bytes.toStdString());
        options.header = bytes.startsWith("2,") ? false : true;
        auto import = job(bytes, goods);
        import->runToEnd();
        EXPECT_EQ(import->state(), CsvImportJob::State::Failed);
        EXPECT_TRUE(import->error().startsWith(message)) << import->error().toStdString();
        EXPECT_EQ(rows(QStringLiteral("goods")).join(QLatin1Char('\n')), before);
        EXPECT_FALSE(db.inTransaction());
    }
    // A UNIQUE refusal names the column in SQLite's words.
    options.header = true;
    auto unique = job("id,name\n1,b\n", goods);
    unique->runToEnd();
    EXPECT_TRUE(unique->error().contains(QStringLiteral("goods.id")));

    // Matched by the header's names, in any order.
    auto byName = job("code,price,name\nx,1,a\n", goods);
    byName->runToEnd();
    ASSERT_EQ(byName->state(), CsvImportJob::State::Done) << byName->error().toStdString();
    EXPECT_EQ(rows(QStringLiteral("goods")).last(), QStringLiteral("2|'a'|1.0|'x'"));
}

TEST_F(CsvImportTest, stoppingMidFileRollsBackTheNewTable) {
    QByteArray bytes = "n\n";
    for (int i = 0; i < 2000; ++i)
        bytes += QByteArray::number(i) + '\n';
    auto import = job(bytes, {QStringLiteral("numbers"), true, {{QStringLiteral("n"), "INTEGER"}}});
    import->setRowHook([&](std::int64_t rows) {
        if (rows == 700)
            import->cancel();
});
EXPECT_TRUE(import->step(1h));
EXPECT_EQ(import->state(), CsvImportJob::State::Cancelled);
EXPECT_EQ(import->progress().rows, 700);
EXPECT_FALSE(db.inTransaction());
EXPECT_TRUE(selectRows(file,
                       QStringLiteral("SELECT name FROM sqlite_master WHERE name = 'numbers'"))
                .isEmpty());
}

TEST_F(CsvImportTest, theProgramsCsvExportComesBackWithTheSameValues) {
    runSql(file, QStringLiteral(
                     "CREATE TABLE src(i INTEGER, r REAL, t TEXT);"
                     "INSERT INTO src VALUES(9223372036854775807, 0.1, 'a,b'),"
                     "(-9223372036854775808, 1e20, 'say \"hi\"'), (NULL, NULL, NULL),"
                     "(0, 2.0, ''), (42, -1.5e-7, 'line1' || char(13, 10) || 'line2'),"
                     "(7, 123456789.125, '中文，“引号”'), (8, 3.0, ' lead '), (9, 0.3, '007');"
                     "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c "
                     "WHERE x < 3000) INSERT INTO src SELECT x, x / 7.0, 'row ' || x FROM c;"));
    const QString exported = dir.file(QStringLiteral("src.csv"));
    ExportJob out(std::make_unique<TableExportSource>(db, QStringLiteral("src"),
                                                      TableExportSource::Columns::All),
                  ExportFormat::Csv, exported);
    out.runToEnd();
    ASSERT_EQ(out.state(), ExportJob::State::Done);
    const CsvSample sample = sampleCsvFile(exported, options);
    CsvImportJob in(db, exported, options, sample.newTable(QStringLiteral("back")));
    in.runToEnd();
    ASSERT_EQ(in.state(), CsvImportJob::State::Done) << in.error().toStdString();
    const QString values =
        QStringLiteral("SELECT typeof(i), quote(i), typeof(r), quote(r), typeof(t), hex(t) "
                       "FROM %1 ORDER BY rowid");
    const QStringList original = selectRows(file, values.arg(QStringLiteral("src")));
    EXPECT_EQ(original.size(), 3008);
    EXPECT_EQ(selectRows(file, values.arg(QStringLiteral("back"))), original);
}
