#include "views/CellDelegate.h"

#include "views/CellKind.h"
#include "views/CellRoles.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QValidator>

#include <algorithm>
#include <functional>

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

// The editor of a long text: Enter commits (and closes it), Alt+Enter starts a new line.
class MemoEditor : public QPlainTextEdit {
public:
    MemoEditor(QWidget* parent, std::function<void(QWidget*)> commit)
        : QPlainTextEdit(parent), m_commit(std::move(commit)) {
        setObjectName(QStringLiteral("MemoCellEditor"));
        setTabChangesFocus(true);
        setFrameShape(QFrame::Box);
    }

protected:
    void keyPressEvent(QKeyEvent* event) override {
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
            if (event->modifiers() & Qt::AltModifier)
                insertPlainText(QStringLiteral("\n"));
            else
                m_commit(this);
            return;
        }
        QPlainTextEdit::keyPressEvent(event);
    }

private:
    std::function<void(QWidget*)> m_commit;
};

bool isMemoCell(const QModelIndex& index) {
    return static_cast<CellKind>(index.data(CellRole::Kind).toInt()) == CellKind::Memo;
}

} // namespace

QWidget* CellDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                    const QModelIndex& index) const {
    if (isMemoCell(index)) {
        auto* self = const_cast<CellDelegate*>(this);
        return new MemoEditor(parent, [self](QWidget* editor) {
            Q_EMIT self->commitData(editor);
            Q_EMIT self->closeEditor(editor, QAbstractItemDelegate::NoHint);
        });
    }
    QWidget* w = QStyledItemDelegate::createEditor(parent, option, index);
    if (auto* line = qobject_cast<QLineEdit*>(w)) {
        const int max = index.data(CellRole::ByteLimit).toInt();
        if (max > 0)
            line->setValidator(new ByteLengthValidator(max, line));
    }
    return w;
}

void CellDelegate::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                                        const QModelIndex& index) const {
    QStyledItemDelegate::updateEditorGeometry(editor, option, index);
    if (qobject_cast<QPlainTextEdit*>(editor)) {
        // Room for a few lines, and at least as wide as a short paragraph.
        QRect r = editor->geometry();
        r.setHeight(std::max(r.height(), option.fontMetrics.lineSpacing() * 5 + 8));
        r.setWidth(std::max(r.width(), option.fontMetrics.averageCharWidth() * 40));
        editor->setGeometry(r);
    }
}

void CellDelegate::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const {
    QStyledItemDelegate::initStyleOption(option, index);
    if (index.data(CellRole::IsNull).toBool())
        option->palette.setColor(QPalette::Text, option->palette.color(QPalette::PlaceholderText));
}
