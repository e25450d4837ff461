// The table editor through the real main window: 表 / 修改表… and 新建表（完整）…, checked
// against the sqlite3 shell.
#include "app/LongOperation.h"
#include "connection/TestSeam.h"
#include "support/WindowFixture.h"
#include "tabledef/TableEditor.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTableView>
#include <QTest>

namespace {

// What the sqlite3 shell prints for `sql` on `file`, as CSV.
QByteArray shell(const QString& file, const QString& sql) {
    // A failure noted with qFail is only recorded and does not leave the calling test, which goes
    // on with whatever is returned here: an empty array when there is no shell.
    const QString program = QStandardPaths::findExecutable(QStringLiteral("sqlite3"));
    if (program.isEmpty()) {
        QTest::qFail("the sqlite3 shell is not installed", __FILE__, __LINE__);
        return {};
    }
    QProcess p;
    // CSV output puts quotes around a value that holds a comma and prints NULL as nothing between
    // the commas. The byte arrays the tests compare with are written to match.
    p.start(program, {QStringLiteral("-batch"), QStringLiteral("-csv"), file, sql});
    // Two minutes, since some queries print a million rows. A statement that fails ends the shell
    // with a nonzero exit code, and its error output becomes the failure text.
    if (!p.waitForFinished(120000) || p.exitCode() != 0)
        QTest::qFail(p.readAllStandardError().constData(), __FILE__, __LINE__);
    return p.readAllStandardOutput();
}

// The raw bytes of the file, for showing that a refused change rewrote nothing. A file that cannot
// be opened gives an empty array.
QByteArray fileBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Finds a control of the dialog by object name and type, both of which must match. If there is
// none, the test is marked as failed with the name as the message and null is returned.
template <typename T> T* part(QDialog& d, const char* name) {
    T* w = d.findChild<T*>(QLatin1String(name));
    if (!w)
        QTest::qFail(name, __FILE__, __LINE__);
    return w;
}

// The dialog as the window the user types into.
void activate(QDialog& d) {
    QApplication::setActiveWindow(&d);
}

QTableView* columnsOf(QDialog& d) {
    return part<QTableView>(d, "TableEditorColumns");
}

// Checks or unchecks a box of the columns grid, as a click on it does.
void setFlag(QDialog& d, int row, int col, bool on) {
    // The grid has one row for each field of the edited table, counted from 0. The change goes to
    // the model under CheckStateRole, so the cell need not be in view.
    QAbstractItemModel* m = columnsOf(d)->model();
    m->setData(m->index(row, col), on ? Qt::Checked : Qt::Unchecked, Qt::CheckStateRole);
}

// Ticks the one item of the list with exactly this text. With no such item, or several, the test
// is marked as failed and the list stays as it was.
void checkItem(QDialog& d, const char* list, const QString& text) {
    const QList<QListWidgetItem*> items =
        part<QListWidget>(d, list)->findItems(text, Qt::MatchExactly);
    if (items.size() != 1) {
        QTest::qFail(qPrintable(text), __FILE__, __LINE__);
        return;
    }
    items.front()->setCheckState(Qt::Checked);
}

// Makes a field the current one of the columns grid. Move up, remove and add constraint work on
// the current field, so this has to come before a click on those buttons.
void pickColumn(QDialog& d, int row) {
    columnsOf(d)->setCurrentIndex(columnsOf(d)->model()->index(row, 0));
}

QString sqlShown(QDialog& d) {
    return part<QPlainTextEdit>(d, "TableEditorSql")->toPlainText();
}

// Opens `file` (set up by `sql` unless empty) and selects table `table`.
void openAndSelect(WindowFixture& f, const QString& file, const QString& sql,
                   const QString& table) {
    if (!sql.isEmpty())
        runSql(file, sql);
    f.openDatabase(file);
    f.selectTable(table);
    f.main().show();
}

// A table t of 1,000,000 rows with an index, a trigger, a view, and foreign keys in and out.
const QString& bigFile() {
    // Built on the first call and kept until the program ends, because filling a million rows is
    // slow. Tests must work on a copy: a change to this file would reach every later test that
    // uses it.
    static TempDir dir;
    static const QString file = [] {
        const QString name = dir.file(QStringLiteral("big.db"));
        // The ids are 2, 4, 6 and so on up to 2,000,000. As id is the rowid, a rebuild that
        // numbered the rows afresh would give 1, 2, 3 and be noticed. Row i has the name 'n' || i
        // and the qty i % 10, so i = 1 is id 2, 'n1', 1, 'b'. The log starts empty, and c points
        // at ids 2 and 4.
        runSql(name, QStringLiteral(
                         "CREATE TABLE p(code TEXT PRIMARY KEY); INSERT INTO p VALUES('a'), ('b');"
                         "CREATE TABLE t(id INTEGER PRIMARY KEY, name TEXT, qty INT, code TEXT "
                         "REFERENCES p(code));"
                         "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i "
                         "< 1000000) INSERT INTO t SELECT i * 2, 'n' || i, i % 10, CASE i % 2 "
                         "WHEN 0 THEN 'a' ELSE 'b' END FROM n;"
                         "CREATE TABLE c(x INTEGER REFERENCES t(id)); INSERT INTO c VALUES(2), "
                         "(4);"
                         "CREATE TABLE log(msg);"
                         "CREATE INDEX t_name ON t(name);"
                         "CREATE TRIGGER t_upd AFTER UPDATE OF qty ON t BEGIN INSERT INTO log "
                         "VALUES(new.name); END;"
                         "CREATE VIEW v AS SELECT id, name, qty FROM t WHERE qty > 5;"));
        return name;
    }();
    return file;
}

LongOperation* operation(WindowFixture& f) {
    return f.main().findChild<LongOperation*>();
}

} // namespace

