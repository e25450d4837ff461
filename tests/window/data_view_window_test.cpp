/*
 * Drives the main window's data tab with keys, clicks and tree selections, and checks the outcome
 * in the grid, in the dataset's state, in the recorded prompts and in the database file. Each test
 * gets a new window on a new file with the tables people, wide and gone, shown on the data tab
 * with no table selected. A test then selects a table, which fills the grid, and edits it through
 * cells, grid keys or navigator buttons. SQL run straight on the file serves two ends: it confirms
 * what was or was not written, and it plays another program that changes rows behind the grid.
 */
#include "support/WindowFixture.h"

#include "grid/DBNavigator.h"
#include "grid/TableGridView.h"

#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>

namespace {

// Reads the text the model offers for display, which can differ from the stored value: a long
// VARCHAR is cut and a TEXT column shows a marker.
QString gridText(QTableView* grid, int row, int col) {
    return grid->model()->data(grid->model()->index(row, col)).toString();
}

QStringList gridTitles(QTableView* grid) {
    QStringList out;
    for (int c = 0; c < grid->model()->columnCount(); ++c)
        out << grid->model()->headerData(c, Qt::Horizontal).toString();
    return out;
}

} // namespace

// The helpers look up the window and its widgets through the fixture at every call, as init
// replaces it for each test. Tests read the dataset through a const reference, so changes have to
// go through the widgets as a user's would.
class DataViewWindowTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void selectingATableShowsItsRowsItsStructureAndCappedWidths();
    void aTableSelectedOnTheStructureTabIsCappedWhenTheDataTabShows();
    void selectingTheRootChangesOnlyTheCurrentTableName();
    void selectingATableThatVanishedShowsSQLitesMessage();
    void gridKeysInsertAppendCancelAndDelete();
    void leavingARowThatFailsToPostKeepsItCurrent();
    void navigatorButtonsFollowThePosition();
    void postButtonCommitsTheOpenCellEditor();
    void refreshTableRereadsWhileTheNavigatorRefreshDoesNot();
    void refreshWithoutATableInTheDatasetFails();
    void aTableWhoseColumnsTakeEveryRowidNameIsShownReadOnly();
    void cancellingANewRowNeverWritesAndShowsNoBox_data();
    void cancellingANewRowNeverWritesAndShowsNoBox();
    void aRowChangedOrDeletedElsewhereIsNotWrittenAndIsReadAgain();

private:
    std::unique_ptr<WindowFixture> f;
    QString file;
    TMainF& w() { return f->main(); }
    TableGridView* grid() { return f->control<TableGridView>("DBGrid1"); }
    DBNavigator* nav() { return f->navigator("DBNavigator1"); }
    QTabWidget* tabs() { return f->control<QTabWidget>("PageControl1"); }
    QString tableName() { return f->control<QLineEdit>("EditTName")->text(); }
    const TableDataset& dataset() { return w().tableDataset(); }
    // Goes through the table's node in the tree, so the window's own selection handling runs,
    // including the error path.
    void select(const QString& table) { f->selectNode(f->tableNode(table)); }
    // Sends the key to the grid itself. While a cell editor is open its keys must go to the editor
    // widget instead, as some tests do.
    void key(Qt::Key k, Qt::KeyboardModifiers m = Qt::NoModifier) { QTest::keyClick(grid(), k, m); }
    void typeIntoCell(int row, int col, const QString& text) {
        WindowFixture::typeIntoCell(grid(), row, col, text);
    }
};

