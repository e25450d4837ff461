#include "cipher/FileFormat.h"
#include "support/WindowFixture.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTreeWidget>

namespace {

// The enabled flags that the control states set, in a fixed order.
QList<bool> stateFlags(const WindowFixture& f) {
    QList<bool> out;
    for (const char* name :
         {"AddFiled", "DeleteField", "ModifyField", "N2", "N3", "N4", "N6", "N7", "N8", "N5", "N9",
          "N10", "N11", "ChangeCipherSettings", "QueryBySql", "SqlMemo", "RefreshTable"})
        out << f.isEnabled(name);
    return out;
}

const QList<bool> kState0(17, false);
const QList<bool> kState1(17, true);
//                     fields x3            N2   N3   N4     N6   N7     N8   N5   N9-N11
//                     ChangeCipherSettings query memo refresh
const QList<bool> kState4{false, false, false, true, true, false, true, false, true,
                          true,  true,  true,  true, true, true,  true, false};

} // namespace

class MainWindowTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void atStartOnlyOpeningIsOffered();
    void aNewNameCreatesADatabaseWithTheDefaultExtension();
    void tablesAreListedInByteOrderUnderTheRoot();
    void cancellingAnyPromptOfOpeningChangesNothing();
    void aWrongKeyIsReportedAndLeavesNoDatabaseOpen();
    void aLibraryThatCannotBeLoadedIsReported();
    void closingEmptiesTheTreeAndThePathLabel();
    void theErrorBoxAddsAFullStopOnlyAfterLettersAndTheLike();
    void aFileNamedOnTheCommandLineOpensAsTheOpenCommandWould_data();
    void aFileNamedOnTheCommandLineOpensAsTheOpenCommandWould();
    void anythingButOneArgumentOpensNothing();
};

void MainWindowTest::atStartOnlyOpeningIsOffered() {
    WindowFixture f;
    QCOMPARE(f.main().windowTitle(), QStringLiteral("MainFrm"));
    QCOMPARE(stateFlags(f), kState0);
    QVERIFY(f.isEnabled("N1"));
    QVERIFY(f.isEnabled("OpenWithCipherSettings"));
    QVERIFY(f.isEnabled("q1"));
    QCOMPARE(f.tree()->topLevelItemCount(), 0);
    QVERIFY(f.control<QLabel>("Label3")->text().isEmpty());
    QCOMPARE(f.action("N1")->text(), QStringLiteral("打开数据库"));
    QCOMPARE(f.action("N8")->text(), QStringLiteral("关闭数据库"));
    QCOMPARE(f.main().structureGrid().gridRowCount(), 10);
    QCOMPARE(f.control<QTabWidget>("PageControl1")->currentIndex(), 0);
}

void MainWindowTest::aNewNameCreatesADatabaseWithTheDefaultExtension() {
    WindowFixture f;
    const QString typed = f.dir.file(QStringLiteral("fresh"));
    f.openDatabase(typed);
    QVERIFY(f.prompts.errors().isEmpty());
    QVERIFY(QFileInfo::exists(typed + QStringLiteral(".sqb")));
    QCOMPARE(f.treeTexts(), QStringList{typed});
    QCOMPARE(f.control<QLabel>("Label3")->text(), typed);
    QCOMPARE(stateFlags(f), kState4);
    QCOMPARE(f.main().tableCount(), 0);
    QVERIFY(f.tree()->selectedItems().isEmpty());
    QVERIFY(!f.tree()->topLevelItem(0)->isExpanded());
    // The password box is captioned and comes after the file dialog.
    QCOMPARE(f.prompts.calls.at(0).kind, QStringLiteral("file"));
    QCOMPARE(f.prompts.calls.at(0).text,
             QStringLiteral("Sqlite File(*.sqb)|*.sqb|Sqlite File(*.db3)|*.db3|"
                            "SQLite 数据库 (*.db *.sqlite *.sqlite3 *.db3 *.sqb)|"
                            "*.db;*.sqlite;*.sqlite3;*.db3;*.sqb|所有文件 (*)|*"));
    QCOMPARE(f.prompts.calls.at(1).caption, QStringLiteral("密码:"));
}

