/*
 * Maps declared column types to cell kinds and converts values between storage, grid and editor.
 * cellTypeOf() settles kind and byte limit from the declaration; displayText(), editText() and
 * parseCellText() then branch on that CellType, the first two also on the type of the stored
 * value, since SQLite lets a column hold values of other types. The functions for display and
 * editing come in two forms, one reading from a ResultSet and one taking a CellValue, which have
 * to be kept in step. layoutColumns() applies cellTypeOf() to the columns of a result and sets the
 * key column apart.
 */
#include "rows/CellKind.h"

#include "connection/AppError.h"
#include "connection/SqliteText.h"

#include <QDate>
#include <QDateTime>
#include <QSet>
#include <QTime>

#include <algorithm>

namespace {

// One row of kKinds. cellTypeOf() compares the whole word, ignoring case, so DATE does not match
// DATETIME and the order of the rows does not matter.
struct KindName {
    const char* word;
    CellKind kind;
    bool sized; // the number inside the parenthesis is a byte limit
};

// Words of declared types that name a kind; anything else is text of at most 255 bytes.
const KindName kKinds[] = {
    {"VARCHAR", CellKind::Text, true},       {"CHAR", CellKind::Text, true},
    {"VARCHAR2", CellKind::Text, true},      {"NVARCHAR", CellKind::WideText, true},
    {"NCHAR", CellKind::WideText, true},     {"NVARCHAR2", CellKind::WideText, true},
    {"WIDETEXT", CellKind::WideText, false}, {"WIDESTRING", CellKind::WideText, false},
    {"NUMERIC", CellKind::Number, true},     {"INTEGER", CellKind::Integer, false},
    {"INT", CellKind::Integer, false},       {"FLOAT", CellKind::Number, false},
    {"REAL", CellKind::Number, false},       {"CURRENCY", CellKind::Money, false},
    {"FINANCIAL", CellKind::Money, false},   {"MONEY", CellKind::Money, false},
    {"BOOLEAN", CellKind::Boolean, false},   {"LOGICAL", CellKind::Boolean, false},
    {"DATE", CellKind::Date, false},         {"TIME", CellKind::Time, false},
    {"DATETIME", CellKind::DateTime, false}, {"TIMESTAMP", CellKind::DateTime, false},
    {"CLOB", CellKind::Memo, false},         {"MEMO", CellKind::Memo, false},
    {"TEXT", CellKind::Memo, false},         {"LONGTEXT", CellKind::Memo, false},
    {"BLOB", CellKind::Blob, false},         {"GRAPHIC", CellKind::Graphic, false},
};

// Used for an unknown word, for an empty declaration and for a sized type without a usable length.
const CellType kDefaultText{CellKind::Text, 255};

// The words for the message of invalid(); Number and Money share one.
QString kindWord(CellKind kind) {
    switch (kind) {
    case CellKind::Integer:
        return QStringLiteral("integer");
    case CellKind::Number:
    case CellKind::Money:
        return QStringLiteral("floating point");
    case CellKind::Boolean:
        return QStringLiteral("boolean");
    case CellKind::Date:
        return QStringLiteral("date");
    case CellKind::Time:
        return QStringLiteral("time");
    case CellKind::DateTime:
        return QStringLiteral("date and time");
    default:
        return QStringLiteral("text");
    }
}

// Never returns, so the cases of parseCellText() can call it without a break or return after it.
[[noreturn]] void invalid(const QString& typed, CellKind kind) {
    throw AppError(QLatin1Char('\'') + typed + QStringLiteral("' is not a valid ") +
                   kindWord(kind) + QStringLiteral(" value"));
}

} // namespace

QString valueText(const CellValue& v) {
    switch (v.type) {
    case CellValue::Type::Null:
        return {};
    case CellValue::Type::Integer:
        return QString::number(v.integer);
    case CellValue::Type::Real:
        // Fifteen significant digits hide the noise of binary fractions: 0.1 + 0.2 gives "0.3",
        // not "0.30000000000000004".
        return QString::number(v.real, 'g', 15);
    default:
        return readableText(v.bytes).text;
    }
}

