// A row whose changes are not posted yet, and every command that would close the data view's
// rows: the user is asked first (post, discard, stay), with the row in view.
#include "support/DialogScripts.h"
#include "support/WindowFixture.h"
#include "grid/DBNavigator.h"
#include "grid/TableGridView.h"

#include <QTabWidget>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>

namespace {

using Answer = Prompts::UnpostedEdit;

// What the test does when the answer is to post but the post fails.
constexpr int kPostFails = 3;

} // namespace

class UnpostedEditTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void everyCommandThatClosesTheRowsAsksFirst_data();
    void everyCommandThatClosesTheRowsAsksFirst();
    void anUntouchedRowIsNotAskedAbout();
};

void UnpostedEditTest::everyCommandThatClosesTheRowsAsksFirst_data() {
    QTest::addColumn<QString>("command");
    QTest::addColumn<int>("answer"); // an Answer, or kPostFails
    const char* commands[] = {
        "close window", "select table",    "open file",           "close database", "encrypt",
        "decrypt",      "change password", "encryption settings", "refresh"};
    const std::pair<const char*, int> answers[] = {{"post", static_cast<int>(Answer::Post)},
                                                   {"discard", static_cast<int>(Answer::Discard)},
                                                   {"stay", static_cast<int>(Answer::Stay)},
                                                   {"post fails", kPostFails}};
    for (const char* command : commands)
        for (const auto& [name, answer] : answers)
            QTest::newRow((QByteArray(command) + ", " + name).constData())
                << QString::fromUtf8(command) << answer;
}