// Each test registers a script for the dialog with answerDialog() before it triggers the command,
// because the dialog runs inside trigger(). A change that rebuilds the table goes on as a
// LongOperation after trigger() has returned, so those tests call waitForOperation() before they
// look at the file.
class TableEditorTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void reorderingRenamingAndRetypingABigTableKeepsEveryRowAndObject();
    void aCompositeKeyAndAForeignKeyAddedHoldForEveryRow();
    void aRefusedChangeSaysHowManyRowsAndLeavesTheFileAsItWas();
    void strictAndWithoutRowidAreMadeAndUnmade();
    void anObjectThatWouldBreakIsNamedAndTheUserChooses();
    void aRenameIsAlterTableAloneAndTheTreeFollows();
    void theStatementShownFollowsTheEdits();
    void aNewTableIsCreatedFromTheSameDialog();
    void stopDuringTheRebuildLeavesTheTableAsItWas();
};

// Moves, renames and retypes fields in one go, then compares the rows, the list of objects and the
// view's rows with what the shell printed before the change.
void TableEditorTest::reorderingRenamingAndRetypingABigTableKeepsEveryRowAndObject() {
    WindowFixture f;
    const QString file = f.dir.file(QStringLiteral("big.db"));
    QVERIFY(QFile::copy(bigFile(), file));
    openAndSelect(f, file, {}, QStringLiteral("t"));
    // The literal 'real' fills the place that typeof(qty) takes in the query after the change, so
    // the two outputs can be compared byte for byte.
    const QByteArray rows = shell(file, QStringLiteral("SELECT rowid, id, code, name, qty, 'real' "
                                                       "FROM t ORDER BY rowid"));
    // The sql column is left out on purpose: the text of the table and of the objects that use it
    // changes with the rename, while type, name and table must stay.
    const QString objectsSql =
        QStringLiteral("SELECT type, name, tbl_name FROM sqlite_master ORDER BY type, name");
    const QByteArray objects = shell(file, objectsSql);
    const QByteArray view = shell(file, QStringLiteral("SELECT id, qty FROM v ORDER BY id"));

    f.prompts.answerDialog([](QDialog& d) {
        activate(d);
        pickColumn(d, 3);
        // The moved field stays current, so the second click moves it again. code goes from row 3
        // to row 1 and the order becomes id, code, name, qty.
        WindowFixture::click(part<QPushButton>(d, "TableEditorMoveUp"));
        WindowFixture::click(part<QPushButton>(d, "TableEditorMoveUp"));
        // Rows are counted after the move: name is now row 2 and qty row 3.
        WindowFixture::typeIntoCell(columnsOf(d), 2, TableColumnsModel::NameCol,
                                    QStringLiteral("title"));
        WindowFixture::typeIntoCell(columnsOf(d), 3, TableColumnsModel::TypeCol,
                                    QStringLiteral("REAL"));
        // The rename has to appear as RENAME COLUMN even though the table is rebuilt as well: with
        // that statement SQLite itself rewrites the index, the trigger and the view that use the
        // old name.
        QVERIFY(sqlShown(d).contains(QStringLiteral("RENAME COLUMN \"name\" TO \"title\"")));
        WindowFixture::click(part<QPushButton>(d, "TableEditorOk"));
    });
    f.trigger("EditTable");
    QVERIFY(f.waitForOperation());
    QVERIFY2(f.prompts.unexpected.isEmpty(), qPrintable(f.prompts.unexpected.join(u'\n')));
    QCOMPARE(f.prompts.errors(), QStringList());

    // The names come back as one value with commas in it, hence the quotes in the expected text.
    QCOMPARE(shell(file, QStringLiteral("SELECT group_concat(name) FROM pragma_table_info('t')")),
             QByteArray("\"id,code,title,qty\"\n"));
    // A REAL prints as 1.0 where the integer printed 1, so qty is cast back for the comparison,
    // and typeof() shows that the stored values did change to real.
    QCOMPARE(shell(file, QStringLiteral("SELECT rowid, id, code, title, CAST(qty AS INTEGER), "
                                        "typeof(qty) FROM t ORDER BY rowid")),
             rows);
    QCOMPARE(shell(file, objectsSql), objects);
    QCOMPARE(shell(file, QStringLiteral("SELECT id, CAST(qty AS INTEGER) FROM v ORDER BY id")),
             view);
    // integrity_check also compares each index with the rows of its table, so it would report a
    // t_name that lacks rows.
    QCOMPARE(shell(file, QStringLiteral("PRAGMA integrity_check")), QByteArray("ok\n"));
    // Prints one line for each row whose parent is missing. Empty output covers both directions: t
    // to p, and c to the rebuilt t.
    QCOMPARE(shell(file, QStringLiteral("PRAGMA foreign_key_check")), QByteArray());
    // The trigger follows the renamed column, the index is used.
    shell(file, QStringLiteral("UPDATE t SET qty = qty WHERE id = 2"));
    // Id 2 is the first row, named n1. The trigger fires although qty gets its own value, and the
    // single line shows that the log was still empty until then.
    QCOMPARE(shell(file, QStringLiteral("SELECT msg FROM log")), QByteArray("n1\n"));
    // INDEXED BY makes the statement fail if t_name cannot be used. Names compare as text, so
    // those after 'n9' are n90 to n99, n900 to n999 and so on up to n999999: 10 + 100 + 1000 +
    // 10000 + 100000 = 111110.
    QCOMPARE(shell(file, QStringLiteral("SELECT count(*) FROM t INDEXED BY t_name WHERE title > "
                                        "'n9'")),
             QByteArray("111110\n"));
    // The window shows the table as it is now.
    QCOMPARE(f.main().structureGrid().cell(FieldGrid::NameCol, 3), QStringLiteral("title"));
}

