#pragma once

#include "tabledef/PlainDialog.h"

class QLabel;
class QLineEdit;

// The length dialog: asks for the length of a VARCHAR column. The length text is all it hands
// back, and it stays as typed from one showing to the next.
class TSetFieldFrm : public PlainDialog {
    Q_OBJECT
public:
    explicit TSetFieldFrm(Prompts& prompts, QWidget* parent = nullptr);

    QLabel* Label1 = nullptr;
    QLineEdit* Edit1 = nullptr;
    QPushButton* Button1 = nullptr; // OK
    QPushButton* Button2 = nullptr; // Cancel

    // The length text exactly as typed.
    QString lengthText() const;

    // OK: closes with OK when the length text is a whole number from 1 to 2147483647 (blanks
    // around it allowed); otherwise shows "'<text>' is not a valid integer value" in the error
    // box and stays open.
    void Button1Click();
    // Cancel: closes with Cancel.
    void Button2Click();
};
