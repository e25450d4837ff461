// Undo and redo through the real main window's 编辑 menu: each kind of change undone and redone,
// the file read row by row by the sqlite3 shell; undos refused because the rows or the columns
// changed since; the history list; the editors' own Ctrl+Z; the history's end with the file.
#include "app/ChangeHistoryDialog.h"
#include "app/EditCommands.h"
#include "app/ImportDialog.h"
#include "app/LongOperation.h"
#include "grid/DBNavigator.h"
#include "grid/TableGridView.h"
#include "support/TempDir.h"
#include "support/WindowFixture.h"

#include <QAction>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>

namespace {

// What the sqlite3 shell reads of every row of t: its rowid and each value as a literal.
QStringList shellRows(const QString& file) {
    // The shell is a process of its own and sees only what is committed, never an edit pending in
    // the window. quote() keeps the types apart: the blob X'00FF' and the text 'a text in a blob'
    // in one column, or NULL and an empty text.
    QProcess shell;
    shell.start(QStandardPaths::findExecutable(QStringLiteral("sqlite3")),
                {QStringLiteral("-batch"), file,
                 QStringLiteral("SELECT rowid, quote(id), quote(name), quote(qty), quote(note), "
                                "quote(pic) FROM t ORDER BY rowid")});
    // A shell that is missing, hangs for 30 seconds or fails gives one line with the reason, so
    // the caller's comparison fails and prints it.
    if (!shell.waitForFinished(30000) || shell.exitCode() != 0)
        return {QStringLiteral("the sqlite3 shell failed: ") +
                QString::fromUtf8(shell.readAllStandardError())};
    // The output ends with a newline, whose empty rest is skipped, so the list has one entry per
    // row as long as no value contains a line break.
    return QString::fromUtf8(shell.readAllStandardOutput())
        .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// The kinds of change the history records.
enum class Kind {
    CellEdit,
    InsertedRow,
    DeletedRow,
    DeletedRows,
    Paste,
    CsvImport,
    ValuePanelNull
};

} // namespace

// Lets the test's data table carry a Kind in a QVariant. The macro specialises a template of Qt's,
// so it stands outside the unnamed namespace.
Q_DECLARE_METATYPE(Kind)

class ChangeHistoryWindowTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void eachKindOfChangeIsUndoneAndRedone_data();
    void eachKindOfChangeIsUndoneAndRedone();
    void aTableWithoutRowidIsUndoneByItsPrimaryKey();
    void anUndoIsRefusedWhenAnotherProgramChangedTheRow();
    void anUndoIsRefusedAfterTheColumnsChanged();
    void undoingToAnEntryOfTheHistoryListUndoesEveryChangeAfterIt();
    void aLongUndoRunsAsTheWindowsOperationAndStopWritesNothing();
    void ctrlZInsideAnEditorIsTheEditorsOwnUndo();
    void anUnpostedEditIsWhatCtrlZDrops();
    void closingTheFileEndsTheHistory();
    void aNameWithAnAmpersandShowsWholeInTheMenu();
    void theHistoryOfAnEncryptedFileLeavesNoPlaintextInATemporaryFile_data();
    void theHistoryOfAnEncryptedFileLeavesNoPlaintextInATemporaryFile();

private:
    TableGridView* grid() const { return f->control<TableGridView>("DBGrid1"); }
    QAction* undo() const { return f->action("UndoChange"); }
    QAction* redo() const { return f->action("RedoChange"); }
    void post() { f->click(f->navigator("DBNavigator1")->findChild<QToolButton*>("nbPost")); }
    // Makes the change of `kind`; returns what the menu names it.
    QString change(Kind kind);
    // Makes one posted change, which is one entry of the history. Rows count from 0 here and from
    // 1 in the menu: edit(1, ...) is named “修改第 2 行“name”列”. Column 1 is name in t.
    void edit(std::int64_t row, const QString& name) {
        WindowFixture::typeIntoCell(grid(), row, 1, name);
        post();
    }

    std::unique_ptr<WindowFixture> f;
    QString file;
};

