/*
 * Shows the differences between two SQLite databases and makes, saves or runs the script that
 * turns the first into the second. Three DatabaseCompare tasks do the reading in the background
 * (the comparison, one table's rows, the script), and each start sets a flag and starts one timer.
 * That timer's poll() copies progress into the widgets and hands a finished task to its own
 * "ended" method, which clears the flag; the timer stops once no flag is set. Running the script
 * takes another way: the tasks are deleted first, a SqlFileJob is driven in slices, and
 * scriptRunEnded() restores the connection's settings and starts a new comparison on success.
 * Commands and polls go through m_w.run, so what they throw reaches the main window's error guard.
 */
#include "app/CompareWindow.h"

#include "app/LongOperation.h"
#include "app/RecentFileList.h"
#include "connection/AppError.h"
#include "connection/SqliteText.h"
#include "export/ExportText.h"
#include "import/SqlFileJob.h"
#include "rows/ValueText.h"
#include "ui/ErrorGuard.h"
#include "ui/Prompts.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QFileInfo>
#include <QFont>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSaveFile>
#include <QSplitter>
#include <QTabWidget>
#include <QTableView>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <chrono>

namespace {

// Differences listed at a time.
constexpr int kPageRows = 200;
// The script is shown up to this size (the whole of it is saved and run).
constexpr size_t kShownScriptBytes = size_t{2} << 20;
// How long a slice of the script's statements runs between the window's events.
constexpr auto kRunSlice = std::chrono::milliseconds(50);

// A value as the list of differences shows it: NULL as NULL, a real as SQLite writes it (1.0,
// so that it reads apart from 1), text as it reads (GBK decoded) on one line, a blob as its
// first bytes in hex and its size.
QString listedValueText(const CellValue& v) {
    switch (v.type) {
    case CellValue::Type::Null:
        return QStringLiteral("NULL");
    case CellValue::Type::Integer:
        return QString::number(v.integer);
    case CellValue::Type::Real: {
        std::string out;
        appendSqlValue(out, CellView{v.type, v.integer, v.real, {}});
        return QString::fromStdString(out);
    }
    case CellValue::Type::Text: {
        // Cut to 200 characters before the line breaks are replaced. Each break character becomes
        // one sign, so the length stays the same and a CR LF pair shows as two signs.
        QString text = readableText(v.bytes).text.left(200);
        text.replace(QLatin1Char('\n'), QChar(0x23CE)).replace(QLatin1Char('\r'), QChar(0x23CE));
        return text;
    }
    case CellValue::Type::Blob: {
        // 32 bytes give 64 hex digits. A blob of exactly 32 bytes is shown whole, one of 33 gets
        // the ellipsis after its first 32.
        const QByteArray head = v.bytes.left(32).toHex().toUpper();
        return QStringLiteral("X'%1%2'").arg(QString::fromLatin1(head),
                                             v.bytes.size() > 32 ? QStringLiteral("…")
                                                                 : QString());
    }
    }
    return {};
}

// A free function has no tr() of its own, so the texts name the CompareWindow context. Changed
// leaves the switch for the last return, which also serves a value outside the enum.
QString differenceStateText(ObjectDifference::State state) {
    switch (state) {
    case ObjectDifference::State::OnlyFirst:
        return QCoreApplication::translate("CompareWindow", "只在第一个文件中");
    case ObjectDifference::State::OnlySecond:
        return QCoreApplication::translate("CompareWindow", "只在第二个文件中");
    case ObjectDifference::State::Changed:
        break;
    }
    return QCoreApplication::translate("CompareWindow", "不同");
}

} // namespace

// Turns differences into lines. Rows of the kinds OnlyFirst, Changed, OnlySecond give the lines
// (0, first), (1, first), (1, second), (2, second): three differences, four lines. A line holds an
// index into m_rows, not a pointer, so it stays right when m_rows grows and moves its elements.
void DifferenceRowsModel::show(const DifferencePage& page, bool append) {
    auto linesOf = [](const std::vector<DifferentRow>& rows, size_t from, std::vector<Line>& out) {
        for (size_t i = from; i < rows.size(); ++i) {
            const DifferentRow& r = rows[i];
            if (r.kind != DifferentRow::Kind::OnlySecond)
                out.push_back({i, false});
            if (r.kind != DifferentRow::Kind::OnlyFirst)
                out.push_back({i, true});
        }
    };
    // Appending keeps the columns and the rowid setting of the page shown first, so an appended
    // page must come from the same table.
    if (append && !page.rows.empty()) {
        std::vector<Line> added;
        const size_t from = m_rows.size();
        m_rows.insert(m_rows.end(), page.rows.begin(), page.rows.end());
        linesOf(m_rows, from, added);
        // The new lines are counted before the view is told, since it needs the exact range: 4
        // lines shown and 3 added announce 4 to 6. Each kind of row gives at least one line, so a
        // page with rows never announces an empty range.
        beginInsertRows({}, int(m_lines.size()), int(m_lines.size() + added.size()) - 1);
        m_lines.insert(m_lines.end(), added.begin(), added.end());
        endInsertRows();
        return;
    }
    // An empty further page changes nothing; going on would reset the model and drop the rows
    // already listed.
    if (append)
        return;
    beginResetModel();
    m_columns = page.columns;
    m_rows = page.rows;
    // The first row decides for the whole page whether there is a rowid column. A page without
    // rows has none.
    m_rowid = !m_rows.empty() && m_rows.front().rowid.has_value();
    m_lines.clear();
    linesOf(m_rows, 0, m_lines);
    endResetModel();
}

