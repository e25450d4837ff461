/*
 * Checks which language the program's interface speaks and that no text of the other language is
 * left in it. The tests build real windows under a Translations object, gather the texts of their
 * widgets with visibleTexts(), and filter them for Chinese characters or Latin words or compare
 * them with full lists. Translations has to be made before the windows, whose texts are taken as
 * they are built, and has to outlive them. Prompts and dialogs are answered from a queue that is
 * filled before the command is triggered. Other tests cover the choice of language and its memory
 * across a restart, singular and plural counts, and the width of column titles.
 */
#include "support/WindowFixture.h"
#include "ui/InterfaceLanguage.h"

#include "app/CompareWindow.h"
#include "app/ImportDialog.h"
#include "tabledef/AddField.h"
#include "tabledef/AddTable.h"
#include "tabledef/SetSize.h"

#include <QAbstractItemView>
#include <QAction>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileDialog>
#include <QGroupBox>
#include <QHeaderView>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>

namespace {

// The texts a user reads in a widget and its children: captions, labels, buttons, tooltips,
// menu items (their accelerator marks and shortcuts left out).
QStringList visibleTexts(QWidget* top) {
    QStringList out;
    auto add = [&out](QString text) {
        // Takes the part before the tab, where a menu text keeps its shortcut, and drops the
        // accelerator marks: "&Run\tF5" becomes "Run". The parameter is a copy, so it can be
        // changed here.
        text = text.section(QLatin1Char('\t'), 0, 0).remove(QLatin1Char('&')).trimmed();
        // Most widgets have no title or tooltip; those empty texts are left out here rather than
        // at each call.
        if (!text.isEmpty())
            out << text;
    };
    // The search goes through all levels and includes hidden children, so pages and rows not on
    // show are read too. It does not return the top widget itself, which is therefore put in front
    // for its title and actions.
    QList<QWidget*> widgets = top->findChildren<QWidget*>();
    widgets.prepend(top);
    for (QWidget* w : widgets) {
        add(w->windowTitle());
        add(w->toolTip());
        if (auto* label = qobject_cast<QLabel*>(w))
            add(label->text());
        if (auto* button = qobject_cast<QAbstractButton*>(w))
            add(button->text());
        if (auto* edit = qobject_cast<QLineEdit*>(w))
            add(edit->placeholderText());
        if (auto* box = qobject_cast<QGroupBox*>(w))
            add(box->title());
        // A tab widget holds its tab bar as a child, so the bar turns up in this list by itself.
        if (auto* bar = qobject_cast<QTabBar*>(w))
            for (int i = 0; i < bar->count(); ++i) {
                add(bar->tabText(i));
                add(bar->tabToolTip(i));
            }
        if (auto* combo = qobject_cast<QComboBox*>(w))
            for (int i = 0; i < combo->count(); ++i)
                add(combo->itemText(i));
        // A header view may have no model yet, and the titles are read through the model.
        if (auto* header = qobject_cast<QHeaderView*>(w); header && header->model())
            for (int i = 0; i < header->count(); ++i)
                add(header->model()->headerData(i, header->orientation()).toString());
        for (QAction* a : w->actions()) {
            add(a->text());
            // An action without a tooltip of its own returns its text here, so the same text often
            // comes twice. Callers remove duplicates where the count matters.
            add(a->toolTip());
        }
    }
    return out;
}

// What `actual` lacks of `expected` and holds beyond it, for a failure message.
QString difference(const QStringList& actual, const QStringList& expected) {
    // Looks at membership only, in both directions. Lists that differ just in order or in repeats
    // give an empty result.
    QStringList lines;
    for (const QString& t : expected)
        if (!actual.contains(t))
            lines << QStringLiteral("missing: ") + t;
    for (const QString& t : actual)
        if (!expected.contains(t))
            lines << QStringLiteral("new: ") + t;
    return lines.join(QLatin1Char('\n'));
}

// The texts that hold a Chinese character.
QStringList chinese(const QStringList& texts) {
    QStringList out;
    // The first range takes in CJK punctuation, kana and the common ideographs, the second the
    // full-width forms. So a lone "：" or "（" left in an English text is reported as well. The
    // pattern is static to be compiled once.
    static const QRegularExpression han(QStringLiteral("[\\x{3000}-\\x{9fff}\\x{ff00}-\\x{ffef}]"));
    for (const QString& t : texts)
        if (t.contains(han))
            out << t;
    return out;
}

// Words of two or more Latin letters: what is left of Qt's own English texts.
QStringList latinWords(const QStringList& texts) {
    QStringList out;
    // One letter alone does not count, so an accelerator such as the C in "取消(C)" passes while
    // "OK" is found.
    static const QRegularExpression word(QStringLiteral("[A-Za-z]{2,}"));
    for (const QString& t : texts)
        if (t.contains(word) && !t.startsWith(QLatin1Char('/'))) // a path the file dialog shows
            out << t;
    // Repeats would only lengthen the failure message, as the caller wants an empty list.
    out.removeDuplicates();
    return out;
}

} // namespace

