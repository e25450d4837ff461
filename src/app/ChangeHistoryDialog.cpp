/*
 * Shows the entries of a ChangeHistory as lines to choose from, and edits the history's limits.
 * Each line carries a target: the number of entries done in the state it stands for. fill()
 * rebuilds the lines, selectionChanged() compares the selected target with doneCount() to label
 * and enable the button, and accepting stores the target in m_target without replaying anything.
 * Limits take another path: limitsChanged() saves them and hands them to the history at once, so
 * they hold even if the dialog is then dismissed.
 */
#include "app/ChangeHistoryDialog.h"

#include "app/LongOperation.h"
#include "connection/SqliteText.h"
#include "rows/ValueText.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QSettings>
#include <QSpinBox>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

QSettings historySettings() {
    return QSettings(QStringLiteral("SqliteWorkbench"), QStringLiteral("SqliteWorkbench"));
}

const char* const kEntriesKey = "history/entries";
const char* const kMegabytesKey = "history/megabytes";
constexpr std::int64_t kMegabyte = 1024 * 1024;
// The state a line stands for: the entries done after it.
constexpr int kTargetRole = Qt::UserRole;

} // namespace

// A key not yet stored falls back to the defaults of ChangeHistory::Limits. Text that is no number
// reads as 0, and max raises 0 and negatives to 1, the lowest value the spin boxes take.
ChangeHistory::Limits ChangeHistoryDialog::savedLimits() {
    ChangeHistory::Limits limits;
    QSettings s = historySettings();
    limits.entries = std::max(1, s.value(QLatin1String(kEntriesKey), limits.entries).toInt());
    const qlonglong megabytes =
        s.value(QLatin1String(kMegabytesKey), qlonglong(limits.bytes / kMegabyte)).toLongLong();
    limits.bytes = std::max<qlonglong>(1, megabytes) * kMegabyte;
    return limits;
}

// Megabytes are stored whole, rounded down: 1.5 MB is kept as 1, and half a megabyte as 0, which
// savedLimits() reads back as 1.
void ChangeHistoryDialog::saveLimits(const ChangeHistory::Limits& limits) {
    QSettings s = historySettings();
    s.setValue(QLatin1String(kEntriesKey), limits.entries);
    s.setValue(QLatin1String(kMegabytesKey), qlonglong(limits.bytes / kMegabyte));
}

ChangeHistoryDialog::ChangeHistoryDialog(ChangeHistory& history, QWidget* parent)
    : QDialog(parent), m_history(history) {
    setObjectName(QStringLiteral("ChangeHistoryDialog"));
    setWindowTitle(tr("更改历史"));
    resize(640, 420);
    auto* layout = new QVBoxLayout(this);

    m_list = new QTreeWidget(this);
    m_list->setObjectName(QStringLiteral("ChangeList"));
    m_list->setRootIsDecorated(false);
    m_list->setUniformRowHeights(true);
    m_list->setHeaderLabels({tr("更改"), tr("表"), tr("行数"), tr("时间"), tr("状态")});
    m_list->header()->setStretchLastSection(false);
    m_list->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    for (int c = 1; c < 5; ++c)
        m_list->header()->setSectionResizeMode(c, QHeaderView::ResizeToContents);
    layout->addWidget(m_list, 1);

    auto* limits = new QHBoxLayout;
    m_entries = new QSpinBox(this);
    m_entries->setObjectName(QStringLiteral("HistoryEntryLimit"));
    m_entries->setRange(1, 100000);
    m_megabytes = new QSpinBox(this);
    m_megabytes->setObjectName(QStringLiteral("HistoryByteLimit"));
    m_megabytes->setRange(1, 1024 * 1024);
    m_megabytes->setSuffix(QStringLiteral(" MB"));
    // A limit applies once typed (a value on its way, 5 of 50, would drop entries).
    m_entries->setKeyboardTracking(false);
    m_megabytes->setKeyboardTracking(false);
    // Both values are set before valueChanged is connected below. Otherwise setting m_entries
    // would run limitsChanged() while m_megabytes still stood at its minimum, and a limit of 1 MB
    // would be saved and applied.
    const ChangeHistory::Limits now = history.limits();
    m_entries->setValue(now.entries);
    m_megabytes->setValue(static_cast<int>(std::min<std::int64_t>(now.bytes / kMegabyte, 1 << 20)));
    limits->addWidget(new QLabel(tr("最多保留"), this));
    limits->addWidget(m_entries);
    limits->addWidget(new QLabel(tr("项更改，共"), this));
    limits->addWidget(m_megabytes);
    limits->addStretch(1);
    m_size = new QLabel(this);
    m_size->setObjectName(QStringLiteral("HistorySize"));
    limits->addWidget(m_size);
    layout->addLayout(limits);

    auto* buttons = new QDialogButtonBox(this);
    m_go = buttons->addButton(tr("撤销到此处"), QDialogButtonBox::AcceptRole);
    m_go->setObjectName(QStringLiteral("GoToChange"));
    QPushButton* close = buttons->addButton(QDialogButtonBox::Close);
    close->setObjectName(QStringLiteral("CloseHistory"));
    layout->addWidget(buttons);

    connect(buttons, &QDialogButtonBox::accepted, this, [this] {
        const long long target = selectedTarget();
        if (target < 0 || static_cast<size_t>(target) == m_history.doneCount())
            return;
        // Stays 0 when the dialog is dismissed, and 0 is also the target that undoes everything,
        // so target() means something only after acceptance.
        m_target = static_cast<size_t>(target);
        accept();
    });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(m_list, &QTreeWidget::itemSelectionChanged, this,
            &ChangeHistoryDialog::selectionChanged);
    connect(m_list, &QTreeWidget::itemDoubleClicked, m_go, &QPushButton::click);
    connect(m_entries, &QSpinBox::valueChanged, this, &ChangeHistoryDialog::limitsChanged);
    connect(m_megabytes, &QSpinBox::valueChanged, this, &ChangeHistoryDialog::limitsChanged);
    fill();
}