void DifferenceRowsModel::clear() {
    beginResetModel();
    m_columns.clear();
    m_rows.clear();
    m_lines.clear();
    m_rowid = false;
    endResetModel();
}

// The table is flat: a valid parent is a cell, and cells have no children.
int DifferenceRowsModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(m_lines.size());
}

// Column 0 tells which file a line comes from and rowid, if present, is column 1, so three table
// columns make five here with a rowid and four without. data() and headerData() subtract the same
// 2 or 1 to get back to the table's column.
int DifferenceRowsModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(m_columns.size()) + (m_rowid ? 2 : 1);
}

QVariant DifferenceRowsModel::headerData(int section, Qt::Orientation orientation,
                                         int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    if (section == 0)
        return tr("差异");
    if (m_rowid && section == 1)
        return QStringLiteral("rowid");
    const int value = section - (m_rowid ? 2 : 1);
    return value >= 0 && value < m_columns.size() ? readableName(m_columns[value]) : QVariant();
}

QVariant DifferenceRowsModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= int(m_lines.size()))
        return {};
    const Line& line = m_lines[size_t(index.row())];
    const DifferentRow& row = m_rows[line.row];
    if (index.column() == 0) {
        if (role != Qt::DisplayRole)
            return {};
        switch (row.kind) {
        case DifferentRow::Kind::OnlyFirst:
            return tr("仅在第一个");
        case DifferentRow::Kind::OnlySecond:
            return tr("仅在第二个");
        case DifferentRow::Kind::Changed:
            break;
        }
        // The two lines of a changed row share one DifferentRow, so the line's side gives the
        // label.
        return line.second ? tr("第二个") : tr("第一个");
    }
    if (m_rowid && index.column() == 1)
        return role == Qt::DisplayRole && row.rowid ? QVariant::fromValue(*row.rowid) : QVariant();
    const size_t value = size_t(index.column() - (m_rowid ? 2 : 1));
    const std::vector<CellValue>& values = line.second ? row.second : row.first;
    // A row may hold fewer values than there are columns; the cells past its end stay empty.
    if (value >= values.size())
        return {};
    const CellValue& v = values[value];
    // The flags belong to the row, so both lines of a changed row mark the same columns. A column
    // past the end of the flags counts as unchanged.
    const bool changed = value < row.changed.size() && row.changed[value];
    switch (role) {
    case Qt::DisplayRole:
        return listedValueText(v);
    case Qt::ToolTipRole:
        return QString::fromLatin1(storageClassName(v.type)) + QLatin1Char(' ') + listedValueText(v);
    case Qt::ForegroundRole:
        return v.type == CellValue::Type::Null ? QVariant(QColor(Qt::gray)) : QVariant();
    case Qt::BackgroundRole:
        return changed ? QVariant(QColor(255, 224, 138)) : QVariant();
    case Qt::FontRole: {
        if (!changed)
            return {};
        QFont bold;
        bold.setBold(true);
        return bold;
    }
    case ChangedRole:
        return changed;
    default:
        return {};
    }
}

CompareWindow::CompareWindow(Window window, QWidget* parent)
    : QWidget(parent, Qt::Window), m_w(std::move(window)) {
    setObjectName(QStringLiteral("CompareWindow"));
    setWindowTitle(tr("比较数据库"));
    resize(1000, 700);
    buildLayout();
    // Registered for as long as the window lives, so that closeDataset() can drop the tasks
    // reading this connection; the destructor takes the registration back.
    m_w.db.registerDataset(this);
    m_poll.setInterval(50);
    // The timer is only set up here; starting a comparison, a listing or a script starts it.
    // poll() runs under the guard because it can go on to save or run a script, and both throw
    // AppError.
    connect(&m_poll, &QTimer::timeout, this, [this] { m_w.run([this] { poll(); }); });
    connect(&m_w.operation, &LongOperation::runningChanged, this, [this] { updateButtons(); });
    updateButtons();
}

// What uses the open database goes before the window is unregistered from it. The long operation
// is ended here as well, because scriptRunEnded(), which normally ends it, will not be called for
// an abandoned run.
CompareWindow::~CompareWindow() {
    if (m_run) {
        m_driver.abandon(); // the handle back first, for the script's rollback
        m_run.reset();
        m_w.operation.end();
    }
    m_compare.reset();
    m_listing.reset();
    m_scripting.reset();
    m_w.db.unregisterDataset(this);
}