void DataViewWindowTest::init() {
    f = std::make_unique<WindowFixture>();
    file = f->dir.file(QStringLiteral("data.sqb"));
    // Fifteen columns with long titles ask for more than an eighth of the grid each, and the short
    // BOOLEAN column at index 15 asks for less, so both sides of the width cap are covered.
    QString wide = QStringLiteral("CREATE TABLE wide(");
    for (int i = 0; i < 15; ++i)
        wide += QStringLiteral("column_with_a_long_title_%1 VARCHAR(40), ").arg(i);
    wide += QStringLiteral("b BOOLEAN);");
    // The people table is built to fail in known ways: name must not be NULL, age must be below
    // 150, and both names are longer than VARCHAR(5) allows on display. The file keeps the full
    // names, as SQLite does not enforce the length.
    runSql(file, wide + QStringLiteral(
                            "CREATE TABLE people(id INTEGER PRIMARY KEY, name VARCHAR(5) NOT NULL, "
                            "note TEXT, age INT CHECK (age < 150));"
                            "INSERT INTO people VALUES(1, 'Alexander', 'x', 30);"
                            "INSERT INTO people VALUES(2, '王小明', NULL, 41);"
                            "CREATE TABLE gone(a);"));
    f->openDatabase(file);
    w().show();
    tabs()->setCurrentIndex(1);
    QVERIFY(QTest::qWaitForWindowExposed(&w()));
}

void DataViewWindowTest::cleanup() {
    // Checked while the fixture still exists. Error boxes that a test provokes are kept apart in
    // errors(), and the tests compare those themselves.
    QVERIFY(f->prompts.unexpected.isEmpty());
    f.reset();
}

void DataViewWindowTest::selectingATableShowsItsRowsItsStructureAndCappedWidths() {
    select(QStringLiteral("people"));
    QVERIFY(f->prompts.errors().isEmpty());
    QCOMPARE(w().currentTableName(), QStringLiteral("people"));
    QCOMPARE(gridTitles(grid()), (QStringList{QStringLiteral("id"), QStringLiteral("name"),
                                              QStringLiteral("note"), QStringLiteral("age")}));
    QCOMPARE(grid()->model()->rowCount(), 2);
    QCOMPARE(gridText(grid(), 0, 1), QStringLiteral("Alexa"));
    // The limit of 5 counts bytes, with two for a Chinese character: two characters take 4, and a
    // third would make 6. A character is left out whole rather than split.
    QCOMPARE(gridText(grid(), 1, 1), QStringLiteral("王小"));
    // This note is NULL, yet the cell shows the marker, so the marker does not tell whether there
    // is any text.
    QCOMPARE(gridText(grid(), 1, 2), QStringLiteral("(MEMO)"));
    QCOMPARE(tableName(), QStringLiteral("people"));
    QCOMPARE(w().fieldCount(), 4);
    // The first argument picks the property and the second the field, counted from 1: name is
    // field 2 and id is field 1.
    QCOMPARE(w().structureGrid().cell(5, 2), QStringLiteral("Yes")); // name NOT NULL
    QCOMPARE(w().structureGrid().cell(4, 1), QStringLiteral("Yes")); // id primary key

    select(QStringLiteral("wide"));
    // The cap follows the grid's present width, by whole-number division: a grid 800 pixels wide
    // would give 100. The check after it leaves room for taking 10 off below.
    const int cap = grid()->width() / 8;
    QVERIFY(cap > 20);
    QCOMPARE(grid()->model()->columnCount(), 16);
    for (int c = 0; c < 15; ++c)
        QCOMPARE(grid()->columnWidth(c), cap);
    const int narrow = grid()->columnWidth(15);
    QVERIFY(narrow < cap);
    grid()->setColumnWidth(14, cap - 10);
    // Applying the cap again must shrink wide columns without stretching narrow ones. With a cap
    // of 100, column 14 set to 90 has to stay at 90.
    w().SetDBGridWidth(grid());
    QCOMPARE(grid()->columnWidth(14), cap - 10); // narrower columns stay
    QCOMPARE(grid()->columnWidth(15), narrow);
}

void DataViewWindowTest::aTableSelectedOnTheStructureTabIsCappedWhenTheDataTabShows() {
    tabs()->setCurrentIndex(0);
    select(QStringLiteral("wide"));
    tabs()->setCurrentIndex(1);
    // Taken after the switch, so the columns must fit the width the grid has when it shows,
    // whatever it was at the time of selection.
    const int cap = grid()->width() / 8;
    QVERIFY(cap > 40);
    for (int c = 0; c < 15; ++c)
        QCOMPARE(grid()->columnWidth(c), cap);
}