// Lets the data table of a test carry the enum as a column. It has to stand at global scope,
// outside the unnamed namespace, and before the first use of the type with QTest.
Q_DECLARE_METATYPE(InterfaceLanguage)

class InterfaceLanguageTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // QTest pairs a slot with the one of the same name ending in _data and runs it once for each
    // row given there. Renaming one of the two breaks the pair.
    void theDesktopsLanguageDecidesUntilTheUserChooses_data();
    void theDesktopsLanguageDecidesUntilTheUserChooses();
    void theChosenLanguageIsRememberedAcrossARestart();
    void qtsOwnTextsSpeakChineseInTheChineseInterface();
    void theEnglishInterfaceShowsEveryTextInEnglish();
    void theComparisonOfTwoFilesSpeaksEnglish();
    void countsSayOneRowOrManyRowsInEnglish();
    void theChartAndTheJsonTreeCountOneOrManyInEnglish();
    void theTableEditorsColumnTitlesShowWholeInEitherLanguage_data();
    void theTableEditorsColumnTitlesShowWholeInEitherLanguage();
};

void InterfaceLanguageTest::theDesktopsLanguageDecidesUntilTheUserChooses_data() {
    // The column names must equal the variable names that QFETCH uses in the test, and each row
    // must give its values in this order.
    QTest::addColumn<QStringList>("uiLanguages");
    QTest::addColumn<bool>("chinese");
    // As QLocale::uiLanguages() gives them for LANG (and LANGUAGE, LC_ALL).
    QTest::newRow("zh_CN") << QStringList{"zh-CN", "zh-Hans-CN", "zh"} << true;
    QTest::newRow("zh_TW") << QStringList{"zh-TW", "zh-Hant-TW"} << true;
    // C, POSIX and an empty list name no language a user has picked; the interface is then
    // Chinese.
    QTest::newRow("C") << QStringList{"C"} << true;
    QTest::newRow("POSIX") << QStringList{"POSIX"} << true;
    QTest::newRow("nothing") << QStringList{} << true;
    QTest::newRow("en_US") << QStringList{"en-US", "en-Latn-US", "en"} << false;
    QTest::newRow("de_DE") << QStringList{"de-DE", "de-Latn-DE", "de"} << false;
    // Both languages are in the list, and the expected answer is English because it stands first:
    // the order is the user's preference.
    QTest::newRow("LANGUAGE=en:zh") << QStringList{"en", "en-US", "zh", "zh-CN"} << false;
}

void InterfaceLanguageTest::theDesktopsLanguageDecidesUntilTheUserChooses() {
    QFETCH(QStringList, uiLanguages);
    QFETCH(bool, chinese);
    // Comparing two truth values covers both outcomes: a row with false demands a language other
    // than Chinese.
    QCOMPARE(desktopLanguage(uiLanguages) == InterfaceLanguage::Chinese, chinese);
}