// In these rows a repeats 1 and b repeats 'x', so neither could be the key alone, but the pairs
// differ. The NULL in pid is allowed by a foreign key and must survive the copy.
void TableEditorTest::aCompositeKeyAndAForeignKeyAddedHoldForEveryRow() {
    WindowFixture f;
    const QString file = f.dir.file(QStringLiteral("keys.db"));
    openAndSelect(f, file,
                  QStringLiteral("CREATE TABLE p(id INTEGER PRIMARY KEY); INSERT INTO p "
                                 "VALUES(1), (2); CREATE TABLE t(a INT, b TEXT, pid INT); INSERT "
                                 "INTO t VALUES(1, 'x', 1), (1, 'y', 2), (2, 'x', NULL);"),
                  QStringLiteral("t"));
    f.prompts.answerDialog([](QDialog& d) {
        activate(d);
        auto* kind = part<QComboBox>(d, "TableEditorConstraintKind");
        // A new constraint starts with the grid's current field already in it. That is a here, so
        // only b is ticked below to get the key (a, b).
        WindowFixture::click(part<QPushButton>(d, "TableEditorAddConstraint"));
        kind->setCurrentIndex(kind->findText(QStringLiteral("PRIMARY KEY")));
        checkItem(d, "TableEditorConstraintColumns", QStringLiteral("b"));
        // Makes pid current before the second constraint is added, so that the foreign key starts
        // with pid and no field has to be ticked.
        pickColumn(d, 2);
        WindowFixture::click(part<QPushButton>(d, "TableEditorAddConstraint"));
        kind->setCurrentIndex(kind->findText(QStringLiteral("FOREIGN KEY")));
        // The table is chosen first, because checkItem() then looks for id in the list of that
        // table's fields.
        part<QComboBox>(d, "TableEditorForeignTable")->setCurrentText(QStringLiteral("p"));
        checkItem(d, "TableEditorForeignColumns", QStringLiteral("id"));
        auto* onDelete = part<QComboBox>(d, "TableEditorOnDelete");
        onDelete->setCurrentIndex(onDelete->findText(QStringLiteral("CASCADE")));
        const QString sql = sqlShown(d);
        QVERIFY2(sql.contains(QStringLiteral("PRIMARY KEY (\"a\", \"b\")")), qPrintable(sql));
        QVERIFY2(sql.contains(QStringLiteral(
                     "FOREIGN KEY (\"pid\") REFERENCES \"p\" (\"id\") ON DELETE CASCADE")),
                 qPrintable(sql));
        WindowFixture::click(part<QPushButton>(d, "TableEditorOk"));
    });
    f.trigger("EditTable");
    QVERIFY(f.waitForOperation());
    QCOMPARE(f.prompts.errors(), QStringList());
    QCOMPARE(shell(file, QStringLiteral("PRAGMA foreign_key_check")), QByteArray());
    // table, from and to are SQL keywords and have to be quoted to be read as column names.
    QCOMPARE(shell(file, QStringLiteral("SELECT \"table\", \"from\", \"to\", on_delete FROM "
                                        "pragma_foreign_key_list('t')")),
             QByteArray("p,pid,id,CASCADE\n"));
    // pk is the position of the field in the key, counted from 1, and 0 for a field outside it.
    // This checks the order of the key as well as its members.
    QCOMPARE(shell(file, QStringLiteral("SELECT name, pk FROM pragma_table_info('t') ORDER BY "
                                        "cid")),
             QByteArray("a,1\nb,2\npid,0\n"));
    // The rowids 1 to 3 are kept although the table has a key of its own. The last line ends with
    // a comma because pid is NULL there.
    QCOMPARE(shell(file, QStringLiteral("SELECT rowid, * FROM t")),
             QByteArray("1,1,x,1\n2,1,y,2\n3,2,x,\n"));
}