void DataViewWindowTest::selectingTheRootChangesOnlyTheCurrentTableName() {
    select(QStringLiteral("people"));
    f->selectNode(f->tree()->topLevelItem(0));
    // For the root node the current name becomes the path of the database file. The dataset, the
    // rows and the structure still belong to people, so the two can differ and code must not take
    // one for the other.
    QCOMPARE(w().currentTableName(), file);
    QCOMPARE(tableName(), QStringLiteral("people"));
    QCOMPARE(w().fieldCount(), 4);
    QCOMPARE(grid()->model()->rowCount(), 2);
    QVERIFY(dataset().isOpen());
    QVERIFY(f->prompts.errors().isEmpty());
}

void DataViewWindowTest::selectingATableThatVanishedShowsSQLitesMessage() {
    select(QStringLiteral("people"));
    // Dropped through the test's own SQL after the tree was filled, so the tree still has a node
    // for a table that the file no longer holds.
    runSql(file, QStringLiteral("DROP TABLE gone"));
    select(QStringLiteral("gone"));
    // SQLite's own text with a full stop added.
    QCOMPARE(f->prompts.errors(), QStringList{QStringLiteral("no such table: gone.")});
    QCOMPARE(w().currentTableName(), QStringLiteral("gone"));
    // The failed opening closes the earlier dataset too, so the rows of people do not remain under
    // the name of another table.
    QVERIFY(!dataset().isOpen());
    QCOMPARE(grid()->model()->rowCount(), 0);
    // The structure view was not reached.
    QCOMPARE(tableName(), QStringLiteral("people"));
    QCOMPARE(w().fieldCount(), 4);
}

void DataViewWindowTest::gridKeysInsertAppendCancelAndDelete() {
    select(QStringLiteral("people"));
    grid()->setFocus();
    // Row 1 is the last of the two rows, which is what makes the next Down append instead of move.
    grid()->setCurrentIndex(grid()->model()->index(1, 1));
    // Moving down from the last row appends a row; typing into it and leaving it posts it.
    key(Qt::Key_Down);
    QCOMPARE(dataset().state(), TableDataset::State::Inserting);
    QCOMPARE(grid()->model()->rowCount(), 3);
    QCOMPARE(grid()->currentIndex().row(), 2);
    typeIntoCell(2, 1, QStringLiteral("Zoe"));
    key(Qt::Key_Up);
    QVERIFY(f->prompts.errors().isEmpty());
    // The id was left empty, so SQLite assigned 3, one above the largest. Columns are joined with
    // a bar, and the NULL note and age come out as nothing between and after the bars.
    QCOMPARE(selectRows(file, QStringLiteral("SELECT id, name, note, age FROM people WHERE id=3")),
             QStringList{QStringLiteral("3|Zoe||")});
    // The assigned id has to come back into the grid, otherwise a later edit could not name its
    // row.
    QCOMPARE(gridText(grid(), 2, 0), QStringLiteral("3"));

    // Insert adds a row before the current one; Escape drops it again.
    grid()->setCurrentIndex(grid()->model()->index(0, 1));
    key(Qt::Key_Insert);
    QCOMPARE(dataset().state(), TableDataset::State::Inserting);
    QCOMPARE(grid()->currentIndex().row(), 0);
    // Three stored rows and the new one, which takes index 0 and pushes the others down until it
    // is posted or dropped.
    QCOMPARE(grid()->model()->rowCount(), 4);
    key(Qt::Key_Escape);
    QCOMPARE(dataset().state(), TableDataset::State::Browsing);
    QCOMPARE(grid()->model()->rowCount(), 3);
    QCOMPARE(gridText(grid(), 0, 1), QStringLiteral("Alexa"));

    // Escape in an open editor undoes the cell; a second Escape cancels the row's edit.
    grid()->setCurrentIndex(grid()->model()->index(0, 3));
    key(Qt::Key_F2);
    // The editor has no name to look it up by; opening it with F2 gives it the focus. The dataset
    // counts as Editing from that moment, before any text is typed.
    auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    QVERIFY(editor);
    QCOMPARE(dataset().state(), TableDataset::State::Editing);
    QTest::keyClicks(editor, QStringLiteral("9"));
    // This Escape goes to the editor and undoes the 9, so the cell is back at 30. The row is still
    // in edit, which is why another Escape to the grid follows.
    QTest::keyClick(editor, Qt::Key_Escape);
    QCOMPARE(gridText(grid(), 0, 3), QStringLiteral("30"));
    key(Qt::Key_Escape);
    QCOMPARE(dataset().state(), TableDataset::State::Browsing);

    // Ctrl+Delete asks first.
    f->prompts.answerConfirm(false);
    key(Qt::Key_Delete, Qt::ControlModifier);
    QCOMPARE(grid()->model()->rowCount(), 3);
    f->prompts.answerConfirm(true);
    key(Qt::Key_Delete, Qt::ControlModifier);
    QCOMPARE(f->prompts.texts(QStringLiteral("confirm")),
             (QStringList{QStringLiteral("Delete record?"), QStringLiteral("Delete record?")}));
    QCOMPARE(f->prompts.calls.last().caption, QStringLiteral("Confirm"));
    QCOMPARE(selectRows(file, QStringLiteral("SELECT id FROM people")),
             (QStringList{QStringLiteral("2"), QStringLiteral("3")}));
    QCOMPARE(grid()->model()->rowCount(), 2);
}