void CompareWindow::buildLayout() {
    auto* layout = new QVBoxLayout(this);
    auto* files = new QHBoxLayout;
    auto* names = new QVBoxLayout;
    m_firstLabel = new QLabel(this);
    m_firstLabel->setObjectName(QStringLiteral("CompareFirst"));
    m_secondLabel = new QLabel(this);
    m_secondLabel->setObjectName(QStringLiteral("CompareSecond"));
    for (QLabel* l : {m_firstLabel, m_secondLabel}) {
        l->setTextInteractionFlags(Qt::TextSelectableByMouse);
        names->addWidget(l);
    }
    files->addLayout(names, 1);
    m_again = new QPushButton(tr("重新比较"), this);
    m_again->setObjectName(QStringLiteral("CompareAgain"));
    m_stop = new QPushButton(tr("停止"), this);
    m_stop->setObjectName(QStringLiteral("CompareStop"));
    files->addWidget(m_again);
    files->addWidget(m_stop);
    layout->addLayout(files);

    m_tabs = new QTabWidget(this);
    m_tabs->setObjectName(QStringLiteral("CompareTabs"));

    // 架构: the objects that differ, and the selected one's two definitions side by side.
    auto* schemaPage = new QSplitter(Qt::Vertical, m_tabs);
    m_objects = new QTreeWidget(schemaPage);
    m_objects->setObjectName(QStringLiteral("CompareSchema"));
    m_objects->setHeaderLabels({tr("名称"), tr("类型"), tr("差异")});
    m_objects->setRootIsDecorated(false);
    auto* definitions = new QWidget(schemaPage);
    auto* defLayout = new QVBoxLayout(definitions);
    defLayout->setContentsMargins(0, 0, 0, 0);
    m_objectDetails = new QLabel(definitions);
    m_objectDetails->setObjectName(QStringLiteral("CompareSchemaDetails"));
    m_objectDetails->setWordWrap(true);
    m_objectDetails->setTextInteractionFlags(Qt::TextSelectableByMouse);
    defLayout->addWidget(m_objectDetails);
    auto* sides = new QSplitter(Qt::Horizontal, definitions);
    m_firstSql = new QPlainTextEdit(sides);
    m_firstSql->setObjectName(QStringLiteral("CompareSchemaFirst"));
    m_secondSql = new QPlainTextEdit(sides);
    m_secondSql->setObjectName(QStringLiteral("CompareSchemaSecond"));
    for (QPlainTextEdit* e : {m_firstSql, m_secondSql}) {
        e->setReadOnly(true);
        e->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    }
    m_firstSql->setPlaceholderText(tr("（第一个文件中没有）"));
    m_secondSql->setPlaceholderText(tr("（第二个文件中没有）"));
    defLayout->addWidget(sides, 1);
    schemaPage->setStretchFactor(0, 1);
    schemaPage->setStretchFactor(1, 1);
    m_tabs->addTab(schemaPage, tr("架构"));

    // 数据: every table's counts, and the selected table's different rows.
    auto* dataPage = new QSplitter(Qt::Vertical, m_tabs);
    m_tables = new QTreeWidget(dataPage);
    m_tables->setObjectName(QStringLiteral("CompareTables"));
    // The order of these columns is relied on elsewhere: updateCounts() writes the four counts to
    // columns 1 to 4, and showSchema() puts the match text in column 5.
    m_tables->setHeaderLabels(
        {tr("表"), tr("仅在第一个"), tr("仅在第二个"), tr("不同"), tr("相同"), tr("行的匹配")});
    m_tables->setRootIsDecorated(false);
    auto* rowsPage = new QWidget(dataPage);
    auto* rowsLayout = new QVBoxLayout(rowsPage);
    rowsLayout->setContentsMargins(0, 0, 0, 0);
    auto* rowsBar = new QHBoxLayout;
    m_rowsNote = new QLabel(rowsPage);
    m_rowsNote->setObjectName(QStringLiteral("CompareRowsNote"));
    m_rowsNote->setWordWrap(true);
    rowsBar->addWidget(m_rowsNote, 1);
    m_more = new QPushButton(tr("显示更多"), rowsPage);
    m_more->setObjectName(QStringLiteral("CompareMoreRows"));
    // Starts disabled because there is no page to continue yet. updateButtons() can keep this
    // button enabled or disable it, but never enables it; listingEnded() does that.
    m_more->setEnabled(false);
    rowsBar->addWidget(m_more);
    rowsLayout->addLayout(rowsBar);
    m_rows = new QTableView(rowsPage);
    m_rows->setObjectName(QStringLiteral("CompareRows"));
    // The view does not take ownership of the model, which is a member of the window.
    m_rows->setModel(&m_rowsModel);
    m_rows->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_rows->verticalHeader()->hide();
    m_rows->verticalHeader()->setDefaultSectionSize(m_rows->fontMetrics().height() + 6);
    rowsLayout->addWidget(m_rows, 1);
    dataPage->setStretchFactor(0, 1);
    dataPage->setStretchFactor(1, 2);
    m_tabs->addTab(dataPage, tr("数据"));

    // 脚本.
    auto* scriptPage = new QWidget(m_tabs);
    auto* scriptLayout = new QVBoxLayout(scriptPage);
    m_scriptNote = new QLabel(scriptPage);
    m_scriptNote->setObjectName(QStringLiteral("CompareScriptNote"));
    m_scriptNote->setWordWrap(true);
    scriptLayout->addWidget(m_scriptNote);
    m_scriptText = new QPlainTextEdit(scriptPage);
    m_scriptText->setObjectName(QStringLiteral("CompareScriptText"));
    m_scriptText->setReadOnly(true);
    m_scriptText->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_scriptText->setPlaceholderText(tr("生成脚本后，这里显示把第一个数据库变成第二个数据库的 SQL"));
    scriptLayout->addWidget(m_scriptText, 1);
    // The third tab, so index 2: scriptEnded() brings it to the front by that number.
    m_tabs->addTab(scriptPage, tr("脚本"));
    layout->addWidget(m_tabs, 1);

    auto* buttons = new QHBoxLayout;
    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("CompareStatus"));
    m_status->setWordWrap(true);
    m_status->setTextInteractionFlags(Qt::TextSelectableByMouse);
    buttons->addWidget(m_status, 1);
    m_makeScript = new QPushButton(tr("生成脚本"), this);
    m_makeScript->setObjectName(QStringLiteral("CompareScript"));
    m_saveScript = new QPushButton(tr("保存脚本…"), this);
    m_saveScript->setObjectName(QStringLiteral("CompareSaveScript"));
    m_runScript = new QPushButton(tr("在当前数据库执行"), this);
    m_runScript->setObjectName(QStringLiteral("CompareRunScript"));
    for (QPushButton* b : {m_makeScript, m_saveScript, m_runScript})
        buttons->addWidget(b);
    layout->addLayout(buttons);

    // Makes a slot from a handler without arguments and runs it under the main window's error
    // guard, so that a handler may simply throw AppError. Handlers that take an argument get a
    // lambda of their own below.
    auto guard = [this](void (CompareWindow::*handler)()) {
        return [this, handler] { m_w.run([this, handler] { (this->*handler)(); }); };
    };
    connect(m_again, &QPushButton::clicked, this, guard(&CompareWindow::startComparison));
    connect(m_stop, &QPushButton::clicked, this, guard(&CompareWindow::stopAll));
    connect(m_makeScript, &QPushButton::clicked, this,
            [this] { m_w.run([this] { makeScript(AfterScript::Show); }); });
    connect(m_saveScript, &QPushButton::clicked, this, guard(&CompareWindow::saveScript));
    connect(m_runScript, &QPushButton::clicked, this, guard(&CompareWindow::runScript));
    connect(m_more, &QPushButton::clicked, this, [this] { m_w.run([this] { listTable(true); }); });
    connect(m_objects, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem* item) { showObject(item); });
    // Each newly selected table is listed from its first difference; 显示更多 continues the same
    // table.
    connect(m_tables, &QTreeWidget::currentItemChanged, this,
            [this] { m_w.run([this] { listTable(false); }); });
}

