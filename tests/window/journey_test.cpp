// A whole session through the real main window: open a new file, design a table, add a column,
// type rows, run SQL, encrypt, and open the file again with its password.
#include "support/DialogScripts.h"
#include "support/WindowFixture.h"
#include "tabledef/AddField.h"
#include "tabledef/AddTable.h"
#include "tabledef/SetSize.h"
#include "grid/DBNavigator.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>

class JourneyTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void aUserBuildsFillsQueriesAndEncryptsADatabase();
};

void JourneyTest::aUserBuildsFillsQueriesAndEncryptsADatabase() {
    WindowFixture f;
    TMainF& w = f.main();
    const QString file = f.dir.file(QStringLiteral("journey.sqb"));
    f.openDatabase(file);
    QCOMPARE(f.treeTexts(), QStringList{file});

    // Design "people" with an integer key and a VARCHAR(20) name.
    f.prompts.answerDialog([](QDialog& d) {
        auto& designer = static_cast<TAddTableForm&>(d);
        designer.EditTName->setText(QStringLiteral("people"));
        WindowFixture::click(designer.AddFiled);
        WindowFixture::click(designer.AddFiled);
        WindowFixture::click(designer.CreateTable);
    });
    f.prompts.answerDialog(
        confirmField({QStringLiteral("id"), QStringLiteral("integer"), {}, true, true}));
    f.prompts.answerDialog(confirmField({QStringLiteral("name"), QStringLiteral("VARCHAR"),
                                         QStringLiteral("nobody"), false, true}));
    f.prompts.answerDialog(confirmLength(QStringLiteral("20")));
    f.trigger("N3");
    QVERIFY2(f.prompts.allAnswered(), qPrintable(f.prompts.unexpected.join(QLatin1Char(','))));
    QCOMPARE(f.prompts.messages(), QStringList{QStringLiteral("Create table people sucessful!")});
    QCOMPARE(f.treeTexts(), (QStringList{file, QStringLiteral("people")}));
    QVERIFY(f.isEnabled("AddFiled"));

    // Select it and add a nullable column.
    f.selectNode(f.tableNode(QStringLiteral("people")));
    QCOMPARE(w.fieldCount(), 2);
    f.prompts.answerDialog(confirmField({QStringLiteral("note"), QStringLiteral("TEXT")}));
    f.click("AddFiled");
    QCOMPARE(w.fieldCount(), 3);
    QCOMPARE(w.structureGrid().cell(FieldGrid::NameCol, 3), QStringLiteral("note"));

    // Type two rows into the data grid (read again to show the new column); the id is left for
    // SQLite to choose.
    f.click("RefreshTable");
    QAbstractItemModel* rows = f.grid("DBGrid1")->model();
    DBNavigator* nav = f.navigator("DBNavigator1");
    QCOMPARE(rows->columnCount(), 3);
    for (const QString& name : {QStringLiteral("张三"), QStringLiteral("O'Brien")}) {
        WindowFixture::click(nav->button(DBNavigator::Insert));
        const int row = f.grid("DBGrid1")->currentIndex().row(); // the row inserted
        QCOMPARE(w.tableDataset().currentRow(), row);
        QVERIFY(rows->setData(rows->index(row, 1), name));
        WindowFixture::click(nav->button(DBNavigator::Post));
    }
    QVERIFY(f.prompts.errors().isEmpty());
    QCOMPARE(
        selectRows(file, QStringLiteral("select id, name, note is null from people order by id")),
        (QStringList{QStringLiteral("1|张三|1"), QStringLiteral("2|O'Brien|1")}));

    // Run SQL of one's own.
    f.runQuery(QStringLiteral("select name from people where id = 2"));
    QCOMPARE(f.grid("DBGrid2")->model()->rowCount(), 1);
    QCOMPARE(f.grid("DBGrid2")->model()->index(0, 0).data().toString(), QStringLiteral("O'Brien"));

    // Encrypt, close, and open again with the password.
    f.prompts.answerPassword(QStringLiteral("s3cret"));
    f.prompts.answerPassword(QStringLiteral("s3cret"));
    f.trigger("N9");
    QVERIFY(f.prompts.errors().isEmpty());
    f.trigger("N8");
    f.openDatabase(file, QStringLiteral("wrong"));
    QCOMPARE(f.prompts.errors().size(), 1);
    f.openDatabase(file, QStringLiteral("s3cret"));
    QCOMPARE(f.treeTexts(), (QStringList{file, QStringLiteral("people")}));
    f.selectNode(f.tableNode(QStringLiteral("people")));
    QCOMPARE(rows->rowCount(), 2);
    QCOMPARE(
        selectRows(file, QStringLiteral("select count(*) from people"), QStringLiteral("s3cret")),
        QStringList{QStringLiteral("2")});
}

QTEST_MAIN(JourneyTest)
#include "journey_test.moc"
