/*
 * Drives the encrypt (N9), decrypt (N10) and change password (N11) commands of the main window and
 * checks what each leaves behind. A test queues the answers to the password prompts first and
 * triggers the command afterwards, because the prompts take them while the command runs. The
 * outcome is then read from several sides: the recorded prompts and messages, the status text, the
 * state of the window's connection and query grid, and the file itself, read separately with a
 * given key or compared by hash. Each test builds its own window and database, so none depends on
 * what another left.
 */
#include "cipher/FileFormat.h"
#include "connection/AppError.h"
#include "connection/KeyChange.h"
#include "support/WindowFixture.h"

#include <QAction>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTableView>
#include <QTest>

namespace {

// Hashes the whole content, so a change to any byte shows, not only one that a SELECT would
// notice. A file that cannot be opened gives an empty array.
QByteArray fileHash(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}

// The rows of `t` read from outside the program with `key`, or the error's message.
QStringList rowsWith(const QString& file, const QString& key) {
    // The error comes back as a one-element list, so a caller compares a refusal with QCOMPARE
    // just as it compares rows. Only AppError is turned into a result; another exception would
    // leave the function.
    try {
        return selectRows(file, QStringLiteral("SELECT * FROM t ORDER BY a"), key);
    } catch (const AppError& e) {
        return {e.message()};
    }
}

// What rowsWith gives for the two rows the setups insert: columns joined by a bar, so (1,'x')
// reads 1|x. The ORDER BY in rowsWith keeps this order fixed.
const QStringList kRows = {QStringLiteral("1|x"), QStringLiteral("2|y")};

// Types a new password into its prompt and, as asked, once more.
void answerNewPassword(WindowFixture& f, const QString& password) {
    // Both entries are queued ahead of the command. For a password change the answer for the old
    // password has to be queued before this call, since answers are used in order.
    f.prompts.answerPassword(password);
    f.prompts.answerPassword(password);
}

// A window with a plain database holding table t open, and the query dataset holding rows so
// that closing it shows.
struct OpenDatabase {
    // An empty password makes a plain file, any other an encrypted one. The file has to exist
    // before it is opened, and the query needs the open database, hence the order of the steps.
    explicit OpenDatabase(const QString& password = {}) {
        file = f.dir.file(QStringLiteral("crypt.sqb"));
        runSql(file,
               QStringLiteral("CREATE TABLE t(a INTEGER, b TEXT); INSERT INTO t "
                              "VALUES(1,'x'),(2,'y');"),
               password);
        f.openDatabase(file, password);
        fillQuery();
    }
    // Runs a SELECT on the query tab.
    void fillQuery() { f.runQuery(QStringLiteral("SELECT * FROM t")); }
    // Whether the query grid shows a result (the query is open), and its rows.
    bool queryOpen() const { return f.grid("DBGrid2")->model()->columnCount() > 0; }
    int queryRows() const { return f.grid("DBGrid2")->model()->rowCount(); }
    WindowFixture f;
    QString file;
};

} // namespace

// A slot whose name ends in _data fills the table for the test of the same name, which Qt Test
// then runs once for each row.
class CryptoCommandsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void encryptChangeAndDecryptKeepTheDataAndReopenTheConnection();
    void eachRefusalShowsItsMessageAndChangesNothing_data();
    void eachRefusalShowsItsMessageAndChangesNothing();
    void changingAPasswordWhenThereIsNoneActsAsEncrypt();
    void aKeyChangeToTheSameKeyLeavesTheFileButReopensTheConnection_data();
    void aKeyChangeToTheSameKeyLeavesTheFileButReopensTheConnection();
    void aFailedEncryptShowsSqlitesMessageAndLeavesFileAndConnectionAsTheyWere();
    void openingAFileRemovesWhatAnInterruptedChangeLeftBesideItAndSaysSo();
};