// Makes b NOT NULL while two rows hold NULL in it. The change must be refused with the count and
// the first such row, and the file must stay the same to the byte.
void TableEditorTest::aRefusedChangeSaysHowManyRowsAndLeavesTheFileAsItWas() {
    WindowFixture f;
    const QString file = f.dir.file(QStringLiteral("refused.db"));
    openAndSelect(f, file,
                  QStringLiteral("CREATE TABLE t(a, b); INSERT INTO t VALUES(1, 2), (2, NULL), "
                                 "(3, NULL);"),
                  QStringLiteral("t"));
    // Taken after the database has been opened and the table selected, so the comparison covers
    // the refused change only.
    const QByteArray before = fileBytes(file);
    f.prompts.answerDialog([](QDialog& d) {
        activate(d);
        setFlag(d, 1, TableColumnsModel::NotNullCol, true);
        WindowFixture::click(part<QPushButton>(d, "TableEditorOk"));
    });
    f.trigger("EditTable");
    QVERIFY(f.waitForOperation());
    // The rows with rowid 2 and 3 have no b, hence 2 rows in the message with rowid 2 as the
    // first.
    QCOMPARE(
        f.prompts.errors(),
        QStringList{QStringLiteral("表中的行不满足新的定义，表未改变：\nNOT NULL (b)：2 行不满足，"
                                   "第一行：rowid 2")});
    // Closed before the bytes are read, so that the connection no longer has the file open. A
    // journal still there afterwards would mean a transaction that was never finished.
    f.main().connection().close();
    QCOMPARE(fileBytes(file), before);
    QVERIFY(!QFile::exists(file + QStringLiteral("-journal")));
}