void ChangeHistoryWindowTest::init() {
    f = std::make_unique<WindowFixture>();
    file = f->dir.file(QStringLiteral("shop.sqb"));
    // id is the rowid, and the gap between 2 and 5 makes the third row's position differ from its
    // rowid. name is UNIQUE, so texts written into that column must differ from each other. w has
    // no rowid and can only be addressed by its key.
    runSql(file, QStringLiteral(
                     "CREATE TABLE t(id INTEGER PRIMARY KEY, name VARCHAR(20) UNIQUE, qty INT, "
                     "note TEXT, pic BLOB);"
                     "INSERT INTO t VALUES(1, 'ant', 1, 'first', X'00FF');"
                     "INSERT INTO t VALUES(2, 'bee', 2.5, NULL, NULL);"
                     "INSERT INTO t VALUES(5, 'cat', '003', 'third', 'a text in a blob');"
                     "CREATE TABLE w(code VARCHAR(10) PRIMARY KEY, qty INT) WITHOUT ROWID;"
                     "INSERT INTO w VALUES('a', 1), ('b', 2), ('c', 3);"));
    f->openDatabase(file);
    f->main().show();
    f->selectTable(QStringLiteral("t"));
    f->control<QTabWidget>("PageControl1")->setCurrentIndex(1);
    QVERIFY(QTest::qWaitForWindowExposed(&f->main()));
    // Opening the file and selecting a table must not count as changes.
    QVERIFY(!undo()->isEnabled());
    QVERIFY(!redo()->isEnabled());
    QCOMPARE(undo()->text(), QStringLiteral("撤销"));
}

void ChangeHistoryWindowTest::cleanup() {
    QVERIFY(f->prompts.unexpected.isEmpty());
    f.reset();
}

// Leaves the change written to the file. When a step of the preparation fails, a sentence
// describing it is returned instead of the name; it cannot equal the menu's text, so the caller's
// comparison fails and shows it. QVERIFY does not fit here, as it leaves a function without a
// value.
QString ChangeHistoryWindowTest::change(Kind kind) {
    switch (kind) {
    case Kind::CellEdit:
        WindowFixture::typeIntoCell(grid(), 1, 1, QStringLiteral("bat"));
        grid()->setCurrentSourceCell(0, 1); // leaving the row posts it
        return QStringLiteral("修改第 2 行“name”列");
    case Kind::InsertedRow:
        grid()->setCurrentSourceCell(1, 1);
        // The new row takes the place of the current one, so the text typed into row 1 next goes
        // into it.
        QTest::keyClick(grid(), Qt::Key_Insert);
        WindowFixture::typeIntoCell(grid(), 1, 1, QStringLiteral("new"));
        post();
        return QStringLiteral("插入第 2 行");
    case Kind::DeletedRow:
        f->prompts.answerConfirm(true);
        grid()->setCurrentSourceCell(2, 0);
        QTest::keyClick(grid(), Qt::Key_Delete, Qt::ControlModifier);
        return QStringLiteral("删除第 3 行");
    case Kind::DeletedRows:
        // The first and the last row, chosen with Ctrl and a click.
        f->prompts.answerConfirm(true);
        grid()->setCurrentSourceCell(0, 1);
        QTest::mouseClick(grid()->viewport(), Qt::LeftButton, Qt::ControlModifier,
                          grid()->visualRect(grid()->model()->index(2, 1)).center());
        QTest::keyClick(grid(), Qt::Key_Delete, Qt::ControlModifier);
        // The number in the question is the first sign that the click added to the selection
        // instead of replacing it.
        if (f->prompts.calls.isEmpty() ||
            f->prompts.calls.last().text != QStringLiteral("删除选中的 2 行？"))
            return QStringLiteral("the deletion was not confirmed with the number of rows");
        return QStringLiteral("删除 2 行");
    case Kind::Paste:
        // Tabs part the columns and line breaks the rows. From column 1 on, the block fills name
        // and qty.
        QGuiApplication::clipboard()->setText(QStringLiteral("x\t7\ny\t8\n"));
        grid()->setCurrentSourceCell(1, 1);
        f->trigger("DBGrid1Paste"); // the second row is appended
        f->waitForOperation();
        return QStringLiteral("粘贴 2 行 × 2 列");
    case Kind::CsvImport: {
        const QString csv = f->dir.file(QStringLiteral("more.csv"));
        QFile out(csv);
        if (!out.open(QIODevice::WriteOnly) || out.write("name,qty\nimp1,7\nimp2,\n") < 0)
            return QStringLiteral("the CSV file could not be written");
        // Closing flushes the buffered text, which the import could otherwise miss.
        out.close();
        // Both answers are queued before the command, in the order in which it asks: first the
        // file, then the dialog. SQLite compares table names without regard to case, so “T” adds
        // the rows to t.
        f->prompts.answerOpenAnyFile(csv);
        f->prompts.answerDialog([](QDialog& d) {
            auto& dialog = dynamic_cast<ImportDialog&>(d);
            dialog.ImportTableName->setText(QStringLiteral("T"));
            WindowFixture::click(dialog.ImportOk);
        });
        f->trigger("ImportCsv");
        f->waitForOperation();
        return QStringLiteral("导入 2 行（more.csv）");
    }
    case Kind::ValuePanelNull: {
        grid()->setFocus();
        grid()->setCurrentSourceCell(0, 3);
        // The panel shows the cell once its refresh has run.
        const auto* info = f->control<QLabel>("ValueInfo");
        // The button acts on the cell the panel shows, so it is not pressed before the panel has
        // followed the current cell.
        if (!QTest::qWaitFor(
                [&] { return info->text().startsWith(QStringLiteral("note（第 1 行）")); }))
            return QStringLiteral("the value panel does not show the cell");
        // The note of this row is 'first', so NULL is a real change of the file.
        f->click("ValueSetNull");
        post();
        return QStringLiteral("修改第 1 行“note”列");
    }
    }
    return {};
}

