#include "views/GridCopy.h"

#include "views/CellRoles.h"
#include "views/ClipboardText.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QItemSelectionModel>
#include <QLocale>

#include <algorithm>
#include <vector>

namespace {

QString cellText(const QModelIndex& index) {
    const QVariant v = index.data(CellRole::Value);
    return v.isValid() ? copiedValueText(v.value<CellValue>()) : index.data().toString();
}

// Marks the indexes from..to (inclusive) in `marks`.
void mark(std::vector<char>& marks, int from, int to) {
    for (int i = from; i <= to; ++i)
        marks[static_cast<size_t>(i)] = 1;
}

// Shows a busy cursor while a large copy runs.
class BusyCursor {
public:
    explicit BusyCursor(bool on) : m_on(on) {
        if (m_on)
            QApplication::setOverrideCursor(Qt::WaitCursor);
    }
    ~BusyCursor() {
        if (m_on)
            QApplication::restoreOverrideCursor();
    }
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;

private:
    bool m_on;
};

QString number(long long n) {
    return QLocale(QLocale::Chinese, QLocale::China).toString(n);
}

} // namespace

std::optional<CopiedCells> selectedCells(const QAbstractItemView& grid, bool withTitles,
                                         QString* why) {
    const QAbstractItemModel* model = grid.model();
    const QItemSelectionModel* selection = grid.selectionModel();
    if (!model || !selection)
        return CopiedCells{};
    QItemSelection ranges = selection->selection();
    if (ranges.isEmpty() && grid.currentIndex().isValid())
        ranges.select(grid.currentIndex(), grid.currentIndex());
    if (ranges.isEmpty())
        return CopiedCells{};
    long long cells = 0;
    std::vector<char> rows(static_cast<size_t>(model->rowCount()), 0);
    std::vector<char> columns(static_cast<size_t>(model->columnCount()), 0);
    for (const QItemSelectionRange& r : ranges) {
        cells += static_cast<long long>(r.width()) * r.height();
        mark(rows, r.top(), r.bottom());
        mark(columns, r.left(), r.right());
    }
    if (cells > kMaxCopyCells) {
        if (why)
            *why = QStringLiteral("选中了 %1 个单元格，一次最多复制 %2 个；未复制")
                       .arg(number(cells), number(kMaxCopyCells));
        return std::nullopt;
    }
    const BusyCursor busy(cells > 10000);
    const bool oneRange = ranges.size() == 1;
    TsvText out;
    CopiedCells copied;
    copied.columns = static_cast<int>(std::count(columns.begin(), columns.end(), 1));
    qsizetype chars = 0;
    if (withTitles) {
        QStringList titles;
        for (size_t c = 0; c < columns.size(); ++c)
            if (columns[c])
                titles << model->headerData(static_cast<int>(c), Qt::Horizontal).toString();
        out.addRow(titles);
    }
    for (size_t r = 0; r < rows.size(); ++r) {
        if (!rows[r])
            continue;
        QStringList fields;
        for (size_t c = 0; c < columns.size(); ++c) {
            if (!columns[c])
                continue;
            const QModelIndex index = model->index(static_cast<int>(r), static_cast<int>(c));
            fields << (oneRange || ranges.contains(index) ? cellText(index) : QString());
            chars += fields.back().size();
        }
        if (chars > kMaxCopyChars) {
            if (why)
                *why = QStringLiteral("选中的值超过 %1 个字符，一次最多复制这么多；未复制")
                           .arg(number(kMaxCopyChars));
            return std::nullopt;
        }
        out.addRow(fields);
        ++copied.rows;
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
        if (copied->rows == 0)
            return;
        QGuiApplication::clipboard()->setText(copied->text);
        report(QStringLiteral("已复制 %1 行 × %2 列%3")
                   .arg(number(copied->rows), number(copied->columns),
                        withTitles ? QStringLiteral("（含列名）") : QString()));
    };
    auto add = [grid](const QString& suffix, const QString& text, const QKeySequence& keys) {
        auto* action = new QAction(text, grid);
        action->setObjectName(grid->objectName() + suffix);
        action->setShortcut(keys);
        action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        grid->addAction(action);
        return action;
    };
    QAction* plain = add(QStringLiteral("Copy"), QStringLiteral("复制"), QKeySequence::Copy);
    QAction* titled = add(QStringLiteral("CopyWithTitles"), QStringLiteral("复制（含列名）"),
                          QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_C));
    QObject::connect(plain, &QAction::triggered, grid, [copy] { copy(false); });
    QObject::connect(titled, &QAction::triggered, grid, [copy] { copy(true); });
    // A grid with a context menu of its own shows these actions there.
    if (grid->contextMenuPolicy() == Qt::DefaultContextMenu)
        grid->setContextMenuPolicy(Qt::ActionsContextMenu);
}
