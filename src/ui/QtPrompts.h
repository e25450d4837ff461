#pragma once

#include "ui/Prompts.h"

// Prompts shown with real Qt dialogs.
class QtPrompts : public Prompts {
public:
    std::optional<QString> openFileName(QWidget* parent, const QString& filter) override;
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
    UnpostedEdit askUnpostedEdit(QWidget* parent, const QString& text) override;
};
