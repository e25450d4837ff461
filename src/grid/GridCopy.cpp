/*
 * Turns a grid's selection into tab-separated text and puts it on the clipboard. selectedCells()
 * brings the selection into ranges of source rows, reduces them to the columns and row spans they
 * touch, and then reads the values row by row. The text is a full rectangle of those rows and
 * columns, with empty fields where a cell was not selected. addCopyCommands() ties this to two
 * actions of the grid and reports the outcome through the caller's function.
 */
#include "grid/GridCopy.h"

#include "grid/CellRoles.h"
#include "rows/ClipboardText.h"
#include "rows/RowWindow.h"
#include "grid/WindowedGridView.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QItemSelectionModel>
#include <QLocale>

#include <algorithm>
#include <vector>

namespace {

// Marks the indexes from..to (inclusive) in `marks`.
void mark(std::vector<char>& marks, int from, int to) {
    for (int i = from; i <= to; ++i)
        marks[static_cast<size_t>(i)] = 1;
}

// Shows a busy cursor while a large copy runs.
class BusyCursor {
public:
    // The flag is kept so that the destructor takes back an override cursor only when one was set
    // here; Qt stacks these cursors, and each set needs its own restore.
    explicit BusyCursor(bool on) : m_on(on) {
        if (m_on)
            QApplication::setOverrideCursor(Qt::WaitCursor);
    }
    ~BusyCursor() {
        if (m_on)
            QApplication::restoreOverrideCursor();
    }
    // A copy would restore the cursor a second time.
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;

private:
    bool m_on;
};

// Groups the digits for the messages: 1234567 becomes 1,234,567.
QString number(long long n) {
    return QLocale(QLocale::Chinese, QLocale::China).toString(n);
}

} // namespace

// Three outcomes are kept apart: the copied cells, an empty CopiedCells (rows is 0) when there is
// nothing to copy, and nullopt with the reason in `why` when a limit is exceeded.
std::optional<CopiedCells> selectedCells(const QAbstractItemView& grid, bool withTitles,
                                         QString* why) {
    const QAbstractItemModel* model = grid.model();
    const QItemSelectionModel* selection = grid.selectionModel();
    if (!model || !selection)
        return CopiedCells{};
    // The selection in source rows: a windowed grid keeps it whatever its window shows.
    const auto* windowedGrid = dynamic_cast<const WindowedGridView*>(&grid);
    const auto* windowed = qobject_cast<const WindowedTableModel*>(model);
    std::vector<SourceRange> ranges;
    if (windowedGrid && windowed) {
        ranges = windowedGrid->sourceSelection();
    } else {
        for (const QItemSelectionRange& r : selection->selection())
            ranges.push_back(SourceRange{r.top(), r.bottom(), r.left(), r.right()});
    }
    // With nothing selected the current cell is copied alone; in a windowed model its window row
    // is first turned into a source row.
    if (ranges.empty() && grid.currentIndex().isValid()) {
        const QModelIndex c = grid.currentIndex();
        const std::int64_t row = windowed ? windowed->sourceRow(c.row()) : c.row();
        ranges.push_back(SourceRange{row, row, c.column(), c.column()});
    }
    if (ranges.empty())
        return CopiedCells{};
    // A plain model's rows are its own, counted in int as its selection gave them.
    auto plainIndex = [&](std::int64_t row, int col) {
        // A row past the model's end gives an invalid index, whose data is an empty text; the
        // comparison also comes before the cast to int.
        return row < model->rowCount() ? model->index(static_cast<int>(row), col) : QModelIndex();
    };
    auto value = [&](std::int64_t row, int col) {
        // The whole value is preferred to the displayed text, which serves only for a model that
        // has no CellRole::Value.
        const QVariant v = windowed ? windowed->sourceData(row, col, CellRole::Value)
                                    : plainIndex(row, col).data(CellRole::Value);
        if (v.isValid())
            return copiedValueText(v.value<CellValue>());
        return windowed ? windowed->sourceData(row, col, Qt::DisplayRole).toString()
                        : plainIndex(row, col).data().toString();
    };
    long long cells = 0;
    std::vector<char> columns(static_cast<size_t>(model->columnCount()), 0);
    std::vector<std::pair<std::int64_t, std::int64_t>> rowSpans;
    for (const SourceRange& r : ranges) {
        // Counted in 64 bits from the range bounds alone, so that a selection that is too large is
        // refused before any value is read.
        cells += static_cast<long long>(r.right - r.left + 1) * (r.bottom - r.top + 1);
        // mark() does not check its bounds, so the range is first cut to the model's columns; a
        // range wholly outside them marks nothing.
        mark(columns, std::max(r.left, 0), std::min(r.right, model->columnCount() - 1));
        rowSpans.emplace_back(r.top, r.bottom);
    }
    if (cells > kMaxCopyCells) {
        if (why)
            *why = QCoreApplication::translate("GridCopy",
                                               "选中了 %1 个单元格，一次最多复制 %2 个；未复制")
                       .arg(number(cells), number(kMaxCopyCells));
        return std::nullopt;
    }
    // The rows that hold a selected cell, in order, each once.
    std::sort(rowSpans.begin(), rowSpans.end());
    std::vector<std::pair<std::int64_t, std::int64_t>> rows;
    for (const auto& span : rowSpans) {
        // Spans that overlap or touch become one: (2,4), (3,6), (7,9), (12,12) give (2,9) and
        // (12,12). The maximum matters when a span lies inside the one before it, as (2,3) in
        // (1,10).
        if (!rows.empty() && span.first <= rows.back().second + 1)
            rows.back().second = std::max(rows.back().second, span.second);
        else
            rows.push_back(span);
    }
    const BusyCursor busy(cells > 10000);
    // A single range covers each row and column gathered from it, so its cells need no test; with
    // several, each cell is looked up in the ranges.
    const bool oneRange = ranges.size() == 1;
    auto selected = [&](std::int64_t row, int col) {
        return std::any_of(ranges.begin(), ranges.end(), [&](const SourceRange& r) {
            return row >= r.top && row <= r.bottom && col >= r.left && col <= r.right;
        });
    };
    TsvText out;
    CopiedCells copied;
    copied.columns = static_cast<int>(std::count(columns.begin(), columns.end(), 1));
    qsizetype chars = 0;
    if (withTitles) {
        QStringList titles;
        for (size_t c = 0; c < columns.size(); ++c)
            if (columns[c])
                titles << model->headerData(static_cast<int>(c), Qt::Horizontal).toString();
        // The title row counts neither in copied.rows nor towards the character limit.
        out.addRow(titles);
    }
    for (const auto& span : rows) {
        for (std::int64_t r = span.first; r <= span.second; ++r) {
            QStringList fields;
            for (size_t c = 0; c < columns.size(); ++c) {
                if (!columns[c])
                    continue;
                const int col = static_cast<int>(c);
                // A cell outside the selection still takes a field, so that columns line up: with
                // only the first cell of row 1 and the second of row 2 selected, the rows are "a",
                // "" and "", "b".
                fields << (oneRange || selected(r, col) ? value(r, col) : QString());
                chars += fields.back().size();
            }
            // Checked once a row, before the row is added; over the limit the whole copy is
            // dropped, never cut short.
            if (chars > kMaxCopyChars) {
                if (why)
                    *why = QCoreApplication::translate(
                               "GridCopy", "选中的值超过 %1 个字符，一次最多复制这么多；未复制")
                               .arg(number(kMaxCopyChars));
                return std::nullopt;
            }
            out.addRow(fields);
            ++copied.rows;
        }
    }
    copied.text = out.text();
    return copied;
}