void ChangeHistoryWindowTest::eachKindOfChangeIsUndoneAndRedone_data() {
    QTest::addColumn<Kind>("kind");
    QTest::newRow("a posted cell") << Kind::CellEdit;
    QTest::newRow("an inserted row") << Kind::InsertedRow;
    QTest::newRow("a deleted row") << Kind::DeletedRow;
    QTest::newRow("two deleted rows") << Kind::DeletedRows;
    QTest::newRow("a paste") << Kind::Paste;
    QTest::newRow("a CSV import into the table") << Kind::CsvImport;
    QTest::newRow("the value panel's 设为 NULL") << Kind::ValuePanelNull;
}

void ChangeHistoryWindowTest::eachKindOfChangeIsUndoneAndRedone() {
    QFETCH(Kind, kind);
    const QStringList before = shellRows(file);
    // A failed shell returns a single line. Without this check, two equal failures would pass for
    // equal contents further down.
    QCOMPARE(before.size(), 3);
    const QString what = change(kind);
    const QStringList after = shellRows(file);
    // A change that wrote nothing would make the comparison after the undo meaningless.
    QVERIFY(after != before);
    QCOMPARE(undo()->text(), QStringLiteral("撤销 ") + what);
    QVERIFY(undo()->isEnabled());

    f->trigger("UndoChange");
    QVERIFY(f->waitForOperation());
    QCOMPARE(shellRows(file), before);
    QCOMPARE(f->main().statusText(), QStringLiteral("已撤销：") + what);
    // The grid's rows must follow the file, also where the undo takes rows away or brings them
    // back.
    QCOMPARE(f->main().tableDataset().rowCount(), before.size());
    // The history held this one change, so nothing is left to undo.
    QVERIFY(!undo()->isEnabled());
    QCOMPARE(redo()->text(), QStringLiteral("重做 ") + what);

    f->trigger("RedoChange");
    QVERIFY(f->waitForOperation());
    // The rows are compared with their rowids, so a redone insertion must give its row the same
    // rowid as the first time.
    QCOMPARE(shellRows(file), after);
    QCOMPARE(f->main().tableDataset().rowCount(), after.size());
    QCOMPARE(undo()->text(), QStringLiteral("撤销 ") + what);
    QVERIFY(!redo()->isEnabled());
    QVERIFY(f->prompts.errors().isEmpty());
}

