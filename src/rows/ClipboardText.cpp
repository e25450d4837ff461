/*
 * Turns cell values into text and joins them into tab-separated rows, quoting fields so that their
 * own tabs and line breaks do not split them.
 */
#include "rows/ClipboardText.h"

#include "rows/CellKind.h"

QString copiedValueText(const CellValue& value) {
    if (value.type == CellValue::Type::Blob)
        return QStringLiteral("X'") + QString::fromLatin1(value.bytes.toHex().toUpper()) +
               QLatin1Char('\'');
    return valueText(value);
}

QString tsvField(const QString& text) {
    const bool quoted = text.contains(QLatin1Char('\t')) || text.contains(QLatin1Char('\n')) ||
                        text.contains(QLatin1Char('\r')) || text.contains(QLatin1Char('"'));
    if (!quoted)
        return text;
    QString out = text;
    // Inner quotes are doubled before the outer ones go on: a"b becomes "a""b".
    out.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + out + QLatin1Char('"');
}

void TsvText::addRow(const QStringList& fields) {
    // A flag, since m_text is still empty after a first row of one empty field.
    if (m_hasRows)
        m_text += QLatin1Char('\n');
    m_hasRows = true;
    for (qsizetype i = 0; i < fields.size(); ++i) {
        if (i > 0)
            m_text += QLatin1Char('\t');
        m_text += tsvField(fields[i]);
    }
}
