// Encrypted files through the real window: SQLCipher's own sample files opened by their password,
// and the messages for a file that does not open as asked.
#include "cipher/FileFormat.h"
#include "support/WindowFixture.h"

#include <QFile>
#include <QTableView>
#include <QTest>

class CipherFilesTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void sqlciphersSampleFilesOpenByTheirPasswordAndShowTheirRows_data();
    void sqlciphersSampleFilesOpenByTheirPasswordAndShowTheirRows();
    void aFileThatDoesNotOpenAsAskedSaysWhatItIs();
};

void CipherFilesTest::sqlciphersSampleFilesOpenByTheirPasswordAndShowTheirRows_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("rows");
    QTest::newRow("4.0") << QStringLiteral("sqlcipher-4.0-testkey.db") << QStringLiteral("78536");
    QTest::newRow("3.0") << QStringLiteral("sqlcipher-3.0-testkey.db") << QStringLiteral("78536");
    QTest::newRow("2.0 le") << QStringLiteral("sqlcipher-2.0-le-testkey.db")
                            << QStringLiteral("78536");
    QTest::newRow("2.0 be") << QStringLiteral("sqlcipher-2.0-be-testkey.db")
                            << QStringLiteral("78536");
    QTest::newRow("1.1.8") << QStringLiteral("sqlcipher-1.1.8-testkey.db")
                           << QStringLiteral("75709");
}

void CipherFilesTest::sqlciphersSampleFilesOpenByTheirPasswordAndShowTheirRows() {
    QFETCH(QString, file);
    QFETCH(QString, rows);
    WindowFixture f;
    // A copy: the samples are never written.
    const QString copy = f.dir.file(file);
    QVERIFY(QFile::copy(QStringLiteral(WORKBENCH_VECTORS_DIR "/") + file, copy));
    QVERIFY(QFile::setPermissions(copy, QFile::ReadOwner | QFile::WriteOwner));
    f.openDatabase(copy, QStringLiteral("testkey"));
    QCOMPARE(f.prompts.errors(), QStringList());
    QCOMPARE(f.prompts.messages(), QStringList());
    QCOMPARE(f.treeTexts(), (QStringList{copy, QStringLiteral("t1")}));
    f.selectTable(QStringLiteral("t1"));
    QCOMPARE(WindowFixture::shownRows(f.grid("DBGrid1")).first(), QStringLiteral("1|1"));
    f.runQuery(QStringLiteral("SELECT count(*), max(rowid) >= count(*) FROM t1"));
    QCOMPARE(WindowFixture::shownRows(f.grid("DBGrid2")), QStringList{rows + QStringLiteral("|1")});
}

void CipherFilesTest::aFileThatDoesNotOpenAsAskedSaysWhatItIs() {
    WindowFixture f;
    const QString sample = f.dir.file(QStringLiteral("v3.db"));
    QVERIFY(QFile::copy(QStringLiteral(WORKBENCH_VECTORS_DIR "/sqlcipher-3.0-testkey.db"), sample));
    QVERIFY(QFile::setPermissions(sample, QFile::ReadOwner | QFile::WriteOwner));
    // Without a password, and with a wrong one: the file is left closed, with the reason.
    f.openDatabase(sample);
    QCOMPARE(f.prompts.errors(), QStringList{fileFormatMessage(FileKind::NeedsPassword)});
    QVERIFY(!f.main().connection().isConnected());
    f.prompts.clear();
    f.openDatabase(sample, QStringLiteral("wrong"));
    QCOMPARE(f.prompts.errors(), QStringList{fileFormatMessage(FileKind::WrongPassword)});
    QVERIFY(!f.main().connection().isConnected());
    // A plain file opened with a password opens as what it is, and says so.
    f.prompts.clear();
    const QString plain = f.dir.file(QStringLiteral("plain.db"));
    runSql(plain, QStringLiteral("CREATE TABLE p(x)"));
    f.openDatabase(plain, QStringLiteral("pw"));
    QCOMPARE(f.prompts.messages(), QStringList{fileFormatMessage(FileKind::Plain)});
    QCOMPARE(f.treeTexts(), (QStringList{plain, QStringLiteral("p")}));
    QVERIFY(!f.main().connection().hasPassword());
}

QTEST_MAIN(CipherFilesTest)
#include "cipher_files_test.moc"
