// The import commands through the real main window: 文件 / 导入 / CSV 文件… with its dialog into
// a new and an existing table, a stop held mid-file, and SQL 文件….
#include "app/ImportCommands.h"
#include "app/ImportDialog.h"
#include "connection/TestSeam.h"
#include "support/TempDir.h"
#include "support/WindowFixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStringEncoder>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>

namespace {

void writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    QCOMPARE(f.write(bytes), bytes.size());
}

QStringList previewRow(const QTableWidget* grid, int row) {
    QStringList cells;
    for (int c = 0; c < grid->columnCount(); ++c)
        cells << (grid->item(row, c) ? grid->item(row, c)->text() : QString());
    return cells;
}

} // namespace

class ImportWindowTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void csvGoesIntoANewTableWithTheTypesChosenInTheDialog();
    void aRefusedRowOfAnExistingTableRollsBackAndIsNamed();
    void stopHeldMidFileRollsBackAndTheCommandsComeBack();
    void sqlFileRunsAndTheTreeShowsItsTables();
    void aUtf16FileIsReadByItsMarkAndARaggedLineIsNamedAsAnEditorCountsIt();
    void thePreviewShowsTheStartOfAHugeField();

private:
    std::unique_ptr<WindowFixture> f;
    QString file;
    QString csv;
};

void ImportWindowTest::init() {
    f = std::make_unique<WindowFixture>();
    file = f->dir.file(QStringLiteral("shop.sqb"));
    csv = f->dir.file(QStringLiteral("价格.csv"));
    runSql(file, QStringLiteral("CREATE TABLE goods(id INTEGER PRIMARY KEY, name TEXT NOT NULL);"
                                "INSERT INTO goods VALUES(1, '茶');"));
    f->openDatabase(file);
}

void ImportWindowTest::cleanup() {
    QVERIFY(f->prompts.unexpected.isEmpty());
    f.reset();
}

void ImportWindowTest::csvGoesIntoANewTableWithTheTypesChosenInTheDialog() {
    // GB18030 with semicolons, found by 自动.
    writeFile(csv, gbkBytes(QStringLiteral("编号;名称;单价\r\n1;東京;3.5\r\n2;\"a;b\";\r\n"
                                           "3;;0012\r\n")));
    f->prompts.answerOpenAnyFile(csv);
    QStringList seen;
    f->prompts.answerDialog([&](QDialog& d) {
        auto& dlg = dynamic_cast<ImportDialog&>(d);
        QCOMPARE(dlg.ImportTableName->text(), QStringLiteral("价格"));
        QCOMPARE(dlg.ImportSeparator->currentText(), QStringLiteral("自动"));
        QCOMPARE(dlg.ImportEncoding->currentText(), QStringLiteral("自动"));
        QVERIFY(dlg.ImportHeader->isChecked());
        QVERIFY(dlg.ImportEmptyAsNull->isChecked());
        QCOMPARE(dlg.ImportNote->text(), QStringLiteral("将新建表 价格"));
        QCOMPARE(dlg.ImportPreview->rowCount(), 3);
        seen = previewRow(dlg.ImportPreview, 1);
        auto type = [&](int row) {
            return qobject_cast<QComboBox*>(dlg.ImportColumns->cellWidget(row, 1));
        };
        // "0012" keeps the last column TEXT; the user makes it REAL, and renames it.
        QCOMPARE(type(0)->currentText(), QStringLiteral("INTEGER"));
        QCOMPARE(type(1)->currentText(), QStringLiteral("TEXT"));
        QCOMPARE(type(2)->currentText(), QStringLiteral("TEXT"));
        type(2)->setCurrentText(QStringLiteral("REAL"));
        dlg.ImportColumns->item(2, 0)->setText(QStringLiteral("price"));
        // Without the header line the first line is a row: 4 in the preview.
        dlg.ImportHeader->setChecked(false);
        QCOMPARE(dlg.ImportPreview->rowCount(), 4);
        dlg.ImportHeader->setChecked(true);
        type(2)->setCurrentText(QStringLiteral("REAL"));
        dlg.ImportColumns->item(2, 0)->setText(QStringLiteral("price"));
        WindowFixture::click(dlg.ImportOk);
    });
    f->trigger("ImportCsv");
    QVERIFY(f->waitForOperation());
    QCOMPARE(seen, (QStringList{"2", "a;b", ""}));
    QCOMPARE(f->main().statusText(), QStringLiteral("已导入 3 行到表 价格"));
    QVERIFY(f->treeTexts().contains(QStringLiteral("价格")));
    QCOMPARE(f->main().currentTableName(), QStringLiteral("价格"));
    QCOMPARE(f->control<QTabWidget>("PageControl1")->currentIndex(), 1);
    QCOMPARE(f->main().tableDataset().rowCount(), 3);
    QCOMPARE(selectRows(file, QStringLiteral("SELECT quote(编号), quote(名称), quote(price) "
                                             "FROM 价格")),
             (QStringList{QStringLiteral("1|'東京'|3.5"), "2|'a;b'|NULL", "3|NULL|12.0"}));
}

