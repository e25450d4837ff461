// The column commands on a table without rowid that holds rows: the rows are kept, copied by
// the table's primary key.
#include "support/WindowFixture.h"

#include <QTableView>
#include <QTest>

class WithoutRowidColumnsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void deletingAColumnKeepsTheRowsByTheirPrimaryKey();
};

void WithoutRowidColumnsTest::deletingAColumnKeepsTheRowsByTheirPrimaryKey() {
    WindowFixture f;
    const QString file = f.dir.file(QStringLiteral("norowid.db"));
    runSql(file,
           QStringLiteral("CREATE TABLE t(k TEXT PRIMARY KEY, v INT, w TEXT) WITHOUT ROWID;"
                          "INSERT INTO t VALUES('a', 1, 'x'), ('b', 2, 'y'), ('c', 3, 'z');"));
    f.openDatabase(file);
    f.selectTable(QStringLiteral("t"));
    // The data view reads the rows by their primary key; the structure shows as for any table.
    QCOMPARE(f.prompts.errors(), QStringList());
    QCOMPARE(f.main().fieldCount(), 3);
    f.prompts.clear();
    f.grid("StringGrid1")->setCurrentIndex(f.main().structureGrid().index(1, 0)); // v
    f.prompts.answerMessageButton(QStringLiteral("保留数据并继续"));
    f.click("DeleteField");
    QVERIFY(f.waitForOperation());
    QVERIFY2(f.prompts.errors().isEmpty(), qPrintable(f.prompts.errors().join(QLatin1Char('\n'))));
    QCOMPARE(selectRows(file, QStringLiteral("SELECT * FROM t ORDER BY k")),
             (QStringList{QStringLiteral("a|x"), QStringLiteral("b|y"), QStringLiteral("c|z")}));
    QVERIFY(selectRows(file, QStringLiteral("SELECT sql FROM sqlite_master WHERE name = 't'"))
                .first()
                .contains(QLatin1String("WITHOUT ROWID")));
    QCOMPARE(f.main().statusText(), QStringLiteral("已完成，保留了 3 行"));
}

QTEST_MAIN(WithoutRowidColumnsTest)
#include "without_rowid_columns_test.moc"
