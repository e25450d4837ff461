// Importing CSV files: the streaming reader on RFC 4180 cases, the type guess, the import job into
// new and existing tables (refusals rolled back and named, a stop mid-file), and the round trip of
// the program's own CSV export.
#include "cipher/CipherSettings.h"
#include "connection/AppError.h"
#include "connection/Connection.h"
#include "connection/TestSeam.h"
#include "export/ExportJob.h"
#include "export/TableExport.h"
#include "import/ColumnGuess.h"
#include "import/CsvImportJob.h"
#include "import/CsvReader.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QStringDecoder>
#include <QStringEncoder>

#include <sqlite3.h>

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

// `text` in UTF-16 of either byte order, after its byte order mark.
QByteArray utf16Bytes(const QString& text, QStringConverter::Encoding encoding) {
    QStringEncoder encoder(encoding);
    const QByteArray mark =
        encoding == QStringConverter::Utf16LE ? QByteArray("\xFF\xFE") : QByteArray("\xFE\xFF");
    return mark + QByteArray(encoder.encode(text));
}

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
        {"a lone cr inside quotes ends a line", "\"a\rb\",c\nd\n", comma, {"a\rb|c", "d"}, {1, 3}},
        {"utf-16le by its mark",
         utf16Bytes(QStringLiteral("名,值\r\n\"甲\n乙\",1\r\n丙,2"), QStringConverter::Utf16LE),
         {',', '"', CsvEncoding::Utf16Le},
         {QStringLiteral("名|值"), QStringLiteral("甲\n乙|1"), QStringLiteral("丙|2")},
         {1, 2, 4}},
        {"utf-16be by its mark",
         utf16Bytes(QStringLiteral("名,值\n丙,2\n"), QStringConverter::Utf16BE),
         {',', '"', CsvEncoding::Utf16Be},
         {QStringLiteral("名|值"), QStringLiteral("丙|2")},
         {1, 2}},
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

TEST(CsvReader, aLongFieldIsReadInPiecesAndKeptOutOfMemoryOrCut) {
    const QByteArray field = QByteArray(3 * 1024 * 1024, 'x') + "\"\"," + QByteArray(5, 'y');
    QBuffer device;
    device.setData("a\n\"" + field + "\",end\nlast,1\n");
    ASSERT_TRUE(device.open(QIODevice::ReadOnly));
    // Kept in the spill file past 16 bytes in memory; a piece of 1 byte at a time asked for.
    CsvReader reader(device, {',', '"', CsvEncoding::Utf8}, {-1, -1, 16});
    CsvRecord record;
    ASSERT_EQ(reader.read(record, 1), CsvReader::Read::Record);
    int pieces = 0;
    CsvReader::Read read;
    while ((read = reader.read(record, 1)) == CsvReader::Read::More)
        ++pieces;
    ASSERT_EQ(read, CsvReader::Read::Record);
    EXPECT_GE(pieces, 2);
    ASSERT_EQ(record.fields.size(), 2u);
    EXPECT_TRUE(record.fields[0].spilled);
    EXPECT_LE(record.data.size(), 16u);
    QByteArray expected = field;
    expected.replace("\"\"", "\"");
    EXPECT_EQ(record.fields[0].length, expected.size());
    EXPECT_TRUE(reader.spilledText(record.fields[0]) == expected);
    EXPECT_EQ(record.text(1), "end");
    ASSERT_TRUE(reader.next(record));
    EXPECT_EQ(shown(record), QStringLiteral("last|1"));
    EXPECT_EQ(record.line, 3);

    // Cut to whole characters past a limit, the rest counted.
    device.close();
    const QByteArray chinese = QStringLiteral("中").toUtf8().repeated(1000);
    device.setData(chinese + ",b\n");
    ASSERT_TRUE(device.open(QIODevice::ReadOnly));
    CsvReader cutting(device, {',', '"', CsvEncoding::Utf8}, {-1, 1000, -1});
    ASSERT_TRUE(cutting.next(record));
    EXPECT_TRUE(record.fields[0].cut);
    EXPECT_EQ(record.text(0), chinese.first(999).toStdString());
    EXPECT_EQ(record.fields[0].length, chinese.size());
    EXPECT_EQ(shown(record), QStringLiteral("中").repeated(333) + QStringLiteral("|b"));
}

