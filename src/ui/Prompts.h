#pragma once

#include <QString>

#include <optional>

class QDialog;
class QWidget;

// Every modal interaction of the program goes through this interface: the real one shows Qt
// dialogs, tests pass a scripted one that answers and records.
class Prompts {
public:
    virtual ~Prompts() = default;

    // The file-open dialog with a filter such as "Sqlite File(*.sqb)|*.sqb|...". A name that does
    // not exist is accepted. Nothing on Cancel.
    virtual std::optional<QString> openFileName(QWidget* parent, const QString& filter) = 0;
    // The save-file dialog with a caption, a filter as above and the name it starts with; a name
    // typed without an extension gets the filter's, and an existing file is replaced only after
    // the user confirmed it. Nothing on Cancel.
    virtual std::optional<QString> saveFileName(QWidget* parent, const QString& caption,
                                                const QString& filter,
                                                const QString& suggestedName) = 0;
    // A file-open dialog titled `caption` for an existing file of any kind. Nothing on Cancel.
    virtual std::optional<QString> openAnyFileName(QWidget* parent, const QString& caption) = 0;
    // A masked text input box (at most 255 characters) with OK and Cancel. Nothing on Cancel.
    virtual std::optional<QString> inputPassword(QWidget* parent, const QString& caption,
                                                 const QString& prompt) = 0;
    // A plain message with the application's title and an OK button.
    virtual void message(QWidget* parent, const QString& text) = 0;
    // Which button closed a message that offers one more than OK.
    enum class MessageAnswer { Ok, Other };
    // A plain message with the application's title, an OK button (the default) and a second
    // button captioned `other`. Escape or closing the box answers Ok.
    virtual MessageAnswer messageWithButton(QWidget* parent, const QString& text,
                                            const QString& other) = 0;
    // A confirmation with OK and Cancel; true for OK.
    virtual bool confirm(QWidget* parent, const QString& caption, const QString& text) = 0;
    // The default error box: error icon, the application's title, the text as given.
    virtual void error(QWidget* parent, const QString& text) = 0;
    // Shows a dialog modally and returns its result (QDialog::Accepted or Rejected).
    virtual int execDialog(QDialog& dialog) = 0;

    // What to do with a row whose changes are not posted yet, before a command that would drop
    // them: post the row, discard the changes, or stay on the row and leave the command.
    enum class UnpostedEdit { Post, Discard, Stay };
    // A box with the application's title, the text and three buttons: "保存" (post), "放弃"
    // (discard) and "返回" (stay). Escape or closing the box stays.
    virtual UnpostedEdit askUnpostedEdit(QWidget* parent, const QString& text) = 0;
};

// The text the default error box shows for an error message: a full stop is appended when the
// message's last character sorts after ".".
QString errorBoxText(const QString& message);

// The application's title, the caption of message and error boxes.
QString applicationTitle();
