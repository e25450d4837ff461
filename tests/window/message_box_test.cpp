// The program's real message boxes (QtPrompts) show their text as written: a name taken from a
// database file that looks like markup is not drawn as markup.
#include "ui/QtPrompts.h"

#include <QApplication>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

#include <functional>

class MessageBoxTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void everyBoxShowsItsTextAsPlainText_data();
    void everyBoxShowsItsTextAsPlainText();
};

namespace {

const QString kName = QStringLiteral("<b>t</b><img src=\"x.png\">");

} // namespace

void MessageBoxTest::everyBoxShowsItsTextAsPlainText_data() {
    QTest::addColumn<int>("kind");
    QTest::newRow("message") << 0;
    QTest::newRow("message with a button") << 1;
    QTest::newRow("confirm") << 2;
    QTest::newRow("error") << 3;
    QTest::newRow("unposted edit") << 4;
}

void MessageBoxTest::everyBoxShowsItsTextAsPlainText() {
    QFETCH(int, kind);
    QtPrompts prompts;
    std::optional<Qt::TextFormat> format;
    QString text;
    // The box is modal: it is looked at and closed from the event loop it runs.
    QTimer closer;
    closer.setInterval(10);
    QObject::connect(&closer, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box)
            return;
        closer.stop();
        format = box->textFormat();
        text = box->text();
        box->reject();
    });
    closer.start();
    const QString said = QStringLiteral("表 %1 不存在").arg(kName);
    switch (kind) {
    case 0:
        prompts.message(nullptr, said);
        break;
    case 1:
        prompts.messageWithButton(nullptr, said, QStringLiteral("更多"));
        break;
    case 2:
        QVERIFY(!prompts.confirm(nullptr, QStringLiteral("Confirm"), said));
        break;
    case 3:
        prompts.error(nullptr, said);
        break;
    default:
        QCOMPARE(prompts.askUnpostedEdit(nullptr, said), Prompts::UnpostedEdit::Stay);
        break;
    }
    QVERIFY(format.has_value());
    QCOMPARE(*format, Qt::PlainText);
    QCOMPARE(text, said);
}

QTEST_MAIN(MessageBoxTest)
#include "message_box_test.moc"