// A restart is played by destroying the windows and building new ones on the same fixture, so the
// stored choice is the only thing that carries over from one start to the next.
void InterfaceLanguageTest::theChosenLanguageIsRememberedAcrossARestart() {
    WindowFixture f;
    // Nothing is stored at first, so the Chinese mark checked below comes from the default and not
    // from a choice.
    QVERIFY(!chosenLanguage());
    QVERIFY(f.action("LanguageChinese")->isChecked());
    QVERIFY(!f.action("LanguageEnglish")->isChecked());

    // Chosen in the Chinese interface: it says the change comes with the next start.
    f.trigger("LanguageEnglish");
    QCOMPARE(f.prompts.messages(), QStringList{"下次启动程序时，界面语言将改为：English。"});
    QVERIFY(f.action("LanguageEnglish")->isChecked());
    // The running window keeps its language although the mark has moved to English.
    QCOMPARE(f.action("N1")->text(), QStringLiteral("打开数据库"));

    // The next start speaks English, and offers Chinese back.
    f.windows.reset();
    QCOMPARE(startLanguage(), InterfaceLanguage::English);
    {
        // Lives in a block of its own so that the English texts are withdrawn before the third
        // start. The windows made under it are destroyed inside the block, ahead of it.
        const Translations english(startLanguage());
        // Fails here if the English texts could not be loaded, rather than later with a puzzling
        // caption.
        QVERIFY(english.hasProgramTexts());
        f.windows = std::make_unique<AppWindows>(f.prompts);
        QCOMPARE(f.action("N1")->text(), QStringLiteral("Open Database"));
        QVERIFY(f.action("LanguageEnglish")->isChecked());
        // Forgets the message of the first choice, because the comparison below takes the whole
        // list.
        f.prompts.clear();
        f.trigger("LanguageChinese");
        QCOMPARE(f.prompts.messages(),
                 QStringList{"The interface language will be Chinese from the next start."});
        f.windows.reset();
    }
    // Now a stored choice, unlike at the beginning, where Chinese applied because nothing had been
    // chosen.
    QCOMPARE(startLanguage(), InterfaceLanguage::Chinese);
    // No Translations object is needed for this start: without one the program's own texts appear
    // in Chinese.
    f.windows = std::make_unique<AppWindows>(f.prompts);
    QCOMPARE(f.action("N1")->text(), QStringLiteral("打开数据库"));
    QVERIFY(f.action("LanguageChinese")->isChecked());
}

void InterfaceLanguageTest::qtsOwnTextsSpeakChineseInTheChineseInterface() {
    const Translations chinese(InterfaceLanguage::Chinese);
    // Without Qt's catalogue its buttons and menus would stay English, so a failed load is told
    // apart from a single missing translation.
    QVERIFY(chinese.hasQtTexts());

    // Title and body are given in Chinese, so any Latin word found in this box comes from Qt's
    // standard buttons.
    QMessageBox box(QMessageBox::Question, QStringLiteral("标题"), QStringLiteral("正文"),
                    QMessageBox::Ok | QMessageBox::Cancel | QMessageBox::Yes | QMessageBox::No |
                        QMessageBox::Close);
    QInputDialog input;
    input.setTextEchoMode(QLineEdit::Password);
    QFileDialog files;
    // A native dialog has no child widgets to read; Qt's own one does.
    files.setOption(QFileDialog::DontUseNativeDialog);
    QLineEdit line;
    QPlainTextEdit memo;
    QStringList texts = visibleTexts(&box) + visibleTexts(&input) + visibleTexts(&files);
    // The caller owns the menus these functions return, so each is deleted once its texts are
    // taken.
    for (QMenu* menu : {line.createStandardContextMenu(), memo.createStandardContextMenu()}) {
        texts += visibleTexts(menu);
        delete menu;
    }
    // These two checks prove that texts were gathered and translated. The check for Latin words
    // alone would also pass on an empty list.
    QVERIFY(texts.contains(QStringLiteral("确定")));
    QVERIFY(texts.contains(QStringLiteral("取消")));
    QCOMPARE(latinWords(texts), QStringList{});
}

