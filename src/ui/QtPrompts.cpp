#include "ui/QtPrompts.h"

#include <QCoreApplication>
#include <QDialog>
#include <QFileDialog>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>

namespace {
// "Desc|*.a|Desc (*.b *.c)|*.b;*.c" -> "Desc (*.a);;Desc (*.b *.c)": Qt reads the patterns
// from the last parentheses; a description that already ends with them is kept as it is.
QString qtFilter(const QString& filter) {
    const QStringList parts = filter.split(QLatin1Char('|'));
    QStringList entries;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QString patterns = parts[i + 1];
        patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
        const QString listed = QLatin1Char('(') + patterns + QLatin1Char(')');
        entries << (parts[i].endsWith(listed) ? parts[i] : parts[i] + QLatin1Char(' ') + listed);
    }
    return entries.join(QLatin1String(";;"));
}
} // namespace

std::optional<QString> QtPrompts::openFileName(QWidget* parent, const QString& filter) {
    QFileDialog dialog(parent);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setNameFilter(qtFilter(filter));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return dialog.selectedFiles().constFirst();
}

std::optional<QString> QtPrompts::saveFileName(QWidget* parent, const QString& caption,
                                               const QString& filter,
                                               const QString& suggestedName) {
    QFileDialog dialog(parent, caption);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setNameFilter(qtFilter(filter));
    // "*.csv" -> "csv": the extension a typed name without one gets.
    const QString pattern = filter.section(QLatin1Char('|'), 1, 1);
    dialog.setDefaultSuffix(pattern.section(QLatin1Char('.'), -1));
    // A filter chosen in the dialog gives its own extension ("*.jsonl" beside "*.json").
    QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog, [&dialog](const QString& f) {
        const QString chosen = f.section(QLatin1Char('('), -1).section(QLatin1Char(')'), 0, 0);
        const QString first = chosen.section(QLatin1Char(' '), 0, 0);
        if (first.startsWith(QLatin1String("*.")))
            dialog.setDefaultSuffix(first.mid(2));
    });
    dialog.selectFile(suggestedName);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return dialog.selectedFiles().constFirst();
}

std::optional<QString> QtPrompts::openAnyFileName(QWidget* parent, const QString& caption) {
    const QString name = QFileDialog::getOpenFileName(parent, caption);
    if (name.isEmpty())
        return std::nullopt;
    return name;
}

std::optional<QString> QtPrompts::inputPassword(QWidget* parent, const QString& caption,
                                                const QString& prompt) {
    QInputDialog dialog(parent);
    dialog.setWindowTitle(caption);
    dialog.setLabelText(prompt);
    dialog.setTextEchoMode(QLineEdit::Password);
    dialog.setInputMode(QInputDialog::TextInput);
    if (auto* edit = dialog.findChild<QLineEdit*>())
        edit->setMaxLength(255);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.textValue();
}

namespace {

// A message box whose text shows as written: names in it come from database files, and a name
// such as "<b>t</b>" must not be taken for markup.
int runPlain(QMessageBox& box) {
    box.setTextFormat(Qt::PlainText);
    return box.exec();
}

} // namespace

void QtPrompts::message(QWidget* parent, const QString& text) {
    QMessageBox box(QMessageBox::Information, applicationTitle(), text, QMessageBox::Ok, parent);
    runPlain(box);
}

Prompts::MessageAnswer QtPrompts::messageWithButton(QWidget* parent, const QString& text,
                                                    const QString& other) {
    QMessageBox box(QMessageBox::Information, applicationTitle(), text, QMessageBox::Ok, parent);
    QPushButton* second = box.addButton(other, QMessageBox::ActionRole);
    box.setDefaultButton(QMessageBox::Ok);
    box.setEscapeButton(QMessageBox::Ok);
    runPlain(box);
    return box.clickedButton() == second ? MessageAnswer::Other : MessageAnswer::Ok;
}

bool QtPrompts::confirm(QWidget* parent, const QString& caption, const QString& text) {
    QMessageBox box(QMessageBox::Question, caption, text, QMessageBox::Ok | QMessageBox::Cancel,
                    parent);
    box.setDefaultButton(QMessageBox::Cancel);
    return runPlain(box) == QMessageBox::Ok;
}

void QtPrompts::error(QWidget* parent, const QString& text) {
    QMessageBox box(QMessageBox::Critical, applicationTitle(), text, QMessageBox::Ok, parent);
    runPlain(box);
}

int QtPrompts::execDialog(QDialog& dialog) {
    return dialog.exec();
}

Prompts::UnpostedEdit QtPrompts::askUnpostedEdit(QWidget* parent, const QString& text) {
    QMessageBox box(QMessageBox::Question, applicationTitle(), text, QMessageBox::NoButton, parent);
    QPushButton* post = box.addButton(QCoreApplication::translate("Prompts", "保存"), QMessageBox::AcceptRole);
    QPushButton* discard = box.addButton(QCoreApplication::translate("Prompts", "放弃"), QMessageBox::DestructiveRole);
    QPushButton* stay = box.addButton(QCoreApplication::translate("Prompts", "返回"), QMessageBox::RejectRole);
    box.setDefaultButton(post);
    box.setEscapeButton(stay);
    runPlain(box);
    if (box.clickedButton() == post)
        return UnpostedEdit::Post;
    if (box.clickedButton() == discard)
        return UnpostedEdit::Discard;
    return UnpostedEdit::Stay;
}
