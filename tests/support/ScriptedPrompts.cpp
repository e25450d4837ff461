#include "support/ScriptedPrompts.h"

#include <QDialog>

QStringList ScriptedPrompts::texts(const QString& kind) const {
    QStringList out;
    for (const Call& c : calls)
        if (c.kind == kind)
            out << c.text;
    return out;
}

std::optional<QString> ScriptedPrompts::take(std::deque<TextAnswer>& queue) {
    const TextAnswer answer = queue.front();
    queue.pop_front();
    if (!answer.ok)
        return std::nullopt;
    return answer.text;
}

bool ScriptedPrompts::allAnswered() const {
    return m_files.empty() && m_saveFiles.empty() && m_anyFiles.empty() && m_passwords.empty() &&
           m_confirms.empty() && m_dialogs.empty() && m_unposted.empty() &&
           m_messageButtons.empty();
}

void ScriptedPrompts::clear() {
    calls.clear();
    unexpected.clear();
    m_files.clear();
    m_saveFiles.clear();
    m_anyFiles.clear();
    m_passwords.clear();
    m_confirms.clear();
    m_messageButtons.clear();
    m_dialogs.clear();
    m_unposted.clear();
}

std::optional<QString> ScriptedPrompts::fileAnswer(const QString& kind, const QString& caption,
                                                   const QString& text,
                                                   std::deque<TextAnswer>& queue) {
    calls.append({kind, caption, text});
    if (queue.empty()) {
        unexpected << kind;
        return std::nullopt;
    }
    return take(queue);
}

std::optional<QString> ScriptedPrompts::openFileName(QWidget*, const QString& filter) {
    return fileAnswer(QStringLiteral("file"), QString(), filter, m_files);
}

std::optional<QString> ScriptedPrompts::openAnyFileName(QWidget*, const QString& caption) {
    return fileAnswer(QStringLiteral("openfile"), caption, QString(), m_anyFiles);
}

std::optional<QString> ScriptedPrompts::saveFileName(QWidget*, const QString& caption,
                                                     const QString&, const QString& suggestedName) {
    calls.append({QStringLiteral("save"), caption, suggestedName});
    if (m_saveFiles.empty()) {
        unexpected << QStringLiteral("save: ") + caption;
        return std::nullopt;
    }
    return take(m_saveFiles);
}

std::optional<QString> ScriptedPrompts::inputPassword(QWidget*, const QString& caption,
                                                      const QString& prompt) {
    calls.append({QStringLiteral("password"), caption, prompt});
    if (m_passwords.empty()) {
        unexpected << QStringLiteral("password: ") + caption;
        return std::nullopt;
    }
    return take(m_passwords);
}

void ScriptedPrompts::message(QWidget*, const QString& text) {
    calls.append({QStringLiteral("message"), applicationTitle(), text});
}

Prompts::MessageAnswer ScriptedPrompts::messageWithButton(QWidget*, const QString& text,
                                                          const QString& other) {
    calls.append({QStringLiteral("message"), applicationTitle(), text});
    if (m_messageButtons.empty()) {
        unexpected << QStringLiteral("message: ") + text;
        return MessageAnswer::Ok;
    }
    const std::optional<QString> pressed = take(m_messageButtons);
    if (!pressed)
        return MessageAnswer::Ok;
    if (*pressed == other)
        return MessageAnswer::Other;
    unexpected << QStringLiteral("message: ") + text + QStringLiteral(" has no button ") + *pressed;
    return MessageAnswer::Ok;
}

bool ScriptedPrompts::confirm(QWidget*, const QString& caption, const QString& text) {
    calls.append({QStringLiteral("confirm"), caption, text});
    if (m_confirms.empty()) {
        unexpected << QStringLiteral("confirm: ") + text;
        return false;
    }
    const bool answer = m_confirms.front();
    m_confirms.pop_front();
    return answer;
}

void ScriptedPrompts::error(QWidget*, const QString& text) {
    calls.append({QStringLiteral("error"), applicationTitle(), text});
}

int ScriptedPrompts::execDialog(QDialog& dialog) {
    calls.append({QStringLiteral("dialog"), dialog.windowTitle(), dialog.objectName()});
    if (m_dialogs.empty()) {
        unexpected << QStringLiteral("dialog: ") + dialog.objectName();
        return QDialog::Rejected;
    }
    auto script = std::move(m_dialogs.front());
    m_dialogs.pop_front();
    dialog.setResult(QDialog::Rejected);
    dialog.show(); // runs the dialog's show handler, as a modal showing would
    script(dialog);
    if (dialog.isVisible())
        dialog.hide();
    return dialog.result();
}

Prompts::UnpostedEdit ScriptedPrompts::askUnpostedEdit(QWidget*, const QString& text) {
    calls.append({QStringLiteral("unposted"), applicationTitle(), text});
    if (m_unposted.empty()) {
        unexpected << QStringLiteral("unposted: ") + text;
        return UnpostedEdit::Stay;
    }
    const UnpostedEdit answer = m_unposted.front();
    m_unposted.pop_front();
    return answer;
}