void CompareWindow::compareWith(const QString& file, QString& password) {
    // The file is tried on a connection of its own. Until its table names have been read,
    // m_second, the tasks and all that is shown stay untouched, so a wrong password or a missing
    // file leaves the earlier comparison usable.
    Connection other;
    other.setDatabase(file);
    other.setPassword(password);
    password.fill(QLatin1Char(' '));
    if (!QFileInfo(other.database()).isFile())
        throw AppError(tr("文件不存在：%1").arg(other.database()));
    // Settings that opened the file before are tried first, as the open command tries them.
    other.setPreferredCipherSettings(
        RecentFileList::cipherSettings(QFileInfo(other.database()).absoluteFilePath()));
    other.open();
    QStringList names;
    QString failure;
    if (!other.getTableNames(names, &failure))
        throw AppError(failure);
    // Taken before the trial connection closes, so that the second file can be opened with the
    // settings that have just worked.
    const std::optional<CipherSettings> settings = other.cipherSettings();
    other.close();
    // The file reads with that password: it becomes the second file.
    m_compare.reset();
    m_listing.reset();
    m_scripting.reset();
    // The tasks were built on m_second, so they are deleted before it is closed and given another
    // file. With m_compare null, startComparison() builds new ones.
    m_second.close();
    m_second.setDatabase(file);
    // The caller's string is blank by now, so the password comes from the trial connection, and
    // this copy is blanked too once it has been passed on.
    QString again = QString::fromUtf8(other.passwordBytes());
    m_second.setPassword(again);
    again.fill(QLatin1Char(' '));
    m_second.setPreferredCipherSettings(settings);
    m_secondFile = m_second.database();
    startComparison();
    show();
    raise();
    activateWindow();
}

// Closing asks the readings to stop but does not wait for them; poll() still notices their end. A
// script being run is not stopped by this, as it belongs to the main window's long operation.
void CompareWindow::closeEvent(QCloseEvent* event) {
    stopAll();
    QWidget::closeEvent(event);
}