// Turns both table options on and then off again and compares the rows each time. WITHOUT ROWID
// needs a primary key, which (a, b) provides; i makes each pair unique.
void TableEditorTest::strictAndWithoutRowidAreMadeAndUnmade() {
    WindowFixture f;
    const QString file = f.dir.file(QStringLiteral("options.db"));
    openAndSelect(f, file,
                  QStringLiteral("CREATE TABLE k(a TEXT, b INT, v, PRIMARY KEY (a, b)); WITH "
                                 "RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE "
                                 "i < 300) INSERT INTO k SELECT 'k' || (i % 7), i, i * 2 FROM n;"),
                  QStringLiteral("k"));
    // Sorted by the key, since the rows need not come in the same order with and without a rowid.
    const QString rowsSql = QStringLiteral("SELECT a, b, v FROM k ORDER BY a, b");
    const QByteArray rows = shell(file, rowsSql);
    // The second pass starts from the table the first one left. The type ANY typed for v is still
    // there and is not taken back; the integers in v print the same either way.
    for (bool on : {true, false}) {
        f.prompts.answerDialog([on](QDialog& d) {
            activate(d);
            if (on) // STRICT wants a type for every column
                WindowFixture::typeIntoCell(columnsOf(d), 2, TableColumnsModel::TypeCol,
                                            QStringLiteral("ANY"));
            part<QCheckBox>(d, "TableEditorWithoutRowid")->setChecked(on);
            part<QCheckBox>(d, "TableEditorStrict")->setChecked(on);
            WindowFixture::click(part<QPushButton>(d, "TableEditorOk"));
        });
        f.trigger("EditTable");
        QVERIFY(f.waitForOperation());
        QVERIFY2(f.prompts.errors().isEmpty(), qPrintable(f.prompts.errors().join(u'\n')));
        const QByteArray sql =
            shell(file, QStringLiteral("SELECT sql FROM sqlite_master WHERE name = 'k'"));
        // The text must hold the options in the first pass and must not in the second, so one
        // comparison with the flag covers both.
        QCOMPARE(sql.contains("WITHOUT ROWID, STRICT"), on);
        QCOMPARE(shell(file, QStringLiteral("SELECT wr, strict FROM pragma_table_list('k')")),
                 QByteArray(on ? "1,1\n" : "0,0\n"));
        QCOMPARE(shell(file, rowsSql), rows);
    }
}