namespace {

// Text of at most maxBytes code-page bytes from stored bytes (UTF-8, or GB18030 where they are
// not UTF-8), decoding only the prefix that can matter: a character takes at most four bytes for
// two code-page bytes, and never fewer bytes than code-page bytes.
QString cutText(QByteArrayView bytes, int maxBytes) {
    // Bytes that fit the limit as stored also fit it in the code page, so they need no counting.
    if (maxBytes <= 0 || bytes.size() <= maxBytes)
        return readableText(bytes).text;
    // For a limit of 10 the prefix is 24 bytes: five characters of four bytes fill the limit with
    // 20 of them, and the 4 more leave room for a character cut at the end of the prefix.
    return cutToCodePageLength(readablePrefix(bytes, qsizetype{2} * maxBytes + 4).text, maxBytes);
}

// What a grid shows of a stored text or blob of any length: at most kShownBytes of it (cut at a
// character boundary, "…" marking the cut), so that a cell of megabytes costs what a short one
// does.
constexpr qsizetype kShownBytes = 1024;

QString shownText(QByteArrayView bytes) {
    bool cut = false;
    QString text = readablePrefix(bytes, kShownBytes, &cut).text;
    if (cut)
        text += QChar(0x2026);
    return text;
}

// The first line of what shownText() shows ("…" marking a cut).
QString firstLineText(QByteArrayView bytes) {
    QString text = shownText(bytes);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c == u'\r' || c == u'\n' || c == 0x2028 || c == 0x2029) {
            // Cuts off the line end and all after it, including a "…" that shownText() may have
            // added, so the result has one mark at the end: "a\nb" becomes "a…".
            text.truncate(i);
            text += QChar(0x2026);
            break;
        }
    }
    return text;
}

// Any number other than 0 is True. Stored text is shown as it stands and NULL as empty.
QString booleanText(const CellValue& v) {
    if (v.type == CellValue::Type::Integer)
        return v.integer != 0 ? QStringLiteral("True") : QStringLiteral("False");
    if (v.type == CellValue::Type::Real)
        return v.real != 0 ? QStringLiteral("True") : QStringLiteral("False");
    return valueText(v);
}

// The default stands for Graphic; callers pass only Memo, Blob or Graphic.
QString placeholder(CellKind kind) {
    switch (kind) {
    case CellKind::Memo:
        return QStringLiteral("(MEMO)");
    case CellKind::Blob:
        return QStringLiteral("(BLOB)");
    default:
        return QStringLiteral("(GRAPHIC)");
    }
}

} // namespace

// Splits the declaration at the first parenthesis: "varchar(20)" gives Text with a limit of 20,
// "NVARCHAR(20)" gives WideText without one, and "NUMERIC(10,2)" gives Number.
CellType cellTypeOf(const QString& declType) {
    QString word = declType.trimmed();
    int length = -1;
    const qsizetype open = word.indexOf(QLatin1Char('('));
    if (open >= 0) {
        const qsizetype close = word.indexOf(QLatin1Char(')'), open);
        // Without a closing parenthesis the rest of the text is taken.
        QString inside = word.mid(open + 1, close < 0 ? -1 : close - open - 1);
        // NUMERIC(p,s): the precision is the length
        inside = inside.section(QLatin1Char(','), 0, 0).trimmed();
        bool ok = false;
        const int n = inside.toInt(&ok);
        // Zero, a negative number or a word such as MAX leaves `length` at -1, as if none were
        // written.
        if (ok && n > 0)
            length = n;
        word = word.left(open).trimmed();
    }
    for (const KindName& k : kKinds) {
        if (word.compare(QLatin1String(k.word), Qt::CaseInsensitive) != 0)
            continue;
        if (!k.sized)
            return {k.kind, 0};
        if (length < 0) // a sized type written without its length
            return kDefaultText;
        // Only Text carries its limit on; for the other sized kinds the number just has to be
        // there, and maxBytes 0 means no limit.
        return {k.kind, k.kind == CellKind::Text ? length : 0};
    }
    return kDefaultText;
}