void ChangeHistoryWindowTest::aTableWithoutRowidIsUndoneByItsPrimaryKey() {
    f->selectTable(QStringLiteral("w"));
    const QString all = QStringLiteral("SELECT code, qty FROM w ORDER BY code");
    const QStringList before = selectRows(file, all);
    // The key itself changes, and a row goes.
    WindowFixture::typeIntoCell(grid(), 0, 0, QStringLiteral("z"));
    post();
    f->prompts.answerConfirm(true);
    grid()->setCurrentSourceCell(1, 0);
    QTest::keyClick(grid(), Qt::Key_Delete, Qt::ControlModifier);
    const QStringList after = selectRows(file, all);
    // The test leaves open which row was deleted; two remaining rows show that one was.
    QCOMPARE(after.size(), 2);
    // The newest change is undone first: the deleted row returns, then the row whose key is now z
    // gets its a back, so it has to be found by the changed key. trigger() fails on a disabled
    // item, so the command must be enabled again by the second call.
    f->trigger("UndoChange");
    f->trigger("UndoChange");
    QVERIFY(f->waitForOperation());
    QCOMPARE(selectRows(file, all), before);
    f->trigger("RedoChange");
    f->trigger("RedoChange");
    QVERIFY(f->waitForOperation());
    QCOMPARE(selectRows(file, all), after);
    QVERIFY(f->prompts.errors().isEmpty());
}

void ChangeHistoryWindowTest::anUndoIsRefusedWhenAnotherProgramChangedTheRow() {
    edit(1, QStringLiteral("bat"));
    // The edit changed name, while this changes qty in the same row. An undo that compared only
    // the edited column would go through; the whole row has to be as the edit left it.
    runSql(file, QStringLiteral("UPDATE t SET qty = 99 WHERE id = 2"));
    const QStringList changed = shellRows(file);
    f->trigger("UndoChange");
    QVERIFY(f->waitForOperation());
    const QString refusal =
        QStringLiteral("无法撤销“修改第 2 行“name”列”：表 t 的行（rowid = 2）在这项更改之后又被修改"
                       "过（其他程序、触发器或查询），未写入任何内容");
    // The error box ends the sentence with a full stop, the status line does not.
    QCOMPARE(f->prompts.errors(), QStringList{refusal + QLatin1Char('.')});
    QCOMPARE(f->main().statusText(), refusal);
    QCOMPARE(shellRows(file), changed);
    // The change stays in the history, still to be undone once the row holds it again.
    QCOMPARE(undo()->text(), QStringLiteral("撤销 修改第 2 行“name”列"));
    runSql(file, QStringLiteral("UPDATE t SET qty = 2.5 WHERE id = 2"));
    f->trigger("UndoChange");
    QVERIFY(f->waitForOperation());
    QCOMPARE(selectRows(file, QStringLiteral("SELECT name FROM t WHERE id = 2")),
             QStringList{QStringLiteral("bee")});
}

void ChangeHistoryWindowTest::anUndoIsRefusedAfterTheColumnsChanged() {
    edit(0, QStringLiteral("emu"));
    f->runQuery(QStringLiteral("ALTER TABLE t ADD COLUMN extra"));
    // Taken after the ALTER. shellRows() names its columns, so the added one does not appear and
    // the comparison at the end tells only whether the refused undo wrote anything.
    const QStringList changed = shellRows(file);
    // The command stays enabled although the change can no longer be undone; the refusal comes
    // when it runs.
    f->trigger("UndoChange");
    QVERIFY(f->waitForOperation());
    QCOMPARE(f->prompts.errors(),
             QStringList{QStringLiteral("无法撤销“修改第 1 行“name”列”：表 t 的列在这项更改之后已"
                                        "改变，它不能再撤销.")});
    QCOMPARE(shellRows(file), changed);
}