// The flags are cleared when poll() notices that a task has ended, so this can stay true for a
// moment after the reading itself is over. A running script does not count.
bool CompareWindow::isBusy() const {
    return m_comparing || m_listingRuns || m_scriptRuns;
}

// The flags must fall together with the tasks, since poll() uses a task without a null check while
// its flag is set. m_secondFile is kept, so 重新比较 works again once a database is open.
void CompareWindow::closeDataset() {
    // The open database is closing: nothing of it may be read any longer.
    m_compare.reset();
    m_listing.reset();
    m_scripting.reset();
    m_comparing = m_listingRuns = m_scriptRuns = false;
    m_poll.stop();
    m_firstLabel->setText(tr("第一个：（当前数据库已关闭）"));
    m_status->setText(tr("当前数据库已关闭：打开一个数据库后，可以重新比较"));
    updateButtons();
}

// Only asks. The flags stay set so that poll() finds each task ended and lets its "ended" method
// write why.
void CompareWindow::stopAll() {
    for (DatabaseCompare* task : {m_compare.get(), m_listing.get(), m_scripting.get()})
        if (task)
            task->stop();
}

void CompareWindow::startComparison() {
    // Without a second file there is nothing to compare, and while a script runs its job is
    // writing to the first one.
    if (m_secondFile.isEmpty() || m_run)
        return;
    if (!m_w.db.isConnected()) {
        m_status->setText(tr("当前数据库已关闭：打开一个数据库后，可以重新比较"));
        return;
    }
    // The three are created and deleted together, so m_compare being set stands for all of them.
    // As separate tasks they let rows be listed or a script be made while the comparison is still
    // counting.
    if (!m_compare) {
        m_compare = std::make_unique<DatabaseCompare>(m_w.db, m_second);
        m_listing = std::make_unique<DatabaseCompare>(m_w.db, m_second);
        m_scripting = std::make_unique<DatabaseCompare>(m_w.db, m_second);
    }
    m_listing->stop();
    m_scripting->stop();
    m_firstLabel->setText(tr("第一个（当前数据库）：%1").arg(m_w.db.database()));
    m_secondLabel->setText(tr("第二个：%1").arg(m_secondFile));
    m_objects->clear();
    m_tables->clear();
    m_rowsModel.clear();
    m_rowsNote->clear();
    m_firstSql->clear();
    m_secondSql->clear();
    m_objectDetails->clear();
    // A script made from the earlier state of the files must not be saved or run after this; while
    // m_script is empty, both commands make a new one first.
    m_script.clear();
    m_scriptText->clear();
    m_scriptNote->clear();
    // Lets poll() fill the two trees once more, as soon as the new schema comparison is ready.
    m_schemaShown = false;
    m_compare->startComparison();
    m_comparing = true;
    m_status->setText(tr("正在比较…"));
    m_poll.start();
    updateButtons();
}

void CompareWindow::poll() {
    if (m_comparing) {
        // The schema comes first because showSchema() creates the table items that updateCounts()
        // fills in.
        if (!m_schemaShown && m_compare->hasSchema())
            showSchema();
        if (m_schemaShown)
            updateCounts();
        if (!m_compare->isRunning()) {
            comparisonEnded();
        } else {
            // tablesDone counts the finished tables, so with 2 done the text names the third.
            const DatabaseCompare::Progress p = m_compare->progress();
            m_status->setText(p.table.isEmpty()
                                  ? tr("正在比较…")
                                  : tr("正在比较表 %1（第 %2 个，共 %3 个）：已读取 %4 行")
                                        .arg(readableName(p.table))
                                        .arg(p.tablesDone + 1)
                                        .arg(p.tableCount)
                                        .arg(formatCount(p.rows)));
        }
    }
    if (m_listingRuns && !m_listing->isRunning())
        listingEnded();
    if (m_scriptRuns) {
        // scriptEnded() may lead on to runScript(), which deletes all three tasks and clears the
        // flags. Nothing after this block may use a task without checking it again.
        if (!m_scripting->isRunning())
            scriptEnded();
        else
            m_scriptNote->setText(tr("正在生成脚本：已读取 %1 行")
                                      .arg(formatCount(m_scripting->progress().rows)));
    }
    if (!isBusy())
        m_poll.stop();
    updateButtons();
}

void CompareWindow::showSchema() {
    m_schemaShown = true;
    const SchemaComparison& schema = m_compare->schema();
    for (size_t i = 0; i < schema.objects.size(); ++i) {
        const ObjectDifference& d = schema.objects[i];
        auto* item = new QTreeWidgetItem(
            m_objects, {readableName(d.name), kindTitle(d.kind), differenceStateText(d.state)});
        // The position in schema().objects, by which showObject() finds the object again; it holds
        // as long as the tree is refilled for each new comparison.
        item->setData(0, Qt::UserRole, int(i));
    }
    for (int c = 0; c < m_objects->columnCount(); ++c)
        m_objects->resizeColumnToContents(c);
    for (const TableRowCounts& t : m_compare->counts()) {
        auto* item = new QTreeWidgetItem(m_tables);
        item->setText(0, readableName(t.name));
        // The name as stored is kept beside the readable one on show, because listTable() has to
        // pass the real name to the listing.
        item->setData(0, Qt::UserRole, t.name);
        item->setText(5, t.matchText);
        item->setToolTip(5, t.matchText);
        for (int c = 1; c <= 4; ++c)
            item->setTextAlignment(c, Qt::AlignRight | Qt::AlignVCenter);
    }
    m_tables->resizeColumnToContents(0);
}