void ImportWindowTest::aRefusedRowOfAnExistingTableRollsBackAndIsNamed() {
    writeFile(csv, "id,name\n2,ok\n3,\n");
    f->prompts.answerOpenAnyFile(csv);
    f->prompts.answerDialog([](QDialog& d) {
        auto& dlg = dynamic_cast<ImportDialog&>(d);
        dlg.ImportTableName->setText(QStringLiteral("GOODS"));
        dlg.ImportSeparator->setCurrentIndex(1); // 逗号
        QCOMPARE(dlg.ImportNote->text(), QStringLiteral("数据将追加到已有的表 GOODS"));
        QVERIFY(!dlg.ImportColumns->isVisibleTo(&dlg));
        QVERIFY(!dlg.ImportFailure->isVisibleTo(&dlg));
        WindowFixture::click(dlg.ImportOk);
    });
    // The failed import brings its dialog back with the reason in it and the choices as they
    // were; another table name then takes the rows.
    QString failure;
    QString tableShown;
    int separatorShown = -1;
    f->prompts.answerDialog([&](QDialog& d) {
        auto& dlg = dynamic_cast<ImportDialog&>(d);
        failure = dlg.ImportFailure->isVisibleTo(&dlg) ? dlg.ImportFailure->text() : QString();
        tableShown = dlg.ImportTableName->text();
        separatorShown = dlg.ImportSeparator->currentIndex();
        dlg.ImportTableName->setText(QStringLiteral("goods2"));
        WindowFixture::click(dlg.ImportOk);
    });
    f->trigger("ImportCsv");
    QVERIFY(f->waitForOperation());
    QVERIFY2(
        failure.startsWith(QStringLiteral("导入失败，没有导入任何行：第 3 行列 name 的值被拒绝：")),
        qPrintable(failure));
    QCOMPARE(tableShown, QStringLiteral("GOODS"));
    QCOMPARE(separatorShown, 1);
    QCOMPARE(f->prompts.errors(), QStringList());
    QCOMPARE(selectRows(file, QStringLiteral("SELECT id, name FROM goods")),
             QStringList{QStringLiteral("1|茶")});
    QCOMPARE(selectRows(file, QStringLiteral("SELECT id, quote(name) FROM goods2")),
             (QStringList{QStringLiteral("2|'ok'"), QStringLiteral("3|NULL")}));
    QCOMPARE(f->main().statusText(), QStringLiteral("已导入 2 行到表 goods2"));
}

void ImportWindowTest::stopHeldMidFileRollsBackAndTheCommandsComeBack() {
    QByteArray bytes = "n\n";
    for (int i = 0; i < 5000; ++i)
        bytes += QByteArray::number(i) + '\n';
    writeFile(csv, bytes);
    auto* commands = f->main().findChild<ImportCommands*>(QStringLiteral("ImportCommands"));
    QVERIFY(commands);
    bool disabledMeanwhile = false;
    TestSeam::importStep = [&](std::int64_t rows) {
        if (rows != 1000)
            return;
        disabledMeanwhile = !f->isEnabled("ImportCsv") && !f->isEnabled("N1");
        f->control<QPushButton>("StopOperation")->click();
    };
    f->prompts.answerOpenAnyFile(csv);
    f->prompts.answerDialog(
        [](QDialog& d) { WindowFixture::click(dynamic_cast<ImportDialog&>(d).ImportOk); });
    f->trigger("ImportCsv");
    QVERIFY(f->waitForOperation());
    QVERIFY(disabledMeanwhile);
    QCOMPARE(f->main().statusText(), QStringLiteral("导入已停止，没有导入任何行"));
    QVERIFY(!f->treeTexts().contains(QStringLiteral("价格")));
    QVERIFY(selectRows(file, QStringLiteral("SELECT name FROM sqlite_master WHERE name = '价格'"))
                .isEmpty());
    QVERIFY(f->isEnabled("ImportCsv"));
    QVERIFY(f->isEnabled("N1"));
}