void DataViewWindowTest::leavingARowThatFailsToPostKeepsItCurrent() {
    select(QStringLiteral("people"));
    grid()->setFocus();
    typeIntoCell(0, 3, QStringLiteral("200"));
    key(Qt::Key_Down);
    // Moving off the row posts it, and 200 breaks the CHECK on age. The move must then be given
    // up: the cursor stays on row 0 with the typed value still there to correct, and the file
    // keeps 30.
    QCOMPARE(f->prompts.errors(),
             QStringList{QStringLiteral("CHECK constraint failed: age < 150.")});
    QCOMPARE(grid()->currentIndex().row(), 0);
    QCOMPARE(dataset().state(), TableDataset::State::Editing);
    QCOMPARE(gridText(grid(), 0, 3), QStringLiteral("200"));
    QCOMPARE(selectRows(file, QStringLiteral("SELECT age FROM people WHERE id=1")),
             QStringList{QStringLiteral("30")});
    // A typed value that the cell cannot read is refused at once.
    typeIntoCell(0, 3, QStringLiteral("old"));
    // Here the cell refuses the text itself, before any post, since age is an integer column. The
    // CHECK error is still first in the list, so the last one is compared.
    QCOMPARE(f->prompts.errors().last(), QStringLiteral("'old' is not a valid integer value."));
}

