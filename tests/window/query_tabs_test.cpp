// The query tab's editor tabs through the real main window: new, renamed, closed (asking for
// an unsaved text), a file opened in a tab of its own, and the tabs of a file back after a
// restart; an encrypted file's tabs never reach the disk. Each tab has its own result, log and
// outcome line, and a statement running in one leaves the others to be edited.
#include "app/QueryTab.h"
#include "app/SqlEditor.h"
#include "support/WindowFixture.h"

#include <QDirIterator>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>
#include <QPointer>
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
    void aFileEncryptedWhileOpenKeepsItsTabsInMemoryFromThen();
    void theNextFileOpenedDoesNotKeepAnEncryptedFilesText();
    void eachTabKeepsItsOwnResultLogAndOutcome();
    void aStatementRunningInOneTabLeavesTheOthersToBeEdited();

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
    // Each file below `folder` that holds one of `texts` (or cannot be read), as "file: text".
    static QStringList filesHolding(const QString& folder, const QList<QByteArray>& texts) {
        QStringList found;
        QDirIterator files(folder, QDir::Files, QDirIterator::Subdirectories);
        while (files.hasNext()) {
            QFile stored(files.next());
            if (!stored.open(QIODevice::ReadOnly)) {
                found << stored.fileName() + QStringLiteral(": unreadable");
                continue;
            }
            const QByteArray bytes = stored.readAll();
            for (const QByteArray& t : texts)
                if (bytes.contains(t))
                    found << stored.fileName() + QStringLiteral(": ") + QString::fromUtf8(t);
        }
        return found;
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
        // The buttons act on the current tab, whose own grid shows the rows.
        f.click("QueryBySql");
        QVERIFY(f.waitForOperation());
        QCOMPARE(f.grid("QueryGrid1")->model()->headerData(0, Qt::Horizontal).toString(),
                 QStringLiteral("two"));
        QCOMPARE(f.grid("DBGrid2")->model()->columnCount(), 0);
        // A double click renames a tab.
        QTabBar* bar = tabs(f)->tabBar();
        QTest::mouseDClick(bar, Qt::LeftButton, {}, bar->tabRect(1).center());
        auto* rename = bar->findChild<QLineEdit*>(QStringLiteral("QueryTabRename"));
        QVERIFY(rename);
        rename->selectAll();
        WindowFixture::typeText(rename, QStringLiteral("第二个"));
        QTest::keyClick(rename, Qt::Key_Return);
        QCOMPARE(bar->tabText(1), QStringLiteral("第二个"));
        // Escape leaves the name as it was.
        QTRY_VERIFY(!bar->findChild<QLineEdit*>(QStringLiteral("QueryTabRename")));
        QTest::mouseDClick(bar, Qt::LeftButton, {}, bar->tabRect(1).center());
        QPointer<QLineEdit> dropped = bar->findChild<QLineEdit*>(QStringLiteral("QueryTabRename"));
        QVERIFY(dropped);
        WindowFixture::typeText(dropped, QStringLiteral("丢掉"));
        QTest::keyClick(dropped, Qt::Key_Escape);
        current(f)->setFocus();
        QTRY_VERIFY(!dropped);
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
    QCOMPARE(filesHolding(f.dir.path(), {"the-secret-query", "the-secret-name"}), QStringList{});
    f.windows = std::make_unique<AppWindows>(f.prompts);
    f.openDatabase(file, QStringLiteral("pw"));
    QCOMPARE(tabs(f)->count(), 1);
}

void QueryTabsTest::aFileEncryptedWhileOpenKeepsItsTabsInMemoryFromThen() {
    WindowFixture f;
    const QString file = f.dir.file(QStringLiteral("plain-then-secret.sqb"));
    runSql(file, QStringLiteral("CREATE TABLE t(a)"));
    f.openDatabase(file);
    showQueryTab(f);
    QVERIFY(!f.control<QLabel>("QueryTabsNote")->isVisible());
    f.trigger("NewQueryTab");
    current(f)->setPlainText(QStringLiteral("SELECT 'typed-while-plain'"));
    f.prompts.answerPassword(QStringLiteral("pw"));
    f.prompts.answerPassword(QStringLiteral("pw"));
    f.trigger("N9");
    QCOMPARE(selectRows(file, QStringLiteral("SELECT count(*) FROM t"), QStringLiteral("pw")),
             QStringList{QStringLiteral("0")});
    // From now on the file is encrypted: the note says so, and what is typed stays in memory.
    QVERIFY(f.control<QLabel>("QueryTabsNote")->isVisible());
    f.trigger("NewQueryTab");
    current(f)->setPlainText(QStringLiteral("SELECT 'typed-once-encrypted'"));
    f.windows.reset();
    QCOMPARE(filesHolding(f.dir.path(), {"typed-while-plain", "typed-once-encrypted"}), QStringList{});
    QVERIFY(f.prompts.unexpected.isEmpty());
}

