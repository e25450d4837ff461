#pragma once

#include <QString>
#include <QStringView>

// The most a cell editor of the grid takes at once: characters in all (the line editor holds no
// more than 32,767), and characters of one line (a longer line is laid out again at each key, and
// a word that long is wrapped in time that grows with its square). A longer text is edited in the
// value panel.
constexpr qsizetype kCellEditorChars = 32000;
constexpr qsizetype kCellEditorLineChars = 8 * 1024;

// The characters of the longest line of `text` (lines end with CR, LF, U+2028 or U+2029).
qsizetype longestLineLength(QStringView text);
// Why a cell editor of the grid does not take `text` (for the status bar), or nothing when it
// does: more than kCellEditorChars characters, or a line longer than kCellEditorLineChars.
QString tooLongForCellEditor(QStringView text);