// Counts one byte for ASCII and two for any other character. A surrogate pair is one character and
// counts two in all, so "a中" is 3.
int codePageLength(QStringView text) {
    int n = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c.unicode() < 0x80)
            n += 1;
        else if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            n += 2;
            ++i;
        } else
            n += 2;
    }
    return n;
}

// Has to charge the same costs as codePageLength(), or text cut here could measure longer than the
// limit there. "a中文" with a limit of 4 becomes "a中": the third character would bring the count
// from 3 to 5. A surrogate pair is kept or dropped whole.
QString cutToCodePageLength(QStringView text, int maxBytes) {
    int n = 0;
    qsizetype i = 0;
    while (i < text.size()) {
        const QChar c = text[i];
        const bool pair =
            c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate();
        const int cost = c.unicode() < 0x80 ? 1 : 2;
        if (n + cost > maxBytes)
            break;
        n += cost;
        i += pair ? 2 : 1;
    }
    return text.first(i).toString();
}

bool isEditableKind(CellKind kind) {
    return kind != CellKind::Memo && kind != CellKind::Blob && kind != CellKind::Graphic;
}

bool isNumericKind(CellKind kind) {
    return kind == CellKind::Integer || kind == CellKind::Number || kind == CellKind::Money;
}

// The kinds shown as a placeholder, Memo included, and not only Blob.
bool isBlobKind(CellKind kind) {
    return !isEditableKind(kind);
}

// The kind decides first, so a memo or blob column shows its placeholder whatever the cell holds.
// Text and blob values are then cut to the column's limit or to kShownBytes, and only truth values
// and money need the CellValue form.
QString displayText(const CellType& type, const ResultSet& rows, std::int64_t row, int col) {
    switch (type.kind) {
    case CellKind::Memo:
    case CellKind::Blob:
    case CellKind::Graphic:
        return placeholder(type.kind);
    default:
        break;
    }
    const ResultSet::Type t = rows.type(row, col);
    if (t == ResultSet::Type::Text || t == ResultSet::Type::Blob) {
        const QByteArrayView bytes = rows.bytes(row, col);
        return type.kind == CellKind::Text && type.maxBytes > 0 ? cutText(bytes, type.maxBytes)
                                                                : shownText(bytes);
    }
    if (type.kind == CellKind::Boolean || type.kind == CellKind::Money)
        return displayText(type, rows.value(row, col));
    return rows.text(row, col);
}

// Money is not sent through displayText(), whose two decimals would replace the stored digits once
// the edit is saved.
QString editText(const CellType& type, const ResultSet& rows, std::int64_t row, int col) {
    // The editor starts with the whole value, however long; a text cell with a byte limit with
    // what the limit lets it hold.
    if (type.kind == CellKind::Text || isBlobKind(type.kind))
        return displayText(type, rows, row, col);
    if (type.kind == CellKind::Boolean)
        return displayText(type, rows.value(row, col));
    const ResultSet::Type t = rows.type(row, col);
    if (t == ResultSet::Type::Text || t == ResultSet::Type::Blob)
        return readableText(rows.bytes(row, col)).text;
    return rows.text(row, col);
}

// The same choices as the ResultSet form above, for a value already at hand.
QString displayText(const CellType& type, const CellValue& value) {
    switch (type.kind) {
    case CellKind::Memo:
    case CellKind::Blob:
    case CellKind::Graphic:
        return placeholder(type.kind);
    case CellKind::Text:
        if (value.type == CellValue::Type::Text || value.type == CellValue::Type::Blob)
            return type.maxBytes > 0 ? cutText(value.bytes, type.maxBytes) : shownText(value.bytes);
        return valueText(value);
    case CellKind::Boolean:
        return booleanText(value);
    case CellKind::Money:
        // Money shows two decimals even when stored as an integer: 5 becomes "5.00". Text in a
        // money column is shown unformatted.
        if (value.type == CellValue::Type::Integer)
            return QString::number(static_cast<double>(value.integer), 'f', 2);
        if (value.type == CellValue::Type::Real)
            return QString::number(value.real, 'f', 2);
        return valueText(value);
    default:
        if (value.type == CellValue::Type::Text || value.type == CellValue::Type::Blob)
            return shownText(value.bytes);
        return valueText(value);
    }
}