void ChangeHistoryWindowTest::undoingToAnEntryOfTheHistoryListUndoesEveryChangeAfterIt() {
    edit(0, QStringLiteral("one"));
    const QStringList afterFirst = shellRows(file);
    edit(1, QStringLiteral("two"));
    edit(2, QStringLiteral("three"));
    const QStringList afterThird = shellRows(file);
    // Newest first, and the state before them all at the end.
    const auto pick = [&](int line, const QString& button) {
        f->prompts.answerDialog([=](QDialog& d) {
            auto* list = d.findChild<QTreeWidget*>(QStringLiteral("ChangeList"));
            QCOMPARE(list->topLevelItemCount(), 4);
            QCOMPARE(list->topLevelItem(0)->text(0), QStringLiteral("修改第 3 行“name”列"));
            QCOMPARE(list->topLevelItem(0)->text(1), QStringLiteral("t"));
            QCOMPARE(list->topLevelItem(0)->text(2), QStringLiteral("1"));
            QCOMPARE(list->topLevelItem(3)->text(0), QStringLiteral("（打开数据库时）"));
            list->setCurrentItem(list->topLevelItem(line));
            auto* go = d.findChild<QPushButton*>(QStringLiteral("GoToChange"));
            QCOMPARE(go->text(), button);
            WindowFixture::click(go);
        });
        f->trigger("ChangeHistory");
        QVERIFY(f->waitForOperation());
    };
    pick(2, QStringLiteral("撤销到此处"));
    QCOMPARE(shellRows(file), afterFirst);
    QCOMPARE(f->main().statusText(), QStringLiteral("已撤销 2 项更改"));
    // Redo goes on in the order the changes were made, so the second change is next and not the
    // third.
    QCOMPARE(redo()->text(), QStringLiteral("重做 修改第 2 行“name”列"));
    pick(0, QStringLiteral("重做到此处"));
    QCOMPARE(shellRows(file), afterThird);
    // The comparisons on the list run only inside the dialog. An answer left over would mean that
    // it never opened and they were never made.
    QVERIFY(f->prompts.allAnswered());
}

void ChangeHistoryWindowTest::aLongUndoRunsAsTheWindowsOperationAndStopWritesNothing() {
    const QStringList before = shellRows(file);
    QString block;
    // The texts are numbered because name is UNIQUE. 1200 rows take the undo well past row 500,
    // where the hook below stops it.
    for (int i = 0; i < 1200; ++i) // 3 rows written over, the rest appended
        block += QStringLiteral("p%1\n").arg(i);
    QGuiApplication::clipboard()->setText(block);
    grid()->setCurrentSourceCell(0, 1);
    f->trigger("DBGrid1Paste");
    QVERIFY(f->waitForOperation());
    const QStringList after = shellRows(file);
    // 3 rows are written over and 1197 appended.
    QCOMPARE(after.size(), 1200);
    auto* operation = f->main().findChild<LongOperation*>();
    bool held = false;
    // Runs inside the undo with the number of rows handled so far. At row 500 it notes that the
    // operation is running and the open command is disabled, then presses stop as a user would.
    f->main().editCommands().setRowHook([&](std::int64_t rows) {
        if (rows != 500)
            return;
        // Between the window's events, its commands waiting.
        held = operation->isRunning() && !f->isEnabled("N1");
        f->control<QPushButton>("StopOperation")->click();
    });
    f->trigger("UndoChange");
    QVERIFY(f->waitForOperation());
    // Also shows that the hook was reached; without it the undo would simply have run to its end.
    QVERIFY(held);
    QCOMPARE(f->main().statusText(), QStringLiteral("撤销已停止，未写入任何内容"));
    // The 500 rows already handled must not reach the file: an undo is written whole or not at
    // all. The change is therefore still offered in the menu.
    QCOMPARE(shellRows(file), after);
    QCOMPARE(undo()->text(), QStringLiteral("撤销 粘贴 1,200 行 × 1 列"));
    // Left in place, the hook would stop the next undo at row 500 as well. It also refers to
    // locals of this test.
    f->main().editCommands().setRowHook(nullptr);
    f->trigger("UndoChange");
    QVERIFY(f->waitForOperation());
    QCOMPARE(shellRows(file), before);
}