// Sets up by hand what an interrupted change leaves, then opens the database normally and expects
// one message, the leftovers gone and the original still readable with its password.
void CryptoCommandsTest::openingAFileRemovesWhatAnInterruptedChangeLeftBesideItAndSaysSo() {
    WindowFixture f;
    const QString file = f.dir.file(QStringLiteral("crypt.sqb"));
    const QString setup =
        QStringLiteral("CREATE TABLE t(a INTEGER, b TEXT); INSERT INTO t VALUES(1,'x'),(2,'y');");
    runSql(file, setup, QStringLiteral("Secret1"));
    // What a decryption killed before its rename leaves: every row in the clear, and a journal.
    const QString copy = keyChangeTempPath(file);
    runSql(copy, setup);
    // SQLite names a rollback journal after its database with -journal appended, so this one
    // belongs to the copy and not to the database being opened.
    QFile journal(copy + QStringLiteral("-journal"));
    QVERIFY(journal.open(QIODevice::WriteOnly));
    journal.write("half written");
    // Closed before the database is opened: the bytes are then on disk, and no handle held here
    // can get in the way of the deletion on Windows.
    journal.close();

    f.openDatabase(file, QStringLiteral("Secret1"));
    QCOMPARE(f.prompts.messages(),
             QStringList{QStringLiteral("上次对该数据库的加密、解密或修改密码没有完成，已经撤销："
                                        "数据库保留原来的内容和密码，留下的临时副本已删除。")});
    QVERIFY(!QFileInfo::exists(copy));
    QVERIFY(!QFileInfo::exists(copy + QStringLiteral("-journal")));
    QCOMPARE(f.treeTexts().mid(1), QStringList{QStringLiteral("t")});
    QCOMPARE(rowsWith(file, QStringLiteral("Secret1")), kRows);

    // Nothing is left: the next open says nothing.
    f.openDatabase(file, QStringLiteral("Secret1"));
    // The recorded messages were not cleared in between, so a count still at 1 means the second
    // open added none.
    QCOMPARE(f.prompts.messages().size(), 1);
}