TEST(CsvFormat, aByteOrderMarkTellsTheEncodingWhateverIsChosen) {
    for (const CsvEncoding wanted : {CsvEncoding::Auto, CsvEncoding::Utf8, CsvEncoding::Gb18030}) {
        EXPECT_EQ(resolveCsvEncoding(wanted, "\xFF\xFE"
                                             "a"),
                  CsvEncoding::Utf16Le);
        EXPECT_EQ(resolveCsvEncoding(wanted, "\xFE\xFF"
                                             "a"),
                  CsvEncoding::Utf16Be);
        EXPECT_EQ(resolveCsvEncoding(wanted, "\xEF\xBB\xBF"
                                             "a"),
                  CsvEncoding::Utf8);
    }
    const CsvFormat settled =
        settleCsvFormat({0, '"', CsvEncoding::Auto},
                        utf16Bytes(QStringLiteral("名;值\n"), QStringConverter::Utf16LE));
    EXPECT_EQ(settled.encoding, CsvEncoding::Utf16Le);
    EXPECT_EQ(settled.separator, ';');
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

TEST_F(CsvImportTest, theFirstRecordSetsTheFieldCountAndLinesCountAsInAnEditor) {
    const std::pair<QByteArray, QString> cases[] = {
        {"a,b\n1,2\n3,4,5\n", "第 3 行有 3 个字段，应为 2 个"},
        // A quoted field over three lines (CR LF, a lone CR): the next record is on line 5.
        {"a,b\n\"x\r\ny\rz\",2\n3,4,5\n", "第 5 行有 3 个字段，应为 2 个"},
        {"1,2\n3\n", "第 2 行有 1 个字段，应为 2 个"},
    };
    for (const auto& [bytes, message] : cases) {
        SCOPED_TRACE(bytes.toStdString());
        options.header = !bytes.startsWith("1,");
        writeFile(csv, bytes);
        const CsvSample sample = sampleCsvFile(csv, options);
        EXPECT_EQ(sample.names.size(), 2);
        auto import = job(bytes, sample.newTable(QStringLiteral("ragged")));
        import->runToEnd();
        EXPECT_EQ(import->state(), CsvImportJob::State::Failed);
        EXPECT_EQ(import->error(), message);
    }
}

TEST_F(CsvImportTest, utf16FilesAreReadByTheirByteOrderMark) {
    for (const auto encoding : {QStringConverter::Utf16LE, QStringConverter::Utf16BE}) {
        const QString table =
            encoding == QStringConverter::Utf16LE ? QStringLiteral("le") : QStringLiteral("be");
        SCOPED_TRACE(table.toStdString());
        writeFile(csv,
                  utf16Bytes(QStringLiteral("编号,名称\r\n1,東京\r\n2,\"a,b\"\r\n"), encoding));
        const CsvSample sample = sampleCsvFile(csv, options);
        EXPECT_EQ(sample.names, (QStringList{QStringLiteral("编号"), QStringLiteral("名称")}));
        ASSERT_TRUE(sample.error.isEmpty()) << sample.error.toStdString();
        CsvImportJob import(db, csv, options, sample.newTable(table));
        import.runToEnd();
        ASSERT_EQ(import.state(), CsvImportJob::State::Done) << import.error().toStdString();
        EXPECT_EQ(
            selectRows(file, QStringLiteral("SELECT quote(编号), quote(名称) FROM %1").arg(table)),
            (QStringList{QStringLiteral("1|'東京'"), QStringLiteral("2|'a,b'")}));
    }
}

TEST_F(CsvImportTest, thePreviewReadsOnlyTheStartOfAHugeField) {
    // A quoted field of 9 MB that never ends: the preview stops before it would know.
    const QByteArray huge = QStringLiteral("中").toUtf8().repeated(3 * 1024 * 1024);
    writeFile(csv, "t,n\n\"" + huge + ",1\n");
    const CsvSample sample = sampleCsvFile(csv, options);
    EXPECT_TRUE(sample.error.isEmpty()) << sample.error.toStdString();
    EXPECT_EQ(sample.names, (QStringList{"t", "n"}));
    ASSERT_EQ(sample.rows.size(), 1u);
    const CsvRecord::Field& cell = sample.rows[0].fields[0];
    EXPECT_TRUE(cell.cut);
    EXPECT_LE(cell.size, size_t(kCsvPreviewFieldBytes));
    EXPECT_TRUE(QByteArrayView(sample.rows[0].text(0)).isValidUtf8());
    // The import reads it all, and meets its end.
    auto import = job("t,n\n\"" + huge + ",1\n", sample.newTable(QStringLiteral("big")));
    import->runToEnd();
    EXPECT_EQ(import->error(), QStringLiteral("第 2 行：引号中的字段直到文件结尾都没有结束"));
}

TEST_F(CsvImportTest, aFieldLongerThanMemoryHoldsIsImportedWholeBetweenSteps) {
    // 9 MB: past what memory holds, and more than two pieces of reading.
    const QString line = QStringLiteral("第一行 \"引号\",\n");
    const int lines = int(9 * 1024 * 1024 / line.toUtf8().size());
    const QString value = line.repeated(lines) + QStringLiteral("末");
    const QString quoted =
        QStringLiteral("第一行 \"\"引号\"\",\n").repeated(lines) + QStringLiteral("末");
    const QByteArray bytes = ("t,n\n\"" + quoted + "\",7\nshort,8\n").toUtf8();
    writeFile(csv, bytes);
    auto import = job(bytes, sampleCsvFile(csv, options).newTable(QStringLiteral("big")));
    int steps = 0;
    while (!import->step(0ns))
        ++steps;
    ASSERT_EQ(import->state(), CsvImportJob::State::Done) << import->error().toStdString();
    // At least a step for each piece the reader reads of the field.
    EXPECT_GE(steps, int(bytes.size() / kCsvReadPiece));
    EXPECT_EQ(selectRows(file, QStringLiteral("SELECT typeof(t), length(t), n FROM big")),
              (QStringList{QStringLiteral("text|%1|7").arg(value.size()), "text|5|8"}));
    EXPECT_EQ(selectRows(file, QStringLiteral("SELECT substr(t, 1, 12), substr(t, -12), "
                                              "length(t) - length(replace(t, '\"', '')) "
                                              "FROM big WHERE n = 7")),
              QStringList{(value.first(12) + QLatin1Char('|') + value.last(12) + QLatin1Char('|') +
                           QString::number(value.count(QLatin1Char('"'))))});
}

TEST_F(CsvImportTest, aFieldTooLongForMemoryWaitsOnDiskOnlyForAPlainDatabase) {
    // 10 MB: spilled after the first piece. For an encrypted database the field waits in a file
    // in memory, and no file on disk holds its text meanwhile; for a plain one, in a temporary
    // file on disk, as the rest of the import does.
    const QByteArray marker = "IMPORTED-FIELD-TEXT ";
    const QByteArray field = marker.repeated(10 * 1024 * 1024 / marker.size());
    const QByteArray bytes = "t\n\"" + field + "\"\n";
    writeFile(csv, bytes);
    for (const bool encrypted : {false, true}) {
        SCOPED_TRACE(encrypted);
        Connection target;
        target.setDatabase(dir.file(encrypted ? QStringLiteral("secret.sqb")
                                              : QStringLiteral("plain.sqb")));
        if (encrypted) {
            CipherSettings settings = CipherSettings::preset(CipherPreset::SqlCipher4);
            settings.kdfIterations = 2;
            target.setPassword(QStringLiteral("pw"));
            target.setPreferredCipherSettings(settings);
        }
        target.open();
        CsvImportJob import(target, csv, options,
                            sampleCsvFile(csv, options).newTable(QStringLiteral("big")));
        bool onDisk = false;   // a file outside the test's folder holds the field's text
        bool inMemory = false; // the field's file in memory is open
        do {
            for (const QFileInfo& fd : QDir(QStringLiteral("/proc/self/fd"))
                                           .entryInfoList(QDir::System | QDir::Files)) {
                const QString name = fd.symLinkTarget();
                if (name.startsWith(QLatin1String("/memfd:csv-field")))
                    inMemory = true;
                else if (fd.isFile() && !name.startsWith(dir.path()) && !onDisk) {
                    QFile f(fd.absoluteFilePath());
                    onDisk = f.open(QIODevice::ReadOnly) && f.readAll().contains(marker);
                }
            }
        } while (!import.step(0ns));
        ASSERT_EQ(import.state(), CsvImportJob::State::Done) << import.error().toStdString();
        EXPECT_EQ(onDisk, !encrypted);
        EXPECT_EQ(inMemory, encrypted);
        EXPECT_EQ(target.fetch(QStringLiteral("SELECT length(t) FROM big")).integer(0, 0),
                  field.size());
    }
}

TEST_F(CsvImportTest, aFieldLongerThanSqliteTakesIsRefusedWithItsLineAndSize) {
    db.execute(QStringLiteral("SELECT 1"));
    ASSERT_TRUE(db.api().limit);
    db.api().limit(db.handle(), SQLITE_LIMIT_LENGTH, 1'000'000);
    const QByteArray bytes = "t,n\n1,2\n" + QByteArray(2'000'000, 'x') + ",3\n";
    auto import = job(bytes, {QStringLiteral("big"), true, {{"t", "TEXT"}, {"n", "INTEGER"}}});
    import->runToEnd();
    EXPECT_EQ(import->state(), CsvImportJob::State::Failed);
    EXPECT_EQ(
        import->error(),
        QStringLiteral("第 3 行列 t 的值有 2,000,000 字节，超过了 SQLite 的上限 1,000,000 字节"));
    EXPECT_TRUE(
        selectRows(file, QStringLiteral("SELECT name FROM sqlite_master WHERE name = 'big'"))
            .isEmpty());
}

TEST_F(CsvImportTest, stoppingMidFileRollsBackTheNewTable) {
    QByteArray bytes = "n\n";
    for (int i = 0; i < 2000; ++i)
        bytes += QByteArray::number(i) + '\n';
    auto import = job(bytes, {QStringLiteral("numbers"), true, {{QStringLiteral("n"), "INTEGER"}}});
    const struct Reset {
        ~Reset() { TestSeam::reset(); }
    } reset;
    TestSeam::importStep = [&](std::int64_t rows) {
        if (rows == 700)
            import->cancel();
    };
    EXPECT_TRUE(import->step(1h));
    EXPECT_EQ(import->state(), CsvImportJob::State::Cancelled);
    EXPECT_EQ(import->progress().rows, 700);
    EXPECT_FALSE(db.inTransaction());
    EXPECT_TRUE(
        selectRows(file, QStringLiteral("SELECT name FROM sqlite_master WHERE name = 'numbers'"))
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