void addCopyCommands(QAbstractItemView* grid, std::function<void(const QString&)> report) {
    auto copy = [grid, report](bool withTitles) {
        QString why;
        const std::optional<CopiedCells> copied = selectedCells(*grid, withTitles, &why);
        if (!copied) {
            report(why);
            return;
        }
        // Nothing to copy: the clipboard keeps what it holds and nothing is reported.
        if (copied->rows == 0)
            return;
        QGuiApplication::clipboard()->setText(copied->text);
        report(withTitles
                   ? QCoreApplication::translate("GridCopy", "已复制 %1 行 × %2 列（含列名）")
                         .arg(number(copied->rows), number(copied->columns))
                   : QCoreApplication::translate("GridCopy", "已复制 %1 行 × %2 列")
                         .arg(number(copied->rows), number(copied->columns)));
    };
    auto add = [grid](const QString& suffix, const QString& text, const QKeySequence& keys) {
        auto* action = new QAction(text, grid);
        // The action's name is built from the grid's, so the grid's object name must be set before
        // addCopyCommands() is called.
        action->setObjectName(grid->objectName() + suffix);
        action->setShortcut(keys);
        // The keys work only while the grid or a child of it has the focus, so several grids in
        // one window can use the same ones.
        action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        grid->addAction(action);
        return action;
    };
    QAction* plain = add(QStringLiteral("Copy"), QCoreApplication::translate("GridCopy", "复制"),
                         QKeySequence::Copy);
    QAction* titled = add(QStringLiteral("CopyWithTitles"),
                          QCoreApplication::translate("GridCopy", "复制（含列名）"),
                          QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_C));
    // With the grid as context and as the actions' parent, the captured pointer is not used after
    // the grid is gone.
    QObject::connect(plain, &QAction::triggered, grid, [copy] { copy(false); });
    QObject::connect(titled, &QAction::triggered, grid, [copy] { copy(true); });
    // A grid with a context menu of its own shows these actions there.
    if (grid->contextMenuPolicy() == Qt::DefaultContextMenu)
        grid->setContextMenuPolicy(Qt::ActionsContextMenu);
}