// Removing a breaks view va and index t_a but not view vb, which reads b only. The question has to
// name the first two, and only they may go.
void TableEditorTest::anObjectThatWouldBreakIsNamedAndTheUserChooses() {
    WindowFixture f;
    const QString file = f.dir.file(QStringLiteral("views.db"));
    openAndSelect(f, file,
                  QStringLiteral("CREATE TABLE t(id INTEGER PRIMARY KEY, a, b); CREATE VIEW va AS "
                                 "SELECT a FROM t; CREATE VIEW vb AS SELECT b FROM t; CREATE "
                                 "INDEX t_a ON t(a); INSERT INTO t VALUES(1, 2, 3), (4, 5, 6);"),
                  QStringLiteral("t"));
    f.prompts.answerConfirm(false); // first the user keeps the view: the dialog stays
    f.prompts.answerConfirm(true);
    f.prompts.answerDialog([&f](QDialog& d) {
        activate(d);
        pickColumn(d, 1);
        WindowFixture::click(part<QPushButton>(d, "TableEditorRemoveColumn"));
        WindowFixture::click(part<QPushButton>(d, "TableEditorOk"));
        // After the refusal the dialog is still open with its edits, and one question has been
        // asked so far. The second click on OK below uses up the answer true.
        QVERIFY(d.isVisible());
        QCOMPARE(f.prompts.texts(QStringLiteral("confirm")).size(), 1);
        QVERIFY2(f.prompts.texts(QStringLiteral("confirm"))
                     .front()
                     .contains(QStringLiteral("视图 va（no such column: a）")),
                 qPrintable(f.prompts.texts(QStringLiteral("confirm")).front()));
        QVERIFY(f.prompts.texts(QStringLiteral("confirm"))
                    .front()
                    .contains(QStringLiteral("索引 t_a")));
        WindowFixture::click(part<QPushButton>(d, "TableEditorOk"));
    });
    f.trigger("EditTable");
    QVERIFY(f.waitForOperation());
    QCOMPARE(f.prompts.errors(), QStringList());
    QVERIFY(f.prompts.allAnswered());
    // va and t_a are gone, while t and vb remain. Reading vb then shows that it still works on the
    // rebuilt table.
    QCOMPARE(shell(file, QStringLiteral("SELECT name FROM sqlite_master ORDER BY name")),
             QByteArray("t\nvb\n"));
    QCOMPARE(shell(file, QStringLiteral("SELECT * FROM vb")), QByteArray("3\n6\n"));
}

void TableEditorTest::aRenameIsAlterTableAloneAndTheTreeFollows() {
    WindowFixture f;
    const QString file = f.dir.file(QStringLiteral("rename.db"));
    openAndSelect(f, file,
                  QStringLiteral("CREATE TABLE t(a, b); INSERT INTO t VALUES(1, 2); CREATE VIEW v "
                                 "AS SELECT b FROM t;"),
                  QStringLiteral("t"));
    f.prompts.answerDialog([](QDialog& d) {
        activate(d);
        auto* name = part<QLineEdit>(d, "TableEditorName");
        // The field holds the old name; selecting it makes the typed text replace it.
        name->selectAll();
        WindowFixture::typeText(name, QStringLiteral("t2"));
        WindowFixture::typeIntoCell(columnsOf(d), 1, TableColumnsModel::NameCol,
                                    QStringLiteral("bb"));
        // The second statement already addresses t2, because the first has renamed the table by
        // the time it runs.
        QCOMPARE(sqlShown(d), QStringLiteral("ALTER TABLE \"t\" RENAME TO \"t2\";\n\nALTER TABLE "
                                             "\"t2\" RENAME COLUMN \"b\" TO \"bb\";"));
        WindowFixture::click(part<QPushButton>(d, "TableEditorOk"));
    });
    f.trigger("EditTable");
    QVERIFY(!operation(f)->isRunning()); // ALTER TABLE alone runs inside the command
    QCOMPARE(f.prompts.errors(), QStringList());
    QCOMPARE(f.main().currentTableName(), QStringLiteral("t2"));
    QVERIFY(f.treeTexts().contains(QStringLiteral("t2")));
    // The view was written as SELECT b FROM t. That it now answers to bb shows that SQLite has
    // carried both renames into it.
    QCOMPARE(shell(file, QStringLiteral("SELECT bb FROM v")), QByteArray("2\n"));
    QCOMPARE(f.main().statusText(), QStringLiteral("已修改表 t2"));
}

