#include "app/AppWindows.h"
#include "app/LongOperation.h"
#include "app/PasteCommand.h"
#include "app/ValuePanel.h"
#include "connection/TestSeam.h"
#include "connection/ValueSlices.h"
#include "grid/CellRoles.h"
#include "grid/TableGridModel.h"
#include "grid/TableGridView.h"
#include "rows/RowWriter.h"
#include "rows/TableDataset.h"
#include "rows/ValueText.h"
#include "support/WindowFixture.h"

#include <QAction>
#include <QBuffer>
#include <QClipboard>
#include <QComboBox>
#include <QFile>
#include <QGuiApplication>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>

#include "grid/DBNavigator.h"

#include <sys/stat.h>

namespace {

QString clipboardText() {
    return QGuiApplication::clipboard()->text();
}

QByteArray fileBytes(const QString& name) {
    QFile file(name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

quint32 crc32(const QByteArray& bytes) {
    quint32 crc = 0xFFFFFFFFu;
    for (const char ch : bytes) {
        crc ^= static_cast<quint8>(ch);
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// A small PNG whose header declares width × height pixels (its pixel data is a small picture's:
// only the header is meant to be read).
QByteArray pngDeclaring(quint32 width, quint32 height) {
    QImage image(4, 4, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    // The IHDR chunk follows the 8-byte signature: length (4), type (4), width, height, ...
    auto put = [&](int at, quint32 v) {
        for (int i = 0; i < 4; ++i)
            bytes[at + i] = static_cast<char>((v >> (24 - 8 * i)) & 0xFF);
    };
    put(16, width);
    put(20, height);
    put(29, crc32(bytes.mid(12, 17))); // type and data of IHDR
    return bytes;
}

// Draws cells as the style alone draws them (NULL in grey as the grids do): what the grid's own
// delegate must look like.
class StyleDrawnCells : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
        QStyledItemDelegate::initStyleOption(option, index);
        if (index.data(CellRole::IsNull).toBool())
            option->palette.setColor(QPalette::Text,
                                     option->palette.color(QPalette::PlaceholderText));
    }
};

} // namespace

class GridTextTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void showingTextInTheGridsIsAChoiceRememberedAcrossRuns();
    void aPastedBlockWithQuotesTabsAndLinesRoundTripsThroughCopy();
    void aRefusedPasteLeavesTheFileUnchangedAndNamesTheCell();
    void aLongPasteRunsAsTheWindowsOperationAndStopRollsItBack();
    void copyingTakesEverySelectedRowWhateverTheWindowShows();
    void aColumnNamedRowidIsShownEditedAndFiltered();
    void theValuePanelRefusesDevicesAndPicturesTooLargeToDecode();
    void theValuePanelShowsTheCurrentCellAfterAFilter();
    void textCellsLookAsTheStyleDrawsThem();
    void theValuePanelShowsTheCurrentCellAfterAFilterOfAnOrderedTableOrView();
    void aLargeValueIsWrittenInSlicesAndAStopLeavesTheFileAsItWas();
    void aPostedValueShowsAndSavesAsTheFileWhateverItsSize();
    void aLargeValueChangedByATriggerOrElsewhereShowsAsStored();
    void aValueTooLongForACellEditorIsEditedInTheValuePanel();

private:
    std::unique_ptr<WindowFixture> f;
    QString file;
    TMainF& w() { return f->main(); }
    TableGridView* grid() { return f->control<TableGridView>("DBGrid1"); }
    QString info() { return f->control<QLabel>("ValueInfo")->text(); }
    void startWindow() {
        f = std::make_unique<WindowFixture>();
        file = f->dir.file(QStringLiteral("text.sqb"));
        w().show();
        QVERIFY(QTest::qWaitForWindowExposed(&w()));
    }
    // A restart: the windows go and come again over the same settings (the fixture's own).
    void restartWindows() {
        f->windows.reset();
        f->windows = std::make_unique<AppWindows>(f->prompts);
        w().show();
        QVERIFY(QTest::qWaitForWindowExposed(&w()));
    }
    void openTable(const QString& name) {
        f->openDatabase(file);
        f->selectTable(name);
        f->control<QTabWidget>("PageControl1")->setCurrentIndex(1);
        grid()->setFocus();
    }
    QString cell(int row, int col) {
        return grid()->tableModel()->sourceData(row, col, Qt::DisplayRole).toString();
    }
    void post() { f->click(f->navigator("DBNavigator1")->findChild<QToolButton*>("nbPost")); }
    void paste(const QString& text, int row, int col) {
        QGuiApplication::clipboard()->setText(text);
        grid()->setCurrentSourceCell(row, col);
        grid()->setFocus();
        QTest::keyClick(grid(), Qt::Key_V, Qt::ControlModifier);
        QVERIFY(f->waitForOperation()); // the paste runs as the window's long operation
    }
};

void GridTextTest::init() {
    startWindow();
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
}

void GridTextTest::cleanup() {
    QVERIFY(f->prompts.unexpected.isEmpty());
    QVERIFY(f->prompts.errors().isEmpty());
    f.reset();
}

void GridTextTest::showingTextInTheGridsIsAChoiceRememberedAcrossRuns() {
    runSql(file, QStringLiteral("CREATE TABLE t(id INTEGER PRIMARY KEY, note TEXT, pic BLOB);"
                                "INSERT INTO t VALUES(1, 'first line' || char(13, 10) || "
                                "'second', x'01');"
                                "INSERT INTO t VALUES(2, NULL, NULL);"
                                "INSERT INTO t VALUES(3, CAST(x'D6D0CEC4' AS TEXT), NULL);"));
    QAction* toggle = f->action("ShowTextInGrid");
    QVERIFY(toggle->isCheckable());
    QVERIFY(!toggle->isChecked());
    QCOMPARE(toggle->text(), QStringLiteral("在表格中显示文本"));
    openTable(QStringLiteral("t"));
    auto* model = grid()->tableModel();
    QCOMPARE(cell(0, 1), QStringLiteral("(MEMO)"));
    QVERIFY(!(model->flags(model->index(0, 1)) & Qt::ItemIsEditable));

    f->trigger("ShowTextInGrid");
    QCOMPARE(cell(0, 1), QStringLiteral("first line…"));
    QCOMPARE(cell(1, 1), QStringLiteral("NULL"));
    QVERIFY(model->sourceData(1, 1, CellRole::IsNull).toBool());
    QCOMPARE(cell(2, 1), QStringLiteral("中文"));
    QCOMPARE(cell(0, 2), QStringLiteral("(BLOB)"));
    QVERIFY(!(model->flags(model->index(0, 2)) & Qt::ItemIsEditable));

    // Edited in place: F2 opens a multi-line editor with the whole text; Alt+Enter starts a new
    // line, Enter commits.
    grid()->setCurrentSourceCell(2, 1);
    QTest::keyClick(grid(), Qt::Key_F2);
    auto* editor = grid()->findChild<QPlainTextEdit*>("MemoCellEditor");
    QVERIFY(editor);
    QTRY_VERIFY(editor->hasFocus());
    QCOMPARE(editor->toPlainText(), QStringLiteral("中文"));
    QTest::keyClick(editor, Qt::Key_End, Qt::ControlModifier);
    QTest::keyClick(editor, Qt::Key_Return, Qt::AltModifier);
    QTest::keyClicks(editor, QStringLiteral("ok"));
    QTest::keyClick(editor, Qt::Key_Return);
    QTRY_VERIFY(!grid()->findChild<QPlainTextEdit*>("MemoCellEditor"));
    post();
    QCOMPARE(
        selectRows(file, QStringLiteral("SELECT hex(note) FROM t WHERE id = 3")),
        QStringList{QString::fromLatin1(QStringLiteral("中文\nok").toUtf8().toHex().toUpper())});
    // A text opened and committed unchanged keeps its bytes (its CR LF line ends too).
    grid()->setCurrentSourceCell(0, 1);
    QTest::keyClick(grid(), Qt::Key_F2);
    QTRY_VERIFY(grid()->findChild<QPlainTextEdit*>("MemoCellEditor"));
    QTest::keyClick(grid()->findChild<QPlainTextEdit*>("MemoCellEditor"), Qt::Key_Return);
    QTRY_VERIFY(!grid()->findChild<QPlainTextEdit*>("MemoCellEditor"));
    QVERIFY(!w().tableDataset().hasChanges());

    // The query grid shows the text too.
    f->control<QTabWidget>("PageControl1")->setCurrentIndex(2);
    f->runQuery(QStringLiteral("SELECT note FROM t ORDER BY id"));
    QTableView* result = f->grid("DBGrid2");
    QTRY_COMPARE(result->model()->rowCount(), 3);
    QCOMPARE(result->model()->index(0, 0).data().toString(), QStringLiteral("first line…"));

    // Remembered: the next window starts with text shown, and with placeholders once it is off.
    restartWindows();
    QVERIFY(f->action("ShowTextInGrid")->isChecked());
    openTable(QStringLiteral("t"));
    QCOMPARE(cell(0, 1), QStringLiteral("first line…"));
    f->trigger("ShowTextInGrid");
    QCOMPARE(cell(0, 1), QStringLiteral("(MEMO)"));
    restartWindows();
    QVERIFY(!f->action("ShowTextInGrid")->isChecked());
    QVERIFY(!grid()->tableModel()->showsText());
}

void GridTextTest::aPastedBlockWithQuotesTabsAndLinesRoundTripsThroughCopy() {
    runSql(file, QStringLiteral("CREATE TABLE t(id INTEGER PRIMARY KEY, a VARCHAR(40), b TEXT, "
                                "n INT);"
                                "INSERT INTO t(a, b, n) VALUES('x', 'y', 1);"));
    openTable(QStringLiteral("t"));
    const QString block = QStringLiteral("\"say \"\"hi\"\"\"\t\"tab\there\"\t7\n"
                                         "plain\t\"two\nlines\"\t\n"
                                         "中文\t\t-3");
    QAction* pasteAction = f->action("DBGrid1Paste");
    QCOMPARE(pasteAction->text(), QStringLiteral("粘贴"));
    QCOMPARE(pasteAction->shortcut(), QKeySequence(QKeySequence::Paste));
    paste(block, 0, 1);
    QCOMPARE(w().statusText(), QStringLiteral("已粘贴 3 行 × 3 列，其中新增 2 行"));
    QCOMPARE(
        selectRows(file, QStringLiteral("SELECT id, a, b, quote(n) FROM t ORDER BY id")),
        (QStringList{QStringLiteral("1|say \"hi\"|tab\there|7"),
                     QStringLiteral("2|plain|two\nlines|NULL"), QStringLiteral("3|中文||-3")}));
    // The block copied back is the text pasted.
    grid()->setCurrentSourceCell(0, 1);
    QTest::keyClick(grid(), Qt::Key_Down, Qt::ShiftModifier);
    QTest::keyClick(grid(), Qt::Key_Down, Qt::ShiftModifier);
    QTest::keyClick(grid(), Qt::Key_Right, Qt::ShiftModifier);
    QTest::keyClick(grid(), Qt::Key_Right, Qt::ShiftModifier);
    QTest::keyClick(grid(), Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(clipboardText(), block);
}

void GridTextTest::aRefusedPasteLeavesTheFileUnchangedAndNamesTheCell() {
    runSql(file, QStringLiteral("CREATE TABLE t(id INTEGER PRIMARY KEY, a VARCHAR(10) UNIQUE, "
                                "n INT NOT NULL);"
                                "INSERT INTO t(a, n) VALUES('x', 1), ('y', 2), ('z', 3);"));
    const QByteArray before = fileBytes(file);
    openTable(QStringLiteral("t"));
    paste(QStringLiteral("p\t10\nz\t20\nq\t30"), 0, 1); // row 2 takes the third row's 'z'
    QCOMPARE(f->prompts.errors().size(), 1);
    QVERIFY2(f->prompts.errors().value(0).contains(QStringLiteral("第 2 行“a”列")),
             qPrintable(f->prompts.errors().value(0)));
    f->prompts.clear();
    QCOMPARE(fileBytes(file), before);
    QCOMPARE(cell(0, 1), QStringLiteral("x"));
    QCOMPARE(w().tableDataset().rowCount(), 3);
    // A pasted text a number column cannot read is refused the same way.
    paste(QStringLiteral("p\t10\nq\tabc"), 1, 1);
    QCOMPARE(f->prompts.errors().size(), 1);
    QVERIFY(f->prompts.errors().value(0).contains(QStringLiteral("第 3 行“n”列")));
    f->prompts.clear();
    QCOMPARE(fileBytes(file), before);
}

void GridTextTest::aLongPasteRunsAsTheWindowsOperationAndStopRollsItBack() {
    runSql(file, QStringLiteral("CREATE TABLE t(id INTEGER PRIMARY KEY, a VARCHAR(20), n INT);"
                                "WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM c "
                                "WHERE i < 3000) INSERT INTO t SELECT i, 'row ' || i, i % 100 "
                                "FROM c;"));
    const QByteArray before = fileBytes(file);
    openTable(QStringLiteral("t"));
    QString block;
    for (int i = 0; i < 3000; ++i)
        block += QStringLiteral("p%1\t%2\n").arg(i).arg(i % 100);
    auto* command = w().findChild<PasteCommand*>(QStringLiteral("DBGrid1PasteCommand"));
    QVERIFY(command);
    auto* operation = w().findChild<LongOperation*>();
    bool held = false;
    command->setRowHook([&](std::int64_t rows) {
        if (rows != 1000)
            return;
        // Between the window's events, its commands waiting.
        held = operation->isRunning() && !f->isEnabled("N1");
        f->control<QPushButton>("StopOperation")->click();
    });
    paste(block, 0, 1);
    QVERIFY(held);
    QCOMPARE(w().statusText(), QStringLiteral("粘贴已停止，未写入任何内容"));
    QVERIFY(fileBytes(file) == before);
    QVERIFY(f->isEnabled("N1"));

    command->setRowHook(nullptr);
    paste(block, 0, 1);
    QCOMPARE(w().statusText(), QStringLiteral("已粘贴 3,000 行 × 2 列"));
    QCOMPARE(selectRows(file, QStringLiteral("SELECT count(*) FROM t WHERE a = 'p' || (id - 1)")),
             QStringList{"3000"});

    // In a filtered view, a row that the pasted values take out of the filter is written and
    // leaves the view.
    auto* column = f->control<QComboBox>("FilterColumn");
    auto* filter = f->control<QLineEdit>("FilterText");
    column->setCurrentIndex(column->findText(QStringLiteral("n")));
    filter->setText(QStringLiteral("< 10"));
    QTest::keyClick(filter, Qt::Key_Return);
    QTRY_VERIFY(w().tableDataset().isComplete());
    QCOMPARE(w().tableDataset().rowCount(), 300);
    paste(QStringLiteral("x\t50\ny\t5"), 0, 1);
    QCOMPARE(w().statusText(), QStringLiteral("已粘贴 2 行 × 2 列"));
    QCOMPARE(selectRows(file, QStringLiteral("SELECT id, a, n FROM t WHERE a IN ('x', 'y')")),
             (QStringList{"1|x|50", "2|y|5"}));
    QTRY_VERIFY(w().tableDataset().isComplete());
    QCOMPARE(w().tableDataset().rowCount(), 299);
    QCOMPARE(cell(0, 1), QStringLiteral("y"));
}

void GridTextTest::copyingTakesEverySelectedRowWhateverTheWindowShows() {
    runSql(file, QStringLiteral("CREATE TABLE big(id INTEGER PRIMARY KEY, v TEXT);"
                                "WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM c "
                                "WHERE i < 100001) INSERT INTO big SELECT i, 'v' || i FROM c;"));
    openTable(QStringLiteral("big"));
    QTRY_VERIFY(w().tableDataset().isComplete());
    QStringList all;
    for (const QString& row : selectRows(file, QStringLiteral("SELECT id, v FROM big")))
        all << QString(row).replace(QLatin1Char('|'), QLatin1Char('\t'));
    // Every row: past the cap of cells, said plainly.
    QTest::keyClick(grid(), Qt::Key_A, Qt::ControlModifier);
    f->trigger("DBGrid1Copy");
    QCOMPARE(clipboardText(), QStringLiteral("before"));
    QCOMPARE(w().statusText(),
             QStringLiteral("选中了 200,002 个单元格，一次最多复制 200,000 个；未复制"));
    // Ctrl+Shift+End from the first row selects to the last, beyond the window.
    QVERIFY(grid()->tableModel()->windowRows() < 100001);
    QTest::mouseClick(grid()->viewport(), Qt::LeftButton, Qt::NoModifier,
                      grid()->visualRect(grid()->model()->index(1, 1)).center());
    QCOMPARE(grid()->sourceSelection(), (std::vector<SourceRange>{{1, 1, 1, 1}}));
    QTest::keyClick(grid(), Qt::Key_Home, Qt::ControlModifier);
    QTest::keyClick(grid(), Qt::Key_End, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(grid()->currentSourceRow(), 100000);
    f->trigger("DBGrid1Copy");
    QCOMPARE(w().statusText(), QStringLiteral("已复制 100,001 行 × 1 列"));
    QStringList column;
    for (const QString& row : all)
        column << row.section(QLatin1Char('\t'), 1);
    QCOMPARE(clipboardText().split(QLatin1Char('\n')), column);
    // Ctrl+A of a table within the cap copies every row.
    runSql(file, QStringLiteral("DELETE FROM big WHERE id > 70000"));
    f->click("RefreshTable");
    QTRY_VERIFY(w().tableDataset().isComplete());
    QTest::keyClick(grid(), Qt::Key_A, Qt::ControlModifier);
    f->trigger("DBGrid1Copy");
    QCOMPARE(w().statusText(), QStringLiteral("已复制 70,000 行 × 2 列"));
    QCOMPARE(clipboardText().split(QLatin1Char('\n')), all.mid(0, 70000));
}

void GridTextTest::aColumnNamedRowidIsShownEditedAndFiltered() {
    runSql(file, QStringLiteral("CREATE TABLE r(rowid VARCHAR(10), v INT);"
                                "INSERT INTO r VALUES('own', 1), ('other', 2);"));
    openTable(QStringLiteral("r"));
    QCOMPARE(grid()->model()->columnCount(), 2);
    QCOMPARE(grid()->model()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("rowid"));
    QCOMPARE(cell(0, 0), QStringLiteral("own"));
    WindowFixture::typeIntoCell(grid(), 1, 0, QStringLiteral("mine"));
    post();
    QCOMPARE(selectRows(file, QStringLiteral("SELECT \"rowid\", v FROM r ORDER BY v")),
             (QStringList{QStringLiteral("own|1"), QStringLiteral("mine|2")}));
    auto* column = f->control<QComboBox>("FilterColumn");
    auto* text = f->control<QLineEdit>("FilterText");
    column->setCurrentIndex(column->findText(QStringLiteral("rowid")));
    QVERIFY(column->currentIndex() >= 0);
    text->setText(QStringLiteral("min"));
    QTest::keyClick(text, Qt::Key_Return);
    QTRY_VERIFY(w().tableDataset().isComplete());
    QCOMPARE(w().tableDataset().rowCount(), 1);
    QCOMPARE(cell(0, 1), QStringLiteral("2"));
}

void GridTextTest::theValuePanelRefusesDevicesAndPicturesTooLargeToDecode() {
    const QByteArray huge = pngDeclaring(30000, 30000);
    runSql(file, QStringLiteral("CREATE TABLE p(id INTEGER PRIMARY KEY, pic BLOB);"
                                "INSERT INTO p VALUES(1, x'%1');")
                     .arg(QString::fromLatin1(huge.toHex())));
    const QString fifo = f->dir.file(QStringLiteral("pipe"));
    QCOMPARE(::mkfifo(fifo.toLocal8Bit().constData(), 0600), 0);
    openTable(QStringLiteral("p"));
    grid()->setCurrentSourceCell(0, 1);
    QTRY_VERIFY(info().contains(QStringLiteral("30000×30000 像素")));
    QVERIFY(f->control<QLabel>("ValueNotice")->text().contains(QStringLiteral("30000×30000")));
    QVERIFY(!f->control<QWidget>("ValuePictureArea")->isVisible());
    // A device or a pipe is refused at once, and the cell keeps its value.
    for (const QString& name : {QStringLiteral("/dev/zero"), fifo}) {
        f->prompts.answerOpenAnyFile(name);
        f->click("ValueLoad");
        QCOMPARE(f->prompts.errors(),
                 QStringList{QStringLiteral("%1 不是普通文件，不能载入.").arg(name)});
        f->prompts.clear();
    }
    QVERIFY(!w().tableDataset().hasChanges());
    // A picture within the limit is shown.
    runSql(file, QStringLiteral("UPDATE p SET pic = x'%1'")
                     .arg(QString::fromLatin1(pngDeclaring(4, 4).toHex())));
    f->click("RefreshTable");
    grid()->setCurrentSourceCell(0, 1);
    QTRY_VERIFY(f->control<QWidget>("ValuePictureArea")->isVisible());
}

void GridTextTest::theValuePanelShowsTheCurrentCellAfterAFilter() {
    // The rows that match lie far down the table: the filter's first rows come after its first
    // slices of counting.
    runSql(file, QStringLiteral("CREATE TABLE t(id INTEGER PRIMARY KEY, name VARCHAR(10));"
                                "WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM c "
                                "WHERE i < 300000) INSERT INTO t SELECT i, 'ann' FROM c;"
                                "UPDATE t SET name = 'bob' WHERE id > 299990;"));
    openTable(QStringLiteral("t"));
    grid()->setCurrentSourceCell(5, 1);
    QTRY_VERIFY(info().startsWith(QStringLiteral("name（第 6 行）")));
    auto* column = f->control<QComboBox>("FilterColumn");
    auto* text = f->control<QLineEdit>("FilterText");
    for (const int c : {0, column->findText(QStringLiteral("name"))}) {
        column->setCurrentIndex(c);
        text->setText(QStringLiteral("bob"));
        QTest::keyClick(text, Qt::Key_Return);
        QTRY_VERIFY(w().tableDataset().isComplete());
        QCOMPARE(w().tableDataset().rowCount(), 10);
        QVERIFY(grid()->currentIndex().isValid());
        const QString title =
            grid()->model()->headerData(grid()->currentIndex().column(), Qt::Horizontal).toString();
        QTRY_VERIFY2(info().startsWith(title + QStringLiteral("（第 1 行）")), qPrintable(info()));
        text->clear();
        QTest::keyClick(text, Qt::Key_Return);
        QTRY_VERIFY(w().tableDataset().isComplete());
    }
}

void GridTextTest::textCellsLookAsTheStyleDrawsThem() {
    // Short and long texts, Latin and Chinese, several lines, NULL, numbers; narrow and wide
    // columns, a tall row (wrapped lines), selected cells and the current one.
    runSql(file, QStringLiteral(
                     "CREATE TABLE t(id INTEGER PRIMARY KEY, note TEXT, line VARCHAR(300), n INT);"
                     "INSERT INTO t VALUES(1, '张伟 Zhang Wei', 'one' || char(10) || '两行', 7);"
                     "INSERT INTO t VALUES(2, NULL, NULL, NULL);"
                     "INSERT INTO t VALUES(3, replace(hex(zeroblob(300)), '00', '长备注 note '), "
                     "'北京市海淀区 Haidian District, Beijing 100080 中关村', -12345678);"
                     "INSERT INTO t VALUES(4, 'ok' || char(13, 10) || '第二行', "
                     "'a b c d e f g h i j k l m n o p q r s t u v w x y z', 1234567890123);"
                     "INSERT INTO t VALUES(5, '', 'wrapped words of a line 换行的文字', 0);"));
    f->trigger("ShowTextInGrid");
    openTable(QStringLiteral("t"));
    grid()->setColumnWidth(1, 90);
    grid()->setColumnWidth(2, 24);
    grid()->setColumnWidth(3, 140);
    grid()->verticalHeader()->resizeSection(4, 60);
    grid()->setCurrentSourceCell(2, 1);
    grid()->selectionModel()->select(
        QItemSelection(grid()->model()->index(1, 0), grid()->model()->index(2, 2)),
        QItemSelectionModel::Select);
    auto picture = [&] { return grid()->viewport()->grab().toImage(); };
    const QImage drawn = picture();
    const QImage again = picture(); // from the texts kept
    QAbstractItemDelegate* own = grid()->itemDelegate();
    StyleDrawnCells styleOnly(grid());
    grid()->setItemDelegate(&styleOnly);
    const QImage byStyle = picture();
    grid()->setItemDelegate(own);
    QCOMPARE(drawn.size(), byStyle.size());
    QVERIFY(drawn == byStyle);
    QVERIFY(again == byStyle);
    // Narrower: the kept texts are for another width; drawn again as the style draws them.
    grid()->setColumnWidth(1, 40);
    const QImage narrow = picture();
    grid()->setItemDelegate(&styleOnly);
    const QImage narrowByStyle = picture();
    grid()->setItemDelegate(own);
    QVERIFY(narrow == narrowByStyle);
    QVERIFY(narrow != drawn);
}

void GridTextTest::theValuePanelShowsTheCurrentCellAfterAFilterOfAnOrderedTableOrView() {
    // A table and a view over it; ordered by a title or not; the panel shown before the filter or
    // only after it; the current cell in the first or the second column.
    runSql(file, QStringLiteral("CREATE TABLE t(id INTEGER PRIMARY KEY, name VARCHAR(10));"
                                "WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM c "
                                "WHERE i < 500) INSERT INTO t SELECT i, 'ann' || i FROM c;"
                                "CREATE VIEW v AS SELECT id, name FROM t;"));
    openTable(QStringLiteral("t"));
    auto* column = f->control<QComboBox>("FilterColumn");
    auto* text = f->control<QLineEdit>("FilterText");
    QAction* panel = f->action("ValuePanelAction");
    struct Case {
        bool view;
        bool ordered;
        bool panelBefore;
        int current;
    };
    const Case cases[] = {{false, true, true, 1}, {false, true, false, 0}, {false, false, false, 1},
                          {true, false, true, 1}, {true, true, true, 0},   {true, true, false, 1}};
    for (const Case& c : cases) {
        const QString what = QStringLiteral("view %1 ordered %2 panel before %3 column %4")
                                 .arg(c.view)
                                 .arg(c.ordered)
                                 .arg(c.panelBefore)
                                 .arg(c.current);
        if (c.view) {
            f->control<QTabWidget>("PageControl1")
                ->setCurrentWidget(f->control<QWidget>("SchemaTab"));
            auto* objects = f->control<QTreeWidget>("SchemaObjects");
            objects->setCurrentItem(
                objects->findItems(QStringLiteral("v"), Qt::MatchExactly | Qt::MatchRecursive)
                    .first());
            f->click("BrowseObject");
        } else {
            openTable(QStringLiteral("t"));
        }
        QTRY_VERIFY(w().tableDataset().isComplete());
        if (panel->isChecked() != c.panelBefore)
            panel->trigger();
        if (c.ordered) {
            QHeaderView* titles = grid()->horizontalHeader();
            QTest::mouseClick(titles->viewport(), Qt::LeftButton, {},
                              QPoint(titles->sectionViewportPosition(1) + 5, titles->height() / 2));
            QTRY_VERIFY(w().tableDataset().isComplete());
        }
        grid()->setCurrentSourceCell(3, c.current);
        column->setCurrentIndex(0);
        text->setText(QStringLiteral("ann4"));
        QTest::keyClick(text, Qt::Key_Return);
        QTRY_VERIFY(w().tableDataset().isComplete());
        QVERIFY2(w().tableDataset().rowCount() == 111, qPrintable(what));
        if (!panel->isChecked())
            panel->trigger();
        QTRY_VERIFY2(grid()->currentIndex().isValid(), qPrintable(what));
        const QString title =
            grid()->model()->headerData(grid()->currentIndex().column(), Qt::Horizontal).toString();
        QTRY_VERIFY2(info().startsWith(title + QStringLiteral("（第 1 行）")),
                     qPrintable(what + QStringLiteral(": ") + info()));
        text->clear();
        QTest::keyClick(text, Qt::Key_Return);
        QTRY_VERIFY(w().tableDataset().isComplete());
    }
}

void GridTextTest::aLargeValueIsWrittenInSlicesAndAStopLeavesTheFileAsItWas() {
    runSql(file, QStringLiteral("CREATE TABLE t(id INTEGER PRIMARY KEY, data BLOB, note TEXT);"
                                "INSERT INTO t VALUES(1, x'0102', 'keep');"));
    // Two and a half slices of bytes that are no text.
    QByteArray bytes(static_cast<qsizetype>(kValueSliceBytes * 5 / 2), Qt::Uninitialized);
    quint32 x = 12345;
    for (char& b : bytes) {
        x = x * 1664525u + 1013904223u;
        b = static_cast<char>(x >> 24);
    }
    const QString source = f->dir.file(QStringLiteral("value.bin"));
    {
        QFile out(source);
        QVERIFY(out.open(QIODevice::WriteOnly));
        QCOMPARE(out.write(bytes), bytes.size());
    }
    openTable(QStringLiteral("t"));
    grid()->setCurrentSourceCell(0, 1);
    QTRY_VERIFY(info().startsWith(QStringLiteral("data")));
    f->prompts.answerOpenAnyFile(source);
    f->click("ValueLoad");
    QVERIFY(w().tableDataset().hasChanges());
    auto* operation = w().findChild<LongOperation*>();
    QVERIFY(operation);
    auto* stop = w().findChild<QPushButton*>("StopOperation");
    QList<std::int64_t> gated;

    // 停止 pressed between the slices: the row and the file stay as they were, the edit stays.
    const QByteArray before = fileBytes(file);
    TestSeam::pacedSlice = [&](std::int64_t done, std::int64_t total) {
        gated << done;
        QCOMPARE(total, bytes.size());
        QVERIFY(operation->isRunning());
        stop->click();
    };
    post();
    QCOMPARE(f->prompts.errors(), QStringList{RowWriter::stoppedText() + QLatin1Char('.')});
    f->prompts.clear();
    QCOMPARE(gated, QList<std::int64_t>{kValueSliceBytes});
    QVERIFY(!operation->isRunning());
    QVERIFY(w().tableDataset().hasChanges());
    QCOMPARE(selectRows(file, QStringLiteral("SELECT hex(data), note FROM t")),
             QStringList{QStringLiteral("0102|keep")});
    QVERIFY(fileBytes(file) == before);

    // Posted again without a stop: every slice goes in, the value is the file's.
    gated.clear();
    TestSeam::pacedSlice = [&](std::int64_t done, std::int64_t) { gated << done; };
    post();
    QVERIFY(!w().tableDataset().hasChanges());
    QCOMPARE(gated, (QList<std::int64_t>{kValueSliceBytes, 2 * kValueSliceBytes}));
    QVERIFY(!operation->isRunning());
    QCOMPARE(selectRows(file, QStringLiteral("SELECT length(data), typeof(data), note FROM t")),
             QStringList{QStringLiteral("%1|blob|keep").arg(bytes.size())});
    QVERIFY(selectRows(file, QStringLiteral("SELECT hex(data) FROM t")) ==
            QStringList{QString::fromLatin1(bytes.toHex().toUpper())});

    // A long text into a text column goes in slices too, and stays text.
    const QByteArray text = QStringLiteral("备注 note\n").toUtf8().repeated(400000);
    {
        QFile out(source);
        QVERIFY(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QCOMPARE(out.write(text), text.size());
    }
    gated.clear();
    grid()->setCurrentSourceCell(0, 2);
    QTRY_VERIFY(info().startsWith(QStringLiteral("note")));
    f->prompts.answerOpenAnyFile(source);
    f->click("ValueLoad");
    post();
    QCOMPARE(gated.size(), 1);
    QCOMPARE(selectRows(file, QStringLiteral("SELECT typeof(note), length(CAST(note AS BLOB)), "
                                             "note = CAST(x'%1' AS TEXT) FROM t")
                                  .arg(QString::fromLatin1(text.toHex()))),
             QStringList{QStringLiteral("text|%1|1").arg(text.size())});

    // A new row takes a large value the same way.
    f->click(f->navigator("DBNavigator1")->findChild<QToolButton*>("nbInsert"));
    QCOMPARE(w().tableDataset().state(), TableDataset::State::Inserting);
    grid()->setCurrentSourceCell(w().tableDataset().currentRow(), 2);
    QTRY_VERIFY(f->isEnabled("ValueLoad"));
    gated.clear();
    f->prompts.answerOpenAnyFile(source);
    f->click("ValueLoad");
    post();
    QCOMPARE(gated.size(), 1);
    QCOMPARE(
        selectRows(file, QStringLiteral("SELECT count(*), typeof(note) FROM t WHERE id = 2 AND "
                                        "note = (SELECT note FROM t WHERE id = 1)")),
        QStringList{QStringLiteral("1|text")});
    TestSeam::pacedSlice = nullptr;
}

void GridTextTest::aPostedValueShowsAndSavesAsTheFileWhateverItsSize() {
    runSql(file, QStringLiteral("CREATE TABLE t(id INTEGER PRIMARY KEY, data BLOB, note TEXT);"
                                "INSERT INTO t VALUES(1, x'0102', 'keep');"));
    QByteArray noise(static_cast<qsizetype>(kSlicedValueBytes * 3 / 2), Qt::Uninitialized);
    quint32 x = 99;
    for (char& b : noise) {
        x = x * 1664525u + 1013904223u;
        b = static_cast<char>(x >> 24);
    }
    const QByteArray text = QStringLiteral("第一行 line\n").toUtf8().repeated(100000);
    struct Case {
        const char* name;
        int column;
        QByteArray bytes;
        bool large;
    };
    const Case cases[] = {
        {"a large blob", 1, noise, true},
        {"a small blob", 1, noise.left(300), false},
        {"a large text", 2, text, true},
        {"a small text", 2, text.left(60), false},
    };
    openTable(QStringLiteral("t"));
    const QString source = f->dir.file(QStringLiteral("value.bin"));
    const QString saved = f->dir.file(QStringLiteral("saved.bin"));
    for (const Case& c : cases) {
        const QByteArray what(c.name);
        {
            QFile out(source);
            QVERIFY2(out.open(QIODevice::WriteOnly | QIODevice::Truncate), what);
            QCOMPARE(out.write(c.bytes), c.bytes.size());
        }
        grid()->setCurrentSourceCell(0, c.column);
        QTRY_VERIFY2(info().startsWith(QLatin1String(c.column == 1 ? "data" : "note")), what);
        QTRY_VERIFY2(f->isEnabled("ValueLoad"), what);
        f->prompts.answerOpenAnyFile(source);
        f->click("ValueLoad");
        QVERIFY2(w().tableDataset().hasChanges(), what);
        post();
        QVERIFY2(f->prompts.errors().isEmpty(), what);
        QVERIFY2(!w().tableDataset().hasChanges(), what);
        QCOMPARE(selectRows(file, QStringLiteral("SELECT length(CAST(%1 AS BLOB)) FROM t")
                                      .arg(c.column == 1 ? "data" : "note")),
                 QStringList{QString::number(c.bytes.size())});

        // The row shows the value posted: the panel its start, the grid's cell its bytes.
        const bool blob = c.column == 1;
        QTRY_VERIFY2(info().contains((blob ? QStringLiteral("BLOB，") : QStringLiteral("文本，")) +
                                     byteSizeText(c.bytes.size())),
                     qPrintable(info()));
        if (blob)
            QCOMPARE(f->control<QPlainTextEdit>("ValueHex")->toPlainText(),
                     hexDump(c.bytes, ValuePanel::kHexShown));
        else
            QVERIFY2(f->control<QPlainTextEdit>("ValueText")
                         ->toPlainText()
                         .startsWith(QString::fromUtf8(c.bytes).left(2000)),
                     what);
        const auto value = [&] {
            return grid()
                ->tableModel()
                ->sourceData(0, c.column, CellRole::Value)
                .value<CellValue>()
                .bytes;
        };
        QVERIFY2(value() == c.bytes, what);
        // A large value is held once: every reader shares it.
        QCOMPARE(value().isSharedWith(value()), c.large);

        // 保存到文件… writes the bytes of the file loaded.
        f->prompts.answerSaveFile(saved);
        f->click("ValueSave");
        QVERIFY2(f->prompts.errors().isEmpty(), what);
        QVERIFY2(fileBytes(saved) == c.bytes, what);
    }
    QCOMPARE(selectRows(file, QStringLiteral("SELECT id, data = x'%1', note FROM t")
                                  .arg(QString::fromLatin1(noise.left(300).toHex()))),
             QStringList{QStringLiteral("1|1|") + QString::fromUtf8(text.left(60))});
}

void GridTextTest::aLargeValueChangedByATriggerOrElsewhereShowsAsStored() {
    // The trigger makes the room written for the blob a text of as many bytes: the bytes go
    // into it, and the row shows a text.
    runSql(file, QStringLiteral("CREATE TABLE t(id INTEGER PRIMARY KEY, data BLOB, note TEXT);"
                                "INSERT INTO t VALUES(1, x'0102', 'keep');"
                                "CREATE TRIGGER astext AFTER UPDATE OF data ON t BEGIN "
                                "UPDATE t SET data = CAST(data AS TEXT) WHERE id = NEW.id; END;"));
    const QByteArray bytes = QByteArray("value ").repeated(300000);
    const QString source = f->dir.file(QStringLiteral("value.bin"));
    {
        QFile out(source);
        QVERIFY(out.open(QIODevice::WriteOnly));
        QCOMPARE(out.write(bytes), bytes.size());
    }
    openTable(QStringLiteral("t"));
    grid()->setCurrentSourceCell(0, 1);
    QTRY_VERIFY(info().startsWith(QStringLiteral("data")));
    QTRY_VERIFY(f->isEnabled("ValueLoad"));
    f->prompts.answerOpenAnyFile(source);
    f->click("ValueLoad");
    QTRY_VERIFY(info().contains(QStringLiteral("BLOB，")));
    post();
    QVERIFY(f->prompts.errors().isEmpty());
    QCOMPARE(selectRows(file, QStringLiteral("SELECT typeof(data), data = CAST(x'%1' AS TEXT) "
                                             "FROM t")
                                  .arg(QString::fromLatin1(bytes.toHex()))),
             QStringList{QStringLiteral("text|1")});
    QTRY_VERIFY(info().contains(QStringLiteral("文本，")));
    QVERIFY(f->control<QPlainTextEdit>("ValueText")
                ->toPlainText()
                .startsWith(QStringLiteral("value value ")));

    // Another program changes one byte of it: a write of the row is refused as before, and the
    // row then shows the stored value, not the one posted.
    runSql(file, QStringLiteral("UPDATE t SET data = 'V' || substr(data, 2)"));
    const QModelIndex note = grid()->tableModel()->index(0, 2);
    QVERIFY(grid()->tableModel()->setData(
        note, QVariant::fromValue(CellValue::fromText(QStringLiteral("new"))), CellRole::Value));
    post();
    QCOMPARE(f->prompts.errors(), QStringList{rowChangedElsewhereText()});
    f->prompts.clear();
    QCOMPARE(selectRows(file, QStringLiteral("SELECT substr(data, 1, 7), note FROM t")),
             QStringList{QStringLiteral("Value v|keep")});
    QVERIFY(grid()->tableModel()->sourceData(0, 1, CellRole::Value).value<CellValue>().bytes ==
            QByteArray("V") + bytes.mid(1));
    f->click(f->navigator("DBNavigator1")->findChild<QToolButton*>("nbCancel"));
}

void GridTextTest::aValueTooLongForACellEditorIsEditedInTheValuePanel() {
    // A megabyte on one line; a line of 10,000 characters; 20 lines of 1,000 (the editor takes
    // them); 40 lines of 1,000 in a column of line editors (which hold at most 32,767).
    runSql(file, QStringLiteral("CREATE TABLE t(id INTEGER PRIMARY KEY, note TEXT, w WIDETEXT);"
                                "CREATE TEMP TABLE c(i);"
                                "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n "
                                "WHERE i < 40) INSERT INTO c SELECT i FROM n;"
                                "INSERT INTO t VALUES(1, replace(hex(zeroblob(500000)), '0', 'x'), "
                                "'short');"
                                "INSERT INTO t SELECT 2, replace(hex(zeroblob(5000)), '0', 'y'), "
                                "group_concat(replace(hex(zeroblob(500)), '0', 'w'), char(10)) "
                                "FROM c;"
                                "INSERT INTO t SELECT 3, group_concat("
                                "replace(hex(zeroblob(500)), '0', 'z'), char(10)), NULL FROM c "
                                "WHERE i <= 20;"));
    if (!f->action("ShowTextInGrid")->isChecked())
        f->trigger("ShowTextInGrid");
    openTable(QStringLiteral("t"));
    auto* dock = w().findChild<QWidget*>(QStringLiteral("ValuePanel"));
    if (dock->isVisible())
        f->trigger("ValuePanelAction");
    QVERIFY(!dock->isVisible());
    auto* panelText = f->control<QPlainTextEdit>("ValueText");
    struct Case {
        int row;
        int col;
        bool typed; // typing a character, else F2
        QString status;
        qsizetype chars;
    };
    const Case cases[] = {
        {0, 1, false,
         QStringLiteral("这个值有 976.6 KB，超过了单元格编辑框的 32000 个字符；已在值面板中打开"),
         1000000},
        {1, 1, true,
         QStringLiteral("这个值有一行长 10000 个字符，超过了单元格编辑框一行的 8192 个；"
                        "已在值面板中打开"),
         10000},
        {1, 2, true,
         QStringLiteral("这个值有 40039 个字符，超过了单元格编辑框的 32000 个；已在值面板中打开"),
         40039},
    };
    for (const Case& c : cases) {
        QTest::qWait(0);
        grid()->setCurrentSourceCell(c.row, c.col);
        grid()->setFocus();
        if (c.typed)
            QTest::keyClicks(grid(), QStringLiteral("q"));
        else
            QTest::keyClick(grid(), Qt::Key_F2);
        QVERIFY(!grid()->findChild<QPlainTextEdit*>("MemoCellEditor"));
        QVERIFY(!grid()->viewport()->findChild<QLineEdit*>());
        QCOMPARE(w().statusText(), c.status);
        QVERIFY(dock->isVisible());
        // The whole value, to be typed into.
        QTRY_COMPARE(panelText->toPlainText().size(), c.chars);
        QTRY_VERIFY(!panelText->isReadOnly());
        QVERIFY(panelText->hasFocus());
        QCOMPARE(panelText->wordWrapMode(), c.chars == 40039
                                                ? QTextOption::WrapAtWordBoundaryOrAnywhere
                                                : QTextOption::WrapAnywhere);
        QVERIFY(!w().tableDataset().hasChanges());
    }

    // What is typed in the panel goes into the row, whole.
    grid()->setCurrentSourceCell(0, 1);
    QTest::keyClick(grid(), Qt::Key_F2);
    QTRY_VERIFY(!panelText->isReadOnly() && panelText->toPlainText().size() == 1000000);
    panelText->moveCursor(QTextCursor::End);
    QTest::keyClicks(panelText, QStringLiteral("!"));
    QTest::keyClick(panelText, Qt::Key_Return, Qt::ControlModifier);
    grid()->setFocus();
    post();
    QCOMPARE(selectRows(file, QStringLiteral("SELECT length(note), substr(note, -2) FROM t "
                                             "WHERE id = 1")),
             QStringList{QStringLiteral("1000001|x!")});

    // A text the cell editor takes opens there, whole.
    grid()->setCurrentSourceCell(2, 1);
    QTest::keyClick(grid(), Qt::Key_F2);
    auto* editor = grid()->findChild<QPlainTextEdit*>("MemoCellEditor");
    QVERIFY(editor);
    QCOMPARE(editor->toPlainText().size(), 20 * 1000 + 19);
    QTest::keyClick(editor, Qt::Key_Escape);
}

QTEST_MAIN(GridTextTest)
#include "grid_text_test.moc"
