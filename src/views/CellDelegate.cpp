#include "views/CellDelegate.h"

#include "views/CellKind.h"
#include "views/CellRoles.h"

#include <QLineEdit>
#include <QValidator>

namespace {

// Accepts text of at most a number of code-page bytes.
class ByteLengthValidator : public QValidator {
public:
    ByteLengthValidator(int maxBytes, QObject* parent) : QValidator(parent), m_max(maxBytes) {}
    State validate(QString& input, int&) const override {
        return codePageLength(input) <= m_max ? Acceptable : Invalid;
    }

private:
    int m_max;
};

} // namespace

QWidget* CellDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                    const QModelIndex& index) const {
    QWidget* w = QStyledItemDelegate::createEditor(parent, option, index);
    if (auto* line = qobject_cast<QLineEdit*>(w)) {
        const int max = index.data(CellRole::ByteLimit).toInt();
        if (max > 0)
            line->setValidator(new ByteLengthValidator(max, line));
    }
    return w;
}

void CellDelegate::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const {
    QStyledItemDelegate::initStyleOption(option, index);
    if (index.data(CellRole::IsNull).toBool())
        option->palette.setColor(QPalette::Text, option->palette.color(QPalette::PlaceholderText));
}
