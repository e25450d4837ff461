// The query tab's editor tabs through the real main window: new, renamed, closed (asking for
// an unsaved text), a file opened in a tab of its own, and the tabs of a file back after a
// restart; an encrypted file's tabs never reach the disk.
#include "app/QueryTab.h"
#include "app/SqlEditor.h"
#include "support/WindowFixture.h"

#include <QDirIterator>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTest>

class QueryTabsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void tabsComeBackAfterARestartWithTheirNamesAndTexts();
    void closingATabAsksForATextNotSavedToAFile();
    void anEncryptedFilesTabsStayInMemory();

private:
    static QTabWidget* tabs(WindowFixture& f) { return f.control<QTabWidget>("QueryTabs"); }
    static SqlEditor* current(WindowFixture& f) {
        return qobject_cast<SqlEditor*>(tabs(f)->currentWidget());
    }
    static QStringList names(WindowFixture& f) {
        QStringList out;
        for (int i = 0; i < tabs(f)->count(); ++i)
            out << tabs(f)->tabText(i);
        return out;
    }
    static QStringList texts(WindowFixture& f) {
        QStringList out;
        for (int i = 0; i < tabs(f)->count(); ++i)
            out << qobject_cast<SqlEditor*>(tabs(f)->widget(i))->toPlainText();
        return out;
    }
    static void showQueryTab(WindowFixture& f) {
        f.control<QTabWidget>("PageControl1")->setCurrentIndex(2);
        f.main().show();
        QVERIFY(QTest::qWaitForWindowExposed(&f.main()));
    }
};

void QueryTabsTest::tabsComeBackAfterARestartWithTheirNamesAndTexts() {
    WindowFixture f;
    const QString file = f.dir.file(QStringLiteral("tabs.sqb"));
    const QString sqlFile = f.dir.file(QStringLiteral("report.sql"));
    {
        QFile sql(sqlFile);
        QVERIFY(sql.open(QIODevice::WriteOnly));
        sql.write("SELECT 'from a file';");
    }
    {
        f.openDatabase(file);
        showQueryTab(f);
        QCOMPARE(names(f), QStringList{QStringLiteral("查询 1")});
        QCOMPARE(tabs(f)->widget(0), f.control<QWidget>("SqlMemo"));
        current(f)->setPlainText(QStringLiteral("SELECT 1"));
        f.trigger("NewQueryTab");
        QCOMPARE(tabs(f)->currentIndex(), 1);
        WindowFixture::typeText(current(f), QStringLiteral("SELECT 2 AS two"));
        // The buttons act on the current tab.
        f.click("QueryBySql");
        QVERIFY(f.waitForOperation());
        QCOMPARE(f.grid("DBGrid2")->model()->headerData(0, Qt::Horizontal).toString(),
                 QStringLiteral("two"));
        // A double click renames a tab.
        QTabBar* bar = tabs(f)->tabBar();
        QTest::mouseDClick(bar, Qt::LeftButton, {}, bar->tabRect(1).center());
        auto* rename = bar->findChild<QLineEdit*>(QStringLiteral("QueryTabRename"));
        QVERIFY(rename);
        rename->selectAll();
        WindowFixture::typeText(rename, QStringLiteral("第二个"));
        QTest::keyClick(rename, Qt::Key_Return);
        QCOMPARE(bar->tabText(1), QStringLiteral("第二个"));
        // A text that sets a key is kept empty.
        f.trigger("NewQueryTab");
        current(f)->setPlainText(QStringLiteral("PRAGMA rekey = 'hush';"));
        // A file opens in a tab named after it.
        f.prompts.answerOpenAnyFile(sqlFile);
        f.trigger("QueryOpenSqlFile");
        QCOMPARE(names(f), (QStringList{QStringLiteral("查询 1"), QStringLiteral("第二个"),
                                        QStringLiteral("查询 3"), QStringLiteral("report.sql")}));
        QCOMPARE(current(f)->toPlainText(), QStringLiteral("SELECT 'from a file';"));
    }
    // A restart: the windows go and come again over the same settings.
    f.windows.reset();
    f.windows = std::make_unique<AppWindows>(f.prompts);
    WindowFixture& again = f;
    showQueryTab(again);
    QCOMPARE(names(again), QStringList{QStringLiteral("查询 1")}); // no file open yet
    again.openDatabase(file);
    QCOMPARE(names(again), (QStringList{QStringLiteral("查询 1"), QStringLiteral("第二个"),
                                        QStringLiteral("查询 3"), QStringLiteral("report.sql")}));
    QCOMPARE(texts(again),
             (QStringList{QStringLiteral("SELECT 1"), QStringLiteral("SELECT 2 AS two"), QString(),
                          QStringLiteral("SELECT 'from a file';")}));
}

void QueryTabsTest::closingATabAsksForATextNotSavedToAFile() {
    WindowFixture f;
    f.openDatabase(f.dir.file(QStringLiteral("close.sqb")));
    showQueryTab(f);
    f.trigger("NewQueryTab");
    WindowFixture::typeText(current(f), QStringLiteral("SELECT 'keep me'"));
    // Ctrl+W on a tab with a text of its own asks; Cancel keeps it.
    f.prompts.answerConfirm(false);
    f.trigger("CloseQueryTab");
    QCOMPARE(f.prompts.calls.last().kind, QStringLiteral("confirm"));
    QCOMPARE(tabs(f)->count(), 2);
    f.prompts.answerConfirm(true);
    f.trigger("CloseQueryTab");
    QCOMPARE(tabs(f)->count(), 1);
    // An empty tab closes without a word; the first tab stays.
    f.trigger("NewQueryTab");
    const int asked = static_cast<int>(f.prompts.calls.size());
    f.trigger("CloseQueryTab");
    QCOMPARE(tabs(f)->count(), 1);
    f.trigger("CloseQueryTab");
    QCOMPARE(tabs(f)->count(), 1);
    QCOMPARE(static_cast<int>(f.prompts.calls.size()), asked);
    QVERIFY(f.prompts.unexpected.isEmpty());
}

void QueryTabsTest::anEncryptedFilesTabsStayInMemory() {
    WindowFixture f;
    const QString file = f.dir.file(QStringLiteral("secret.sqb"));
    {
        f.openDatabase(file, QStringLiteral("pw"));
        showQueryTab(f);
        QVERIFY(f.control<QLabel>("QueryTabsNote")->isVisible());
        f.trigger("NewQueryTab");
        current(f)->setPlainText(QStringLiteral("SELECT 'the-secret-query'"));
        tabs(f)->setTabText(1, QStringLiteral("the-secret-name"));
    }
    // Closed and restarted: no file of the settings holds any of it, and nothing comes back.
    f.windows.reset();
    QDirIterator files(f.dir.path(), QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        QFile stored(files.next());
        QVERIFY(stored.open(QIODevice::ReadOnly));
        const QByteArray bytes = stored.readAll();
        QVERIFY2(!bytes.contains("the-secret-query"), qPrintable(stored.fileName()));
        QVERIFY2(!bytes.contains("the-secret-name"), qPrintable(stored.fileName()));
    }
    f.windows = std::make_unique<AppWindows>(f.prompts);
    f.openDatabase(file, QStringLiteral("pw"));
    QCOMPARE(tabs(f)->count(), 1);
}

QTEST_MAIN(QueryTabsTest)
#include "query_tabs_test.moc"
