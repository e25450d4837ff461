// The data tab after the table's columns changed, by the column commands or by another program:
// the rows are read again with the columns of now, and every edit and delete lands on the row the
// user chose.
#include "app/LongOperation.h"
#include "support/DialogScripts.h"
#include "support/WindowFixture.h"
#include "tabledef/AddField.h"
#include "grid/TableGridView.h"

#include <QApplication>
#include <QComboBox>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

namespace {

const QString kKeepRows = QStringLiteral("保留数据并继续");

// A table t of 1,000 rows (a = 1, b = 'x' when `identical`; else a = rowid, b = 'r' || rowid,
// d = 'd' || rowid), opened and shown on the data tab with its first rows read.
TableGridView* showTable(WindowFixture& f, const QString& file, bool identical) {
    const QString rows = QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 "
                                        "FROM n WHERE i < 1000) ");
    runSql(file, identical ? QStringLiteral("CREATE TABLE t(a INTEGER, b TEXT); ") + rows +
                                 QStringLiteral("INSERT INTO t SELECT 1, 'x' FROM n;")
                           : QStringLiteral("CREATE TABLE t(a INTEGER, b VARCHAR(20), d "
                                            "VARCHAR(20)); ") +
                                 rows +
                                 QStringLiteral("INSERT INTO t SELECT i, 'r' || i, 'd' || i "
                                                "FROM n;"));
    f.openDatabase(file);
    f.selectTable(QStringLiteral("t"));
    f.main().show();
    f.control<QTabWidget>("PageControl1")->setCurrentIndex(1);
    auto* grid = f.control<TableGridView>("DBGrid1");
    grid->setFocus();
    // The first rows are read (and drawn).
    (void)grid->model()->data(grid->model()->index(0, 0));
    QCoreApplication::processEvents();
    return grid;
}

void toStructureTab(WindowFixture& f) {
    f.control<QTabWidget>("PageControl1")->setCurrentIndex(0);
}

void toDataTab(WindowFixture& f) {
    f.control<QTabWidget>("PageControl1")->setCurrentIndex(1);
    QCoreApplication::processEvents();
}

// Makes data row `row` of the structure grid current, as a click on it does.
void pickField(WindowFixture& f, int row) {
    f.grid("StringGrid1")->setCurrentIndex(f.main().structureGrid().index(row - 1, 0));
}

// Deletes the grid's row `row` with Ctrl+Delete, confirming.
void deleteRow(WindowFixture& f, TableGridView* grid, int row) {
    grid->setCurrentSourceCell(row, 0);
    f.prompts.answerConfirm(true);
    QTest::keyClick(grid, Qt::Key_Delete, Qt::ControlModifier);
    QCoreApplication::processEvents();
}

QStringList rows(const QString& file, const QString& sql) {
    return selectRows(file, sql);
}

} // namespace

class SchemaChangeTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void identicalRowsLoseExactlyTheChosenRowAfterAColumnIsAdded();
    void editAndDeleteLandOnTheChosenRowAfterAColumnCommand_data();
    void editAndDeleteLandOnTheChosenRowAfterAColumnCommand();
    void aColumnAddedByAnotherProgramIsShownAndTheChosenRowIsDeleted();
    void aPendingEditIsAskedAboutBeforeTheTableIsReadAgain();
};

void SchemaChangeTest::identicalRowsLoseExactlyTheChosenRowAfterAColumnIsAdded() {
    WindowFixture f;
    const QString file = f.dir.file(QStringLiteral("same.db"));
    TableGridView* grid = showTable(f, file, true);

    toStructureTab(f);
    f.prompts.answerDialog(
        confirmField({QStringLiteral("c"), QStringLiteral("INTEGER"), QStringLiteral("7")}));
    f.click("AddFiled");
    toDataTab(f);
    QCOMPARE(grid->model()->columnCount(), 3);

    deleteRow(f, grid, 600);

    QCOMPARE(f.prompts.unexpected, QStringList());
    QCOMPARE(f.prompts.errors(), QStringList());
    QCOMPARE(rows(file, QStringLiteral("SELECT count(*), sum(rowid = 601), sum(rowid = 7), "
                                       "sum(c = 7) FROM t")),
             QStringList{QStringLiteral("999|0|1|999")});
    QCOMPARE(f.main().tableDataset().rowCount(), 999);
    QCOMPARE(f.main().tableDataset().currentRow(), 600);
}

void SchemaChangeTest::editAndDeleteLandOnTheChosenRowAfterAColumnCommand_data() {
    QTest::addColumn<QString>("command");
    QTest::addColumn<int>("columns"); // on the data tab afterwards
    QTest::newRow("添加字段") << QStringLiteral("add") << 4;
    QTest::newRow("删除字段") << QStringLiteral("delete") << 2;
    QTest::newRow("修改字段") << QStringLiteral("modify") << 3;
}

