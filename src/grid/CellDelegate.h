#pragma once

#include <QCache>
#include <QFont>
#include <QStyledItemDelegate>
#include <QTextLayout>

// How the grids paint and edit their cells: a cell that holds NULL (CellRole::IsNull) shows its
// text in the grey of placeholder text, and a text cell with a byte limit (CellRole::ByteLimit)
// gets a line editor that accepts at most that many code-page bytes. A long-text (Memo) cell that
// the grid lets the user edit gets a multi-line editor, taller than the row: Alt+Enter starts a
// new line, Enter commits, Escape drops the change.
//
// A cell's text is drawn as the style draws it, but shaped once: the text the style would draw
// (wrapped and elided to the cell) is kept laid out for the text, size, alignment and font it was
// made for, so that repainting a screen of long or Chinese texts costs about what a screen of
// numbers does. Cells with an icon or a check box, the focused cell (its frame is drawn over the
// text), an editor's frame, several lines shown in a tall row, or another style than Fusion or
// Windows are left to the style.
class CellDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const override;
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;

private:
    // A cell's text laid out for the cell's text area, as the style lays it out.
    struct TextKey {
        QString text;
        QSize size; // of the text area
        int alignment = 0;
        int direction = 0;
        int elide = 0;
        bool wrap = false;
        bool operator==(const TextKey&) const = default;
    };
    struct ShapedText {
        QTextLayout layout;      // the text as drawn (the lines shown, elided), shaped
        QPointF at;              // where it is drawn, from the area's top left
        bool styleDraws = false; // a text the style elides otherwise: left to it
    };
    friend size_t qHash(const TextKey& key, size_t seed) noexcept;
    // The laid-out text of `key`, made when it is not kept yet.
    const ShapedText& shaped(const TextKey& key, const QFont& font) const;

    mutable QCache<TextKey, ShapedText> m_texts{4096};
    mutable QFont m_textsFont; // the font the kept texts were laid out in
};