void InterfaceLanguageTest::theEnglishInterfaceShowsEveryTextInEnglish() {
    // Stands before the fixture, so the windows are built with English texts and are destroyed
    // while these are still installed.
    const Translations english(InterfaceLanguage::English);
    WindowFixture f;
    const QString file = f.dir.file(QStringLiteral("shop.sqb"));
    // An empty table with two columns is enough: it gives the text "0 rows" and a filter tooltip
    // for each of id and name in the expected list.
    runSql(file, QStringLiteral("CREATE TABLE goods(id INTEGER PRIMARY KEY, name TEXT)"));
    f.openDatabase(file);
    // Selecting the table fills the views with its columns; their texts belong to the list as
    // well.
    f.selectTable(QStringLiteral("goods"));

    QStringList shown = visibleTexts(&f.main());
    // These three forms exist from the start of the windows, so they can be read without being
    // opened.
    QStringList dialogs = visibleTexts(f.windows->AddTableForm.get()) +
                          visibleTexts(f.windows->AddFieldForm.get()) +
                          visibleTexts(f.windows->SetFieldFrm.get());
    // The dialogs the commands make when they are used.
    const QString csv = f.dir.file(QStringLiteral("goods.csv"));
    QFile out(csv);
    QVERIFY(out.open(QIODevice::WriteOnly));
    out.write("id,name\n1,tea\n");
    // Closed before the import is triggered, so the dialog reads the complete file. Its name
    // goods.csv leads to the existing table goods, which accounts for the note about adding rows
    // in the dialog list.
    out.close();
    // Reads the dialog and presses nothing in it, so no row, index or view is made by the commands
    // below.
    auto collect = [&dialogs](QDialog& d) { dialogs += visibleTexts(&d); };
    f.prompts.answerOpenAnyFile(csv);
    f.prompts.answerDialog(collect);
    f.trigger("ImportCsv");
    f.prompts.answerDialog(collect);
    f.click("NewIndex");
    f.prompts.answerDialog(collect);
    f.click("NewView");
    // This command asks for a file first and then shows its dialog, so it needs two answers.
    f.prompts.answerFile(file);
    f.prompts.answerDialog([&dialogs](QDialog& d) {
        // The preset's fields and then 自定义's (the salt's row among them).
        dialogs += visibleTexts(&d);
        auto* preset = d.findChild<QComboBox*>(QStringLiteral("CipherPreset"));
        // The custom entry is the last of the presets; going by the count keeps this right when a
        // preset is added before it.
        preset->setCurrentIndex(preset->count() - 1);
        // With a plaintext header set, the second reading also meets the message that such a file
        // needs a salt. That is why the same dialog is read twice.
        d.findChild<QSpinBox*>(QStringLiteral("CipherPlaintextHeader"))->setValue(16);
        dialogs += visibleTexts(&d);
    });
    f.trigger("OpenWithCipherSettings");
    QVERIFY(f.prompts.unexpected.isEmpty());

    // The two kinds of check complete each other: these name any Chinese text left over, while the
    // full lists below also catch an English text that was added, changed or lost.
    QCOMPARE(chinese(shown), QStringList{});
    QCOMPARE(chinese(dialogs), QStringList{});
    // Every text with a word in it, but the database's own names (the file, the table, its
    // columns), each once and sorted. A new control's texts join these lists.
    const QStringList data{file, QStringLiteral("goods"), QStringLiteral("id"),
                           QStringLiteral("name")};
    auto words = [&data](QStringList texts) {
        static const QRegularExpression word(QStringLiteral("[A-Za-z]{2,}"));
        QStringList found;
        // Only a text equal to a database name is dropped. The tooltip Filter “id” contains one
        // and stays, which is why it is in the list.
        for (const QString& t : texts)
            if (t.contains(word) && !data.contains(t))
                found << t;
        found.removeDuplicates();
        // The order goes by character code, capitals before small letters: "BOOLEAN" comes before
        // "Bar chart", and "float" after "Y axis".
        found.sort();
        return found;
    };
    // Compared as a whole with the result of words(), so an entry must stand at its sorted place
    // and only once, even if several widgets show the same text.
    const QStringList mainWindow{
        QStringLiteral("0 rows"),
        QStringLiteral("Add Field"),
        QStringLiteral("Add New Table"),
        QStringLiteral("Add Table"),
        QStringLiteral("All columns"),
        QStringLiteral("Apply"),
        QStringLiteral("Apply as compact JSON"),
        QStringLiteral("BLOB"),
        QStringLiteral("BOOLEAN"),
        QStringLiteral("Bar chart"),
        QStringLiteral("Browse Data"),
        QStringLiteral("CSV File…"),
        QStringLiteral("Cancel"),
        QStringLiteral("Change History…"),
        QStringLiteral("Change Password"),
        QStringLiteral("Chart"),
        QStringLiteral("Checked: written back without blanks (members and numbers as they are); "
                       "unchecked: written as the text box holds it"),
        QStringLiteral("Chinese"),
        QStringLiteral("Close Database"),
        QStringLiteral("Close Tab"),
        QStringLiteral("Close query"),
        QStringLiteral("Close the find bar (Esc)"),
        QStringLiteral("Column filters"),
        QStringLiteral("Compact Database"),
        QStringLiteral("Compare Databases…"),
        QStringLiteral("Copy"),
        QStringLiteral("Copy with Column Names"),
        QStringLiteral("Create Table"),
        QStringLiteral("DATE"),
        QStringLiteral("Data"),
        QStringLiteral("Database Information"),
        QStringLiteral("Decrypt"),
        QStringLiteral("Default"),
        QStringLiteral("Default value"),
        QStringLiteral("Delete"),
        QStringLiteral("Delete Field"),
        QStringLiteral("Delete Table"),
        QStringLiteral("Edit"),
        QStringLiteral("Edit Table…"),
        QStringLiteral("Encrypt"),
        QStringLiteral("Encryption Settings…"),
        QStringLiteral("English"),
        QStringLiteral("Enter applies the filter; an empty filter shows every row"),
        QStringLiteral("Export"),
        QStringLiteral("Export as CSV…"),
        QStringLiteral("Export as JSON…"),
        QStringLiteral("Export as SQL…"),
        QStringLiteral("Fields"),
        QStringLiteral("File"),
        QStringLiteral("Filter"),
        QStringLiteral("Filter “id”: a text it contains, or a comparison: > 5, = 'abc', = NULL; "
                       "Return applies it"),
        QStringLiteral("Filter “name”: a text it contains, or a comparison: > 5, = 'abc', = NULL; "
                       "Return applies it"),
        QStringLiteral("Filter:"),
        QStringLiteral("Find Next"),
        QStringLiteral("Find next (F3)"),
        QStringLiteral("Find:"),
        QStringLiteral("First"),
        QStringLiteral("History"),
        QStringLiteral("Import"),
        QStringLiteral("Insert"),
        QStringLiteral("Integrity Check"),
        QStringLiteral("Keep the history of encrypted databases"),
        QStringLiteral("Language"),
        QStringLiteral("Last"),
        QStringLiteral("Length:"),
        QStringLiteral("Line chart"),
        QStringLiteral("Load File…"),
        QStringLiteral("Manage"),
        QStringLiteral("Messages"),
        QStringLiteral("Modify Field"),
        QStringLiteral("Most points"),
        QStringLiteral("NUMERIC"),
        QStringLiteral("NVARCHAR"),
        QStringLiteral("Name"),
        QStringLiteral("New Index…"),
        QStringLiteral("New Table"),
        QStringLiteral("New Table (Full)…"),
        QStringLiteral("New View…"),
        QStringLiteral("New query"),
        QStringLiteral("New query (Ctrl+T)"),
        QStringLiteral("New table name:"),
        QStringLiteral("Next"),
        QStringLiteral("No current cell"),
        QStringLiteral("No table or query result to draw"),
        QStringLiteral("Not NULL"),
        QStringLiteral("Not null"),
        QStringLiteral("OK"),
        QStringLiteral("Open Database"),
        QStringLiteral("Open SQL File…"),
        QStringLiteral("Open with Encryption Settings…"),
        QStringLiteral("Paste"),
        QStringLiteral("Plan"),
        QStringLiteral("Post"),
        QStringLiteral("Primary key"),
        QStringLiteral("Prior"),
        QStringLiteral("Puts the text into the cell (Ctrl+Enter); it is written when the row is "
                       "left or posted"),
        QStringLiteral("Query"),
        QStringLiteral("Query 1"),
        QStringLiteral("Query Result as CSV…"),
        QStringLiteral("Query Result as JSON…"),
        QStringLiteral("Query Result as SQL…"),
        QStringLiteral("Recent Files"),
        QStringLiteral("Redo"),
        QStringLiteral("Redraw"),
        QStringLiteral("Refresh"),
        QStringLiteral("Rename Table…"),
        QStringLiteral("Rows"),
        QStringLiteral("Run"),
        QStringLiteral("Run (F5, Ctrl+Enter)"),
        QStringLiteral("Run All"),
        QStringLiteral("Run Selected"),
        QStringLiteral("Run every statement (Shift+F5, Ctrl+Shift+Enter)"),
        QStringLiteral("Run the selected statements (Ctrl+E)"),
        QStringLiteral("SQL File…"),
        QStringLiteral("SQLite Workbench"),
        QStringLiteral("Save SQL File…"),
        QStringLiteral("Save picture…"),
        QStringLiteral("Save to File…"),
        QStringLiteral("Scatter chart"),
        QStringLiteral("Schema"),
        QStringLiteral("Search the history"),
        QStringLiteral("Set Length"),
        QStringLiteral("Set to NULL"),
        QStringLiteral("Show All"),
        QStringLiteral("Show Text"),
        QStringLiteral("Show Text in Grid"),
        QStringLiteral("Show a filter box for every column"),
        QStringLiteral("Stop"),
        QStringLiteral("Stop the operation under way"),
        QStringLiteral("Stop the running statement (Esc)"),
        QStringLiteral("Stop waiting for the other program to release the database"),
        QStringLiteral("Structure"),
        QStringLiteral("TEXT"),
        QStringLiteral("TIME"),
        QStringLiteral("TIMESTAMP"),
        QStringLiteral("Table"),
        QStringLiteral("Table Data as CSV…"),
        QStringLiteral("Table Data as JSON…"),
        QStringLiteral("Table Data as SQL…"),
        QStringLiteral("Table name:"),
        QStringLiteral("Text a cell contains"),
        QStringLiteral("Text contained, or a comparison: > 5, = 'abc', = NULL"),
        QStringLiteral("Texts run on an encrypted database are not written to the disk and are "
                       "gone when the program closes"),
        QStringLiteral("The most points drawn; more rows are sampled evenly"),
        QStringLiteral("The open database is encrypted: its history is kept in memory only"),
        QStringLiteral("The query plan of the current statement, without running it (Ctrl+L)"),
        QStringLiteral("Tools"),
        QStringLiteral("Type"),
        QStringLiteral("Undo"),
        QStringLiteral("VARCHAR"),
        QStringLiteral("Value"),
        QStringLiteral("Value Panel"),
        QStringLiteral("View"),
        QStringLiteral("Written to the history file in the clear"),
        QStringLiteral("X axis"),
        QStringLiteral("Y axis (one or more columns)"),
        QStringLiteral("float"),
        QStringLiteral("integer"),
        QStringLiteral("real")};
    // The failure message names the missing and the new texts. It is empty if only the order of
    // the list is wrong.
    QVERIFY2(words(shown) == mainWindow, qPrintable(difference(words(shown), mainWindow)));
    // Holds the texts of the three forms and of the import, index, view and encryption dialogs
    // together. A text that several of them share, such as "Cancel", has a single entry.
    const QStringList allDialogs{
        QStringLiteral("(optional) for example price > 0"),
        QStringLiteral("32 hex digits"),
        QStringLiteral(
            "A file with a plaintext header needs a salt of 16 bytes (32 hexadecimal digits)"),
        QStringLiteral("ASC"),
        QStringLiteral("Add Field"),
        QStringLiteral("Add New Table"),
        QStringLiteral("Automatic"),
        QStringLiteral("BLOB"),
        QStringLiteral("BOOLEAN"),
        QStringLiteral("Cancel"),
        QStringLiteral("Column"),
        QStringLiteral("Comma"),
        QStringLiteral("Create Table"),
        QStringLiteral("Custom"),
        QStringLiteral("DATE"),
        QStringLiteral("DESC"),
        QStringLiteral("Default"),
        QStringLiteral("Default value"),
        QStringLiteral("Double quote \""),
        QStringLiteral("Empty fields as NULL"),
        QStringLiteral("Encoding:"),
        QStringLiteral("Encryption Settings"),
        QStringLiteral("Fields"),
        QStringLiteral("Format:"),
        QStringLiteral("GB18030"),
        QStringLiteral("HMAC algorithm:"),
        QStringLiteral("INTEGER"),
        QStringLiteral("Import"),
        QStringLiteral("Import CSV File goods.csv"),
        QStringLiteral("Key derivation algorithm:"),
        QStringLiteral("Key derivation iterations:"),
        QStringLiteral("Length:"),
        QStringLiteral("Modify Field"),
        QStringLiteral("NUMERIC"),
        QStringLiteral("NVARCHAR"),
        QStringLiteral("Name"),
        QStringLiteral("Name:"),
        QStringLiteral("New Index"),
        QStringLiteral("New View"),
        QStringLiteral("New table name:"),
        QStringLiteral("None"),
        QStringLiteral("Not NULL"),
        QStringLiteral("Not null"),
        QStringLiteral("OK"),
        QStringLiteral("Order"),
        QStringLiteral("Page size:"),
        QStringLiteral("Plaintext header:"),
        QStringLiteral("Primary key"),
        QStringLiteral("Quote:"),
        QStringLiteral("REAL"),
        QStringLiteral("Random"),
        QStringLiteral("SHA1"),
        QStringLiteral("SHA256"),
        QStringLiteral("SHA512"),
        QStringLiteral("SQLCipher 1"),
        QStringLiteral("SQLCipher 2"),
        QStringLiteral("SQLCipher 3"),
        QStringLiteral("SQLCipher 4"),
        QStringLiteral("Salt:"),
        QStringLiteral("Semicolon"),
        QStringLiteral("Separator:"),
        QStringLiteral("Set Length"),
        QStringLiteral("Single quote '"),
        QStringLiteral("TEXT"),
        QStringLiteral("TIME"),
        QStringLiteral("TIMESTAMP"),
        QStringLiteral("Tab"),
        QStringLiteral("Table:"),
        QStringLiteral("The first line holds the column names"),
        QStringLiteral("The rows will be added to the existing table goods"),
        QStringLiteral("Type"),
        QStringLiteral("UNIQUE"),
        QStringLiteral("UTF-8"),
        QStringLiteral("VARCHAR"),
        QStringLiteral("Vertical bar"),
        QStringLiteral("WHERE:"),
        QStringLiteral("float"),
        QStringLiteral("integer"),
        QStringLiteral("real")};
    QVERIFY2(words(dialogs) == allDialogs, qPrintable(difference(words(dialogs), allDialogs)));
}

