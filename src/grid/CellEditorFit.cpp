/*
 * Measures a text against the cell editor's two limits and words the message for the first one
 * exceeded; an empty string means the text fits.
 */
#include "grid/CellEditorFit.h"

#include <QCoreApplication>

#include <algorithm>

qsizetype longestLineLength(QStringView text) {
    qsizetype longest = 0;
    qsizetype line = 0;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        // CR LF ends two lines, the second empty, which cannot raise the maximum: "ab\r\ncde"
        // gives 2, 0, then 3.
        if (u == u'\n' || u == u'\r' || u == 0x2028 || u == 0x2029) {
            longest = std::max(longest, line);
            line = 0;
        } else {
            ++line;
        }
    }
    // The last line has no end mark, so the loop has not compared it yet.
    return std::max(longest, line);
}

QString tooLongForCellEditor(QStringView text) {
    if (text.size() > kCellEditorChars)
        return QCoreApplication::translate(
                   "CellEditorFit",
                   "这个值有 %1 个字符，超过了单元格编辑框的 %2 个；已在值面板中打开")
            .arg(text.size())
            .arg(kCellEditorChars);
    const qsizetype line = longestLineLength(text);
    if (line > kCellEditorLineChars)
        return QCoreApplication::translate("CellEditorFit",
                                           "这个值有一行长 %1 个字符，超过了单元格编辑框一行的 %2 "
                                           "个；已在值面板中打开")
            .arg(line)
            .arg(kCellEditorLineChars);
    return {};
}
