#pragma once

#include <QString>

// Pure helpers that compose SQL text.

// A quoted identifier: the name between double quotes, every double quote inside doubled.
QString quoteIdentifier(const QString& name);

// A string literal: the text between single quotes, every single quote inside doubled.
QString quoteLiteral(const QString& text);

// Replaces parameter markers of user SQL. A colon outside '...', "..." and `...` that is not
// followed by a second colon starts a marker, which runs up to the next blank, CR, LF, comma,
// semicolon or ")" (or the end); each marker becomes '' (an empty string literal). A double
// colon outside quotes becomes one colon.
QString rewriteParameterMarkers(const QString& sql);
