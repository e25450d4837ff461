#pragma once

#include <QStyledItemDelegate>

// How the grids paint and edit their cells: a cell that holds NULL (CellRole::IsNull) shows its
// text in the grey of placeholder text, and a text cell with a byte limit (CellRole::ByteLimit)
// gets a line editor that accepts at most that many code-page bytes. A long-text (Memo) cell that
// the grid lets the user edit gets a multi-line editor, taller than the row: Alt+Enter starts a
// new line, Enter commits, Escape drops the change.
class CellDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const override;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;
};