void InterfaceLanguageTest::theComparisonOfTwoFilesSpeaksEnglish() {
    const Translations english(InterfaceLanguage::English);
    WindowFixture f;
    const QString first = f.dir.file(QStringLiteral("first.sqb"));
    const QString second = f.dir.file(QStringLiteral("second.sqb"));
    // Apart from the index byname, which only this file gets, both files have the same schema.
    // Their rows differ too: 2 is only here and 3 only in the second file.
    runSql(first, QStringLiteral("CREATE TABLE goods(id INTEGER PRIMARY KEY, name TEXT);"
                                 "INSERT INTO goods VALUES(1, 'tea'), (2, 'rice');"
                                 "CREATE INDEX byname ON goods(name)"));
    runSql(second, QStringLiteral("CREATE TABLE goods(id INTEGER PRIMARY KEY, name TEXT);"
                                  "INSERT INTO goods VALUES(1, 'tea'), (3, 'salt')"));
    f.openDatabase(first);
    // Forgets the prompts from opening the first file, so that the password check below sees the
    // comparison's prompt alone.
    f.prompts.clear();
    // The other file's password is asked as the open command asks it.
    f.prompts.answerFile(second);
    // An empty password, as the second file is not encrypted.
    f.prompts.answerPassword(QString());
    f.trigger("CompareDatabases");
    QCOMPARE(f.prompts.texts(QStringLiteral("password")), QStringList{QString()});
    QCOMPARE(f.prompts.calls.last().caption, QStringLiteral("Password:"));
    auto* window = f.main().findChild<CompareWindow*>();
    QVERIFY(window);
    // The comparison goes on after the command has returned. This check keeps the event loop
    // running until it is done, and fails if that takes too long.
    QTRY_VERIFY(!window->isBusy());
    auto* objects = window->findChild<QTreeWidget*>(QStringLiteral("CompareSchema"));
    // The table goods is defined alike in both files, so it is not listed; the index is the one
    // difference.
    QCOMPARE(objects->topLevelItemCount(), 1);
    // The details label describes the current item, so the item has to be selected before the
    // label is read.
    objects->setCurrentItem(objects->topLevelItem(0));
    QCOMPARE(window->findChild<QLabel*>(QStringLiteral("CompareSchemaDetails"))->text(),
             QStringLiteral("Index byname: Only in the first file"));
    // The window is read after the comparison and the selection, so the texts these put in are
    // checked too.
    QCOMPARE(chinese(visibleTexts(window)), QStringList{});
    QVERIFY(f.prompts.unexpected.isEmpty());
}