void TableEditorTest::theStatementShownFollowsTheEdits() {
    WindowFixture f;
    const QString file = f.dir.file(QStringLiteral("shown.db"));
    openAndSelect(f, file,
                  QStringLiteral("CREATE TABLE t(a INT, b TEXT); CREATE INDEX tb ON t(b);"),
                  QStringLiteral("t"));
    f.prompts.answerDialog([](QDialog& d) {
        activate(d);
        // With no edits the preview holds only an SQL comment, so there is no statement to run.
        QCOMPARE(sqlShown(d), QStringLiteral("-- 表没有改变"));
        auto* problems = part<QLabel>(d, "TableEditorProblems");
        setFlag(d, 0, TableColumnsModel::AutoincrementCol, true);
        // AUTOINCREMENT makes the column the key; an INT key cannot count up.
        QCOMPARE(problems->text(),
                 QStringLiteral("只有 INTEGER PRIMARY KEY 的字段可以自增（字段 a）"));
        // OK with a problem still open reports it in a message and leaves the dialog up. The
        // message itself is checked after the dialog has closed.
        WindowFixture::click(part<QPushButton>(d, "TableEditorOk"));
        QVERIFY(d.isVisible());
        WindowFixture::typeIntoCell(columnsOf(d), 0, TableColumnsModel::TypeCol,
                                    QStringLiteral("INTEGER"));
        QVERIFY(problems->text().isEmpty());
        // The order matters. Rows are copied before the old table is dropped, the name t is free
        // only after the drop, and the index comes last because DROP TABLE takes it along. The
        // rowid is copied by name so that the rows keep it. Field names stay unquoted, as in the
        // user's own text.
        QCOMPARE(sqlShown(d),
                 QStringLiteral("CREATE TABLE \"new_t\"(a INTEGER PRIMARY KEY AUTOINCREMENT, b "
                                "TEXT);\n\nINSERT INTO \"new_t\" (\"rowid\", \"a\", \"b\") SELECT "
                                "\"rowid\", \"a\", \"b\" FROM \"t\";\n\nDROP TABLE \"t\";\n\nALTER "
                                "TABLE \"new_t\" RENAME TO \"t\";\n\nCREATE INDEX tb ON t(b);"));
        // Cancel runs none of the statements shown, so the definition read below is the first one.
        WindowFixture::click(part<QPushButton>(d, "TableEditorCancel"));
    });
    f.trigger("EditTable");
    QCOMPARE(f.prompts.messages(),
             QStringList{QStringLiteral(
                 "表的定义有问题：\n只有 INTEGER PRIMARY KEY 的字段可以自增（字段 a）")});
    QCOMPARE(selectRows(file, QStringLiteral("SELECT sql FROM sqlite_master WHERE name = 't'")),
             QStringList{QStringLiteral("CREATE TABLE t(a INT, b TEXT)")});
}