// One file goes through three keys in turn: none to Secret1, Secret1 to 二号, and back to none. Each
// step starts from the state the previous one left, so the steps cannot be reordered.
void CryptoCommandsTest::encryptChangeAndDecryptKeepTheDataAndReopenTheConnection() {
    OpenDatabase db;
    WindowFixture& f = db.f;
    TMainF& w = f.main();
    const QStringList tree = f.treeTexts();
    // Opens the table in the data view before the encryption, so that its being read again
    // afterwards can be checked.
    f.selectTable(QStringLiteral("t"));
    // A second query tab with a result of its own.
    f.trigger("NewQueryTab");
    f.control<QPlainTextEdit>("QueryEditor1")->setPlainText(QStringLiteral("SELECT a FROM t"));
    f.click("QueryBySql");
    QVERIFY(f.waitForOperation());
    QCOMPARE(f.grid("QueryGrid1")->model()->rowCount(), 2);
    // Back to the first tab, so the second tab's result is not the one in front when the command
    // has to close it.
    f.control<QTabWidget>("QueryTabs")->setCurrentIndex(0);

    f.prompts.calls.clear();
    answerNewPassword(f, QStringLiteral("Secret1"));
    f.trigger("N9");
    // The table shown in the data view is shown again, read with the new key.
    QVERIFY(w.tableDataset().isOpen());
    QCOMPARE(f.grid("DBGrid1")->model()->rowCount(), 2);
    // The new password is asked, then asked again.
    QCOMPARE(f.prompts.calls.size(), 2);
    for (const ScriptedPrompts::Call& call : f.prompts.calls) {
        QCOMPARE(call.kind, QStringLiteral("password"));
        QCOMPARE(call.text, QStringLiteral("密码:"));
    }
    QCOMPARE(f.prompts.calls.first().caption, QStringLiteral("请输入密码"));
    QCOMPARE(f.prompts.calls.last().caption, QStringLiteral("请再次输入密码"));
    QCOMPARE(w.statusText(), QStringLiteral("数据库已加密（SQLCipher 4）"));
    QVERIFY(f.prompts.errors().isEmpty());
    QVERIFY(f.prompts.messages().isEmpty());
    QCOMPARE(rowsWith(db.file, QStringLiteral("Secret1")), kRows);
    // Without a key the file now reports that it needs a password, so the content on disk is no
    // longer plain.
    QCOMPARE(rowsWith(db.file, {}), QStringList{fileFormatMessage(FileKind::NeedsPassword)});
    // Closed and opened again: the query's rows are gone, every tab's, and the tree and the
    // states stay.
    QVERIFY(w.connection().isConnected());
    QVERIFY(!db.queryOpen());
    // Columns are counted, not rows: a query that found nothing would still have columns, so zero
    // columns means no result is open.
    QCOMPARE(f.grid("QueryGrid1")->model()->columnCount(), 0);
    QCOMPARE(f.treeTexts(), tree);
    QVERIFY(f.isEnabled("N5"));
    QVERIFY(f.isEnabled("N4"));

    // Closing and opening again with the key shows the table.
    f.trigger("N8");
    f.openDatabase(db.file, QStringLiteral("Secret1"));
    QCOMPARE(f.treeTexts(), tree);
    QVERIFY(f.prompts.errors().isEmpty());

    f.prompts.calls.clear();
    f.prompts.answerPassword(QStringLiteral("Secret1"));
    // A password outside ASCII: it must reach the key the same way from the prompt here and from
    // the separate read below.
    answerNewPassword(f, QStringLiteral("二号"));
    f.trigger("N11");
    QCOMPARE(f.prompts.texts(QStringLiteral("password")).size(), 3);
    QCOMPARE(f.prompts.calls.at(0).caption, QStringLiteral("请输入原始密码"));
    QCOMPARE(f.prompts.calls.at(1).caption, QStringLiteral("请输入密码"));
    QCOMPARE(f.prompts.calls.at(2).caption, QStringLiteral("请再次输入密码"));
    QCOMPARE(w.statusText(), QStringLiteral("密码已修改（SQLCipher 4）"));
    QVERIFY(f.prompts.errors().isEmpty());
    // A key is given here, so the message is the one for a wrong password and not the one for a
    // missing password seen earlier.
    QCOMPARE(rowsWith(db.file, QStringLiteral("Secret1")),
             QStringList{fileFormatMessage(FileKind::WrongPassword)});
    QCOMPARE(rowsWith(db.file, QStringLiteral("二号")), kRows);
    QVERIFY(w.connection().passwordEquals(QStringLiteral("二号")));

    // The password change closed the query, so it is filled again; otherwise its being closed
    // after the decryption would prove nothing.
    db.fillQuery();
    // No answer is queued, as decryption asks for nothing: the open connection already has the
    // password.
    f.trigger("N10");
    QCOMPARE(w.statusText(), QStringLiteral("数据库已解密"));
    QVERIFY(f.prompts.errors().isEmpty());
    QVERIFY(f.prompts.allAnswered());
    QVERIFY(!w.connection().hasPassword());
    QVERIFY(!db.queryOpen());
    QVERIFY(w.connection().isConnected());
    QCOMPARE(rowsWith(db.file, {}), kRows);
    QStringList names;
    QVERIFY(w.connection().getTableNames(names));
    QCOMPARE(names, QStringList{QStringLiteral("t")});
    QVERIFY(f.prompts.unexpected.isEmpty());
}

