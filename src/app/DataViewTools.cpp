#include "app/DataViewTools.h"

#include "app/ColumnFilterBar.h"

#include "app/LongOperation.h"
#include "connection/AppError.h"
#include "connection/SqliteMessage.h"
#include "grid/TableGridView.h"
#include "rows/RowFilters.h"
#include "rows/TableDataset.h"

#include <QAction>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

#include <chrono>

namespace {

using namespace std::chrono_literals;

// One slice of a search; the window's events run between slices.
constexpr auto kFindSlice = 25ms;

} // namespace

DataViewTools::DataViewTools(Window window, QObject* parent) : QObject(parent), m_w(window) {
    m_filterRow = new QWidget(m_w.parent);
    m_filterRow->setObjectName(QStringLiteral("FilterRow"));
    auto* filterLayout = new QHBoxLayout(m_filterRow);
    filterLayout->setContentsMargins(2, 0, 2, 0);
    filterLayout->addWidget(new QLabel(tr("筛选："), m_filterRow));
    m_filterColumn = new QComboBox(m_filterRow);
    m_filterColumn->setObjectName(QStringLiteral("FilterColumn"));
    m_filterColumn->setMinimumContentsLength(10);
    filterLayout->addWidget(m_filterColumn);
    m_filterText = new QLineEdit(m_filterRow);
    m_filterText->setObjectName(QStringLiteral("FilterText"));
    m_filterText->setClearButtonEnabled(true);
    m_filterText->setPlaceholderText(tr("包含的文字，或比较：> 5、= 'abc'、= NULL"));
    m_filterText->setToolTip(tr("回车应用筛选；清空后显示全部行"));
    filterLayout->addWidget(m_filterText, 1);
    connect(m_filterText, &QLineEdit::returnPressed, this,
            [this] { m_w.run([this] { applyFilter(); }); });
    // Clearing the box (its clear button, or deleting the text) shows every row again.
    connect(m_filterText, &QLineEdit::textChanged, this, [this](const QString& text) {
        if (text.isEmpty() && !m_w.dataset.filter().isEmpty())
            m_w.run([this] { applyFilter(); });
    });

    m_columnFilters = new ColumnFilterBar(m_w.grid, m_w.parent);
    m_columnFilters->hide();
    connect(m_columnFilters, &ColumnFilterBar::applyRequested, this,
            [this] { m_w.run([this] { applyFilter(); }); });
    m_columnFiltersAction = new QAction(tr("列筛选"), this);
    m_columnFiltersAction->setObjectName(QStringLiteral("ColumnFilters"));
    m_columnFiltersAction->setCheckable(true);
    m_columnFiltersAction->setToolTip(tr("为每一列显示一个筛选框"));
    connect(m_columnFiltersAction, &QAction::toggled, this, [this](bool on) {
        m_columnFilters->setVisible(on);
        // Hidden boxes narrow nothing: what they held goes.
        if (!on && !m_columnFilters->columns().isEmpty()) {
            bool held = false;
            for (int c = 0; c < static_cast<int>(m_columnFilters->columns().size()); ++c)
                held = held || !m_columnFilters->text(c).isEmpty();
            m_columnFilters->clear();
            if (held)
                m_w.run([this] { applyFilter(); });
        }
    });

    m_findRow = new QWidget(m_w.parent);
    m_findRow->setObjectName(QStringLiteral("FindRow"));
    auto* findLayout = new QHBoxLayout(m_findRow);
    findLayout->setContentsMargins(2, 0, 2, 0);
    findLayout->addWidget(new QLabel(tr("查找："), m_findRow));
    m_findText = new QLineEdit(m_findRow);
    m_findText->setObjectName(QStringLiteral("FindText"));
    m_findText->setPlaceholderText(tr("单元格中包含的文字"));
    findLayout->addWidget(m_findText, 1);
    m_findNext = new QPushButton(tr("查找下一个"), m_findRow);
    m_findNext->setObjectName(QStringLiteral("FindNext"));
    m_findNext->setToolTip(tr("查找下一个 (F3)"));
    findLayout->addWidget(m_findNext);
    auto* close = new QToolButton(m_findRow);
    close->setObjectName(QStringLiteral("FindClose"));
    close->setText(QStringLiteral("✕"));
    close->setToolTip(tr("关闭查找 (Esc)"));
    findLayout->addWidget(close);
    m_findRow->hide();
    connect(m_findText, &QLineEdit::returnPressed, this, [this] { findNext(); });
    connect(m_findNext, &QPushButton::clicked, this, [this] { findNext(); });
    connect(close, &QToolButton::clicked, this, [this] {
        stopFind();
        m_findRow->hide();
        m_w.grid->setFocus();
    });
    auto* escape = new QAction(m_findRow);
    escape->setShortcut(Qt::Key_Escape);
    escape->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    m_findRow->addAction(escape);
    connect(escape, &QAction::triggered, this, [this] {
        if (m_finding)
            stopFind();
        else {
            m_findRow->hide();
            m_w.grid->setFocus();
        }
    });

    // Find keys on the data tab: Ctrl+F and F3 anywhere on it.
    auto* find = new QAction(m_w.parent);
    find->setObjectName(QStringLiteral("FindAction"));
    find->setShortcuts(QKeySequence::Find);
    find->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    m_w.parent->addAction(find);
    connect(find, &QAction::triggered, this, &DataViewTools::showFind);
    auto* again = new QAction(m_w.parent);
    again->setShortcuts(QKeySequence::FindNext);
    again->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    m_w.parent->addAction(again);
    connect(again, &QAction::triggered, this, [this] {
        if (m_findText->text().isEmpty())
            showFind();
        else
            findNext();
    });

    m_findTimer.setSingleShot(true);
    connect(&m_findTimer, &QTimer::timeout, this, &DataViewTools::findStep);

    QHeaderView* titles = m_w.grid->horizontalHeader();
    titles->setSectionsClickable(true);
    // A click on a title orders; it does not select the column.
    disconnect(titles, &QHeaderView::sectionPressed, m_w.grid, &QTableView::selectColumn);
    connect(titles, &QHeaderView::sectionClicked, this, &DataViewTools::columnTitleClicked);
    connect(&m_w.dataset, &TableDataset::reset, this, [this] {
        showOrderMark();
        fillColumnChoice();
    });
    fillColumnChoice();
}

