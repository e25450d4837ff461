#include "rows/TablePaste.h"

#include "connection/AppError.h"
#include "connection/Connection.h"
#include "connection/SqliteMessage.h"
#include "connection/SqliteText.h"
#include "connection/Transaction.h"
#include "rows/CellKind.h"
#include "rows/TableDataset.h"

#include <QCoreApplication>
#include <QLocale>
#include <QRegularExpression>

#include <algorithm>

std::vector<QStringList> parsePastedText(const QString& text) {
    std::vector<QStringList> rows;
    QStringList row;
    QString field;
    bool fieldStarted = false; // the row has a field under way (also an empty one)
    qsizetype i = 0;
    const qsizetype n = text.size();
    auto endField = [&] {
        row << field;
        field.clear();
    };
    auto endRow = [&] {
        endField();
        rows.push_back(row);
        row.clear();
        fieldStarted = false;
    };
    while (i < n) {
        const QChar c = text[i];
        if (c == QLatin1Char('"') && field.isEmpty() && !fieldStarted) {
            // A quoted field: up to the closing quote; "" stands for one quote.
            ++i;
            while (i < n) {
                if (text[i] == QLatin1Char('"')) {
                    if (i + 1 < n && text[i + 1] == QLatin1Char('"')) {
                        field += QLatin1Char('"');
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                field += text[i++];
            }
            fieldStarted = true;
            continue;
        }
        if (c == QLatin1Char('\t')) {
            endField();
            fieldStarted = false;
            ++i;
            continue;
        }
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
            endRow();
            i += c == QLatin1Char('\r') && i + 1 < n && text[i + 1] == QLatin1Char('\n') ? 2 : 1;
            continue;
        }
        field += c;
        fieldStarted = true;
        ++i;
    }
    // A last row without its line break.
    if (fieldStarted || !field.isEmpty() || !row.isEmpty())
        endRow();
    return rows;
}

namespace {

QString number(long long n) {
    return QLocale(QLocale::Chinese, QLocale::China).toString(n);
}

// An X'..' literal (as the copy command writes a blob) as its bytes; nothing when it is not one.
std::optional<QByteArray> blobLiteral(const QString& text) {
    static const QRegularExpression hex(QStringLiteral("^[xX]'((?:[0-9A-Fa-f]{2})*)'$"));
    const QRegularExpressionMatch m = hex.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    return QByteArray::fromHex(m.captured(1).toLatin1());
}

// Sets one cell as typing (or the value panel) sets it.
void setCell(TableDataset& dataset, std::int64_t row, int column, const QString& text) {
    const CellKind kind = dataset.column(column).type.kind;
    if (isEditableKind(kind)) {
        dataset.setCellText(row, column, text);
        return;
    }
    if (kind != CellKind::Memo)
        if (const std::optional<QByteArray> bytes = blobLiteral(text)) {
            dataset.setCellValue(row, column, CellValue::fromBlob(*bytes));
            return;
        }
    // Typed back as it reads: the stored value (in whatever encoding) stays.
    if (text != valueText(dataset.cellValue(row, column)))
        dataset.setCellValue(row, column, CellValue::fromText(text));
}

// Where a paste failed.
struct Refusal {
    std::int64_t row = -1; // shown row
    int column = -1;       // visible column, -1 when the row as a whole was refused
    QString reason;
};

} // namespace

PasteResult pasteIntoTable(TableDataset& dataset, Connection& db, std::int64_t row, int column,
                           const std::vector<QStringList>& cells) {
    PasteResult result;
    if (cells.empty() || !dataset.isOpen())
        return result;
    if (dataset.isReadOnly())
        throw AppError(dataset.readOnlyReason());
    int width = 0;
    for (const QStringList& r : cells)
        width = std::max(width, static_cast<int>(r.size()));
    const long long total = static_cast<long long>(cells.size()) * width;
    if (total > kMaxPasteCells)
        throw AppError(QCoreApplication::translate(
                           "TablePaste", "粘贴的内容有 %1 个单元格，一次最多粘贴 %2 个；未粘贴")
                           .arg(number(total), number(kMaxPasteCells)));
    row = std::max<std::int64_t>(row, 0);
    column = std::clamp(column, 0, std::max(0, dataset.columnCount() - 1));
    const int columns = std::min(width, dataset.columnCount() - column);
    result.columns = columns;
    result.dropped = width - columns;
    // Rows still being counted are counted first where the paste may reach the table's end.
    if (!dataset.isComplete() &&
        row + static_cast<std::int64_t>(cells.size()) >= dataset.rowCount())
        dataset.loadAll();

    std::optional<Refusal> refusal;
    {
        Transaction transaction(db);
        for (size_t i = 0; i < cells.size() && !refusal; ++i) {
            const std::int64_t target = row + static_cast<std::int64_t>(i);
            int at = -1; // the column being set
            try {
                if (target < dataset.rowCount()) {
                    dataset.setCurrentRow(target);
                } else {
                    dataset.insertRow(TableDataset::InsertAt::End);
                    ++result.appended;
                }
                const QStringList& fields = cells[i];
                for (int c = 0; c < columns; ++c) {
                    at = column + c;
                    setCell(dataset, dataset.currentRow(), at,
                            c < fields.size() ? fields[c] : QString());
                }
                at = -1;
                dataset.post();
                ++result.rows;
            } catch (const AppError& e) {
                refusal = Refusal{target, at, explainedMessage(e)};
            }
        }
        if (!refusal) {
            transaction.commit();
            return result;
        }
        // The row as a whole was refused: the first of its cells that is refused alone names
        // the column.
        try {
            dataset.cancel();
        } catch (const AppError&) {
        }
        if (refusal->column < 0 && refusal->row < dataset.rowCount()) {
            try {
                const QStringList& fields = cells[static_cast<size_t>(refusal->row - row)];
                for (int c = 0; c < columns && refusal->column < 0; ++c) {
                    Transaction probe(db, QStringLiteral("paste_probe"));
                    try {
                        dataset.setCurrentRow(refusal->row);
                        setCell(dataset, refusal->row, column + c,
                                c < fields.size() ? fields[c] : QString());
                        dataset.post();
                    } catch (const AppError&) {
                        refusal->column = column + c;
                    }
                    dataset.cancel();
                    probe.rollback();
                }
            } catch (const AppError&) {
                // The column stays unknown; the reason still names what SQLite refused.
            }
        }
        transaction.rollback();
    }
    // The rows written meanwhile are gone again: the table is read anew, as it was shown.
    dataset.setView(dataset.orderColumn(), dataset.orderDirection(), dataset.filter());
    const QString rowText = QString::number(refusal->row + 1);
    throw AppError(
        refusal->column >= 0
            ? QCoreApplication::translate(
                  "TablePaste", "粘贴在第 %1 行“%2”列被拒绝：%3；整个粘贴已撤销，未写入任何内容")
                  .arg(rowText, readableName(dataset.column(refusal->column).name), refusal->reason)
            : QCoreApplication::translate(
                  "TablePaste", "粘贴在第 %1 行被拒绝：%2；整个粘贴已撤销，未写入任何内容")
                  .arg(rowText, refusal->reason));
}
