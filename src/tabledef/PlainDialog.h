#pragma once

#include <QDialog>

#include <functional>

class Prompts;
class QPushButton;

// A modal dialog of the table designer family: no button is the default or the cancel button, so
// Enter and Esc trigger nothing; closing the window by its close box rejects it (Cancel).
// Button handlers run under the error guard.
class PlainDialog : public QDialog {
    Q_OBJECT
public:
    explicit PlainDialog(Prompts& prompts, QWidget* parent = nullptr);

protected:
    // A push button at a fixed place that never becomes the default button; a click runs
    // `handler` under the error guard.
    QPushButton* addButton(const char* name, const QString& text, const QRect& geometry,
                           std::function<void()> handler);
    // Runs `handler`; what escapes is shown in the default error box.
    void run(const std::function<void()>& handler);
    void keyPressEvent(QKeyEvent* event) override;

    Prompts& m_prompts;
};