void QueryTabsTest::theNextFileOpenedDoesNotKeepAnEncryptedFilesText() {
    WindowFixture f;
    f.openDatabase(f.dir.file(QStringLiteral("secret.sqb")), QStringLiteral("pw"));
    showQueryTab(f);
    current(f)->setPlainText(QStringLiteral("SELECT 'typed-for-the-secret'"));
    tabs(f)->setTabText(0, QStringLiteral("secret-tab"));
    // A plain file with no tabs of its own: the first tab does not carry the text over, and
    // what is typed there afterwards stores nothing of it.
    f.openDatabase(f.dir.file(QStringLiteral("plain.sqb")));
    QCOMPARE(names(f), QStringList{QStringLiteral("查询 1")});
    QCOMPARE(texts(f), QStringList{QString()});
    f.trigger("NewQueryTab");
    current(f)->setPlainText(QStringLiteral("SELECT 'plain'"));
    f.windows.reset();
    QCOMPARE(filesHolding(f.dir.path(), {"typed-for-the-secret", "secret-tab"}), QStringList{});
    QVERIFY(f.prompts.unexpected.isEmpty());
}

namespace {

// A grid's column titles and rows, cells joined by "|", rows by "; ".
QString shown(const QTableView* grid) {
    const QAbstractItemModel* m = grid->model();
    QStringList titles;
    for (int c = 0; c < m->columnCount(); ++c)
        titles << m->headerData(c, Qt::Horizontal).toString();
    QStringList rows;
    for (int r = 0; r < m->rowCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < m->columnCount(); ++c)
            cells << m->index(r, c).data().toString();
        rows << cells.join(QLatin1Char('|'));
    }
    return titles.join(QLatin1Char('|')) + QStringLiteral(": ") + rows.join(QStringLiteral("; "));
}

const QString kEndless =
    QStringLiteral("WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c) SELECT x FROM c");

} // namespace

void QueryTabsTest::eachTabKeepsItsOwnResultLogAndOutcome() {
    WindowFixture f;
    const QString file = f.dir.file(QStringLiteral("results.sqb"));
    runSql(file, QStringLiteral("CREATE TABLE t(a INTEGER, b TEXT); INSERT INTO t VALUES(1, 'x'), "
                                "(2, 'y');"));
    f.openDatabase(file);
    showQueryTab(f);
    f.runQuery(QStringLiteral("SELECT a FROM t ORDER BY a"));
    auto* firstOutcome = f.control<QLabel>("QueryOutcome");
    const QString firstRun = firstOutcome->text();
    QVERIFY2(firstRun.startsWith(QStringLiteral("返回 2 行")), qPrintable(firstRun));

    // A script in a second tab: its rows, its log and its outcome line are its own.
    f.trigger("NewQueryTab");
    current(f)->setPlainText(QStringLiteral("SELECT b FROM t ORDER BY a;\nSELECT 'z' AS c;"));
    f.click("QueryRunAll");
    QVERIFY(f.waitForOperation());
    QCOMPARE(shown(f.grid("QueryGrid1")), QStringLiteral("c: z"));
    auto* secondOutcome = f.control<QLabel>("QueryOutcome1");
    QVERIFY2(secondOutcome->text().startsWith(QStringLiteral("执行了 2 条语句")),
             qPrintable(secondOutcome->text()));
    QVERIFY(f.control<QListView>("QueryLog1")->model()->rowCount() >= 3);
    // The current tab's show; the first tab's stay as they were, hidden.
    QVERIFY(f.grid("QueryGrid1")->isVisible());
    QVERIFY(f.control<QWidget>("QueryNavigator1")->isVisible());
    QVERIFY(f.control<QListView>("QueryLog1")->isVisible());
    QVERIFY(!f.grid("DBGrid2")->isVisible());
    QVERIFY(!f.control<QWidget>("DBNavigator2")->isVisible());
    QCOMPARE(shown(f.grid("DBGrid2")), QStringLiteral("a: 1; 2"));
    QCOMPARE(firstOutcome->text(), firstRun);
    QCOMPARE(f.control<QListView>("QueryLog")->model()->rowCount(), 0);

    // A failure in the second tab is shown there alone.
    current(f)->setPlainText(QStringLiteral("SELECT nope FROM t"));
    f.click("QueryBySql");
    QVERIFY(f.waitForOperation());
    QVERIFY2(secondOutcome->text().contains(QStringLiteral("no such column")),
             qPrintable(secondOutcome->text()));
    QCOMPARE(shown(f.grid("QueryGrid1")), QStringLiteral(": "));
    QCOMPARE(firstOutcome->text(), firstRun);

    // Back on the first tab its result shows again; closing the second takes its result along.
    tabs(f)->setCurrentIndex(0);
    QVERIFY(f.grid("DBGrid2")->isVisible());
    QVERIFY(firstOutcome->isVisible());
    QVERIFY(!f.grid("QueryGrid1")->isVisible());
    tabs(f)->setCurrentIndex(1);
    f.prompts.answerConfirm(true);
    f.trigger("CloseQueryTab");
    QCOMPARE(tabs(f)->count(), 1);
    QVERIFY(!f.main().findChild<QTableView*>(QStringLiteral("QueryGrid1")));
    QVERIFY(!f.main().findChild<QLabel*>(QStringLiteral("QueryOutcome1")));
    QVERIFY(f.grid("DBGrid2")->isVisible());
    QCOMPARE(shown(f.grid("DBGrid2")), QStringLiteral("a: 1; 2"));
    QVERIFY(f.prompts.unexpected.isEmpty());
}