void SchemaChangeTest::editAndDeleteLandOnTheChosenRowAfterAColumnCommand() {
    QFETCH(QString, command);
    QFETCH(int, columns);
    WindowFixture f;
    const QString file = f.dir.file(QStringLiteral("distinct.db"));
    TableGridView* grid = showTable(f, file, false);

    toStructureTab(f);
    if (command == QLatin1String("add")) {
        f.prompts.answerDialog(
            confirmField({QStringLiteral("c"), QStringLiteral("INTEGER"), QStringLiteral("7")}));
        f.click("AddFiled");
    } else if (command == QLatin1String("delete")) {
        pickField(f, 3); // d
        f.prompts.answerMessageButton(kKeepRows);
        f.click("DeleteField");
    } else {
        pickField(f, 3);
        f.prompts.answerMessageButton(kKeepRows);
        f.prompts.answerDialog([&f](QDialog&) {
            f.windows->AddFieldForm->FieldTypeCom->setEditText(QStringLiteral("VARCHAR(30)"));
            WindowFixture::click(f.windows->AddFieldForm->AddField);
        });
        f.click("ModifyField");
    }
    QVERIFY(f.waitForOperation());
    QCOMPARE(f.prompts.unexpected, QStringList());
    QCOMPARE(f.prompts.errors(), QStringList());
    toDataTab(f);
    QCOMPARE(grid->model()->columnCount(), columns);

    // An edit of row 601's b, posted by moving up (the hidden field dialog is still the active
    // window offscreen).
    QApplication::setActiveWindow(&f.main());
    grid->setFocus();
    WindowFixture::typeIntoCell(grid, 600, 1, QStringLiteral("edited"));
    QTest::keyClick(grid, Qt::Key_Up);
    QCOMPARE(f.main().tableDataset().state(), TableDataset::State::Browsing);
    QCOMPARE(rows(file, QStringLiteral("SELECT rowid FROM t WHERE b = 'edited'")),
             QStringList{QStringLiteral("601")});

    deleteRow(f, grid, 700);

    QCOMPARE(f.prompts.unexpected, QStringList());
    QCOMPARE(f.prompts.errors(), QStringList());
    QCOMPARE(rows(file, QStringLiteral("SELECT count(*), sum(rowid = 701), sum(b = 'r' || a) "
                                       "FROM t")),
             QStringList{QStringLiteral("999|0|998")});
}

void SchemaChangeTest::aColumnAddedByAnotherProgramIsShownAndTheChosenRowIsDeleted() {
    WindowFixture f;
    const QString file = f.dir.file(QStringLiteral("other.db"));
    TableGridView* grid = showTable(f, file, false);
    QCOMPARE(grid->model()->columnCount(), 3);

    runSql(file, QStringLiteral("ALTER TABLE t ADD COLUMN e VARCHAR(10) DEFAULT 'z'"));
    deleteRow(f, grid, 899);

    QCOMPARE(f.prompts.unexpected, QStringList());
    QCOMPARE(f.prompts.errors(), QStringList());
    QCOMPARE(rows(file, QStringLiteral("SELECT count(*), sum(rowid = 900) FROM t")),
             QStringList{QStringLiteral("999|0")});
    QCOMPARE(grid->model()->columnCount(), 4);
    QCOMPARE(f.main().tableDataset().displayText(898, 3), QStringLiteral("z"));

    // The new column can be written on the row chosen.
    WindowFixture::typeIntoCell(grid, 9, 3, QStringLiteral("new"));
    QTest::keyClick(grid, Qt::Key_Up);
    QCOMPARE(rows(file, QStringLiteral("SELECT rowid FROM t WHERE e = 'new'")),
             QStringList{QStringLiteral("10")});
}

void SchemaChangeTest::aPendingEditIsAskedAboutBeforeTheTableIsReadAgain() {
    WindowFixture f;
    const QString file = f.dir.file(QStringLiteral("pending.db"));
    TableGridView* grid = showTable(f, file, false);
    WindowFixture::typeIntoCell(grid, 4, 1, QStringLiteral("typed"));
    QCOMPARE(f.main().tableDataset().state(), TableDataset::State::Editing);

    runSql(file, QStringLiteral("ALTER TABLE t ADD COLUMN e VARCHAR(10)"));
    toStructureTab(f);
    // Stay: the row is still being edited, with the columns it was read with.
    f.prompts.answerUnpostedEdit(Prompts::UnpostedEdit::Stay);
    toDataTab(f);
    QCOMPARE(f.prompts.texts(QStringLiteral("unposted")).size(), 1);
    QCOMPARE(f.main().tableDataset().state(), TableDataset::State::Editing);
    QCOMPARE(grid->model()->columnCount(), 3);

    // Post: the edit is written to its row, then the table is read with the new column.
    toStructureTab(f);
    f.prompts.answerUnpostedEdit(Prompts::UnpostedEdit::Post);
    toDataTab(f);
    QCOMPARE(f.prompts.texts(QStringLiteral("unposted")).size(), 2);
    QCOMPARE(f.prompts.unexpected, QStringList());
    QCOMPARE(f.prompts.errors(), QStringList());
    QCOMPARE(rows(file, QStringLiteral("SELECT rowid FROM t WHERE b = 'typed'")),
             QStringList{QStringLiteral("5")});
    QCOMPARE(grid->model()->columnCount(), 4);
    QCOMPARE(f.main().tableDataset().currentRow(), 4);
}

QTEST_MAIN(SchemaChangeTest)
#include "schema_change_test.moc"
