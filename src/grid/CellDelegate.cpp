#include "grid/CellDelegate.h"

#include "rows/CellKind.h"
#include "grid/CellRoles.h"

#include <QApplication>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QStyle>
#include <QTextLayout>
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

// Whether `widget`'s cells are drawn by QCommonStyle's item drawing, which CellDelegate::paint
// repeats for their text: Fusion and Windows, also under a style sheet that says nothing of items.
bool drawsItemsAsCommonStyle(const QStyle* style, const QWidget* widget) {
    const char* name = style->metaObject()->className();
    if (qstrcmp(name, "QFusionStyle") == 0 || qstrcmp(name, "QWindowsStyle") == 0)
        return true;
    if (qstrcmp(name, "QStyleSheetStyle") != 0 || !widget)
        return false;
    const char* base = QApplication::style()->metaObject()->className();
    if (qstrcmp(base, "QFusionStyle") != 0 && qstrcmp(base, "QWindowsStyle") != 0)
        return false;
    const QLatin1String item("item");
    if (qApp->styleSheet().contains(item, Qt::CaseInsensitive))
        return false;
    for (const QWidget* w = widget; w; w = w->parentWidget())
        if (w->styleSheet().contains(item, Qt::CaseInsensitive))
            return false;
    return true;
}

// Lays out `layout` in lines of `width` as the style lays out a cell's text. With a height and
// `lastVisible`: stops after the last line that the height holds, the next line taken to be as
// high, and sets *lastVisible to it when more text follows (else -1).
void layOutLines(QTextLayout& layout, int width, int maxHeight = -1, int* lastVisible = nullptr) {
    if (lastVisible)
        *lastVisible = -1;
    qreal height = 0;
    layout.beginLayout();
    for (int i = 0;; ++i) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        line.setPosition(QPointF(0, height));
        height += line.height();
        if (maxHeight > 0 && lastVisible && height + line.height() > maxHeight) {
            const QTextLine next = layout.createLine();
            *lastVisible = next.isValid() ? i : -1;
            break;
        }
    }
    layout.endLayout();
}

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

size_t qHash(const CellDelegate::TextKey& key, size_t seed) noexcept {
    return qHashMulti(seed, key.text, key.size.width(), key.size.height(), key.alignment,
                      key.direction, key.elide, key.wrap);
}

const CellDelegate::ShapedText& CellDelegate::shaped(const TextKey& key, const QFont& font) const {
    if (font != m_textsFont) {
        m_texts.clear();
        m_textsFont = font;
    }
    if (const ShapedText* kept = m_texts.object(key))
        return *kept;
    auto made = std::make_unique<ShapedText>();
    const auto alignment = Qt::Alignment::fromInt(key.alignment);
    const auto direction = static_cast<Qt::LayoutDirection>(key.direction);
    const auto elide = static_cast<Qt::TextElideMode>(key.elide);
    const QRect area(QPoint(0, 0), key.size);
    QTextOption option;
    option.setWrapMode(key.wrap ? QTextOption::WordWrap : QTextOption::ManualWrap);
    option.setTextDirection(direction);
    option.setAlignment(QStyle::visualAlignment(direction, alignment));
    // What the style draws of a cell's text: the lines the area shows (a vertically centred text
    // from its first line on), placed as the whole text is aligned; a line wider than the area
    // elided, and the last line shown marked "…" when more follows, or when less than half of
    // the next line would show. A text with the separator of length variants is elided otherwise
    // by the style, and several lines shown are placed by the style: left to it.
    made->styleDraws = key.text.contains(QChar(0x9C));
    QString drawn;
    if (!made->styleDraws) {
        QTextLayout whole(key.text, font);
        whole.setTextOption(option);
        int lastVisible = -1;
        layOutLines(whole, area.width(), alignment.testFlag(Qt::AlignVCenter) ? area.height() : -1,
                    &lastVisible);
        const QRect placed = QStyle::alignedRect(Qt::LayoutDirectionAuto, alignment,
                                                 whole.boundingRect().size().toSize(), area);
        made->at = QPointF(area.x(), placed.top());
        const QFontMetrics metrics(font);
        const int lines = whole.lineCount();
        qreal height = 0;
        for (int i = 0; i < lines; ++i) {
            const QTextLine line = whole.lineAt(i);
            height += line.height();
            if (height + placed.top() <= area.top()) { // above the area
                made->at.ry() += line.height();
                continue;
            }
            const bool wider = line.naturalTextWidth() > area.width();
            bool lastShown = lastVisible == i;
            if (!wider && i + 1 < lines) {
                const int nextHalf = static_cast<int>(height + whole.lineAt(i + 1).height() / 2);
                if (nextHalf + placed.top() > area.height() + area.top())
                    lastShown = true;
            }
            QString text = key.text.mid(line.textStart(), line.textLength());
            if (wider || lastShown) {
                if (lastShown) {
                    if (text.endsWith(QChar::LineSeparator))
                        text.chop(1);
                    text += QChar(0x2026);
                }
                drawn += metrics.elidedText(text, elide, area.width());
                if (i < lines - 1 && !drawn.endsWith(QChar::LineSeparator))
                    drawn += QChar::LineSeparator;
            } else {
                drawn += text;
            }
            if (height + placed.top() >= area.bottom() || (lastVisible >= 0 && lastVisible == i))
                break; // below the area
        }
    }
    made->layout.setText(drawn);
    made->layout.setFont(font);
    made->layout.setTextOption(option);
    made->layout.setCacheEnabled(true);
    layOutLines(made->layout, area.width());
    // Only a text drawn as one line (and an empty one after a separator) is kept: the rows of
    // the grids are one line high; the style places several lines shown in a taller row itself.
    for (int i = 1; i < made->layout.lineCount(); ++i)
        if (made->layout.lineAt(i).textLength() > 0)
            made->styleDraws = true;
    const ShapedText* kept = made.get();
    m_texts.insert(key, made.release());
    return *kept;
}

void CellDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                         const QModelIndex& index) const {
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    const QWidget* widget = opt.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    const bool plainText = !opt.text.isEmpty() && opt.showDecorationSelected &&
                           (opt.features & QStyleOptionViewItem::HasDisplay) &&
                           !(opt.features & (QStyleOptionViewItem::HasCheckIndicator |
                                             QStyleOptionViewItem::HasDecoration)) &&
                           !(opt.state & (QStyle::State_Editing | QStyle::State_HasFocus)) &&
                           drawsItemsAsCommonStyle(style, widget);
    if (!plainText) {
        style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);
        return;
    }
    const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
    const QRect area = opt.rect.adjusted(margin, 0, -margin, 0);
    const ShapedText& text =
        shaped(TextKey{opt.text, area.size(), static_cast<int>(opt.displayAlignment),
                       static_cast<int>(opt.direction), static_cast<int>(opt.textElideMode),
                       opt.features.testFlag(QStyleOptionViewItem::WrapText)},
               opt.font);
    if (text.styleDraws) {
        style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);
        return;
    }
    // The cell without its text (background, selection, focus), then the kept text where and as
    // the style draws it.
    opt.text.clear();
    style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);
    QPalette::ColorGroup group =
        opt.state & QStyle::State_Enabled ? QPalette::Normal : QPalette::Disabled;
    if (group == QPalette::Normal && !(opt.state & QStyle::State_Active))
        group = QPalette::Inactive;
    painter->save();
    painter->setClipRect(opt.rect);
    painter->setPen(opt.palette.color(
        group, opt.state & QStyle::State_Selected ? QPalette::HighlightedText : QPalette::Text));
    text.layout.draw(painter, area.topLeft() + text.at);
    painter->restore();
}