void MainWindowTest::tablesAreListedInByteOrderUnderTheRoot() {
    WindowFixture f;
    const QString file = f.dir.file(QStringLiteral("two.db3"));
    runSql(file,
           QStringLiteral("create table a(x); create table B(y); create view v as select 1;"));
    f.openDatabase(file);
    QCOMPARE(f.treeTexts(), (QStringList{file, QStringLiteral("B"), QStringLiteral("a")}));
    QCOMPARE(f.main().tableNameList(), (QStringList{QStringLiteral("B"), QStringLiteral("a")}));
    QCOMPARE(f.main().tableCount(), 2);
    QCOMPARE(stateFlags(f), kState1);
}

void MainWindowTest::cancellingAnyPromptOfOpeningChangesNothing() {
    WindowFixture f;
    const QString first = f.dir.file(QStringLiteral("first.sqb"));
    runSql(first, QStringLiteral("create table t(x)"));
    f.openDatabase(first);
    const QStringList shown = f.treeTexts();

    f.prompts.answerFile(std::nullopt);
    f.trigger("N1");
    f.prompts.answerFile(f.dir.file(QStringLiteral("second.sqb")));
    f.prompts.answerPassword(std::nullopt);
    f.trigger("N1");

    QVERIFY(f.prompts.allAnswered());
    QCOMPARE(f.treeTexts(), shown);
    QCOMPARE(f.control<QLabel>("Label3")->text(), first);
    QVERIFY(f.main().connection().isConnected());
    QCOMPARE(f.main().connection().database(), first);
    QVERIFY(!QFileInfo::exists(f.dir.file(QStringLiteral("second.sqb"))));
    QCOMPARE(stateFlags(f), kState1);
}

void MainWindowTest::aWrongKeyIsReportedAndLeavesNoDatabaseOpen() {
    WindowFixture f;
    const QString file = f.dir.file(QStringLiteral("locked.sqb"));
    runSql(file, QStringLiteral("create table secret(x)"), QStringLiteral("right"));
    const QString plain = f.dir.file(QStringLiteral("plain.sqb"));
    runSql(plain, QStringLiteral("create table t(x)"));
    f.openDatabase(plain);

    f.openDatabase(file, QStringLiteral("wrong"));
    QCOMPARE(f.prompts.errors(), QStringList{fileFormatMessage(FileKind::WrongPassword)});
    QVERIFY(!f.main().connection().isConnected());
    QCOMPARE(f.tree()->topLevelItemCount(), 0);
    QVERIFY(f.control<QLabel>("Label3")->text().isEmpty());
    QCOMPARE(stateFlags(f), kState0);

    f.openDatabase(file, QStringLiteral("right"));
    QCOMPARE(f.treeTexts(), (QStringList{file, QStringLiteral("secret")}));
}

void MainWindowTest::aLibraryThatCannotBeLoadedIsReported() {
    WindowFixture f;
    f.main().connection().libraryFile = QStringLiteral("/nonexistent/libsqlite3.so.0");
    f.openDatabase(f.dir.file(QStringLiteral("x.sqb")));
    QCOMPARE(f.prompts.errors(), QStringList{QStringLiteral("Could not load SQLite library.")});
    QVERIFY(!f.main().connection().isConnected());
    QCOMPARE(stateFlags(f), kState0);
}

void MainWindowTest::closingEmptiesTheTreeAndThePathLabel() {
    WindowFixture f;
    const QString file = f.dir.file(QStringLiteral("c.sqb"));
    runSql(file, QStringLiteral("create table t(x)"));
    f.openDatabase(file);
    f.trigger("N8");
    QCOMPARE(f.tree()->topLevelItemCount(), 0);
    QVERIFY(f.control<QLabel>("Label3")->text().isEmpty());
    QVERIFY(!f.main().connection().isConnected());
    QCOMPARE(stateFlags(f), kState0);
    // File name and password survive a close.
    QCOMPARE(f.main().connection().database(), file);
}