void QueryTabsTest::aStatementRunningInOneTabLeavesTheOthersToBeEdited() {
    WindowFixture f;
    const QString file = f.dir.file(QStringLiteral("busy.sqb"));
    runSql(file, QStringLiteral("CREATE TABLE t(a INTEGER); INSERT INTO t VALUES(7);"));
    f.openDatabase(file);
    showQueryTab(f);
    f.control<QPlainTextEdit>("SqlMemo")->setPlainText(kEndless);
    f.click("QueryBySql");
    QTRY_VERIFY(f.grid("DBGrid2")->model()->rowCount() > 0);

    // Another tab is typed into meanwhile; its run waits for the one statement on the connection.
    f.trigger("NewQueryTab");
    WindowFixture::typeText(current(f), QStringLiteral("SELECT a FROM t"));
    QCOMPARE(current(f)->toPlainText(), QStringLiteral("SELECT a FROM t"));
    QVERIFY(!f.isEnabled("QueryBySql"));
    QVERIFY(!f.isEnabled("QueryRunAll"));
    QVERIFY(f.grid("DBGrid2")->model()->rowCount() > 0);
    QCOMPARE(f.grid("QueryGrid1")->model()->rowCount(), 0);
    QCOMPARE(f.control<QLabel>("QueryOutcome1")->text(), QString());

    // 停止 from the other tab stops it; the first tab tells how it ended.
    f.click("QueryStop");
    QVERIFY(f.waitForOperation());
    QVERIFY2(f.control<QLabel>("QueryOutcome")->text().startsWith(QStringLiteral("已停止：返回 ")),
             qPrintable(f.control<QLabel>("QueryOutcome")->text()));
    QCOMPARE(f.control<QLabel>("QueryOutcome1")->text(), QString());
    f.click("QueryBySql");
    QVERIFY(f.waitForOperation());
    QCOMPARE(shown(f.grid("QueryGrid1")), QStringLiteral("a: 7"));

    // Closing a tab whose statement runs stops it first; the window is free again.
    current(f)->setPlainText(kEndless);
    f.click("QueryBySql");
    QTRY_VERIFY(f.grid("QueryGrid1")->model()->rowCount() > 0);
    f.prompts.answerConfirm(true);
    f.trigger("CloseQueryTab");
    QCOMPARE(tabs(f)->count(), 1);
    QVERIFY(f.waitForOperation());
    QVERIFY(f.isEnabled("QueryBySql"));
    QVERIFY(f.prompts.errors().isEmpty());
    f.runQuery(QStringLiteral("SELECT count(*) AS n FROM t"));
    QCOMPARE(shown(f.grid("DBGrid2")), QStringLiteral("n: 1"));
}

QTEST_MAIN(QueryTabsTest)
#include "query_tabs_test.moc"
