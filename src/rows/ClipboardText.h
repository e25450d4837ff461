#pragma once

#include "connection/ResultSet.h"

#include <QString>
#include <QStringList>

// A value as the copy command writes it: NULL as nothing, numbers as digits, text whole (read as
// valueText() reads it: UTF-8, else GB18030 where that reads cleanly), a blob as X'…' with its
// bytes in hexadecimal (as SQL writes a blob). Never throws.
QString copiedValueText(const CellValue& value);

// One field of tab-separated text as spreadsheets read it: a text holding a tab, a line break
// or a double quote is put between double quotes with each double quote doubled; any other text
// stands as it is. Never throws.
QString tsvField(const QString& text);

// Tab-separated text built row by row: fields (tsvField() applied) joined by tabs, rows by a line
// feed.
class TsvText {
public:
    void addRow(const QStringList& fields);
    const QString& text() const { return m_text; }

private:
    QString m_text;
    bool m_hasRows = false;
};