void CompareWindow::updateCounts() {
    const std::vector<TableRowCounts> counts = m_compare->counts();
    // Item i belongs to counts[i], as showSchema() added the items in the order of counts(). Both
    // lengths are checked, so items still missing or left over are passed by.
    for (int i = 0; i < m_tables->topLevelItemCount() && i < int(counts.size()); ++i) {
        const TableRowCounts& t = counts[size_t(i)];
        QTreeWidgetItem* item = m_tables->topLevelItem(i);
        // A table not yet compared keeps its cells empty; zeros would read as a table without
        // differences.
        if (!t.compared)
            continue;
        item->setText(1, formatCount(t.onlyFirst));
        item->setText(2, formatCount(t.onlySecond));
        item->setText(3, formatCount(t.changed));
        item->setText(4, formatCount(t.same));
        QFont font = item->font(0);
        font.setBold(t.differs());
        item->setFont(0, font);
    }
    // The last column, the match text, keeps its width: with six columns this fits 0 to 4.
    for (int c = 0; c < m_tables->columnCount() - 1; ++c)
        m_tables->resizeColumnToContents(c);
}

// Gives an empty text when the task ended well, which the callers take as leave to use its result.
// Giving way to a write is asked about first, so it is not reported as a plain stop. "interrupted"
// is SQLite's own message for a stopped statement; any other error is shown as it is.
QString CompareWindow::endedText(const DatabaseCompare& task, const QString& stopped) const {
    const std::optional<QString> error = task.error();
    if (!error)
        return {};
    if (task.yielded())
        return tr("%1：当前数据库要写入，读取让给了它").arg(stopped);
    if (*error == QLatin1String("interrupted"))
        return stopped;
    return *error;
}

void CompareWindow::comparisonEnded() {
    m_comparing = false;
    // The schema can become ready, and the task end, after poll() last asked for it; the trees are
    // then filled here.
    if (m_compare->hasSchema() && !m_schemaShown)
        showSchema();
    // Read again after the end, as the counts poll() has just shown may be older. They stay on
    // show even when the comparison was stopped or failed.
    updateCounts();
    const QString ended = endedText(*m_compare, tr("比较已停止"));
    if (!ended.isEmpty()) {
        m_status->setText(ended);
        return;
    }
    const std::vector<TableRowCounts> counts = m_compare->counts();
    std::int64_t onlyFirst = 0, onlySecond = 0, changed = 0, rows = 0;
    int tablesDiffering = 0;
    for (const TableRowCounts& t : counts) {
        onlyFirst += t.onlyFirst;
        onlySecond += t.onlySecond;
        changed += t.changed;
        // The rows of the first file: 10 the same, 2 changed and 1 only there make 13. The total
        // is shown when nothing differs, where it holds for the second file too.
        rows += t.same + t.changed + t.onlyFirst;
        tablesDiffering += t.differs() ? 1 : 0;
    }
    const qsizetype objects = qsizetype(m_compare->schema().objects.size());
    if (objects == 0 && tablesDiffering == 0)
        m_status->setText(tr("比较完成：两个数据库相同（%1 个表，%2 行）")
                              .arg(formatCount(qsizetype(counts.size())), formatCount(rows)));
    else
        m_status->setText(tr("比较完成：架构差异 %1 处；%2 个表的行不同：仅在第一个 %3 行，"
                             "仅在第二个 %4 行，不同 %5 行")
                              .arg(formatCount(objects), formatCount(tablesDiffering),
                                   formatCount(onlyFirst), formatCount(onlySecond),
                                   formatCount(changed)));
    // Selecting the first object shows its definitions through currentItemChanged. An object the
    // user picked meanwhile stays selected.
    if (!m_objects->currentItem() && m_objects->topLevelItemCount() > 0)
        m_objects->setCurrentItem(m_objects->topLevelItem(0));
}

void CompareWindow::showObject(QTreeWidgetItem* item) {
    m_firstSql->clear();
    m_secondSql->clear();
    m_objectDetails->clear();
    // The item is null when the tree is emptied, and m_compare is null after the database closed,
    // while the old items can still be clicked.
    if (!item || !m_compare || !m_compare->hasSchema())
        return;
    const std::vector<ObjectDifference>& objects = m_compare->schema().objects;
    const size_t i = size_t(item->data(0, Qt::UserRole).toInt());
    if (i >= objects.size())
        return;
    const ObjectDifference& d = objects[i];
    m_firstSql->setPlainText(readableName(d.firstSql));
    m_secondSql->setPlainText(readableName(d.secondSql));
    QStringList lines{
        tr("%1 %2：%3").arg(kindTitle(d.kind), readableName(d.name), differenceStateText(d.state))};
    for (const QString& detail : d.details)
        lines << QStringLiteral("• ") + readableName(detail);
    m_objectDetails->setText(lines.join(QLatin1Char('\n')));
}