// The length of the answers list is the number of prompts expected. An empty list means the
// command refuses before asking anything, and a single wrong old password means the new one is
// never asked for.
void CryptoCommandsTest::eachRefusalShowsItsMessageAndChangesNothing_data() {
    QTest::addColumn<QString>("password"); // of the open database
    QTest::addColumn<QString>("command");
    QTest::addColumn<QStringList>("answers"); // "<cancel>" cancels that prompt
    QTest::addColumn<QString>("message");     // empty: none

    // A list of strings cannot hold a missing value, and an empty string is a real answer (an
    // empty password), so cancelling needs a marker of its own.
    const QString cancel = QStringLiteral("<cancel>");
    QTest::newRow("encrypt with a password set")
        << QStringLiteral("k") << QStringLiteral("N9") << QStringList{}
        << QStringLiteral("该数据库存在密码!");
    QTest::newRow("decrypt without a password")
        << QString() << QStringLiteral("N10") << QStringList{}
        << QStringLiteral("该数据库没有密码，无需解密!");
    QTest::newRow("wrong old password, other letter case")
        << QStringLiteral("Key") << QStringLiteral("N11") << QStringList{QStringLiteral("key")}
        << QStringLiteral("密码错误!");
    QTest::newRow("wrong old password when there is none")
        << QString() << QStringLiteral("N11") << QStringList{QStringLiteral("x")}
        << QStringLiteral("密码错误!");
    // Cancelling is the user's own choice and ends the command silently, so no message is
    // expected.
    QTest::newRow("cancel encrypt")
        << QString() << QStringLiteral("N9") << QStringList{cancel} << QString();
    QTest::newRow("cancel the old password")
        << QStringLiteral("k") << QStringLiteral("N11") << QStringList{cancel} << QString();
    QTest::newRow("cancel the new password")
        << QStringLiteral("k") << QStringLiteral("N11") << QStringList{QStringLiteral("k"), cancel}
        << QString();
    // A new password typed twice, the second time otherwise: a slip that would lock the user out.
    const QString mismatch = QStringLiteral("两次输入的密码不一致，密码未修改!");
    QTest::newRow("encrypt, the two entries differ")
        << QString() << QStringLiteral("N9")
        << QStringList{QStringLiteral("Secret1"), QStringLiteral("Secret2")} << mismatch;
    // The first answer is the empty old password of a plain database, which is accepted. The two
    // new entries differ only in their last letter, a against A, so the comparison has to respect
    // case.
    QTest::newRow("change, the two entries differ in letter case")
        << QString() << QStringLiteral("N11")
        << QStringList{QString(), QStringLiteral("新密码a"), QStringLiteral("新密码A")} << mismatch;
    // An empty second entry counts as a different password, not as a cancel, so it does show the
    // message.
    QTest::newRow("encrypt, the second entry empty")
        << QString() << QStringLiteral("N9") << QStringList{QStringLiteral("new"), QString()}
        << mismatch;
    QTest::newRow("cancel the second entry")
        << QString() << QStringLiteral("N9") << QStringList{QStringLiteral("Secret1"), cancel}
        << QString();
}

void CryptoCommandsTest::eachRefusalShowsItsMessageAndChangesNothing() {
    QFETCH(QString, password);
    QFETCH(QString, command);
    QFETCH(QStringList, answers);
    QFETCH(QString, message);
    OpenDatabase db(password);
    WindowFixture& f = db.f;
    TMainF& w = f.main();
    // Taken once the database is open and the query has run, so only what the command does can
    // alter the hash.
    const QByteArray before = fileHash(db.file);
    f.prompts.calls.clear();
    // The marker becomes nullopt, which cancels the prompt; other strings, the empty one included,
    // are passed on as typed.
    for (const QString& a : answers)
        f.prompts.answerPassword(a == QLatin1String("<cancel>") ? std::nullopt
                                                                : std::optional<QString>(a));
    f.trigger(qPrintable(command));

    QCOMPARE(f.prompts.messages(), message.isEmpty() ? QStringList{} : QStringList{message});
    QVERIFY(f.prompts.errors().isEmpty());
    QVERIFY(f.prompts.allAnswered());
    QVERIFY(f.prompts.unexpected.isEmpty());
    // The connection stays open with its password and the query keeps its rows.
    QVERIFY(w.connection().isConnected());
    QVERIFY(w.connection().passwordEquals(password));
    QVERIFY(db.queryOpen());
    QCOMPARE(db.queryRows(), 2);
    QCOMPARE(fileHash(db.file), before);
}

// The empty old password matches a database that has none, so the command goes on to ask for the
// new one twice. The status text is that of an encryption, not of a changed password.
void CryptoCommandsTest::changingAPasswordWhenThereIsNoneActsAsEncrypt() {
    OpenDatabase db;
    WindowFixture& f = db.f;
    f.prompts.answerPassword(QString()); // the old password: none
    answerNewPassword(f, QStringLiteral("fresh"));
    f.trigger("N11");
    QCOMPARE(f.main().statusText(), QStringLiteral("数据库已加密（SQLCipher 4）"));
    QVERIFY(f.prompts.messages().isEmpty());
    QVERIFY(f.prompts.errors().isEmpty());
    QCOMPARE(rowsWith(db.file, QStringLiteral("fresh")), kRows);
    QVERIFY(f.main().connection().passwordEquals(QStringLiteral("fresh")));
    QVERIFY(!db.queryOpen());
}