void DataViewTools::fillColumnChoice() {
    // A view opened again with another order or filter is closed first: the choice waits for
    // its columns, and stays where the table stays.
    if (!m_w.dataset.isOpen())
        return;
    const QString chosen =
        m_w.dataset.tableName() == m_choiceTable ? m_filterColumn->currentText() : QString();
    if (m_w.dataset.tableName() != m_choiceTable)
        m_columnFilters->clear(); // another table: its filter is not the last one's
    m_choiceTable = m_w.dataset.tableName();
    QStringList titles;
    for (int c = 0; c < m_w.dataset.columnCount(); ++c)
        titles << m_w.dataset.column(c).name;
    m_columnFilters->setColumns(titles);
    m_filterColumn->clear();
    m_filterColumn->addItem(tr("所有列"));
    for (int c = 0; c < m_w.dataset.columnCount(); ++c)
        m_filterColumn->addItem(m_w.dataset.column(c).name);
    const int again = m_filterColumn->findText(chosen);
    m_filterColumn->setCurrentIndex(again > 0 ? again : 0);
}

QWidget* DataViewTools::columnFilterBar() const {
    return m_columnFilters;
}

QStringList DataViewTools::filterColumns() const {
    // The table's column names (a visible column's title may carry a "_1" of its own).
    const std::vector<ResultColumn>& source = m_w.dataset.sourceColumns();
    QStringList names;
    const int chosen = m_filterColumn->currentIndex() - 1;
    for (int c = 0; c < m_w.dataset.columnCount(); ++c)
        if (chosen < 0 || chosen == c)
            names << source[static_cast<size_t>(m_w.dataset.column(c).source)].name;
    return names;
}

void DataViewTools::columnTitleClicked(int column) {
    if (!m_w.dataset.isOpen())
        return;
    m_w.run([&] {
        if (m_w.dataset.orderColumn() != column)
            orderBy(column, Qt::AscendingOrder);
        else if (m_w.dataset.orderDirection() == Qt::AscendingOrder)
            orderBy(column, Qt::DescendingOrder);
        else
            orderBy(-1, Qt::AscendingOrder);
    });
    showOrderMark();
}

void DataViewTools::orderBy(int column, Qt::SortOrder order) {
    if (!m_w.settleEdit())
        return;
    stopFind();
    m_w.dataset.setView(column, order, m_w.dataset.filter());
}