void DataViewWindowTest::navigatorButtonsFollowThePosition() {
    DBNavigator* nav = this->nav();
    using B = DBNavigator::Button;
    // No table is selected yet, so no button may be enabled, Insert and Refresh included.
    for (int b = 0; b < DBNavigator::ButtonCount; ++b)
        QVERIFY(!nav->isButtonEnabled(static_cast<B>(b))); // closed
    select(QStringLiteral("people"));
    // On the first of two rows there is nothing before and one row after, so the backward buttons
    // are off and Next is on. After Last below it is the other way round.
    QVERIFY(!nav->isButtonEnabled(B::First));
    QVERIFY(!nav->isButtonEnabled(B::Prior));
    QVERIFY(nav->isButtonEnabled(B::Next));
    QVERIFY(nav->isButtonEnabled(B::Delete));
    QVERIFY(nav->isButtonEnabled(B::Edit));
    QVERIFY(!nav->isButtonEnabled(B::Post));
    WindowFixture::click(nav->button(B::Last));
    QCOMPARE(grid()->currentIndex().row(), 1);
    QVERIFY(nav->isButtonEnabled(B::First));
    QVERIFY(!nav->isButtonEnabled(B::Next));
    WindowFixture::click(nav->button(B::Edit));
    QVERIFY(nav->isButtonEnabled(B::Post));
    QVERIFY(nav->isButtonEnabled(B::Cancel));
    QVERIFY(!nav->isButtonEnabled(B::Edit));
    WindowFixture::click(nav->button(B::Cancel));
    QVERIFY(!nav->isButtonEnabled(B::Post));
    // Delete from the bar asks the same question.
    f->prompts.answerConfirm(true);
    // Removes id 2, the last row, so the cursor has to fall back to the row before it.
    WindowFixture::click(nav->button(B::Delete));
    // The one row left is the first: there is nowhere to move.
    QCOMPARE(grid()->currentIndex().row(), 0);
    QVERIFY(!nav->isButtonEnabled(B::First));
    f->prompts.answerConfirm(true);
    WindowFixture::click(nav->button(B::Delete));
    QCOMPARE(selectRows(file, QStringLiteral("SELECT count(*) FROM people")),
             QStringList{QStringLiteral("0")});
    QVERIFY(!nav->isButtonEnabled(B::Delete)); // empty table
    QVERIFY(nav->isButtonEnabled(B::Insert));
    QVERIFY(nav->isButtonEnabled(B::Refresh));
    // An empty table still shows its four columns, so there is a place to insert into.
    QCOMPARE(gridTitles(grid()).size(), 4);
}

void DataViewWindowTest::postButtonCommitsTheOpenCellEditor() {
    select(QStringLiteral("people"));
    grid()->setFocus();
    grid()->setCurrentIndex(grid()->model()->index(1, 3));
    key(Qt::Key_F2);
    auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    QVERIFY(editor);
    editor->selectAll();
    QTest::keyClicks(editor, QStringLiteral("42"));
    // The editor still holds 42 when the button is pressed. Its text must be passed to the dataset
    // before the post; otherwise the file would keep 41.
    WindowFixture::click(nav()->button(DBNavigator::Post));
    QVERIFY(f->prompts.errors().isEmpty());
    QCOMPARE(dataset().state(), TableDataset::State::Browsing);
    QCOMPARE(selectRows(file, QStringLiteral("SELECT age FROM people WHERE id=2")),
             QStringList{QStringLiteral("42")});
    // The byte limit of a VARCHAR(5) cell holds in its editor.
    grid()->setCurrentIndex(grid()->model()->index(1, 1));
    key(Qt::Key_F2);
    editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    QVERIFY(editor);
    editor->clear();
    for (QChar c : QStringLiteral("中文abc"))
        editor->insert(QString(c)); // typed one by one, each through the editor's validator
    // The two Chinese characters take 4 bytes and the first letter makes 5, so b and c are
    // refused. Display and editor thus keep to the same limit.
    QCOMPARE(editor->text(), QStringLiteral("中文a"));
    WindowFixture::click(nav()->button(DBNavigator::Cancel));
    QCOMPARE(gridText(grid(), 1, 1), QStringLiteral("王小"));
}

void DataViewWindowTest::refreshTableRereadsWhileTheNavigatorRefreshDoesNot() {
    f->click("RefreshTable"); // nothing selected yet: nothing happens
    QVERIFY(f->prompts.errors().isEmpty());
    QVERIFY(!dataset().isOpen());
    select(QStringLiteral("people"));
    runSql(file, QStringLiteral("INSERT INTO people(name) VALUES('new')"));
    WindowFixture::click(nav()->button(DBNavigator::Refresh));
    // The navigator's Refresh shows the rows already read, so the row added straight to the file
    // is missing. RefreshTable queries the table again and finds it.
    QCOMPARE(grid()->model()->rowCount(), 2);
    f->click("RefreshTable");
    QCOMPARE(grid()->model()->rowCount(), 3);
    QCOMPARE(gridText(grid(), 2, 1), QStringLiteral("new"));
    // Reading again builds the columns anew, so the width cap has to be applied here as well.
    QVERIFY(grid()->columnWidth(0) <= grid()->width() / 8);
}