void ImportWindowTest::sqlFileRunsAndTheTreeShowsItsTables() {
    const QString sql = f->dir.file(QStringLiteral("more.sql"));
    writeFile(sql, "BEGIN TRANSACTION;\nCREATE TABLE notes(t);\nINSERT INTO notes VALUES('a');\n"
                   "INSERT INTO goods VALUES(2, '咖啡');\nCOMMIT;\n");
    f->prompts.answerOpenAnyFile(sql);
    f->trigger("ImportSql");
    QVERIFY(f->waitForOperation());
    QCOMPARE(f->prompts.calls.last().caption, QStringLiteral("导入 SQL 文件"));
    QCOMPARE(f->main().statusText(),
             QStringLiteral("已执行 5 条语句（") + sql + QStringLiteral("）"));
    QVERIFY(f->treeTexts().contains(QStringLiteral("notes")));
    QCOMPARE(selectRows(file, QStringLiteral("SELECT count(*) FROM goods")), QStringList{"2"});

    // A failing statement: named by its line, nothing kept.
    writeFile(sql, "INSERT INTO notes VALUES('b');\nINSERT INTO nowhere VALUES(1);\n");
    f->prompts.answerOpenAnyFile(sql);
    f->trigger("ImportSql");
    QVERIFY(f->waitForOperation());
    QCOMPARE(f->prompts.errors().size(), 1);
    QVERIFY2(f->prompts.errors().first().startsWith(QStringLiteral(
                 "执行失败，文件的语句全部撤销：第 2 行的语句出错：没有名为 nowhere 的表"
                 "（no such table: nowhere）")),
             qPrintable(f->prompts.errors().first()));
    QCOMPARE(selectRows(file, QStringLiteral("SELECT t FROM notes")), QStringList{"a"});
}

void ImportWindowTest::aUtf16FileIsReadByItsMarkAndARaggedLineIsNamedAsAnEditorCountsIt() {
    // Two names, and on line 4 (after a field over two lines) three fields.
    QStringEncoder encoder(QStringConverter::Utf16LE);
    writeFile(csv, "\xFF\xFE" + QByteArray(encoder.encode(QStringLiteral(
                                    "编号,名称\r\n1,\"東\r\n京\"\r\n2,茶,多余\r\n"))));
    f->prompts.answerOpenAnyFile(csv);
    QStringList seen;
    f->prompts.answerDialog([&](QDialog& d) {
        auto& dlg = dynamic_cast<ImportDialog&>(d);
        QCOMPARE(dlg.ImportNote->text(),
                 QStringLiteral("将新建表 价格\n文件开头的字节顺序标记表明它是 UTF-16LE 编码，"
                                "按 UTF-16LE 读取"));
        QCOMPARE(dlg.ImportColumns->rowCount(), 2);
        seen = previewRow(dlg.ImportPreview, 0) + previewRow(dlg.ImportPreview, 1);
        WindowFixture::click(dlg.ImportOk);
    });
    QString failure;
    f->prompts.answerDialog([&](QDialog& d) {
        failure = dynamic_cast<ImportDialog&>(d).ImportFailure->text(); // then cancelled
    });
    f->trigger("ImportCsv");
    QVERIFY(f->waitForOperation());
    QCOMPARE(seen, (QStringList{"1", QStringLiteral("東\r\n京"), "2", QStringLiteral("茶")}));
    QCOMPARE(failure, QStringLiteral("导入失败，没有导入任何行：第 4 行有 3 个字段，应为 2 个"));
    QCOMPARE(f->main().statusText(), failure);
    QVERIFY(!f->treeTexts().contains(QStringLiteral("价格")));
}

void ImportWindowTest::thePreviewShowsTheStartOfAHugeField() {
    // The second line is one field of 12 MB: the dialog reads the start of it and cuts the cell.
    writeFile(csv, "t,n\n" + QByteArray(12 * 1024 * 1024, 'x') + ",1\n2,3\n");
    f->prompts.answerOpenAnyFile(csv);
    QString cell;
    QString note;
    int rows = -1;
    f->prompts.answerDialog([&](QDialog& d) {
        auto& dlg = dynamic_cast<ImportDialog&>(d);
        rows = dlg.ImportPreview->rowCount();
        cell = dlg.ImportPreview->item(0, 0)->text();
        note = dlg.ImportNote->text();
        WindowFixture::click(dlg.ImportCancel);
    });
    f->trigger("ImportCsv");
    QCOMPARE(rows, 1);
    QCOMPARE(cell, QString(1024, QLatin1Char('x')) + QChar(0x2026));
    QCOMPARE(note, QStringLiteral("将新建表 价格\n预览只读取了文件开头的 8.0 MB"));
}

QTEST_MAIN(ImportWindowTest)
#include "import_window_test.moc"
