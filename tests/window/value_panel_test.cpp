#include "app/ValuePanel.h"
#include "support/WindowFixture.h"
#include "grid/DBNavigator.h"
#include "grid/TableGridView.h"

#include <QAction>
#include <QBuffer>
#include <QCheckBox>
#include <QDockWidget>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTabWidget>
#include <QTest>
#include <QTextCursor>
#include <QToolButton>
#include <QTreeWidget>

namespace {

// A small picture as PNG bytes.
QByteArray pngBytes() {
    QImage image(8, 6, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

QString hexLiteral(const QByteArray& bytes) {
    return QStringLiteral("x'") + QString::fromLatin1(bytes.toHex()) + QLatin1Char('\'');
}

QByteArray fileBytes(const QString& name) {
    QFile file(name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

// Columns of v: 0 id, 1 t (long text: a placeholder in the grid), 2 b (blob), 3 s VARCHAR(20),
// 4 n INT.
enum Column { IdCol = 0, TextCol = 1, BlobCol = 2, ShortCol = 3, NumberCol = 4 };

} // namespace

class ValuePanelTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void eachKindOfValueIsShownAndWrittenBackByteForByte_data();
    void eachKindOfValueIsShownAndWrittenBackByteForByte();
    void typedTextIsWrittenAsUtf8WhileAnUntouchedGbkValueKeepsItsBytes();
    void textNotAppliedYetReachesItsRowWhenTheGridMovesOn();
    void lineEndsTheTextBoxCannotKeepAreKeptOrTheTextIsOnlyShown();
    void theQueryGridsCellsAreShownReadOnly();
    void theViewMenuHidesAndShowsThePanel();
    void aJsonValueIsEditedInItsTreeAndWrittenCompactOrAsTyped();

private:
    std::unique_ptr<WindowFixture> f;
    QString file;
    TMainF& w() { return f->main(); }
    TableGridView* grid() { return f->control<TableGridView>("DBGrid1"); }
    QLabel* label(const char* name) { return f->control<QLabel>(name); }
    QPlainTextEdit* text() { return f->control<QPlainTextEdit>("ValueText"); }
    QPlainTextEdit* hex() { return f->control<QPlainTextEdit>("ValueHex"); }
    ValuePanel* panel() { return f->control<ValuePanel>("ValuePanelContents"); }
    QString info() { return label("ValueInfo")->text(); }
    // Opens the file and shows table v on the data tab.
    void openDataTab() {
        f->openDatabase(file);
        f->selectTable(QStringLiteral("v"));
        f->control<QTabWidget>("PageControl1")->setCurrentIndex(1);
    }
    // Types `typed` over the whole text of the panel's text box.
    void replacePanelText(const QString& typed) {
        text()->setFocus();
        text()->selectAll();
        WindowFixture::typeText(text(), typed);
    }
    // Makes a cell of the data grid current and waits for the panel to show it.
    void showCell(int row, int col) {
        grid()->setFocus();
        grid()->setCurrentSourceCell(row, col);
        const QString where = QStringLiteral("（第 %1 行）").arg(row + 1);
        const QString title = grid()->model()->headerData(col, Qt::Horizontal).toString();
        QTRY_VERIFY(info().startsWith(title + where));
    }
    void post() { f->click(f->navigator("DBNavigator1")->findChild<QToolButton*>("nbPost")); }
    // The first cell of a statement's result, read by a connection of its own.
    QString ask(const QString& sql, const std::vector<CellValue>& params = {}) {
        Connection db;
        db.setDatabase(file);
        const ResultSet rows = db.fetch(sql, params);
        return rows.rowCount() > 0 ? rows.text(0, 0) : QStringLiteral("<no row>");
    }
    // typeof and hex of a cell, read by a connection of its own.
    QString stored(int id, const char* column) {
        return selectRows(file, QStringLiteral("SELECT typeof(%1) || ':' || hex(%1) FROM v "
                                               "WHERE id = %2")
                                    .arg(QLatin1String(column))
                                    .arg(id))
            .value(0);
    }
};

void ValuePanelTest::init() {
    f = std::make_unique<WindowFixture>();
    file = f->dir.file(QStringLiteral("values.sqb"));
    runSql(file, QStringLiteral("CREATE TABLE v(id INTEGER PRIMARY KEY, t TEXT, b BLOB, "
                                "s VARCHAR(20), n INT);"));
    w().show();
    QVERIFY(QTest::qWaitForWindowExposed(&w()));
}

void ValuePanelTest::cleanup() {
    QVERIFY(f->prompts.unexpected.isEmpty());
    QVERIFY(f->prompts.errors().isEmpty());
    f.reset();
}

void ValuePanelTest::eachKindOfValueIsShownAndWrittenBackByteForByte_data() {
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("value");    // SQL of the value in row 1
    QTest::addColumn<QString>("info");     // what the panel's first line tells after the cell
    QTest::addColumn<QString>("shown");    // the text box, or the first hex line for a blob
    QTest::addColumn<QString>("encoding"); // the encoding mark
    QTest::addColumn<bool>("picture");
    QTest::addColumn<bool>("cut"); // only a part shows at first

    const QString chinese = QStringLiteral("中文测试的长文本，");
    QTest::newRow("NULL") << int(TextCol) << QStringLiteral("NULL") << QStringLiteral("NULL")
                          << QString() << QString() << false << false;
    QTest::newRow("empty text") << int(TextCol) << QStringLiteral("''")
                                << QStringLiteral("文本，0 字节") << QString() << QString() << false
                                << false;
    QTest::newRow("long Chinese text")
        << int(TextCol)
        << QStringLiteral("replace(printf('%.*c', 10000, 'x'), 'x', '%1')").arg(chinese)
        << QStringLiteral("文本，270,000 字节（263.7 KB）") << chinese.repeated(10000) << QString()
        << false << true;
    QTest::newRow("GBK bytes") << int(TextCol)
                               << QStringLiteral("CAST(%1 AS TEXT)")
                                      .arg(hexLiteral(gbkBytes(QStringLiteral("张三的备注"))))
                               << QStringLiteral("文本，10 字节") << QStringLiteral("张三的备注")
                               << QStringLiteral("GB18030 编码，修改后以 UTF-8 保存") << false
                               << false;
    QTest::newRow("PNG blob")
        << int(BlobCol) << hexLiteral(pngBytes())
        << QStringLiteral("BLOB，%1 字节，PNG 图片 8×6 像素").arg(pngBytes().size())
        << QStringLiteral("00000000  89 50 4E 47 0D 0A 1A 0A") << QString() << true << false;
    QTest::newRow("50 MB blob") << int(BlobCol) << QStringLiteral("randomblob(52428800)")
                                << QStringLiteral("BLOB，52,428,800 字节（50.0 MB）")
                                << QStringLiteral("00000000  ") << QString() << false << true;
}

void ValuePanelTest::eachKindOfValueIsShownAndWrittenBackByteForByte() {
    QFETCH(int, column);
    QFETCH(QString, value);
    QFETCH(QString, info);
    QFETCH(QString, shown);
    QFETCH(QString, encoding);
    QFETCH(bool, picture);
    QFETCH(bool, cut);
    const char* name = column == TextCol ? "t" : "b";
    runSql(file, QStringLiteral("INSERT INTO v(id, %1) VALUES(1, %2), (2, x'00');")
                     .arg(QLatin1String(name), value));
    openDataTab();

    // Shown.
    showCell(0, column);
    QCOMPARE(this->info(), QLatin1String(name) + QStringLiteral("（第 1 行）：") + info);
    QCOMPARE(label("ValueEncoding")->isVisibleTo(panel()), !encoding.isEmpty());
    QCOMPARE(label("ValueEncoding")->text(), encoding);
    QCOMPARE(label("ValueNotice")->isVisibleTo(panel()), cut);
    QCOMPARE(f->control<QScrollArea>("ValuePictureArea")->isVisibleTo(panel()), picture);
    if (column == BlobCol) {
        QVERIFY(hex()->isVisibleTo(panel()));
        QVERIFY(hex()->toPlainText().startsWith(shown));
        // A blob of any size shows at most 16 KB as hex: 1024 lines.
        QVERIFY(hex()->toPlainText().count(QLatin1Char('\n')) <= 1024);
    } else {
        QVERIFY(text()->isVisibleTo(panel()));
        QCOMPARE(text()->placeholderText(),
                 value == QLatin1String("NULL") ? QStringLiteral("NULL") : QString());
        if (cut) {
            // The first 64 KB, read-only until the whole text is shown.
            QVERIFY(text()->isReadOnly());
            QVERIFY(shown.startsWith(text()->toPlainText()));
            QVERIFY(text()->toPlainText().toUtf8().size() <= ValuePanel::kTextShown);
            f->click("ValueShowAll");
            QTRY_VERIFY(!text()->isReadOnly()); // a long text fills in between events
            QVERIFY(!label("ValueNotice")->isVisibleTo(panel()));
        }
        QCOMPARE(text()->toPlainText(), shown);
    }

    // Written back: the value goes through the panel into row 2, is posted, and is stored with
    // the same type and bytes.
    const QString saved = f->dir.file(QStringLiteral("saved.bin"));
    if (value == QLatin1String("NULL")) {
        showCell(1, column);
        f->click("ValueSetNull");
    } else {
        f->prompts.answerSaveFile(saved);
        f->click("ValueSave");
        showCell(1, column);
        f->prompts.answerOpenAnyFile(saved);
        f->click("ValueLoad");
    }
    post();
    const QString same = QStringLiteral("SELECT typeof(a.%1) = typeof(b.%1) AND a.%1 IS b.%1 "
                                        "FROM v a, v b WHERE a.id = 1 AND b.id = 2")
                             .arg(QLatin1String(name));
    QCOMPARE(ask(same), QStringLiteral("1"));
    if (value != QLatin1String("NULL"))
        QCOMPARE(ask(QStringLiteral("SELECT CAST(%1 AS BLOB) = ? FROM v WHERE id = 1")
                         .arg(QLatin1String(name)),
                     {CellValue::fromBlob(fileBytes(saved))}),
                 QStringLiteral("1"));
    QVERIFY(f->prompts.allAnswered());
}

void ValuePanelTest::typedTextIsWrittenAsUtf8WhileAnUntouchedGbkValueKeepsItsBytes() {
    const QString gbk = hexLiteral(gbkBytes(QStringLiteral("旧的备注")));
    runSql(file, QStringLiteral("INSERT INTO v VALUES(1, CAST(%1 AS TEXT), NULL, 'a', 1),"
                                "(2, CAST(%1 AS TEXT), NULL, 'b', 2);")
                     .arg(gbk));
    const QString before = stored(1, "t");
    openDataTab();

    // An edit of another cell leaves the GBK bytes as they are.
    showCell(0, ShortCol);
    replacePanelText(QStringLiteral("新值"));
    f->click("ValueApply");
    post();
    QCOMPARE(selectRows(file, QStringLiteral("SELECT s FROM v WHERE id = 1")),
             QStringList{QStringLiteral("新值")});
    QCOMPARE(stored(1, "t"), before);

    // Shown, applied unchanged: nothing is written; changed: written as UTF-8 text.
    showCell(0, TextCol);
    QCOMPARE(text()->toPlainText(), QStringLiteral("旧的备注"));
    text()->setFocus();
    text()->moveCursor(QTextCursor::End);
    WindowFixture::typeText(text(), QStringLiteral("x"));
    QTest::keyClick(text(), Qt::Key_Backspace);
    QTest::keyClick(text(), Qt::Key_Return, Qt::ControlModifier);
    QCOMPARE(w().tableDataset().state(), TableDataset::State::Browsing);
    WindowFixture::typeText(text(), QStringLiteral("（改）"));
    QTest::keyClick(text(), Qt::Key_Return, Qt::ControlModifier);
    QVERIFY(w().tableDataset().isCellChanged(0, TextCol));
    post();
    QCOMPARE(stored(1, "t"),
             QStringLiteral("text:") +
                 QString::fromLatin1(QStringLiteral("旧的备注（改）").toUtf8().toHex().toUpper()));
    QCOMPARE(stored(2, "t"), before);
    // A byte limit cuts as typing does: VARCHAR(20) holds ten Chinese characters.
    showCell(1, ShortCol);
    replacePanelText(QStringLiteral("一二三四五六七八九十十一"));
    f->click("ValueApply");
    post();
    QCOMPARE(selectRows(file, QStringLiteral("SELECT s FROM v WHERE id = 2")),
             QStringList{QStringLiteral("一二三四五六七八九十")});
}

void ValuePanelTest::textNotAppliedYetReachesItsRowWhenTheGridMovesOn() {
    runSql(file, QStringLiteral("INSERT INTO v(id, t) VALUES(1, 'one'), (2, 'two');"));
    openDataTab();
    showCell(0, TextCol);
    replacePanelText(QStringLiteral("typed"));
    // The navigator moves the grid (its buttons take no focus): the text goes to row 1 first,
    // which is then posted as the grid leaves it.
    f->click(f->navigator("DBNavigator1")->findChild<QToolButton*>("nbNext"));
    QCOMPARE(grid()->currentSourceRow(), 1);
    QCOMPARE(selectRows(file, QStringLiteral("SELECT t FROM v ORDER BY id")),
             (QStringList{QStringLiteral("typed"), QStringLiteral("two")}));
    QTRY_COMPARE(text()->toPlainText(), QStringLiteral("two"));
}

void ValuePanelTest::lineEndsTheTextBoxCannotKeepAreKeptOrTheTextIsOnlyShown() {
    runSql(file, QStringLiteral("INSERT INTO v(id, t) VALUES(1, 'a' || char(13, 10) || 'b'), "
                                "(2, 'a' || char(13) || 'b');"));
    openDataTab();
    // Lines that all end in CR LF are edited as lines and written with CR LF again.
    showCell(0, TextCol);
    QCOMPARE(text()->toPlainText(), QStringLiteral("a\nb"));
    text()->setFocus();
    text()->moveCursor(QTextCursor::End);
    QTest::keyClick(text(), Qt::Key_Return);
    WindowFixture::typeText(text(), QStringLiteral("c"));
    f->click("ValueApply");
    post();
    QCOMPARE(stored(1, "t"), QStringLiteral("text:610D0A620D0A63"));
    // A lone CR would be lost in the box: the text is only shown.
    showCell(1, TextCol);
    QVERIFY(text()->isReadOnly());
    QVERIFY(label("ValueNotice")->isVisibleTo(panel()));
    QVERIFY(f->button("ValueSetNull")->isEnabled());
}

void ValuePanelTest::theQueryGridsCellsAreShownReadOnly() {
    runSql(file, QStringLiteral("INSERT INTO v(id, t, b) VALUES(1, NULL, x'0102');"));
    f->openDatabase(file);
    f->control<QTabWidget>("PageControl1")->setCurrentIndex(2);
    f->runQuery(QStringLiteral("SELECT t AS note, b FROM v"));
    QTableView* result = f->grid("DBGrid2");
    QTRY_COMPARE(result->model()->rowCount(), 1);
    QTRY_VERIFY(info().startsWith(QStringLiteral("note（第 1 行）：NULL")));
    QCOMPARE(text()->placeholderText(), QStringLiteral("NULL"));
    QVERIFY(text()->isReadOnly());
    for (const char* button : {"ValueApply", "ValueSetNull", "ValueLoad"})
        QVERIFY(!f->button(button)->isEnabled());
    result->setCurrentIndex(result->model()->index(0, 1));
    QTRY_VERIFY(info().startsWith(QStringLiteral("b（第 1 行）：BLOB，2 字节")));
    QVERIFY(f->button("ValueSave")->isEnabled());
    // Back on the data tab the panel follows the data grid again.
    f->selectTable(QStringLiteral("v"));
    f->control<QTabWidget>("PageControl1")->setCurrentIndex(1);
    QTRY_VERIFY(info().startsWith(QStringLiteral("id（第 1 行）")));
}

void ValuePanelTest::aJsonValueIsEditedInItsTreeAndWrittenCompactOrAsTyped() {
    runSql(file,
           QStringLiteral("INSERT INTO v(id, t) VALUES(1, '{\"name\":\"茶\",\"tags\":[1,2.50],"
                          "\"n\":null}'), (2, '[1, 2]'), (3, 'not {json');"));
    openDataTab();
    showCell(0, TextCol);
    auto* tree = f->control<QTreeWidget>("ValueJson");
    QTRY_VERIFY(tree->isVisible());
    // The box shows it indented, members in their order, numbers as written.
    QCOMPARE(text()->toPlainText(), QStringLiteral("{\n  \"name\": \"茶\",\n  \"tags\": [\n    1,\n"
                                                   "    2.50\n  ],\n  \"n\": null\n}"));
    QTreeWidgetItem* root = tree->topLevelItem(0);
    QCOMPARE(root->childCount(), 3);
    QCOMPARE(root->child(1)->text(0), QStringLiteral("tags"));
    QCOMPARE(root->child(1)->child(1)->text(1), QStringLiteral("2.50"));
    QVERIFY(!f->button("ValueApply")->isEnabled());

    // A double click on the value of "name" edits it in place; the box follows.
    QTreeWidgetItem* name = root->child(0);
    const QRect cell = tree->visualRect(tree->model()->index(0, 1, tree->model()->index(0, 0)));
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, cell.center());
    QTest::mouseDClick(tree->viewport(), Qt::LeftButton, {}, cell.center());
    auto* editor = tree->viewport()->findChild<QLineEdit*>();
    QVERIFY(editor);
    editor->selectAll();
    WindowFixture::typeText(editor, QStringLiteral("绿茶"));
    QTest::keyClick(editor, Qt::Key_Return);
    QTRY_COMPARE(name->text(1), QStringLiteral("绿茶")); // the view commits after the key
    QVERIFY(text()->toPlainText().contains(QStringLiteral("\"name\": \"绿茶\"")));
    // A null typed over as a number becomes one.
    root->child(2)->setText(1, QStringLiteral("7"));
    QCOMPARE(root->child(2)->text(2), QStringLiteral("数字"));
    f->click("ValueApply");
    post();
    QCOMPARE(ask(QStringLiteral("SELECT t FROM v WHERE id = 1")),
             QStringLiteral("{\"name\":\"绿茶\",\"tags\":[1,2.50],\"n\":7}"));

    // Unchecked, what the box holds is written as typed.
    showCell(1, TextCol);
    QTRY_COMPARE(text()->toPlainText(), QStringLiteral("[\n  1,\n  2\n]"));
    f->control<QCheckBox>("ValueJsonCompact")->setChecked(false);
    replacePanelText(QStringLiteral("[ 1, 2, 3 ]"));
    f->click("ValueApply");
    post();
    QCOMPARE(ask(QStringLiteral("SELECT t FROM v WHERE id = 2")), QStringLiteral("[ 1, 2, 3 ]"));
    f->control<QCheckBox>("ValueJsonCompact")->setChecked(true);

    // A text that is not JSON shows as it is, without the tree.
    showCell(2, TextCol);
    QTRY_COMPARE(text()->toPlainText(), QStringLiteral("not {json"));
    QVERIFY(!tree->isVisible());
}

void ValuePanelTest::theViewMenuHidesAndShowsThePanel() {
    auto* dock = f->control<QDockWidget>("ValuePanel");
    QAction* toggle = f->action("ValuePanelAction");
    QCOMPARE(toggle->text(), QStringLiteral("值面板"));
    QVERIFY(f->menu("ViewMenu")->actions().contains(toggle));
    QVERIFY(dock->isVisible());
    f->trigger("ValuePanelAction");
    QVERIFY(!dock->isVisible());
    f->trigger("ValuePanelAction");
    QVERIFY(dock->isVisible());
}

QTEST_MAIN(ValuePanelTest)
#include "value_panel_test.moc"