void DataViewTools::applyFilter() {
    if (!m_w.dataset.isOpen())
        return;
    // The filter row, then each column's box, all of them together.
    RowFilter filter = parseRowFilter(m_filterText->text(), filterColumns());
    if (m_columnFilters->isVisible() || m_columnFiltersAction->isChecked()) {
        const std::vector<ResultColumn>& source = m_w.dataset.sourceColumns();
        QStringList parts;
        if (!filter.isEmpty())
            parts << QLatin1Char('(') + filter.sql + QLatin1Char(')');
        for (int c = 0; c < m_w.dataset.columnCount(); ++c) {
            const QString name = source[static_cast<size_t>(m_w.dataset.column(c).source)].name;
            const RowFilter box = parseRowFilter(m_columnFilters->text(c), {name});
            if (box.isEmpty())
                continue;
            parts << QLatin1Char('(') + box.sql + QLatin1Char(')');
            filter.params.insert(filter.params.end(), box.params.begin(), box.params.end());
        }
        filter.sql = parts.join(QLatin1String(" AND "));
    }
    if (!m_w.settleEdit())
        return;
    stopFind();
    m_w.dataset.setView(m_w.dataset.orderColumn(), m_w.dataset.orderDirection(), filter);
    QStringList shown;
    if (!m_filterText->text().isEmpty())
        shown << m_filterText->text();
    for (int c = 0; c < static_cast<int>(m_columnFilters->columns().size()); ++c)
        if (!m_columnFilters->text(c).isEmpty())
            shown << m_columnFilters->columns()[c] + QLatin1Char(' ') + m_columnFilters->text(c);
    m_w.showStatus(filter.isEmpty() ? QString()
                                    : tr("筛选：%1").arg(shown.join(QStringLiteral("；"))));
}

void DataViewTools::showOrderMark() {
    QHeaderView* titles = m_w.grid->horizontalHeader();
    const int column = m_w.dataset.orderColumn();
    titles->setSortIndicatorShown(column >= 0);
    if (column >= 0)
        titles->setSortIndicator(column, m_w.dataset.orderDirection());
}

void DataViewTools::showFind() {
    m_findRow->show();
    m_findText->setFocus();
    m_findText->selectAll();
}

void DataViewTools::findNext() {
    stopFind();
    if (!m_w.dataset.isOpen() || m_findText->text().isEmpty())
        return;
    QStringList names;
    const std::vector<ResultColumn>& source = m_w.dataset.sourceColumns();
    for (int c = 0; c < m_w.dataset.columnCount(); ++c)
        names << source[static_cast<size_t>(m_w.dataset.column(c).source)].name;
    m_match = containsFilter(names, m_findText->text());
    m_findStart = m_findFrom = m_w.dataset.currentRow() + 1;
    m_wrapped = false;
    m_finding = true;
    m_findNext->setEnabled(false);
    findStep();
}

void DataViewTools::stopFind() {
    if (!m_finding)
        return;
    m_finding = false;
    m_findTimer.stop();
    m_findNext->setEnabled(true);
    m_w.showStatus(tr("已停止查找"));
}

void DataViewTools::findStep() {
    if (!m_finding)
        return;
    std::optional<std::int64_t> found;
    std::int64_t next = m_findFrom;
    try {
        found = m_w.dataset.find(m_match, m_findFrom, kFindSlice, &next);
    } catch (const AppError& e) {
        m_finding = false;
        m_findNext->setEnabled(true);
        m_w.showStatus(explainedMessage(e));
        return;
    }
    // From the current row to the end, then from the top back to it.
    const std::int64_t end = m_wrapped ? m_findStart : m_w.dataset.rowCount();
    if (found && *found < end) {
        m_finding = false;
        m_findNext->setEnabled(true);
        const int column = std::max(0, m_w.grid->currentIndex().column());
        m_w.run([&] { m_w.grid->setCurrentSourceCell(*found, column); });
        m_w.showStatus(m_wrapped
                           ? tr("找到：第 %1 行（已从头开始查找）").arg(formatCount(*found + 1))
                           : tr("找到：第 %1 行").arg(formatCount(*found + 1)));
        return;
    }
    m_findFrom = found ? end : next;
    if (m_findFrom >= end) {
        if (m_wrapped || m_findStart == 0) {
            m_finding = false;
            m_findNext->setEnabled(true);
            m_w.showStatus(tr("未找到“%1”").arg(m_findText->text()));
            return;
        }
        m_wrapped = true;
        m_findFrom = 0;
    }
    m_w.showStatus(tr("正在查找…第 %1 行").arg(formatCount(m_findFrom + 1)));
    m_findTimer.start(0);
}
