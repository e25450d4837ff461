#include "support/WindowFixture.h"

#include <QAction>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

namespace {

// The enabled flags that the control states set, in a fixed order.
QList<bool> stateFlags(TMainF& w) {
    return {w.AddFiled->isEnabled(),    w.DeleteField->isEnabled(),
            w.ModifyField->isEnabled(), w.N2->menuAction()->isEnabled(),
            w.N3->isEnabled(),          w.N4->isEnabled(),
            w.N6->isEnabled(),          w.N7->isEnabled(),
            w.N8->isEnabled(),          w.N5->menuAction()->isEnabled(),
            w.N9->isEnabled(),          w.N10->isEnabled(),
            w.N11->isEnabled(),         w.QueryBySql->isEnabled(),
            w.SqlMemo->isEnabled(),     w.RefreshTable->isEnabled()};
}

const QList<bool> kState0(16, false);
const QList<bool> kState1(16, true);
//                     fields x3            N2   N3   N4     N6   N7     N8   N5   N9-N11 query memo
//                     refresh
const QList<bool> kState4{false, false, false, true, true, false, true, false,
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
};

void MainWindowTest::atStartOnlyOpeningIsOffered() {
    WindowFixture f;
    TMainF& w = f.main();
    QCOMPARE(w.windowTitle(), QStringLiteral("MainFrm"));
    QCOMPARE(stateFlags(w), kState0);
    QVERIFY(w.N1->isEnabled());
    QVERIFY(w.q1->menuAction()->isEnabled());
    QCOMPARE(w.TreeView1->topLevelItemCount(), 0);
    QVERIFY(w.Label3->text().isEmpty());
    QCOMPARE(w.N1->text(), QStringLiteral("打开数据库"));
    QCOMPARE(w.N8->text(), QStringLiteral("关闭数据库"));
    QCOMPARE(w.StructureGrid.gridRowCount(), 10);
    QCOMPARE(w.PageControl1->currentIndex(), 0);
}

void MainWindowTest::aNewNameCreatesADatabaseWithTheDefaultExtension() {
    WindowFixture f;
    const QString typed = f.dir.file(QStringLiteral("fresh"));
    f.openDatabase(typed);
    QVERIFY(f.prompts.errors().isEmpty());
    QVERIFY(QFileInfo::exists(typed + QStringLiteral(".sqb")));
    QCOMPARE(f.treeTexts(), QStringList{typed});
    QCOMPARE(f.main().Label3->text(), typed);
    QCOMPARE(stateFlags(f.main()), kState4);
    QCOMPARE(f.main().TableCount, 0);
    QVERIFY(f.main().TreeView1->selectedItems().isEmpty());
    QVERIFY(!f.main().TreeView1->topLevelItem(0)->isExpanded());
    // The password box is captioned and comes after the file dialog.
    QCOMPARE(f.prompts.calls.at(0).kind, QStringLiteral("file"));
    QCOMPARE(f.prompts.calls.at(0).text,
             QStringLiteral("Sqlite File(*.sqb)|*.sqb|Sqlite File(*.db3)|*.db3"));
    QCOMPARE(f.prompts.calls.at(1).caption, QStringLiteral("密码:"));
}

void MainWindowTest::tablesAreListedInByteOrderUnderTheRoot() {
    WindowFixture f;
    const QString file = f.dir.file(QStringLiteral("two.db3"));
    runSql(file,
           QStringLiteral("create table a(x); create table B(y); create view v as select 1;"));
    f.openDatabase(file);
    QCOMPARE(f.treeTexts(), (QStringList{file, QStringLiteral("B"), QStringLiteral("a")}));
    QCOMPARE(f.main().TableNameList, (QStringList{QStringLiteral("B"), QStringLiteral("a")}));
    QCOMPARE(f.main().TableCount, 2);
    QCOMPARE(stateFlags(f.main()), kState1);
}

void MainWindowTest::cancellingAnyPromptOfOpeningChangesNothing() {
    WindowFixture f;
    const QString first = f.dir.file(QStringLiteral("first.sqb"));
    runSql(first, QStringLiteral("create table t(x)"));
    f.openDatabase(first);
    const QStringList shown = f.treeTexts();

    f.prompts.answerFile(std::nullopt);
    f.trigger(f.main().N1);
    f.prompts.answerFile(f.dir.file(QStringLiteral("second.sqb")));
    f.prompts.answerPassword(std::nullopt);
    f.trigger(f.main().N1);

    QVERIFY(f.prompts.allAnswered());
    QCOMPARE(f.treeTexts(), shown);
    QCOMPARE(f.main().Label3->text(), first);
    QVERIFY(f.main().ASD_DB.isConnected());
    QCOMPARE(f.main().ASD_DB.database(), first);
    QVERIFY(!QFileInfo::exists(f.dir.file(QStringLiteral("second.sqb"))));
    QCOMPARE(stateFlags(f.main()), kState1);
}

void MainWindowTest::aWrongKeyIsReportedAndLeavesNoDatabaseOpen() {
    WindowFixture f;
    const QString file = f.dir.file(QStringLiteral("locked.sqb"));
    runSql(file, QStringLiteral("create table secret(x)"), QStringLiteral("right"));
    const QString plain = f.dir.file(QStringLiteral("plain.sqb"));
    runSql(plain, QStringLiteral("create table t(x)"));
    f.openDatabase(plain);

    f.openDatabase(file, QStringLiteral("wrong"));
    QCOMPARE(f.prompts.errors(),
             QStringList{QStringLiteral("file is encrypted or is not a database.")});
    QVERIFY(!f.main().ASD_DB.isConnected());
    QCOMPARE(f.main().TreeView1->topLevelItemCount(), 0);
    QVERIFY(f.main().Label3->text().isEmpty());
    QCOMPARE(stateFlags(f.main()), kState0);

    f.openDatabase(file, QStringLiteral("right"));
    QCOMPARE(f.treeTexts(), (QStringList{file, QStringLiteral("secret")}));
}

void MainWindowTest::aLibraryThatCannotBeLoadedIsReported() {
    WindowFixture f;
    f.main().ASD_DB.plainLibraryFile = QStringLiteral("/nonexistent/libsqlite3.so.0");
    f.openDatabase(f.dir.file(QStringLiteral("x.sqb")));
    QCOMPARE(f.prompts.errors(), QStringList{QStringLiteral("Could not load SQLite library.")});
    QVERIFY(!f.main().ASD_DB.isConnected());
    QCOMPARE(stateFlags(f.main()), kState0);
}

void MainWindowTest::closingEmptiesTheTreeAndThePathLabel() {
    WindowFixture f;
    const QString file = f.dir.file(QStringLiteral("c.sqb"));
    runSql(file, QStringLiteral("create table t(x)"));
    f.openDatabase(file);
    f.trigger(f.main().N8);
    QCOMPARE(f.main().TreeView1->topLevelItemCount(), 0);
    QVERIFY(f.main().Label3->text().isEmpty());
    QVERIFY(!f.main().ASD_DB.isConnected());
    QCOMPARE(stateFlags(f.main()), kState0);
    // File name and password survive a close.
    QCOMPARE(f.main().ASD_DB.database(), file);
}

void MainWindowTest::theErrorBoxAddsAFullStopOnlyAfterLettersAndTheLike() {
    QCOMPARE(errorBoxText(QStringLiteral("no such table: x")), QStringLiteral("no such table: x."));
    QCOMPARE(errorBoxText(QStringLiteral("add fail!")), QStringLiteral("add fail!"));
    QCOMPARE(errorBoxText(QStringLiteral("ends.")), QStringLiteral("ends."));
    QCOMPARE(errorBoxText(QStringLiteral("密码")), QStringLiteral("密码."));
    QCOMPARE(errorBoxText(QString()), QString());
}

QTEST_MAIN(MainWindowTest)
#include "main_window_test.moc"
