#pragma once

#include "rows/RowSource.h"

#include <QString>
#include <QStringList>

// The filters a user types into the data tab, as SQL with bound values (the typed text never
// becomes SQL text; column names are written as quoted identifiers).

// Rows with a cell in one of `columns` that contains `text` (ASCII letters without regard to
// case, every other character exactly), the cell read as its text. Empty text: an empty filter.
RowFilter containsFilter(const QStringList& columns, const QString& text);

// What the user typed into the filter box for `columns` (one column, or every visible one):
//   - a comparison: "= 5", "> 2.5", "<= 'abc'", "<> x", "!= 7", "= NULL" (IS NULL), "<> NULL"
//     (IS NOT NULL); the value is a number when it reads as one, text otherwise (quotes make a
//     number text); over several columns a row matches when one of its cells does. With = and
//     <>, a typed number equals a stored text when the texts are equal ("= 007" finds '007', not
//     '7') and a stored number when the numbers are equal;
//   - anything else, spaces alone too: the cells contain that text (containsFilter).
// Empty text gives an empty filter. Throws AppError for a comparison without a value, or NULL
// with an operator other than = and <>.
RowFilter parseRowFilter(const QString& typed, const QStringList& columns);
