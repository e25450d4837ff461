#pragma once

#include "ui/Prompts.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <deque>
#include <functional>
#include <optional>

class QDialog;

// Prompts for tests: each kind of prompt takes its answers from a queue filled by the test, and
// every prompt shown is recorded. A prompt with no answer queued is recorded in `unexpected` and
// answered with Cancel (a message with a second button: OK).
class ScriptedPrompts : public Prompts {
public:
    struct Call {
        // "file", "save", "openfile", "password", "message" (also with a second button),
        // "confirm", "error", "dialog", "unposted"
        QString kind;
        QString caption;
        QString text;
    };

    // Queue answers.
    // std::nullopt answers Cancel.
    void answerFile(const std::optional<QString>& name) { m_files.push_back(toAnswer(name)); }
    // Answers of the file-save and the any-file open dialogs.
    void answerSaveFile(const std::optional<QString>& name) {
        m_saveFiles.push_back(toAnswer(name));
    }
    void answerOpenAnyFile(const std::optional<QString>& name) {
        m_anyFiles.push_back(toAnswer(name));
    }
    void answerPassword(const std::optional<QString>& text) {
        m_passwords.push_back(toAnswer(text));
    }
    void answerConfirm(bool ok) { m_confirms.push_back(ok); }
    // A message with a second button: press the button captioned `caption`, or OK when nothing
    // is given. A caption that the message does not offer is recorded as unexpected and
    // answered OK.
    void answerMessageButton(const std::optional<QString>& caption = std::nullopt) {
        m_messageButtons.push_back(toAnswer(caption));
    }
    void answerUnpostedEdit(UnpostedEdit answer) { m_unposted.push_back(answer); }
    // `script` runs while the dialog is shown; the dialog's result is what it left (for example
    // after a click on its OK button). The dialog starts with result Rejected.
    void answerDialog(std::function<void(QDialog&)> script) {
        m_dialogs.push_back(std::move(script));
    }

    QList<Call> calls;
    QStringList unexpected;
    // Texts of the calls of one kind, in order.
    QStringList texts(const QString& kind) const;
    QStringList messages() const { return texts(QStringLiteral("message")); }
    QStringList errors() const { return texts(QStringLiteral("error")); }
    // True when every queued answer was used.
    bool allAnswered() const;
    void clear();

    std::optional<QString> openFileName(QWidget* parent, const QString& filter) override;
    // Recorded with the caption and the suggested name as its text.
    std::optional<QString> saveFileName(QWidget* parent, const QString& caption,
                                        const QString& filter,
                                        const QString& suggestedName) override;
    std::optional<QString> openAnyFileName(QWidget* parent, const QString& caption) override;
    std::optional<QString> inputPassword(QWidget* parent, const QString& caption,
                                         const QString& prompt) override;
    void message(QWidget* parent, const QString& text) override;
    MessageAnswer messageWithButton(QWidget* parent, const QString& text,
                                    const QString& other) override;
    bool confirm(QWidget* parent, const QString& caption, const QString& text) override;
    void error(QWidget* parent, const QString& text) override;
    int execDialog(QDialog& dialog) override;
    // Unanswered: Stay.
    UnpostedEdit askUnpostedEdit(QWidget* parent, const QString& text) override;

private:
    struct TextAnswer {
        bool ok = false;
        QString text;
    };
    static TextAnswer toAnswer(const std::optional<QString>& a) {
        return a ? TextAnswer{true, *a} : TextAnswer{};
    }
    static std::optional<QString> take(std::deque<TextAnswer>& queue);
    // Records a file prompt of `kind` and answers it from `queue`.
    std::optional<QString> fileAnswer(const QString& kind, const QString& caption,
                                      const QString& text, std::deque<TextAnswer>& queue);
    std::deque<TextAnswer> m_files;
    std::deque<TextAnswer> m_saveFiles;
    std::deque<TextAnswer> m_anyFiles;
    std::deque<TextAnswer> m_passwords;
    std::deque<bool> m_confirms;
    std::deque<TextAnswer> m_messageButtons;
    std::deque<UnpostedEdit> m_unposted;
    std::deque<std::function<void(QDialog&)>> m_dialogs;
};
