#include "views/DBNavigator.h"

#include <QHBoxLayout>
#include <QToolButton>

namespace {
struct ButtonLook {
    const char* objectName;
    const char* glyph;
    const char* tip;
};
// Glyphs read well at small sizes and need no image files.
const ButtonLook kLooks[DBNavigator::ButtonCount] = {
    {"nbFirst", "|◀", "第一条"},  {"nbPrior", "◀", "上一条"}, {"nbNext", "▶", "下一条"},
    {"nbLast", "▶|", "最后一条"}, {"nbInsert", "+", "插入"},  {"nbDelete", "−", "删除"},
    {"nbEdit", "✎", "编辑"},     {"nbPost", "✔", "保存"},    {"nbCancel", "✖", "取消"},
    {"nbRefresh", "⟳", "刷新"},
};
} // namespace

DBNavigator::DBNavigator(std::initializer_list<Button> shown, QWidget* parent) : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(1);
    for (Button b : shown) {
        const ButtonLook& look = kLooks[b];
        auto* button = new QToolButton(this);
        button->setObjectName(QLatin1String(look.objectName));
        button->setText(QString::fromUtf8(look.glyph));
        button->setToolTip(QString::fromUtf8(look.tip));
        button->setMinimumWidth(36);
        button->setEnabled(false);
        connect(button, &QToolButton::clicked, this, [this, b] { Q_EMIT clicked(b); });
        row->addWidget(button);
        m_buttons[static_cast<size_t>(b)] = button;
    }
    row->addStretch(0);
}

void DBNavigator::setButtonEnabled(Button b, bool enabled) {
    if (QToolButton* button = m_buttons[static_cast<size_t>(b)])
        button->setEnabled(enabled);
}

bool DBNavigator::isButtonEnabled(Button b) const {
    const QToolButton* button = m_buttons[static_cast<size_t>(b)];
    return button && button->isEnabled();
}