// Builds the table by typing only. The name field starts empty here, so nothing needs to be
// selected before typing, unlike in the rename test.
void TableEditorTest::aNewTableIsCreatedFromTheSameDialog() {
    WindowFixture f;
    const QString file = f.dir.file(QStringLiteral("new.db"));
    openAndSelect(f, file, QStringLiteral("CREATE TABLE p(id INTEGER PRIMARY KEY);"),
                  QStringLiteral("p"));
    f.prompts.answerDialog([](QDialog& d) {
        activate(d);
        auto* name = part<QLineEdit>(d, "TableEditorName");
        WindowFixture::typeText(name, QStringLiteral("订单"));
        auto* add = part<QPushButton>(d, "TableEditorAddColumn");
        WindowFixture::click(add);
        WindowFixture::typeIntoCell(columnsOf(d), 0, TableColumnsModel::NameCol,
                                    QStringLiteral("id"));
        WindowFixture::typeIntoCell(columnsOf(d), 0, TableColumnsModel::TypeCol,
                                    QStringLiteral("INTEGER"));
        setFlag(d, 0, TableColumnsModel::PrimaryKeyCol, true);
        WindowFixture::click(add);
        WindowFixture::typeIntoCell(columnsOf(d), 1, TableColumnsModel::NameCol,
                                    QStringLiteral("pid"));
        WindowFixture::typeIntoCell(columnsOf(d), 1, TableColumnsModel::TypeCol,
                                    QStringLiteral("INTEGER"));
        // pid was added last and is the current field, so the foreign key takes it. No field of p
        // is ticked, which gives REFERENCES "p" without a list; SQLite then uses the primary key
        // of p.
        WindowFixture::click(part<QPushButton>(d, "TableEditorAddConstraint"));
        auto* kind = part<QComboBox>(d, "TableEditorConstraintKind");
        kind->setCurrentIndex(kind->findText(QStringLiteral("FOREIGN KEY")));
        part<QComboBox>(d, "TableEditorForeignTable")->setCurrentText(QStringLiteral("p"));
        WindowFixture::click(part<QPushButton>(d, "TableEditorOk"));
    });
    f.trigger("NewTableFull");
    QCOMPARE(f.prompts.errors(), QStringList());
    QCOMPARE(f.main().currentTableName(), QStringLiteral("订单"));
    QCOMPARE(selectRows(file, QStringLiteral("SELECT sql FROM sqlite_master WHERE name = '订单'")),
             QStringList{QStringLiteral("CREATE TABLE \"订单\" (\n    \"id\" INTEGER PRIMARY KEY,\n"
                                        "    \"pid\" INTEGER,\n    FOREIGN KEY (\"pid\") "
                                        "REFERENCES \"p\"\n)")});
}

// Stops a rebuild midway and checks that the schema and the rows are as before.
void TableEditorTest::stopDuringTheRebuildLeavesTheTableAsItWas() {
    WindowFixture f;
    const QString file = f.dir.file(QStringLiteral("stop.db"));
    QVERIFY(QFile::copy(bigFile(), file));
    openAndSelect(f, file, {}, QStringLiteral("t"));
    const QByteArray schema = shell(file, QStringLiteral("SELECT sql FROM sqlite_master"));
    // The work takes slices only while the gate is open: a few, then the stop.
    int slices = 0;
    // Called before a slice of work: the first five calls return true, the sixth and later ones
    // false. The rebuild therefore stays unfinished, however fast the machine is, until it is
    // stopped.
    TestSeam::sliceGate = [&slices] { return ++slices < 6; };
    f.prompts.answerDialog([](QDialog& d) {
        activate(d);
        // Moves qty above name. ALTER TABLE cannot reorder fields, so this edit makes a rebuild
        // necessary.
        pickColumn(d, 2);
        WindowFixture::click(part<QPushButton>(d, "TableEditorMoveUp"));
        WindowFixture::click(part<QPushButton>(d, "TableEditorOk"));
    });
    f.trigger("EditTable");
    QVERIFY(operation(f)->isRunning());
    // Runs the event loop until the gate has refused for the first time, so that some work has
    // been done and must be undone.
    QTRY_VERIFY(slices >= 6);
    f.click("StopOperation");
    QVERIFY(!operation(f)->isRunning());
    QCOMPARE(f.main().statusText(), QStringLiteral("已停止，表未改变"));
    // Compares the text of all objects, which would also show a half-filled new table left behind.
    QCOMPARE(shell(file, QStringLiteral("SELECT sql FROM sqlite_master")), schema);
    // The ids are twice 1 to 1,000,000, so their sum is 1,000,000 * 1,000,001.
    QCOMPARE(shell(file, QStringLiteral("SELECT count(*), sum(id) FROM t")),
             QByteArray("1000000,1000001000000\n"));
}

QTEST_MAIN(TableEditorTest)
#include "table_editor_test.moc"
