#pragma once

#include <QString>

#include <functional>
#include <optional>

class QAbstractItemView;

// The most a copy takes: beyond either bound nothing is copied and the user is told why (the
// export command writes any number of rows).
constexpr long long kMaxCopyCells = 200000;
constexpr long long kMaxCopyChars = 64LL * 1024 * 1024;

// The selected cells of `grid` as tab-separated text (ClipboardText.h): the rows and columns
// that hold a selected cell, in order, a cell among them that is not selected left empty; the
// current cell alone when nothing is selected. A windowed grid's selection is taken in source
// rows (WindowedGridView::sourceSelection()), also rows outside its window. Values are whole
// (CellRole::Value; the data grid reads rows not read yet), not what the cells show. With
// `withTitles` the first line holds the column titles. Returns nothing, and the reason in *why,
// when the selection holds more than kMaxCopyCells cells or its text more than kMaxCopyChars
// characters; no rows when there is no cell to copy.
struct CopiedCells {
    QString text;
    int rows = 0; // rows of values (the title line not counted)
    int columns = 0;
};
std::optional<CopiedCells> selectedCells(const QAbstractItemView& grid, bool withTitles,
                                         QString* why);

// Gives a grid the copy commands, in its context menu and as keys while it has the focus:
// "复制" (Ctrl+C) and "复制（含列名）" (Ctrl+Shift+C), the actions named <grid>Copy and
// <grid>CopyWithTitles after the grid's objectName. `report` is told what was copied, or why
// nothing was.
void addCopyCommands(QAbstractItemView* grid, std::function<void(const QString&)> report);