// Goes by the stored type, not the declared one: a blob gets the placeholder, text its first line,
// and numbers are shown in full.
QString memoCellText(const ResultSet& rows, std::int64_t row, int col) {
    switch (rows.type(row, col)) {
    case ResultSet::Type::Blob:
        return placeholder(CellKind::Blob);
    case ResultSet::Type::Text:
        return firstLineText(rows.bytes(row, col));
    default:
        return rows.text(row, col);
    }
}

QString memoCellText(const CellValue& value) {
    switch (value.type) {
    case CellValue::Type::Blob:
        return placeholder(CellKind::Blob);
    case CellValue::Type::Text:
        return firstLineText(value.bytes);
    default:
        return valueText(value);
    }
}

// A truth value is edited as "True" or "False", which parseCellText() reads back.
QString editText(const CellType& type, const CellValue& value) {
    if (type.kind == CellKind::Money)
        return valueText(value);
    if (type.kind == CellKind::Text || type.kind == CellKind::Boolean || isBlobKind(type.kind))
        return displayText(type, value);
    return valueText(value);
}

// The reverse of editText(): checks what was typed and brings it into one stored form, or throws
// AppError. Text kinds keep the blanks around the input; the others are read from the trimmed
// text.
CellValue parseCellText(const CellType& type, const QString& typed) {
    const QString t = typed.trimmed();
    // An empty number, money, truth-value, date or time cell holds no value at all; the empty
    // text would sort and sum as text in such a column.
    if (t.isEmpty() && type.kind != CellKind::Text && type.kind != CellKind::WideText)
        return CellValue::null();
    switch (type.kind) {
    // Text over the limit is cut without an error.
    case CellKind::Text:
        return CellValue::fromText(type.maxBytes > 0 ? cutToCodePageLength(typed, type.maxBytes)
                                                     : typed);
    case CellKind::WideText:
        return CellValue::fromText(typed);
    case CellKind::Integer: {
        bool ok = false;
        const qlonglong v = t.toLongLong(&ok);
        if (!ok)
            invalid(typed, type.kind);
        // Written anew from the number, so "+007" is stored as "7". The value is handed over as
        // text, as for the other kinds except Boolean.
        return CellValue::fromText(QString::number(v));
    }
    case CellKind::Number:
    case CellKind::Money: {
        QString n = t;
        // A single comma without a point is read as the decimal sign: "3,5" becomes "3.5".
        // "1,234.5" and "1,2,3" keep their commas and are refused below.
        if (n.count(QLatin1Char(',')) == 1 && !n.contains(QLatin1Char('.')))
            n.replace(QLatin1Char(','), QLatin1Char('.'));
        bool ok = false;
        n.toDouble(&ok); // QString::toDouble reads the C locale: "." only
        if (!ok)
            invalid(typed, type.kind);
        // Keeps the digits as typed, since printing the double again could change or shorten them.
        return CellValue::fromText(n);
    }
    // Gives the integers 1 and 0, which booleanText() shows as True and False.
    case CellKind::Boolean: {
        static const QStringList yes = {QStringLiteral("true"), QStringLiteral("yes"),
                                        QStringLiteral("1"), QStringLiteral("t"),
                                        QStringLiteral("y")};
        static const QStringList no = {QStringLiteral("false"), QStringLiteral("no"),
                                       QStringLiteral("0"), QStringLiteral("f"),
                                       QStringLiteral("n")};
        if (yes.contains(t, Qt::CaseInsensitive))
            return CellValue::fromInteger(1);
        if (no.contains(t, Qt::CaseInsensitive))
            return CellValue::fromInteger(0);
        invalid(typed, type.kind);
    }
    case CellKind::Date: {
        // Accepts "2024-3-5" and stores "2024-03-05": with leading zeros the text sorts by date. A
        // day that does not exist, such as 2024-2-30, is refused.
        const QDate d = QDate::fromString(t, QStringLiteral("yyyy-M-d"));
        if (!d.isValid())
            invalid(typed, type.kind);
        return CellValue::fromText(d.toString(QStringLiteral("yyyy-MM-dd")));
    }
    case CellKind::Time: {
        // Seconds may be left out and a fraction may be given, but the fraction is not stored:
        // "7:05" becomes "07:05:00" and "7:05:03.250" becomes "07:05:03".
        QTime tm = QTime::fromString(t, QStringLiteral("H:m:s"));
        if (!tm.isValid())
            tm = QTime::fromString(t, QStringLiteral("H:m"));
        if (!tm.isValid())
            tm = QTime::fromString(t, QStringLiteral("H:m:s.z"));
        if (!tm.isValid())
            invalid(typed, type.kind);
        return CellValue::fromText(tm.toString(QStringLiteral("hh:mm:ss")));
    }
    case CellKind::DateTime: {
        QString s = t;
        s.replace(QLatin1Char('T'), QLatin1Char(' '));
        QDateTime dt;
        // A format has to match the whole input, so each shape of input needs its own entry.
        // "2024-3-5T7:05" fits the third and is stored as "2024-03-05 07:05:00.000"; a date alone
        // gets midnight.
        for (const char* f : {"yyyy-M-d H:m:s.z", "yyyy-M-d H:m:s", "yyyy-M-d H:m", "yyyy-M-d"}) {
            dt = QDateTime::fromString(s, QLatin1String(f));
            if (dt.isValid())
                break;
        }
        if (!dt.isValid())
            invalid(typed, type.kind);
        return CellValue::fromText(dt.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz")));
    }
    case CellKind::Memo:
    case CellKind::Blob:
    case CellKind::Graphic:
        break;
    }
    throw AppError(QStringLiteral("This cell cannot be edited"));
}

namespace {

// Lays out the columns of `rows`; `isKey` tells the hidden ones (the last of them is the key).
template <typename IsKey> ColumnLayout layout(const ResultSet& rows, IsKey isKey) {
    ColumnLayout out;
    // Holds the names given out so far in folded case, so that "ID" and "id" clash.
    QSet<QString> taken;
    for (int i = 0; i < rows.columnCount(); ++i) {
        const ResultColumn& c = rows.column(i);
        if (isKey(i, c)) {
            out.keyColumn = i;
            continue;
        }
        QString name = c.name;
        // Numbers are tried until the name is free. For the columns id, ID and id_1 the names are
        // "id", "ID_1" and "id_1_1", because the second has already taken the third's name.
        for (int n = 1; taken.contains(name.toCaseFolded()); ++n)
            name = c.name + QLatin1Char('_') + QString::number(n);
        taken.insert(name.toCaseFolded());
        // Keeps the index in the result, which differs from the place in out.columns for columns
        // after a hidden one.
        out.columns.push_back(VisibleColumn{i, name, cellTypeOf(c.declType)});
    }
    return out;
}

} // namespace

// Finds the key by its name, so each column called rowid in any case is hidden.
ColumnLayout layoutColumns(const ResultSet& rows) {
    const QString rowid = QStringLiteral("rowid");
    return layout(rows, [&](int, const ResultColumn& c) {
        return c.name.compare(rowid, Qt::CaseInsensitive) == 0;
    });
}

// Finds the key by its index: a column named rowid stays visible unless it is that one, and an
// index outside the result hides nothing.
ColumnLayout layoutColumns(const ResultSet& rows, int keyColumn) {
    return layout(rows, [keyColumn](int i, const ResultColumn&) { return i == keyColumn; });
}