void CompareWindow::listTable(bool more) {
    QTreeWidgetItem* item = m_tables->currentItem();
    if (!item || !m_listing)
        return;
    const QString table = item->data(0, Qt::UserRole).toString();
    m_listingMore = more;
    if (!more)
        m_rowsModel.clear();
    // The offset counts differences, not lines: after 200 differences, 50 of them changed rows,
    // the view has 250 lines and the next page starts at 200.
    m_listing->startListing(table, more ? m_rowsModel.differences() : 0, kPageRows);
    m_listingRuns = true;
    m_rowsNote->setText(tr("正在读取表 %1 不同的行…").arg(readableName(table)));
    m_poll.start();
    updateButtons();
}

void CompareWindow::listingEnded() {
    m_listingRuns = false;
    const QString ended = endedText(*m_listing, tr("读取已停止"));
    if (!ended.isEmpty()) {
        m_rowsNote->setText(ended);
        return;
    }
    const DifferencePage page = m_listing->page();
    // Uses the choice stored when the listing was started, since the result arrives later through
    // poll().
    m_rowsModel.show(page, m_listingMore);
    m_rows->resizeColumnsToContents();
    const QString listed = formatCount(m_rowsModel.differences());
    m_rowsNote->setText(page.more ? tr("%1；已列出 %2 处差异，还有更多").arg(page.matchText, listed)
                                  : tr("%1；已列出 %2 处差异").arg(page.matchText, listed));
    m_more->setEnabled(page.more);
}

void CompareWindow::makeScript(AfterScript then) {
    // One script at a time: a second request while one is being made is ignored, and what is to
    // follow the first stays as it was.
    if (!m_scripting || m_scriptRuns)
        return;
    m_afterScript = then;
    m_scripting->startScript();
    m_scriptRuns = true;
    m_scriptNote->setText(tr("正在生成脚本…"));
    m_poll.start();
    updateButtons();
}

void CompareWindow::scriptEnded() {
    // Cleared before anything else, because saving or running may open a dialog while the timer is
    // still active, and a set flag would let poll() enter here again.
    m_scriptRuns = false;
    const QString ended = endedText(*m_scripting, tr("生成脚本已停止"));
    if (!ended.isEmpty()) {
        m_scriptNote->setText(ended);
        return;
    }
    m_script = m_scripting->takeScript();
    // Limits the text widget alone. Of a 3 MiB script the first 2 MiB are shown, while m_script
    // keeps all of it for saving and running.
    const size_t shown = std::min(m_script.size(), kShownScriptBytes);
    m_scriptText->setPlainText(decodeSqliteText(QByteArrayView(m_script.data(), qsizetype(shown))));
    m_scriptNote->setText(shown < m_script.size()
                              ? tr("脚本共 %1，这里只显示开头的部分；保存和执行的是整个脚本。")
                                    .arg(byteSizeText(qint64(m_script.size())))
                              : tr("脚本共 %1。").arg(byteSizeText(qint64(m_script.size()))));
    m_tabs->setCurrentIndex(2);
    // Goes back into the command that asked for the script, which had returned so that the script
    // could be made in the background.
    switch (m_afterScript) {
    case AfterScript::Save:
        saveScript();
        break;
    case AfterScript::Run:
        runScript();
        break;
    case AfterScript::Show:
        break;
    }
}

void CompareWindow::saveScript() {
    // With no script yet, the command only orders one and returns; scriptEnded() calls it again
    // later.
    if (m_script.empty()) {
        makeScript(AfterScript::Save);
        return;
    }
    const std::optional<QString> name = m_w.prompts.saveFileName(
        this, tr("保存脚本"), tr("SQL 文件(*.sql)|*.sql"), QStringLiteral("compare.sql"));
    if (!name)
        return;
    // QSaveFile writes to a temporary file and replaces the target on commit, so a failed or short
    // write leaves an existing file as it was.
    QSaveFile file(*name);
    if (!file.open(QIODevice::WriteOnly) ||
        file.write(m_script.data(), qint64(m_script.size())) != qint64(m_script.size()) ||
        !file.commit())
        throw AppError(tr("无法写入文件 %1：%2").arg(*name, file.errorString()));
    m_scriptNote->setText(tr("脚本已保存到 %1").arg(*name));
}

