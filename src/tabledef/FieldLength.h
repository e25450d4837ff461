#pragma once

#include <QString>

#include <optional>

// The length of a VARCHAR column as typed in the length dialog: a decimal whole number from 1 to
// 2147483647, blanks around it ignored (no sign, no other base). Nothing when the text is not
// such a number. Throws nothing.
std::optional<int> parseFieldLength(const QString& text);

// The refusal shown for a length text that is not such a number:
// "'" + text + "' is not a valid integer value".
QString invalidIntegerMessage(const QString& text);
