#include "support/WindowFixture.h"
#include "ui/InterfaceLanguage.h"

#include <QAction>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QToolButton>

namespace {

// The texts a user reads in a widget and its children: captions, labels, buttons, tooltips,
// menu items (their accelerator marks and shortcuts left out).
QStringList visibleTexts(QWidget* top) {
    QStringList out;
    auto add = [&out](QString text) {
        text = text.section(QLatin1Char('\t'), 0, 0).remove(QLatin1Char('&')).trimmed();
        if (!text.isEmpty())
            out << text;
    };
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
        for (QAction* a : w->actions())
            add(a->text());
    }
    return out;
}

// Words of two or more Latin letters: what is left of Qt's own English texts.
QStringList latinWords(const QStringList& texts) {
    QStringList out;
    static const QRegularExpression word(QStringLiteral("[A-Za-z]{2,}"));
    for (const QString& t : texts)
        if (t.contains(word))
            out << t;
    out.removeDuplicates();
    return out;
}

} // namespace

class InterfaceLanguageTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void theDesktopsLanguageDecidesUntilTheUserChooses_data();
    void theDesktopsLanguageDecidesUntilTheUserChooses();
    void theChosenLanguageIsRememberedAcrossARestart();
    void qtsOwnTextsSpeakChineseInTheChineseInterface();
};

void InterfaceLanguageTest::theDesktopsLanguageDecidesUntilTheUserChooses_data() {
    QTest::addColumn<QStringList>("uiLanguages");
    QTest::addColumn<bool>("chinese");
    // As QLocale::uiLanguages() gives them for LANG (and LANGUAGE, LC_ALL).
    QTest::newRow("zh_CN") << QStringList{"zh-CN", "zh-Hans-CN", "zh"} << true;
    QTest::newRow("zh_TW") << QStringList{"zh-TW", "zh-Hant-TW"} << true;
    QTest::newRow("C") << QStringList{"C"} << true;
    QTest::newRow("POSIX") << QStringList{"POSIX"} << true;
    QTest::newRow("nothing") << QStringList{} << true;
    QTest::newRow("en_US") << QStringList{"en-US", "en-Latn-US", "en"} << false;
    QTest::newRow("de_DE") << QStringList{"de-DE", "de-Latn-DE", "de"} << false;
    QTest::newRow("LANGUAGE=en:zh") << QStringList{"en", "en-US", "zh", "zh-CN"} << false;
}

void InterfaceLanguageTest::theDesktopsLanguageDecidesUntilTheUserChooses() {
    QFETCH(QStringList, uiLanguages);
    QFETCH(bool, chinese);
    QCOMPARE(desktopLanguage(uiLanguages) == InterfaceLanguage::Chinese, chinese);
}

void InterfaceLanguageTest::theChosenLanguageIsRememberedAcrossARestart() {
    WindowFixture f;
    QVERIFY(!chosenLanguage());
    QVERIFY(f.action("LanguageChinese")->isChecked());
    QVERIFY(!f.action("LanguageEnglish")->isChecked());

    // Chosen in the Chinese interface: it says the change comes with the next start.
    f.trigger("LanguageEnglish");
    QCOMPARE(f.prompts.messages(), QStringList{"下次启动程序时，界面语言将改为：English。"});
    QVERIFY(f.action("LanguageEnglish")->isChecked());
    QCOMPARE(f.action("N1")->text(), QStringLiteral("打开数据库"));

    // The next start speaks English, and offers Chinese back.
    f.windows.reset();
    QCOMPARE(startLanguage(), InterfaceLanguage::English);
    {
        const Translations english(startLanguage());
        QVERIFY(english.hasProgramTexts());
        f.windows = std::make_unique<AppWindows>(f.prompts);
        QCOMPARE(f.action("N1")->text(), QStringLiteral("Open Database"));
        QVERIFY(f.action("LanguageEnglish")->isChecked());
        f.prompts.clear();
        f.trigger("LanguageChinese");
        QCOMPARE(f.prompts.messages(),
                 QStringList{"The interface language will be Chinese from the next start."});
        f.windows.reset();
    }
    QCOMPARE(startLanguage(), InterfaceLanguage::Chinese);
    f.windows = std::make_unique<AppWindows>(f.prompts);
    QCOMPARE(f.action("N1")->text(), QStringLiteral("打开数据库"));
    QVERIFY(f.action("LanguageChinese")->isChecked());
}

void InterfaceLanguageTest::qtsOwnTextsSpeakChineseInTheChineseInterface() {
    const Translations chinese(InterfaceLanguage::Chinese);
    QVERIFY(chinese.hasQtTexts());

    QMessageBox box(QMessageBox::Question, QStringLiteral("标题"), QStringLiteral("正文"),
                    QMessageBox::Ok | QMessageBox::Cancel | QMessageBox::Yes | QMessageBox::No |
                        QMessageBox::Close);
    QInputDialog input;
    input.setTextEchoMode(QLineEdit::Password);
    QFileDialog files;
    files.setOption(QFileDialog::DontUseNativeDialog);
    QLineEdit line;
    QPlainTextEdit memo;
    QStringList texts = visibleTexts(&box) + visibleTexts(&input) + visibleTexts(&files);
    for (QMenu* menu : {line.createStandardContextMenu(), memo.createStandardContextMenu()}) {
        texts += visibleTexts(menu);
        delete menu;
    }
    QVERIFY(texts.contains(QStringLiteral("确定")));
    QVERIFY(texts.contains(QStringLiteral("取消")));
    QCOMPARE(latinWords(texts), QStringList{});
}

QTEST_MAIN(InterfaceLanguageTest)
#include "interface_language_test.moc"