void CryptoCommandsTest::aKeyChangeToTheSameKeyLeavesTheFileButReopensTheConnection_data() {
    QTest::addColumn<QString>("password"); // of the open database
    QTest::addColumn<QString>("command");
    QTest::addColumn<QStringList>("answers");
    QTest::addColumn<QString>("status");
    // One answer only: an empty first entry is not asked for again, unlike the three prompts of
    // the next row.
    QTest::newRow("encrypt with an empty entry")
        << QString() << QStringLiteral("N9") << QStringList{QString()}
        << QStringLiteral("密码为空，数据库没有加密");
    QTest::newRow("change to the same password")
        << QStringLiteral("k") << QStringLiteral("N11")
        << QStringList{QStringLiteral("k"), QStringLiteral("k"), QStringLiteral("k")}
        << QStringLiteral("密码已修改（SQLCipher 4）");
}

void CryptoCommandsTest::aKeyChangeToTheSameKeyLeavesTheFileButReopensTheConnection() {
    QFETCH(QString, password);
    QFETCH(QString, command);
    QFETCH(QStringList, answers);
    QFETCH(QString, status);
    OpenDatabase db(password);
    WindowFixture& f = db.f;
    // SQLCipher draws a new random salt when it creates a database, so an equal hash afterwards
    // also rules out a rewrite with the same password.
    const QByteArray before = fileHash(db.file);
    for (const QString& a : answers)
        f.prompts.answerPassword(a);
    f.trigger(qPrintable(command));
    QVERIFY(f.prompts.allAnswered());
    QVERIFY(f.prompts.errors().isEmpty());
    QCOMPARE(f.main().statusText(), status);
    // Nothing to write to the file, but the command ends as every key change does: the
    // connection closed (the query's rows gone) and opened again with the same password.
    QCOMPARE(fileHash(db.file), before);
    QVERIFY(f.main().connection().isConnected());
    QVERIFY(f.main().connection().passwordEquals(password));
    QVERIFY(!db.queryOpen());
}

// A directory placed at the path of the working copy makes the encryption fail before the database
// itself is replaced. The test then expects one error and the file, connection and command as
// before.
void CryptoCommandsTest::aFailedEncryptShowsSqlitesMessageAndLeavesFileAndConnectionAsTheyWere() {
    OpenDatabase db;
    WindowFixture& f = db.f;
    TMainF& w = f.main();
    // Something in the way of the working copy: it cannot be created.
    QVERIFY(QDir().mkdir(keyChangeTempPath(db.file)));
    const QByteArray before = fileHash(db.file);
    // The two entries agree, so the command gets past the check of the entries and fails only at
    // the copy.
    answerNewPassword(f, QStringLiteral("never-shown"));
    f.trigger("N9");

    const QStringList errors = f.prompts.errors();
    QCOMPARE(errors.size(), 1);
    QVERIFY2(errors.first().startsWith(QStringLiteral("open")), qPrintable(errors.first()));
    QVERIFY(errors.first().endsWith(QLatin1Char('.')));
    // The password was already typed when the error arose, and must not show up in the text put
    // before the user.
    QVERIFY(!errors.first().contains(QStringLiteral("never-shown")));
    QCOMPARE(fileHash(db.file), before);
    QVERIFY(QFileInfo(keyChangeTempPath(db.file)).isDir()); // left as it was
    QVERIFY(!w.connection().hasPassword());
    QVERIFY(w.connection().isConnected());
    QCOMPARE(rowsWith(db.file, {}), kRows);
    // The command stays available, so the user can try again once the obstacle is gone.
    QVERIFY(f.isEnabled("N9"));
}

// Supplies main with the application object the widgets need. The test class is declared in a
// source file, so the output of moc has to be included after it.
QTEST_MAIN(CryptoCommandsTest)
#include "crypto_commands_test.moc"
