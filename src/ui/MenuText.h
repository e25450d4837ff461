#pragma once

#include <QString>

// `text` as a menu entry shows it: each '&' written twice, so that a name that holds one (a
// column "R&D", a folder "A&B") shows whole rather than making the letter after it a shortcut.
inline QString menuEntryText(QString text) {
    return text.replace(QLatin1Char('&'), QStringLiteral("&&"));
}
