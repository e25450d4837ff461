// The exact bytes of exported text: line ends inside values, and names and values stored in the
// GBK code page by older tools. The SQL form is run by the sqlite3 shell into a fresh database
// and compared byte for byte; the CSV form is read back by Python's csv module.
#include "connection/Connection.h"
#include "connection/SqliteText.h"
#include "export/ExportJob.h"
#include "export/TableExport.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QStandardPaths>

namespace {

const QString kTable = gbkSqlText(QStringLiteral("客户表"));
const QString kNameColumn = gbkSqlText(QStringLiteral("姓名"));

// Each value with what the CSV form must give for it.
struct TextCase {
    const char* sql; // the stored value as an SQL expression
    QString csv;
};
const TextCase kTexts[] = {
    {"'a' || char(13, 10) || 'b'", QStringLiteral("a\r\nb")},
    {"char(13) || 'lone' || char(13, 13)", QStringLiteral("\rlone\r\r")},
    {"'中文' || char(13, 10)", QStringLiteral("中文\r\n")},
    {"CAST(X'D6D0CEC40D0A' AS TEXT)", QStringLiteral("中文\r\n")}, // GBK, with CR LF
    {"CAST(X'FF41' AS TEXT)", QStringLiteral("\uFFFDA")},          // neither UTF-8 nor GBK
    {"'it''s'", QStringLiteral("it's")},
};

class ExportBytesTest : public ::testing::Test {
protected:
    TempDir dir;
    QString file = dir.file(QStringLiteral("source.sqb"));
    Connection db;

    void SetUp() override {
        QString sql = QStringLiteral("CREATE TABLE \"%1\"(id INTEGER PRIMARY KEY, \"%2\" TEXT "
                                     "DEFAULT '%3');")
                          .arg(kTable, kNameColumn, gbkSqlText(QStringLiteral("无名")));
        int id = 0;
        for (const TextCase& c : kTexts)
            sql += QStringLiteral("INSERT INTO \"%1\" VALUES(%2, %3);")
                       .arg(kTable)
                       .arg(++id)
                       .arg(QString::fromUtf8(c.sql));
        runSql(file, sql);
        db.setDatabase(file);
    }
    QString exportTo(ExportFormat format, const QString& name) {
        const QString target = dir.file(name);
        ExportJob job(
            std::make_unique<TableExportSource>(db, kTable, TableExportSource::Columns::Insertable),
            format, target);
        job.runToEnd();
        EXPECT_EQ(job.state(), ExportJob::State::Done) << job.error().toStdString();
        return target;
    }
};

// The hexadecimal bytes of what `sql` selects, one row a line.
QStringList hexRows(Connection& db, const QString& sql) {
    const ResultSet rows = db.fetch(sql);
    QStringList out;
    for (int r = 0; r < rows.rowCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < rows.columnCount(); ++c)
            cells << rows.text(r, c);
        out << cells.join(QLatin1Char('|'));
    }
    return out;
}

TEST_F(ExportBytesTest, sqlRunByTheSqliteShellGivesBackEveryByteOfNamesAndValues) {
    const QString shell = QStandardPaths::findExecutable(QStringLiteral("sqlite3"));
    if (shell.isEmpty())
        GTEST_SKIP() << "the sqlite3 shell is not installed";
    const QString script = exportTo(ExportFormat::Sql, QStringLiteral("out.sql"));
    const QString copyFile = dir.file(QStringLiteral("copy.sqb"));
    QProcess p;
    p.setStandardInputFile(script);
    p.start(shell, {copyFile});
    ASSERT_TRUE(p.waitForFinished(60000));
    ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    EXPECT_TRUE(p.readAllStandardError().isEmpty());

    Connection copy;
    copy.setDatabase(copyFile);
    const QString schema = QStringLiteral("SELECT hex(name), hex(sql) FROM sqlite_master");
    const QString columns = QStringLiteral("SELECT hex(p.name) FROM sqlite_master m, "
                                           "pragma_table_info(m.name) p");
    const QString values = QStringLiteral("SELECT id, typeof(\"%1\"), hex(\"%1\") FROM \"%2\" "
                                          "ORDER BY id")
                               .arg(kNameColumn, kTable);
    EXPECT_EQ(hexRows(copy, schema), hexRows(db, schema));
    EXPECT_EQ(hexRows(copy, columns), hexRows(db, columns));
    const QStringList copied = hexRows(copy, values);
    EXPECT_EQ(copied, hexRows(db, values));
    EXPECT_EQ(copied.size(), std::size(kTexts));
}

TEST_F(ExportBytesTest, csvIsUtf8WithLegacyNamesAndTextDecoded) {
    const QString python = QStandardPaths::findExecutable(QStringLiteral("python3"));
    if (python.isEmpty())
        GTEST_SKIP() << "python3 is not installed";
    const QString target = exportTo(ExportFormat::Csv, QStringLiteral("out.csv"));
    QProcess p;
    p.start(python,
            {QStringLiteral("-c"),
             QStringLiteral("import csv, json, sys\n"
                            "with open(sys.argv[1], newline='', encoding='utf-8') as f:\n"
                            "    json.dump(list(csv.reader(f, strict=True)), sys.stdout)\n"),
             target});
    ASSERT_TRUE(p.waitForFinished(60000));
    ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString(); // not UTF-8: fails
    const QJsonArray records = QJsonDocument::fromJson(p.readAllStandardOutput()).array();
    ASSERT_EQ(records.size(), std::ssize(kTexts) + 1);
    EXPECT_EQ(records[0].toArray(), (QJsonArray{QStringLiteral("id"), QStringLiteral("姓名")}));
    for (qsizetype i = 0; i < std::ssize(kTexts); ++i)
        EXPECT_EQ(records[i + 1].toArray(), (QJsonArray{QString::number(i + 1), kTexts[i].csv}))
            << "row " << i + 1;
}

} // namespace