void ChangeHistoryDialog::fill() {
    m_list->clear();
    const std::vector<ChangeEntry>& entries = m_history.entries();
    const size_t done = m_history.doneCount();
    const QLocale locale;
    // The test comes before the decrement, so the unsigned i runs from size - 1 down to 0 and an
    // empty history skips the loop. With 5 entries of which 3 are done, rows 0 and 1 show the
    // undone entries 4 and 3, and row 2 shows entry 2, whose target 3 is the present state.
    for (size_t i = entries.size(); i-- > 0;) {
        const ChangeEntry& e = entries[i];
        auto* item = new QTreeWidgetItem(m_list);
        item->setText(0, e.text);
        item->setText(1, readableName(e.table.name));
        item->setText(2, formatCount(e.rows));
        item->setTextAlignment(2, Qt::AlignRight | Qt::AlignVCenter);
        item->setText(3, locale.toString(e.time.time(), QStringLiteral("HH:mm:ss")));
        item->setToolTip(3, locale.toString(e.time, QLocale::LongFormat));
        item->setData(0, kTargetRole, qulonglong(i + 1));
        if (i >= done) {
            item->setText(4, tr("已撤销"));
            for (int c = 0; c < 5; ++c)
                item->setForeground(c, palette().brush(QPalette::Disabled, QPalette::Text));
        }
    }
    // The state before the oldest entry kept.
    auto* start = new QTreeWidgetItem(m_list);
    start->setText(0, m_history.droppedCount() > 0
                          ? tr("（更早的 %1 项更改超出了历史的上限，已不能撤销）")
                                .arg(formatCount(m_history.droppedCount()))
                          : tr("（打开数据库时）"));
    start->setData(0, kTargetRole, qulonglong(0));
    // The state now is selected: the line of the last change done.
    if (QTreeWidgetItem* current = m_list->topLevelItem(static_cast<int>(entries.size() - done)))
        m_list->setCurrentItem(current);
    m_size->setText(tr("历史占用 %1").arg(shortByteSize(m_history.bytes())));
    selectionChanged();
}

// The current line can be unselected, for instance after Ctrl+click on it, so both are checked.
long long ChangeHistoryDialog::selectedTarget() const {
    const QTreeWidgetItem* item = m_list->currentItem();
    return item && item->isSelected() ? item->data(0, kTargetRole).toLongLong() : -1;
}

void ChangeHistoryDialog::selectionChanged() {
    const long long target = selectedTarget();
    // Signed, so that the -1 of no selection compares below the count instead of turning into a
    // huge unsigned number.
    const long long done = static_cast<long long>(m_history.doneCount());
    m_go->setText(target > done ? tr("重做到此处") : tr("撤销到此处"));
    m_go->setEnabled(target >= 0 && target != done);
}

// Runs for either box and passes both limits. The list is filled anew because a lower limit can
// drop entries, which shifts the targets; a line chosen before is given up for the present state.
void ChangeHistoryDialog::limitsChanged() {
    // The megabytes are widened before multiplying: 2048 MB is already 2^31 bytes, one more than a
    // 32-bit int holds.
    const ChangeHistory::Limits limits{m_entries->value(),
                                       std::int64_t(m_megabytes->value()) * kMegabyte};
    saveLimits(limits);
    m_history.setLimits(limits);
    fill();
}