void InterfaceLanguageTest::countsSayOneRowOrManyRowsInEnglish() {
    const Translations english(InterfaceLanguage::English);
    WindowFixture f;
    const QString file = f.dir.file(QStringLiteral("counts.sqb"));
    // Two rows let the queries below reach none, one or both of them by the id.
    runSql(file, QStringLiteral("CREATE TABLE t(id INTEGER PRIMARY KEY, n INT);"
                                "INSERT INTO t VALUES(1, 10), (2, 20)"));
    f.openDatabase(file);
    // Runs a statement and returns the outcome up to the first " in ", since what follows can
    // differ from run to run: "1 row returned in …" is compared as "1 row returned".
    auto outcome = [&f](const QString& sql) {
        f.runQuery(sql);
        return f.control<QLabel>("QueryOutcome")->text().section(QStringLiteral(" in "), 0, 0);
    };
    QCOMPARE(outcome(QStringLiteral("SELECT n FROM t WHERE id = 1")),
             QStringLiteral("1 row returned"));
    QCOMPARE(outcome(QStringLiteral("SELECT n FROM t")), QStringLiteral("2 rows returned"));
    // No row has id 3, and zero takes the plural in English.
    QCOMPARE(outcome(QStringLiteral("SELECT n FROM t WHERE id = 3")),
             QStringLiteral("0 rows returned"));
    // Changes are counted with their own wording, "affected" instead of "returned", so singular
    // and plural are tried again for them.
    QCOMPARE(outcome(QStringLiteral("UPDATE t SET n = 11 WHERE id = 1")),
             QStringLiteral("1 row affected"));
    QCOMPARE(outcome(QStringLiteral("UPDATE t SET n = n + 1")), QStringLiteral("2 rows affected"));
    QVERIFY(f.prompts.unexpected.isEmpty());
}