void UnpostedEditTest::everyCommandThatClosesTheRowsAsksFirst() {
    QFETCH(QString, command);
    QFETCH(int, answer);
    const bool keyed = command == QLatin1String("decrypt") ||
                       command == QLatin1String("change password") ||
                       command == QLatin1String("encryption settings");
    const QString key = keyed ? QStringLiteral("k") : QString();
    WindowFixture f;
    TMainF& w = f.main();
    const QString file = f.dir.file(QStringLiteral("u.sqb"));
    const QString second = f.dir.file(QStringLiteral("second.sqb"));
    runSql(file,
           QStringLiteral("CREATE TABLE people(id INTEGER PRIMARY KEY, name TEXT, age INT CHECK "
                          "(age < 150)); INSERT INTO people VALUES(1, 'Ann', 30), (2, 'Bo', 41);"
                          "CREATE TABLE other(x);"),
           key);
    f.openDatabase(file, key);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    f.selectTable(QStringLiteral("people"));
    auto* tabs = f.control<QTabWidget>("PageControl1");
    tabs->setCurrentIndex(1);
    auto* grid = f.control<TableGridView>("DBGrid1");
    grid->setFocus();
    const bool postFails = answer == kPostFails;
    WindowFixture::typeIntoCell(grid, 0, 2,
                                postFails ? QStringLiteral("200") : QStringLiteral("31"));
    QCOMPARE(w.tableDataset().state(), TableDataset::State::Editing);
    tabs->setCurrentIndex(0); // the question brings the row back into view

    f.prompts.answerUnpostedEdit(postFails ? Answer::Post : static_cast<Answer>(answer));
    bool closed = false;
    if (command == QLatin1String("close window")) {
        closed = w.close();
    } else if (command == QLatin1String("select table")) {
        f.selectTable(QStringLiteral("other"));
    } else if (command == QLatin1String("open file")) {
        f.openDatabase(second);
    } else if (command == QLatin1String("close database")) {
        f.trigger("N8");
    } else if (command == QLatin1String("encrypt")) {
        f.prompts.answerPassword(QStringLiteral("k2"));
        f.prompts.answerPassword(QStringLiteral("k2"));
        f.trigger("N9");
    } else if (command == QLatin1String("decrypt")) {
        f.trigger("N10");
    } else if (command == QLatin1String("change password")) {
        f.prompts.answerPassword(QStringLiteral("k"));
        f.prompts.answerPassword(QStringLiteral("k2"));
        f.prompts.answerPassword(QStringLiteral("k2"));
        f.trigger("N11");
    } else if (command == QLatin1String("encryption settings")) {
        f.prompts.answerDialog(
            chooseCipherSettings(CipherSettings::preset(CipherPreset::SqlCipher3)));
        f.trigger("ChangeCipherSettings");
    } else if (command == QLatin1String("refresh")) {
        runSql(file, QStringLiteral("INSERT INTO people VALUES(3, 'Cy', 50)"));
        f.click("RefreshTable");
    }

    const QMap<QString, bool> wentOnBy = {
        {QStringLiteral("close window"), closed},
        {QStringLiteral("select table"), w.currentTableName() == QLatin1String("other")},
        {QStringLiteral("open file"), w.connection().database() == second},
        {QStringLiteral("close database"), !w.connection().isConnected()},
        {QStringLiteral("encrypt"), w.connection().passwordEquals(QStringLiteral("k2"))},
        {QStringLiteral("decrypt"), !w.connection().hasPassword()},
        {QStringLiteral("change password"), w.connection().passwordEquals(QStringLiteral("k2"))},
        {QStringLiteral("encryption settings"),
         w.connection().cipherSettings() == CipherSettings::preset(CipherPreset::SqlCipher3)},
        {QStringLiteral("refresh"), w.tableDataset().rowCount() == 3}};
    const bool wentOn = wentOnBy.value(command);
    const bool goesOn =
        answer == static_cast<int>(Answer::Post) || answer == static_cast<int>(Answer::Discard);
    QCOMPARE(wentOn, goesOn);
    QVERIFY2(f.prompts.allAnswered(), qPrintable(f.prompts.unexpected.join(QLatin1Char(','))));
    QVERIFY(f.prompts.unexpected.isEmpty());
    const QStringList asked = f.prompts.texts(QStringLiteral("unposted"));
    QCOMPARE(asked.size(), 1);
    QVERIFY(asked.first().contains(QStringLiteral("people")));
    // (The keyed library's older SQLite names the table instead of the check.)
    const QStringList errors = f.prompts.errors();
    QCOMPARE(errors.size(), postFails ? 1 : 0);
    if (postFails)
        QVERIFY2(errors.first().startsWith(QStringLiteral("CHECK constraint failed: ")),
                 qPrintable(errors.first()));

    // Checked from outside with the key the file has now.
    QString keyNow = key;
    if (wentOn &&
        (command == QLatin1String("encrypt") || command == QLatin1String("change password")))
        keyNow = QStringLiteral("k2");
    if (wentOn && command == QLatin1String("decrypt"))
        keyNow.clear();
    const QString stored =
        answer == static_cast<int>(Answer::Post) ? QStringLiteral("31") : QStringLiteral("30");
    QCOMPARE(selectRows(file, QStringLiteral("SELECT age FROM people WHERE id = 1"), keyNow),
             QStringList{stored});

    if (!goesOn) {
        // The user stays on the row, with the changes, on the data tab.
        QCOMPARE(w.tableDataset().state(), TableDataset::State::Editing);
        QCOMPARE(w.tableDataset().currentRow(), 0);
        QCOMPARE(tabs->currentIndex(), 1);
        QCOMPARE(w.currentTableName(), QStringLiteral("people"));
        QVERIFY(w.isVisible());
        QCOMPARE(f.tree()->selectedItems().value(0), f.tableNode(QStringLiteral("people")));
    } else if (keyed || command == QLatin1String("encrypt")) {
        // After a key change the table that was shown is open again.
        QVERIFY(w.tableDataset().isOpen());
        QCOMPARE(w.tableDataset().tableName(), QStringLiteral("people"));
        QCOMPARE(grid->model()->rowCount(), 2);
        QCOMPARE(grid->model()->index(0, 2).data().toString(), stored);
    }
}

void UnpostedEditTest::anUntouchedRowIsNotAskedAbout() {
    WindowFixture f;
    const QString file = f.dir.file(QStringLiteral("n.sqb"));
    runSql(file, QStringLiteral("CREATE TABLE t(a); CREATE TABLE u(b);"));
    f.openDatabase(file);
    f.selectTable(QStringLiteral("t"));
    WindowFixture::click(f.navigator("DBNavigator1")->button(DBNavigator::Insert));
    QCOMPARE(f.main().tableDataset().state(), TableDataset::State::Inserting);
    f.selectTable(QStringLiteral("u"));
    QCOMPARE(f.main().currentTableName(), QStringLiteral("u"));
    QVERIFY(f.prompts.texts(QStringLiteral("unposted")).isEmpty());
    QCOMPARE(selectRows(file, QStringLiteral("SELECT count(*) FROM t")),
             QStringList{QStringLiteral("0")});
}

QTEST_MAIN(UnpostedEditTest)
#include "unposted_edit_test.moc"
