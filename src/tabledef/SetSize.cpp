#include "tabledef/SetSize.h"

#include "tabledef/FieldLength.h"
#include "ui/Prompts.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

TSetFieldFrm::TSetFieldFrm(Prompts& prompts, QWidget* parent) : PlainDialog(prompts, parent) {
    setObjectName(QStringLiteral("SetFieldFrm"));
    setWindowTitle(tr("设置长度"));
    setFixedSize(195, 112);
    move(749, 338); // first placed here, then where the user leaves it

    Label1 = new QLabel(tr("长度："), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->move(16, 30);
    Label1->adjustSize();
    Edit1 = new QLineEdit(this);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit1->setGeometry(56, 27, 105, 21);
    Button1 = addButton("Button1", tr("确定"), {12, 72, 75, 25}, [this] { Button1Click(); });
    Button2 = addButton("Button2", tr("取消"), {104, 72, 75, 25}, [this] { Button2Click(); });
    setTabOrder(Edit1, Button1);
    setTabOrder(Button1, Button2);
}

QString TSetFieldFrm::lengthText() const {
    return Edit1->text();
}

void TSetFieldFrm::Button1Click() {
    const QString text = lengthText();
    if (!parseFieldLength(text)) {
        m_prompts.error(this, errorBoxText(invalidIntegerMessage(text)));
        Edit1->setFocus();
        return;
    }
    accept();
}

void TSetFieldFrm::Button2Click() {
    reject();
}