void InterfaceLanguageTest::theTableEditorsColumnTitlesShowWholeInEitherLanguage_data() {
    // The enum can be a column type thanks to the metatype declaration above the class.
    QTest::addColumn<InterfaceLanguage>("language");
    QTest::newRow("Chinese") << InterfaceLanguage::Chinese;
    QTest::newRow("English") << InterfaceLanguage::English;
}

void InterfaceLanguageTest::theTableEditorsColumnTitlesShowWholeInEitherLanguage() {
    QFETCH(InterfaceLanguage, language);
    // Made before the window, because the width a title needs depends on the language it is
    // written in.
    const Translations translations(language);
    WindowFixture f;
    const QString file = f.dir.file(QStringLiteral("shop.sqb"));
    runSql(file, QStringLiteral("CREATE TABLE goods(id INTEGER PRIMARY KEY, name TEXT)"));
    f.openDatabase(file);
    f.selectTable(QStringLiteral("goods"));
    // Collects the titles themselves rather than a count, so a failure says which columns are too
    // narrow.
    QStringList cut;
    f.prompts.answerDialog([&cut](QDialog& d) {
        QHeaderView* titles =
            d.findChild<QTableView*>(QStringLiteral("TableEditorColumns"))->horizontalHeader();
        // A title is cut when its column is narrower than the header's own size hint: with a hint
        // of 90 and a width of 70 it is listed, with equal values it is not.
        for (int c = 0; c < titles->count(); ++c)
            if (titles->sectionSize(c) < titles->sectionSizeHint(c))
                cut << titles->model()->headerData(c, Qt::Horizontal).toString();
    });
    f.trigger("EditTable");
    // If the editor never opened, the list would be empty and the last check would pass without
    // having tested anything. This check rules that out.
    QVERIFY(f.prompts.allAnswered());
    QCOMPARE(cut, QStringList{});
}