void ChangeHistoryWindowTest::ctrlZInsideAnEditorIsTheEditorsOwnUndo() {
    // One change stands in the history as a witness: if a Ctrl+Z below reached the menu's command,
    // the count would fall to 0 and the name return to 'ant'.
    edit(0, QStringLiteral("one"));
    const QStringList after = shellRows(file);
    // A cell editor: Ctrl+Z takes back what was typed into it.
    grid()->setCurrentSourceCell(1, 1);
    QTest::keyClick(grid(), Qt::Key_F2);
    auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    QVERIFY(editor && grid()->isAncestorOf(editor));
    editor->selectAll();
    QTest::keyClicks(editor, QStringLiteral("zzz"));
    QTest::keyClick(editor, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(editor->text(), QStringLiteral("bee"));
    // Closes the editor without a commit, so no pending edit is left for the steps that follow.
    QTest::keyClick(editor, Qt::Key_Escape);
    // The query editor too.
    f->control<QTabWidget>("PageControl1")->setCurrentIndex(2);
    auto* memo = f->control<QPlainTextEdit>("SqlMemo");
    memo->setFocus();
    QTest::keyClicks(memo, QStringLiteral("SELECT"));
    QTest::keyClick(memo, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(memo->toPlainText(), QString());
    // And the value panel's text.
    f->control<QTabWidget>("PageControl1")->setCurrentIndex(1);
    grid()->setCurrentSourceCell(0, 3);
    auto* panel = f->control<QPlainTextEdit>("ValueText");
    // The panel follows the current cell with a delay; text typed earlier would be replaced by the
    // refresh.
    QTRY_COMPARE(panel->toPlainText(), QStringLiteral("first"));
    panel->setFocus();
    // Without this the text would be typed at the cursor's place and not after “first”.
    panel->moveCursor(QTextCursor::End);
    QTest::keyClicks(panel, QStringLiteral("typed"));
    QCOMPARE(panel->toPlainText(), QStringLiteral("firsttyped"));
    QTest::keyClick(panel, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(panel->toPlainText(), QStringLiteral("first"));
    QCOMPARE(shellRows(file), after);
    QCOMPARE(f->main().changeHistory().doneCount(), size_t(1));
    // Elsewhere Ctrl+Z is the menu's.
    f->tree()->setFocus();
    // The tree has no text to undo, so the key reaches the window's command and takes back the
    // change made at the start.
    QTest::keyClick(f->tree(), Qt::Key_Z, Qt::ControlModifier);
    QVERIFY(f->waitForOperation());
    QCOMPARE(f->main().changeHistory().doneCount(), size_t(0));
    QCOMPARE(selectRows(file, QStringLiteral("SELECT name FROM t WHERE id = 1")),
             QStringList{QStringLiteral("ant")});
}

void ChangeHistoryWindowTest::anUnpostedEditIsWhatCtrlZDrops() {
    edit(0, QStringLiteral("one"));
    // Typed but not posted: the row is pending in the window and the file still holds qty = 1.
    WindowFixture::typeIntoCell(grid(), 0, 2, QStringLiteral("42"));
    // A pending edit comes before the history: the command offers to drop it first, and the posted
    // change only afterwards.
    QCOMPARE(undo()->text(), QStringLiteral("撤销 未保存的修改"));
    f->trigger("UndoChange");
    QCOMPARE(f->main().tableDataset().state(), TableDataset::State::Browsing);
    // Only the pending 42 is gone; the name posted before it stays.
    QCOMPARE(selectRows(file, QStringLiteral("SELECT name, qty FROM t WHERE id = 1")),
             QStringList{QStringLiteral("one|1")});
    QCOMPARE(undo()->text(), QStringLiteral("撤销 修改第 1 行“name”列"));
}

void ChangeHistoryWindowTest::closingTheFileEndsTheHistory() {
    edit(0, QStringLiteral("one"));
    edit(1, QStringLiteral("two"));
    f->trigger("N8");
    QTRY_COMPARE(f->main().statusText(),
                 QStringLiteral("数据库已关闭，更改历史中的 2 项更改不能再撤销或重做"));
    QVERIFY(!undo()->isEnabled());
    QCOMPARE(undo()->text(), QStringLiteral("撤销"));
    QVERIFY(!f->action("ChangeHistory")->isEnabled());
}

void ChangeHistoryWindowTest::aNameWithAnAmpersandShowsWholeInTheMenu() {
    runSql(file, QStringLiteral("CREATE TABLE \"R&D\"(id INTEGER PRIMARY KEY, \"a&b\" INT);"
                                "INSERT INTO \"R&D\" VALUES(1, 1);"));
    // init() has the file open already. It is opened again so that the tree lists the table just
    // created outside the window.
    f->openDatabase(file);
    f->selectTable(QStringLiteral("R&D"));
    edit(0, QStringLiteral("2"));
    // In a menu text a single & marks the next letter as the access key, while && shows one &.
    // Undoubled, “a&b” would appear as “ab” with Alt+B as its key.
    QCOMPARE(undo()->text(), QStringLiteral("撤销 修改第 1 行“a&&b”列"));
    QVERIFY(QKeySequence::mnemonic(undo()->text()).isEmpty());
    f->trigger("UndoChange");
    QVERIFY(QKeySequence::mnemonic(redo()->text()).isEmpty());
}

void ChangeHistoryWindowTest::theHistoryOfAnEncryptedFileLeavesNoPlaintextInATemporaryFile_data() {
    QTest::addColumn<bool>("encrypted");
    // The plain file shows that the search finds what the history holds.
    QTest::newRow("plain: the values are found") << false;
    QTest::newRow("encrypted: nothing is found") << true;
}

void ChangeHistoryWindowTest::theHistoryOfAnEncryptedFileLeavesNoPlaintextInATemporaryFile() {
    QFETCH(bool, encrypted);
    edit(0, QStringLiteral("one"));
    if (encrypted) {
        // The key change ends the history, and says so.
        f->prompts.answerPassword(QStringLiteral("Secret1"));
        f->prompts.answerPassword(QStringLiteral("Secret1")); // typed again, as asked
        f->trigger("N9");
        QTRY_COMPARE(f->main().statusText(),
                     QStringLiteral("数据库已关闭，更改历史中的 1 项更改不能再撤销或重做"));
        QVERIFY(f->main().changeHistory().entries().empty());
        // The key change closed the table along with the history, so it is selected again before
        // the paste.
        f->selectTable(QStringLiteral("t"));
    }
    // Values enough to fill SQLite's cache of the temporary database (2 MB) twice over: its
    // pages go to its temporary file.
    const QByteArray marker("SECRET-MARKER-");
    QString rows;
    // Each line has 415 to 418 characters (14 of the marker, 400 x and the number), about 4.2 MB
    // in all. They go into note, which has no UNIQUE constraint.
    for (int i = 0; i < 10000; ++i)
        rows += QString::fromLatin1(marker) + QString(400, QLatin1Char('x')) + QString::number(i) +
                QLatin1Char('\n');
    QGuiApplication::clipboard()->setText(rows);
    grid()->setCurrentSourceCell(0, 3);
    f->trigger("DBGrid1Paste");
    QVERIFY(f->waitForOperation());
    // The plain file still has the edit made at the start beside the paste; the encrypted one lost
    // it with the key change.
    QCOMPARE(f->main().changeHistory().entries().size(), size_t(encrypted ? 1 : 2));
    // SQLite's temporary files are deleted as soon as they are open: they are read through the
    // process's open files.
    qint64 temporaryBytes = 0;
    bool found = false;
    const QDir fds(QStringLiteral("/proc/self/fd"));
    for (const QFileInfo& fd :
         fds.entryInfoList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
        const QString target = fd.symLinkTarget();
        // Linux adds this ending to the link of an open file whose name has been removed.
        if (!target.endsWith(QStringLiteral(" (deleted)")))
            continue;
        // Opening the link reaches the file even without a name, and with a read position of its
        // own, so SQLite's handle is not moved.
        QFile open(fd.absoluteFilePath());
        if (!open.open(QIODevice::ReadOnly))
            continue;
        const QByteArray bytes = open.readAll();
        temporaryBytes += bytes.size();
        found = found || bytes.contains(marker);
    }
    // Guards the encrypted case: with next to nothing written to temporary files, not finding the
    // marker would prove nothing.
    QVERIFY2(temporaryBytes > 1000000, "the history's pages are in a temporary file");
    QCOMPARE(found, !encrypted);
    // The old values must also be readable from the pages that went to the temporary file: of the
    // 10000 pasted rows, the 9997 appended ones go again and 3 remain.
    f->trigger("UndoChange");
    QVERIFY(f->waitForOperation());
    QCOMPARE(f->main().tableDataset().rowCount(), 3);
}

QTEST_MAIN(ChangeHistoryWindowTest)
#include "change_history_window_test.moc"