void MainWindowTest::theErrorBoxAddsAFullStopOnlyAfterLettersAndTheLike() {
    QCOMPARE(errorBoxText(QStringLiteral("no such table: x")), QStringLiteral("no such table: x."));
    QCOMPARE(errorBoxText(QStringLiteral("add fail!")), QStringLiteral("add fail!"));
    QCOMPARE(errorBoxText(QStringLiteral("ends.")), QStringLiteral("ends."));
    QCOMPARE(errorBoxText(QStringLiteral("密码")), QStringLiteral("密码."));
    QCOMPARE(errorBoxText(QString()), QString());
}

void MainWindowTest::aFileNamedOnTheCommandLineOpensAsTheOpenCommandWould_data() {
    QTest::addColumn<QString>("argument"); // relative to the temporary folder
    QTest::addColumn<QString>("password"); // "<cancel>" cancels the password box
    QTest::addColumn<QStringList>("tables");
    QTest::addColumn<QString>("error");

    QTest::newRow("a keyed file") << QStringLiteral("keyed.sqb") << QStringLiteral("k")
                                  << QStringList{QStringLiteral("secret")} << QString();
    QTest::newRow("a name that does not exist becomes a new database")
        << QStringLiteral("fresh") << QString() << QStringList{} << QString();
    QTest::newRow("a file that is not a database")
        << QStringLiteral("notes.txt") << QString() << QStringList{}
        << fileFormatMessage(FileKind::NotADatabase);
    QTest::newRow("the password box cancelled")
        << QStringLiteral("keyed.sqb") << QStringLiteral("<cancel>") << QStringList{} << QString();
}

void MainWindowTest::aFileNamedOnTheCommandLineOpensAsTheOpenCommandWould() {
    QFETCH(QString, argument);
    QFETCH(QString, password);
    QFETCH(QStringList, tables);
    QFETCH(QString, error);
    WindowFixture f;
    runSql(f.dir.file(QStringLiteral("keyed.sqb")), QStringLiteral("create table secret(x)"),
           QStringLiteral("k"));
    QFile notes(f.dir.file(QStringLiteral("notes.txt")));
    QVERIFY(notes.open(QIODevice::WriteOnly));
    notes.write(QByteArray(4096, 'n'));
    notes.close();
    const bool cancel = password == QLatin1String("<cancel>");
    f.prompts.answerPassword(cancel ? std::nullopt : std::optional<QString>(password));

    // A relative name is read from the folder the program was started in.
    const QString started = QDir::currentPath();
    QVERIFY(QDir::setCurrent(f.dir.path()));
    f.main().openFromArguments({argument});
    QVERIFY(QDir::setCurrent(started));

    const QString path = QFileInfo(f.dir.file(argument)).absoluteFilePath();
    QCOMPARE(f.prompts.calls.first().kind, QStringLiteral("password"));
    QCOMPARE(f.prompts.calls.first().caption, QStringLiteral("密码:"));
    QVERIFY(f.prompts.allAnswered());
    QCOMPARE(f.prompts.errors(), error.isEmpty() ? QStringList{} : QStringList{error});
    const bool opened = !cancel && error.isEmpty();
    QCOMPARE(f.treeTexts(), opened ? QStringList{path} + tables : QStringList{});
    QCOMPARE(f.control<QLabel>("Label3")->text(), opened ? path : QString());
    QCOMPARE(f.main().connection().isConnected(), opened);
    if (opened)
        QCOMPARE(stateFlags(f), tables.isEmpty() ? kState4 : kState1);
    else
        QCOMPARE(stateFlags(f), kState0);
}

void MainWindowTest::anythingButOneArgumentOpensNothing() {
    WindowFixture f;
    const QString a = f.dir.file(QStringLiteral("a.sqb"));
    f.main().openFromArguments({});
    f.main().openFromArguments({a, f.dir.file(QStringLiteral("b.sqb"))});
    QVERIFY(f.prompts.calls.isEmpty());
    QVERIFY(!QFileInfo::exists(a));
    QCOMPARE(stateFlags(f), kState0);
}

QTEST_MAIN(MainWindowTest)
#include "main_window_test.moc"