void DataViewWindowTest::refreshWithoutATableInTheDatasetFails() {
    // Selecting the root opens no dataset but does give a current name, so the button tries to
    // refresh and fails. With no node selected at all, the same button does nothing.
    f->selectNode(f->tree()->topLevelItem(0));
    f->click("RefreshTable");
    QCOMPARE(f->prompts.errors(), QStringList{QStringLiteral("no table specified.")});
}

void DataViewWindowTest::aTableWhoseColumnsTakeEveryRowidNameIsShownReadOnly() {
    // SQLite reaches a row's hidden key by the names rowid, _rowid_ and oid, and a column of that
    // name hides it. With all three taken and equal in every row, nothing identifies a single row,
    // so an update or delete could hit the wrong ones.
    runSql(file,
           QStringLiteral("CREATE TABLE r(rowid INT, _rowid_ INT, oid INT, v INT);"
                          "INSERT INTO r VALUES(1, 1, 1, 10), (1, 1, 1, 20), (1, 1, 1, 30);"));
    // Opened again so that the tree lists the table just created.
    f->openDatabase(file);
    select(QStringLiteral("r"));
    QCOMPARE(grid()->model()->rowCount(), 3);
    QVERIFY(w().statusText().contains(QStringLiteral("只读")));
    QVERIFY(w().statusText().contains(QStringLiteral("rowid")));
    using B = DBNavigator::Button;
    for (B b : {B::Insert, B::Edit, B::Delete, B::Post, B::Cancel})
        QVERIFY(!nav()->isButtonEnabled(b));
    QVERIFY(nav()->isButtonEnabled(B::Next));
    QVERIFY(!(grid()->model()->flags(grid()->model()->index(0, 2)) & Qt::ItemIsEditable));
    // The grid's keys change nothing and ask nothing.
    grid()->setFocus();
    // The last row is chosen on purpose: in a writable table, Down would append a row here.
    grid()->setCurrentIndex(grid()->model()->index(2, 2));
    key(Qt::Key_Insert);
    key(Qt::Key_Down);
    key(Qt::Key_Delete, Qt::ControlModifier);
    key(Qt::Key_F2);
    QCOMPARE(dataset().state(), TableDataset::State::Browsing);
    QCOMPARE(grid()->model()->rowCount(), 3);
    QVERIFY(f->prompts.texts(QStringLiteral("confirm")).isEmpty());
    QVERIFY(f->prompts.errors().isEmpty());
    QCOMPARE(selectRows(file, QStringLiteral("SELECT v FROM r ORDER BY v")),
             (QStringList{QStringLiteral("10"), QStringLiteral("20"), QStringLiteral("30")}));
    // Another table is writable and the line goes.
    select(QStringLiteral("people"));
    QVERIFY(nav()->isButtonEnabled(B::Insert));
    // The read-only notice belongs to the table shown, so it must not outlast the switch to
    // another.
    QCOMPARE(w().statusText(), QString());
}

void DataViewWindowTest::cancellingANewRowNeverWritesAndShowsNoBox_data() {
    // The four rows combine both ways of cancelling with and without an earlier failed post. The
    // column names and types must match the QFETCH lines in the test, and each row runs with its
    // own init and cleanup.
    QTest::addColumn<bool>("escape");     // cancel with Escape, else with the navigator's cancel
    QTest::addColumn<bool>("failedPost"); // a post failed before the cancel
    QTest::newRow("navigator") << false << false;
    QTest::newRow("escape") << true << false;
    QTest::newRow("navigator after a failed post") << false << true;
    QTest::newRow("escape after a failed post") << true << true;
}

