#include "support/WindowFixture.h"

#include <QAction>
#include <QDirIterator>
#include <QDropEvent>
#include <QFile>
#include <QKeySequence>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QTabWidget>
#include <QTest>
#include <QUrl>

#include "grid/TableGridView.h"

namespace {

// The entries of 文件 / 最近打开 that open a file.
QStringList recentEntries(WindowFixture& f) {
    QStringList files;
    for (QAction* a : f.menu("RecentFiles")->actions())
        if (a->data().isValid())
            files << a->data().toString();
    return files;
}

QAction* recentEntry(WindowFixture& f, const QString& file) {
    for (QAction* a : f.menu("RecentFiles")->actions())
        if (a->data().toString() == file)
            return a;
    return nullptr;
}

// Drops `file` on the main window as a file manager would; returns whether the drag was taken.
bool dropFile(TMainF& w, const QString& file) {
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(file)});
    const QPoint at(w.width() / 2, w.height() / 2);
    QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&w, &enter);
    if (!enter.isAccepted())
        return false;
    QDropEvent drop(QPointF(at), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&w, &drop);
    return drop.isAccepted();
}

// The text of every settings file under `folder`.
QByteArray settingsText(const QString& folder) {
    QByteArray text;
    QDirIterator it(folder, {QStringLiteral("*.conf"), QStringLiteral("*.ini")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile file(it.next());
        if (file.open(QIODevice::ReadOnly))
            text += file.readAll();
    }
    return text;
}

} // namespace

class OpenFilesTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void recentFilesSurviveARestartAndOpenWithoutKeepingThePassword();
    void aMissingRecentFileIsSaidAndRemoved();
    void aDroppedFileOpensAfterThePendingEditIsSettled();
};

void OpenFilesTest::recentFilesSurviveARestartAndOpenWithoutKeepingThePassword() {
    WindowFixture f;
    const QString plain = f.dir.file(QStringLiteral("R&D plain.db"));
    const QString secret = f.dir.file(QStringLiteral("secret.sqlite"));
    runSql(plain, QStringLiteral("CREATE TABLE a(x);"));
    runSql(secret, QStringLiteral("CREATE TABLE b(y);"), QStringLiteral("Pw-9731"));
    QCOMPARE(recentEntries(f), QStringList{});
    f.openDatabase(plain);
    f.openDatabase(secret, QStringLiteral("Pw-9731"));
    QCOMPARE(recentEntries(f), (QStringList{secret, plain}));
    // A name with a '&' shows whole: the menu takes no shortcut from it.
    QVERIFY(QKeySequence::mnemonic(recentEntry(f, plain)->text()).isEmpty());

    // A restart: the windows go and come again over the same settings.
    f.windows.reset();
    f.windows = std::make_unique<AppWindows>(f.prompts);
    QCOMPARE(recentEntries(f), (QStringList{secret, plain}));
    QVERIFY(!settingsText(f.dir.path()).isEmpty());
    QVERIFY(!settingsText(f.dir.path()).contains("Pw-9731"));

    // An entry opens as the open command does: the password is asked.
    f.prompts.clear();
    f.prompts.answerPassword(QStringLiteral("Pw-9731"));
    WindowFixture::trigger(recentEntry(f, secret));
    QVERIFY(f.prompts.errors().isEmpty());
    QCOMPARE(f.prompts.texts(QStringLiteral("password")).size(), 1);
    QCOMPARE(f.control<QLabel>("Label3")->text(), secret);
    QCOMPARE(f.main().tableNameList(), QStringList{QStringLiteral("b")});

    f.prompts.answerPassword(QString());
    WindowFixture::trigger(recentEntry(f, plain));
    QCOMPARE(f.main().tableNameList(), QStringList{QStringLiteral("a")});
    QCOMPARE(recentEntries(f), (QStringList{plain, secret}));
    QVERIFY(f.prompts.allAnswered());
}

void OpenFilesTest::aMissingRecentFileIsSaidAndRemoved() {
    WindowFixture f;
    const QString kept = f.dir.file(QStringLiteral("kept.db"));
    const QString gone = f.dir.file(QStringLiteral("gone.db"));
    runSql(kept, QStringLiteral("CREATE TABLE a(x);"));
    runSql(gone, QStringLiteral("CREATE TABLE a(x);"));
    f.openDatabase(gone);
    f.openDatabase(kept);
    QVERIFY(QFile::remove(gone));
    f.prompts.clear();
    WindowFixture::trigger(recentEntry(f, gone));
    QCOMPARE(f.prompts.messages(),
             QStringList{QStringLiteral("文件不存在：%1\n已从最近打开的列表中移除。").arg(gone)});
    QVERIFY(f.prompts.texts(QStringLiteral("password")).isEmpty());
    QVERIFY(!QFile::exists(gone)); // not created as a new database
    QCOMPARE(recentEntries(f), QStringList{kept});
    QCOMPARE(f.control<QLabel>("Label3")->text(), kept);
}

void OpenFilesTest::aDroppedFileOpensAfterThePendingEditIsSettled() {
    WindowFixture f;
    TMainF& w = f.main();
    const QString first = f.dir.file(QStringLiteral("first.db"));
    const QString dropped = f.dir.file(QStringLiteral("dropped.db3"));
    runSql(first, QStringLiteral("CREATE TABLE p(id INTEGER PRIMARY KEY, age INT);"
                                 "INSERT INTO p VALUES(1, 30);"));
    runSql(dropped, QStringLiteral("CREATE TABLE q(z);"));
    f.openDatabase(first);
    w.show();
    w.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    f.selectTable(QStringLiteral("p"));
    f.control<QTabWidget>("PageControl1")->setCurrentIndex(1);
    auto* grid = f.control<TableGridView>("DBGrid1");
    grid->setFocus();
    WindowFixture::typeIntoCell(grid, 0, 1, QStringLiteral("31"));
    QCOMPARE(w.tableDataset().state(), TableDataset::State::Editing);

    // Staying on the row keeps the database open, and no password is asked.
    f.prompts.clear();
    f.prompts.answerUnpostedEdit(Prompts::UnpostedEdit::Stay);
    QVERIFY(dropFile(w, dropped));
    QVERIFY(f.prompts.texts(QStringLiteral("password")).isEmpty());
    QCOMPARE(f.control<QLabel>("Label3")->text(), first);

    f.prompts.answerUnpostedEdit(Prompts::UnpostedEdit::Post);
    f.prompts.answerPassword(QString());
    QVERIFY(dropFile(w, dropped));
    QVERIFY(f.prompts.allAnswered());
    QVERIFY(f.prompts.errors().isEmpty());
    QCOMPARE(f.control<QLabel>("Label3")->text(), dropped);
    QCOMPARE(w.tableNameList(), QStringList{QStringLiteral("q")});
    QCOMPARE(selectRows(first, QStringLiteral("SELECT age FROM p")),
             QStringList{QStringLiteral("31")});
    QCOMPARE(recentEntries(f).first(), dropped);
}

QTEST_MAIN(OpenFilesTest)
#include "open_files_test.moc"