void CompareWindow::runScript() {
    if (m_script.empty()) {
        makeScript(AfterScript::Run);
        return;
    }
    // Checked before the user is asked, and before any task is deleted or setting changed, so a
    // refusal here leaves the window as it was.
    if (m_run || m_w.operation.isRunning() || m_w.db.isLeased())
        throw AppError(tr("数据库正忙：请等正在进行的操作结束"));
    if (!m_w.prompts.confirm(this, tr("在当前数据库执行"),
                             tr("在当前数据库 %1 上执行脚本（%2）？\n全部语句在一个事务中执行，"
                                "出错或停止时全部撤销。")
                                 .arg(m_w.db.database(),
                                      byteSizeText(qint64(m_script.size())))))
        return;
    if (!m_w.settleUnpostedEdit())
        return;
    // The comparison's readers would hold the file that the script writes.
    m_compare.reset();
    m_listing.reset();
    m_scripting.reset();
    // Cleared along with the tasks, or poll() would use a deleted one.
    m_comparing = m_listingRuns = m_scriptRuns = false;
    // PRAGMA foreign_keys does nothing inside a transaction: it is switched off before it.
    const ResultSet foreignKeys = m_w.db.fetch(QStringLiteral("PRAGMA foreign_keys"));
    // Remembered so that scriptRunEnded() switches the setting back on only if it was on; no
    // result row counts as off.
    m_foreignKeysWereOn = foreignKeys.rowCount() > 0 && foreignKeys.integer(0, 0) != 0;
    if (m_foreignKeysWereOn)
        m_w.db.execute(QStringLiteral("PRAGMA foreign_keys=OFF"));
    // The job gets its own copy of the bytes, so it does not depend on m_script, which the next
    // comparison clears.
    m_run = std::make_unique<SqlFileJob>(
        m_w.db, QByteArray(m_script.data(), qsizetype(m_script.size())), tr("比较脚本"));
    m_w.operation.begin(tr("执行比较脚本"), [this] { m_driver.stop(); });
    try {
        m_driver.start(
            *m_run, kRunSlice,
            [this] {
                m_w.operation.progress(
                    tr("已执行 %1 条语句").arg(formatCount(m_run->progress().statements)));
            },
            [this] { m_w.run([this] { scriptRunEnded(); }); }, &m_w.db);
    } catch (const AppError&) {
        // If the start fails, the usual end is gone through by hand: it restores the settings,
        // ends the long operation and frees the job. The error then goes on to the guard.
        m_run->cancel();
        scriptRunEnded();
        throw;
    }
    m_scriptNote->setText(tr("正在执行脚本…"));
    updateButtons();
}

void CompareWindow::scriptRunEnded() {
    // Taken out of m_run at once, since startComparison() does nothing and updateButtons()
    // disables the commands while m_run is set. The job lives until this method returns or throws,
    // as its state and error are still read below.
    const std::unique_ptr<SqlFileJob> job = std::move(m_run);
    if (std::exchange(m_foreignKeysWereOn, false)) {
        try {
            m_w.db.execute(QStringLiteral("PRAGMA foreign_keys=ON"));
        } catch (const AppError&) {
            // The connection has gone: there is nothing to set back.
        }
    }
    // Done after every outcome: this is a setting of the connection, which rolling back the
    // script's transaction does not restore.
    try {
        m_w.db.execute(QStringLiteral("PRAGMA legacy_alter_table=OFF"));
    } catch (const AppError&) {
    }
    QString outcome;
    QString failure;
    switch (job->state()) {
    case SqlFileJob::State::Done:
        outcome = tr("脚本已执行：%1 条语句").arg(formatCount(job->progress().statements));
        break;
    case SqlFileJob::State::Cancelled:
        outcome = tr("脚本已停止，当前数据库没有改变");
        break;
    default:
        failure = tr("脚本执行失败，当前数据库没有改变：%1").arg(job->error());
        break;
    }
    m_w.operation.end();
    // Has a guard of its own, so that an error while the main window refreshes does not keep the
    // script's outcome from being shown.
    m_w.run([this] { m_w.followSchemaChange(); });
    const QString shown = failure.isEmpty() ? outcome : failure;
    m_w.showStatus(shown);
    m_scriptNote->setText(shown);
    if (!failure.isEmpty()) {
        // The throw skips the end of the method, so the buttons are updated before it.
        updateButtons();
        throw AppError(failure);
    }
    // Builds the tasks that runScript() deleted. After a stop or a failure they stay deleted, so
    // the script buttons are disabled until 重新比较 is used.
    if (job->state() == SqlFileJob::State::Done)
        startComparison(); // the files compared again
    updateButtons();
}

// Derives the buttons from the present state, so it has to be called after each change of the
// flags, the tasks or m_run.
void CompareWindow::updateButtons() {
    const bool files = !m_secondFile.isEmpty() && m_compare != nullptr;
    const bool running = m_run != nullptr;
    m_again->setEnabled(!m_secondFile.isEmpty() && !running && !m_w.operation.isRunning());
    // Covers the window's own readings; a running script is stopped through the main window's long
    // operation.
    m_stop->setEnabled(isBusy());
    m_makeScript->setEnabled(files && !running && !m_scriptRuns);
    m_saveScript->setEnabled(files && !running && !m_scriptRuns);
    m_runScript->setEnabled(files && !running && !m_scriptRuns && !m_w.operation.isRunning());
    m_more->setEnabled(m_more->isEnabled() && !m_listingRuns);
}
