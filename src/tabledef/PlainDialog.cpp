#include "tabledef/PlainDialog.h"

#include "ui/ErrorGuard.h"

#include <QKeyEvent>
#include <QPushButton>

PlainDialog::PlainDialog(Prompts& prompts, QWidget* parent) : QDialog(parent), m_prompts(prompts) {
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
}

QPushButton* PlainDialog::addButton(const char* name, const QString& text, const QRect& geometry,
                                    std::function<void()> handler) {
    auto* button = new QPushButton(text, this);
    button->setObjectName(QLatin1String(name));
    button->setGeometry(geometry);
    button->setAutoDefault(false);
    button->setDefault(false);
    connect(button, &QPushButton::clicked, this, [this, h = std::move(handler)] { run(h); });
    return button;
}

void PlainDialog::run(const std::function<void()>& handler) {
    guarded(this, m_prompts, handler);
}

void PlainDialog::keyPressEvent(QKeyEvent* event) {
    // QDialog would reject on Esc and click a default button on Enter; here neither key does
    // anything.
    switch (event->key()) {
    case Qt::Key_Escape:
    case Qt::Key_Enter:
    case Qt::Key_Return:
        event->accept();
        return;
    default:
        QDialog::keyPressEvent(event);
    }
}