void InterfaceLanguageTest::theChartAndTheJsonTreeCountOneOrManyInEnglish() {
    const Translations english(InterfaceLanguage::English);
    WindowFixture f;
    // The queries below select constants only, so the database needs no tables.
    f.openDatabase(f.dir.file(QStringLiteral("counts.sqb")));
    f.main().show();
    // The wait ends with false if the window does not appear in time, and the test stops there.
    QVERIFY(QTest::qWaitForWindowExposed(&f.main()));
    f.control<QTabWidget>("PageControl1")->setCurrentIndex(2); // the query tab
    f.trigger("ShowPlot");
    auto* note = f.control<QLabel>("PlotNote");
    // The one row holds NULL, so the singular is wanted twice in the note: for the row and for the
    // value that is not drawn.
    f.runQuery(QStringLiteral("SELECT NULL AS v"));
    // The note may change some time after the query has returned, so the comparison is repeated
    // until it fits or the time is up.
    QTRY_COMPARE(note->text(),
                 QStringLiteral("1 row, all drawn; 1 value is NULL or not a number and is not drawn"));
    // One NULL and one text: neither can be drawn, and they are counted together as 2 values.
    f.runQuery(QStringLiteral("SELECT NULL AS v UNION ALL SELECT 'x'"));
    QTRY_COMPARE(note->text(),
                 QStringLiteral("2 rows, all drawn; 2 values are NULL or not numbers and are not drawn"));
    // The value panel's tree tells a container's size.
    f.runQuery(QStringLiteral("SELECT '{\"a\": [1], \"b\": [1, 2]}' AS j"));
    auto* tree = f.control<QTreeWidget>("ValueJson");
    // Waits for the tree to be filled; only then is there a top item whose children can be read.
    QTRY_VERIFY(tree->topLevelItemCount() == 1);
    const QTreeWidgetItem* root = tree->topLevelItem(0);
    QCOMPARE(root->text(1), QStringLiteral("{2 members}"));
    // The children stand in the order of the JSON text: a is child 0 and b is child 1.
    QCOMPARE(root->child(0)->text(1), QStringLiteral("[1 item]"));
    QCOMPARE(root->child(1)->text(1), QStringLiteral("[2 items]"));
    QVERIFY(f.prompts.unexpected.isEmpty());
}

// Supplies main() with a QApplication, which the widgets need. The .moc file has to be included
// after the class, since a class with Q_OBJECT in a .cpp file has no header for moc to process.
QTEST_MAIN(InterfaceLanguageTest)
#include "interface_language_test.moc"