void DataViewWindowTest::cancellingANewRowNeverWritesAndShowsNoBox() {
    QFETCH(bool, escape);
    QFETCH(bool, failedPost);
    select(QStringLiteral("people"));
    grid()->setFocus();
    // Insert puts the new row before the current one, so it is row 0 and the cells typed into
    // below belong to it.
    WindowFixture::click(nav()->button(DBNavigator::Insert));
    QCOMPARE(dataset().state(), TableDataset::State::Inserting);
    // A row that could be posted; without a name the post fails on NOT NULL.
    if (!failedPost)
        typeIntoCell(0, 1, QStringLiteral("Zed"));
    typeIntoCell(0, 3, QStringLiteral("33"));
    QStringList expectedErrors;
    if (failedPost) {
        WindowFixture::click(nav()->button(DBNavigator::Post));
        expectedErrors << QStringLiteral("NOT NULL constraint failed: people.name.");
        QCOMPARE(f->prompts.errors(), expectedErrors);
    }
    if (escape)
        key(Qt::Key_Escape);
    else
        WindowFixture::click(nav()->button(DBNavigator::Cancel));
    // The list is the same as before the cancel: one error if a post had failed, none otherwise. A
    // cancel that tried to post first would add an error or leave a third row in the file.
    QCOMPARE(f->prompts.errors(), expectedErrors);
    QCOMPARE(dataset().state(), TableDataset::State::Browsing);
    QCOMPARE(grid()->model()->rowCount(), 2);
    QCOMPARE(gridText(grid(), 0, 1), QStringLiteral("Alexa"));
    QCOMPARE(selectRows(file, QStringLiteral("SELECT count(*) FROM people")),
             QStringList{QStringLiteral("2")});
}

void DataViewWindowTest::aRowChangedOrDeletedElsewhereIsNotWrittenAndIsReadAgain() {
    select(QStringLiteral("people"));
    grid()->setFocus();
    typeIntoCell(0, 3, QStringLiteral("31"));
    // Another program changes the row between the grid's read and its write.
    runSql(file, QStringLiteral("UPDATE people SET name = 'Bob' WHERE id = 1"));
    WindowFixture::click(nav()->button(DBNavigator::Post));
    // The post notices that the stored row is no longer the one that was read and writes nothing.
    // The other program's Bob survives, and so does the age of 30, as 31 was not saved.
    QCOMPARE(f->prompts.errors(), QStringList{rowChangedElsewhereText()});
    QCOMPARE(selectRows(file, QStringLiteral("SELECT name, age FROM people WHERE id = 1")),
             QStringList{QStringLiteral("Bob|30")});
    QCOMPARE(gridText(grid(), 0, 1), QStringLiteral("Bob"));
    // The row is read again but stays in edit, so it has to be cancelled before the second half
    // can start from a browsing grid.
    QCOMPARE(dataset().state(), TableDataset::State::Editing);
    WindowFixture::click(nav()->button(DBNavigator::Cancel));

    // Deleting a row that another program deleted: it goes from the grid, nothing else does.
    runSql(file, QStringLiteral("DELETE FROM people WHERE id = 2"));
    // The grid still shows id 2 at row 1, as it has not read the file since the row was deleted
    // there.
    grid()->setCurrentIndex(grid()->model()->index(1, 0));
    f->prompts.answerConfirm(true);
    key(Qt::Key_Delete, Qt::ControlModifier);
    // The earlier message about the changed row is still in the list, so only the last entry is
    // compared.
    QCOMPARE(f->prompts.errors().last(), rowDeletedElsewhereText());
    QCOMPARE(grid()->model()->rowCount(), 1);
    QCOMPARE(selectRows(file, QStringLiteral("SELECT id FROM people")),
             QStringList{QStringLiteral("1")});
}

QTEST_MAIN(DataViewWindowTest)
#include "data_view_window_test.moc"
