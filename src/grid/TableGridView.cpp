/*
 * Keeps a table view and the dataset behind its model on the same current row and runs the record
 * commands. A move in the view goes through currentChanged() to setCurrentRow(); a move in the
 * dataset reaches the view through followDataset(), and m_syncing keeps the one from setting off
 * the other. Keys and navigator buttons lead to the same command methods, which call the dataset
 * inside guard(). A jump to the last row waits in m_lastRowPending until the dataset is complete.
 * The end of the code limits column widths, at once or when the grid is shown.
 */
#include "grid/TableGridView.h"

#include "connection/AppError.h"
#include "grid/CellDelegate.h"
#include "grid/DBNavigator.h"
#include "grid/TableGridModel.h"
#include "rows/CellKind.h"
#include "rows/TableDataset.h"

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>

#include <utility>

TableGridView::TableGridView(QWidget* parent) : WindowedGridView(parent) {
    setItemDelegate(new CellDelegate(this));
    setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                    QAbstractItemView::AnyKeyPressed | QAbstractItemView::SelectedClicked);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    // Rows of one height: scrolling never measures rows outside the visible ones.
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(24);
    verticalHeader()->setMinimumWidth(20);
    horizontalHeader()->setHighlightSections(false);
}

TableDataset* TableGridView::dataset() const {
    return m_model ? &m_model->dataset() : nullptr;
}

void TableGridView::setTableModel(TableGridModel* model) {
    m_model = model;
    setWindowedModel(model);
    // The model must not be null here, as the connections below are made on its dataset.
    TableDataset* d = dataset();
    connect(d, &TableDataset::stateChanged, this, &TableGridView::followDataset);
    connect(d, &TableDataset::reset, this, [this] {
        // A jump to the end asked for before the reset lapses with it. Columns are sized before
        // the view follows, since their number and types may have changed.
        m_lastRowPending = false;
        sizeColumns();
        followDataset();
    });
    connect(d, &TableDataset::loaded, this, [this] {
        // The flag is cleared before the jump; if the dataset is still incomplete, goToLastRow()
        // sets it again.
        if (std::exchange(m_lastRowPending, false))
            goToLastRow();
    });
}

void TableGridView::sizeColumns() {
    // Widths from the column's type and title, never from its rows.
    TableDataset* d = dataset();
    const QFontMetrics fm = fontMetrics();
    const QFontMetrics hm = horizontalHeader()->fontMetrics();
    for (int c = 0; c < d->columnCount(); ++c) {
        const CellType& t = d->column(c).type;
        int chars = 12;
        switch (t.kind) {
        case CellKind::Text:
            // One character for each byte of the limit, kept between 4 and 40: a limit of 2 gives
            // 4, 15 gives 15 and 255 gives 40.
            chars = std::clamp(t.maxBytes, 4, 40);
            break;
        case CellKind::WideText:
            chars = 32;
            break;
        case CellKind::Boolean:
            chars = 6;
            break;
        case CellKind::Time:
            chars = 8;
            break;
        case CellKind::Date:
            chars = 10;
            break;
        case CellKind::DateTime:
            chars = 23;
            break;
        case CellKind::Memo:
        case CellKind::Blob:
        case CellKind::Graphic:
            chars = 9;
            break;
        default:
            chars = 12;
            break;
        }
        const int byType = fm.horizontalAdvance(QString(chars, QLatin1Char('0'))) + 12;
        const int byTitle = hm.horizontalAdvance(d->column(c).name) + 20;
        // The wider need wins: with digits 8 pixels wide a Date column needs 10 * 8 + 12 = 92, so
        // a title of 60 + 20 = 80 pixels does not widen it.
        setColumnWidth(c, std::max(byType, byTitle));
    }
}

bool TableGridView::guard(const std::function<void()>& command) {
    // An installed guard runs the command and deals with its errors. Without one an AppError ends
    // here and shows only as false.
    if (m_guard)
        return m_guard(command);
    try {
        command();
        return true;
    } catch (const AppError&) {
        return false;
    }
}

void TableGridView::followDataset() {
    TableDataset* d = dataset();
    if (!d || m_syncing || d->isChangingRows())
        return;
    const std::int64_t row = d->currentRow();
    const QModelIndex cur = currentIndex();
    if (row < 0 || d->columnCount() == 0) {
        if (cur.isValid()) {
            m_syncing = true;
            selectionModel()->clearCurrentIndex();
            m_syncing = false;
        }
        return;
    }
    // Already on the right row: leaving the cell alone keeps the column and a selection the user
    // has extended.
    if (cur.isValid() && m_model->sourceRow(cur.row()) == row)
        return;
    // The column is kept across the move, or is 0 when no cell was current. The flag makes the
    // currentChanged() set off here return before it moves the dataset.
    m_syncing = true;
    setCurrentSourceCell(row, cur.isValid() ? cur.column() : 0);
    m_syncing = false;
}

void TableGridView::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
    WindowedGridView::currentChanged(current, previous); // commits an open editor to the old cell
    TableDataset* d = dataset();
    // While the dataset adds or removes a row, or the window moves, the view moves its current
    // row by itself; the dataset sets its own and the view follows it afterwards.
    if (m_syncing || isMovingWindow() || !d || d->isChangingRows() || !current.isValid())
        return;
    commitOutsideEditors(); // to the cell that was current, on the dataset's row
    const std::int64_t target = m_model->sourceRow(current.row());
    if (target == d->currentRow())
        return;
    m_lastRowPending = false; // the user went elsewhere
    guard([&] { d->setCurrentRow(target); });
    // If the dataset did not move, this takes the view back: on a refused move from row 5 to row
    // 8, currentRow() is still 5 and the view returns there.
    followDataset();
}

bool TableGridView::edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) {
    // An editor about to open (a click on a selected cell opens it later, through
    // AllEditTriggers) on a value too long for it: the window edits the value elsewhere.
    const bool opens = m_model && index.isValid() && state() != EditingState &&
                       trigger != SelectedClicked && !indexWidget(index) &&
                       (model()->flags(index) & Qt::ItemIsEditable) &&
                       (trigger == AllEditTriggers || (editTriggers() & trigger));
    if (opens) {
        const QString why = m_model->tooLongToEdit(index);
        if (!why.isEmpty()) {
            Q_EMIT editTooLong(index, why);
            // True reports the trigger as handled, although no editor of the grid opens.
            return true;
        }
    }
    const bool opened = QTableView::edit(index, trigger, event);
    TableDataset* d = dataset();
    // Only a browsing dataset is switched to editing; one that is already editing or inserting
    // keeps its state.
    if (opened && d && d->state() == TableDataset::State::Browsing)
        guard([d] { d->edit(); });
    return opened;
}

void TableGridView::keyPressEvent(QKeyEvent* event) {
    TableDataset* d = dataset();
    if (!d || !d->isOpen()) {
        QTableView::keyPressEvent(event);
        return;
    }
    const bool ctrl = event->modifiers() & Qt::ControlModifier;
    switch (event->key()) {
    case Qt::Key_Insert:
        // On a read-only dataset the key is still consumed and does not reach the view.
        if (!d->isReadOnly())
            insertRecord(TableDataset::InsertAt::BeforeCurrent);
        return;
    case Qt::Key_Delete:
        if (ctrl) {
            if (!d->isReadOnly())
                deleteRecord();
            return;
        }
        break;
    case Qt::Key_Escape:
        // With an editor open, Escape does not cancel the record; that takes another Escape once
        // the editor is closed.
        if (state() != EditingState) {
            cancelRecord();
            return;
        }
        break;
    case Qt::Key_Down:
        // Only in a complete dataset is rowCount() - 1 really the last row; while rows are still
        // being read, Down just moves. An empty dataset whose currentRow() is -1 matches too, so
        // Down then adds its first row.
        if (!ctrl && !d->isReadOnly() && d->isComplete() && d->currentRow() == d->rowCount() - 1) {
            // Moving down from the last row appends one, unless that row is an untouched new
            // row already.
            if (!(d->state() == TableDataset::State::Inserting && !d->hasChanges()))
                insertRecord(TableDataset::InsertAt::End);
            return;
        }
        break;
    default:
        break;
    }
    QTableView::keyPressEvent(event);
}

QModelIndex TableGridView::moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) {
    TableDataset* d = dataset();
    if (d && cursorAction == MoveEnd && (modifiers & Qt::ControlModifier) && !d->isComplete()) {
        // The last row is not known yet: the cursor stays where it is and the loaded handler makes
        // the jump, unless the user moves to another row first.
        m_lastRowPending = true;
        return currentIndex();
    }
    return WindowedGridView::moveCursor(cursorAction, modifiers);
}

void TableGridView::goToLastRow() {
    TableDataset* d = dataset();
    if (!d || !d->isOpen())
        return;
    if (!d->isComplete()) {
        m_lastRowPending = true;
        return;
    }
    m_lastRowPending = false;
    // Without a current cell column() is -1, which the floor turns into column 0.
    if (d->rowCount() > 0)
        setCurrentSourceCell(d->rowCount() - 1, std::max(0, currentIndex().column()));
}

void TableGridView::insertRecord(TableDataset::InsertAt where) {
    // Text still in an editor belongs to the row that is current now, so it is committed before
    // the insertion can change that row.
    finishEditor(true);
    guard([this, where] { dataset()->insertRow(where); });
    followDataset();
}

void TableGridView::deleteRecord() {
    // Typed text is dropped, not committed, as its row is about to be deleted.
    finishEditor(false);
    // The rows the selection spans; more than one are deleted together.
    std::vector<std::pair<std::int64_t, std::int64_t>> rows;
    std::int64_t first = -1;
    std::int64_t last = -1;
    // Both bounds are inclusive: ranges 3 to 5 and 9 to 9 give first 3 and last 9, and both pairs
    // go to deleteRows(). A selection within one row, or none at all, goes to deleteCurrentRow().
    for (const SourceRange& r : sourceSelection()) {
        rows.emplace_back(r.top, r.bottom);
        first = first < 0 ? r.top : std::min(first, r.top);
        last = std::max(last, r.bottom);
    }
    if (first >= 0 && last > first)
        guard([&] {
            dataset()->deleteRows(rows, [this](std::int64_t count) {
                // Without a handler the answer is yes and the rows are deleted unasked; m_confirm
                // below works the same way.
                return !m_confirmRows || m_confirmRows(count);
            });
        });
    else
        guard(
            [this] { dataset()->deleteCurrentRow([this] { return !m_confirm || m_confirm(); }); });
    followDataset();
}

void TableGridView::commitOutsideEditors() {
    // Receivers of the signal may write to the dataset, whose stateChanged would otherwise move
    // the view in the middle of the commit. The earlier value is put back, not false, so that a
    // nested call does not end the outer hold.
    const bool syncing = std::exchange(m_syncing, true);
    Q_EMIT commitPendingInput();
    m_syncing = syncing;
}

void TableGridView::finishEditor(bool commit) {
    if (commit)
        commitOutsideEditors();
    if (state() != EditingState)
        return;
    // The editor is taken to be the focused widget, which has to lie inside the grid and not be
    // the grid itself; with the focus elsewhere nothing is committed or closed here.
    QWidget* editor = QApplication::focusWidget();
    if (!editor || editor == this || !isAncestorOf(editor))
        return;
    // The text has to be handed over first, as closeEditor() gives up the editor that holds it.
    if (commit)
        commitData(editor);
    closeEditor(editor,
                commit ? QAbstractItemDelegate::NoHint : QAbstractItemDelegate::RevertModelCache);
}

void TableGridView::postRecord() {
    finishEditor(true);
    guard([this] { dataset()->post(); });
}

void TableGridView::cancelRecord() {
    finishEditor(false);
    guard([this] { dataset()->cancel(); });
    followDataset();
}

void TableGridView::editRecord() {
    guard([this] { dataset()->edit(); });
    followDataset();
}

void TableGridView::refreshRecords() {
    // Pending input is committed before the rows are read again, so that it goes to the row it was
    // typed for.
    finishEditor(true);
    guard([this] { dataset()->refresh(); });
    followDataset();
}

void bindTableNavigator(DBNavigator& navigator, TableGridView& grid) {
    // The callbacks below keep references to the grid and this dataset, so both must live as long
    // as the navigator can call them. The grid needs its model before this call.
    TableDataset& d = grid.tableModel()->dataset();
    navigator.bind(
        &grid, [&d] { return d.navigatorState(); },
        [&grid](NavigatorButton b) {
            switch (b) {
            case NavigatorButton::Insert:
                grid.insertRecord(TableDataset::InsertAt::BeforeCurrent);
                break;
            case NavigatorButton::Delete:
                grid.deleteRecord();
                break;
            case NavigatorButton::Edit:
                grid.editRecord();
                break;
            case NavigatorButton::Post:
                grid.postRecord();
                break;
            case NavigatorButton::Cancel:
                grid.cancelRecord();
                break;
            case NavigatorButton::Refresh:
                grid.refreshRecords();
                break;
            case NavigatorButton::Last:
                grid.goToLastRow();
                break;
            default:
                break;
            }
        });
    QObject::connect(&d, &TableDataset::stateChanged, &navigator, &DBNavigator::updateButtons);
    QObject::connect(&d, &TableDataset::loaded, &navigator, &DBNavigator::updateButtons);
}

namespace {

void applyCap(QTableView* grid) {
    // An eighth of the grid's width: at 1200 pixels a column of 400 shrinks to 150, while one of
    // 90 stays as it is.
    const int cap = grid->width() / 8;
    for (int c = 0; c < grid->model()->columnCount(); ++c)
        if (grid->columnWidth(c) > cap)
            grid->setColumnWidth(c, cap);
}

// Applies the cap once, when the grid it watches is shown.
class PendingCap : public QObject {
public:
    // As a child of the grid it is destroyed with it, even if the grid is never shown.
    // capColumnWidths() finds a waiting cap by the object name, so the two strings must match.
    explicit PendingCap(QTableView* grid) : QObject(grid), m_grid(grid) {
        setObjectName(QStringLiteral("PendingColumnCap"));
        grid->installEventFilter(this);
    }
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == m_grid && event->type() == QEvent::Show) {
            m_grid->removeEventFilter(this);
            if (m_grid->model())
                applyCap(m_grid);
            // Deletion is deferred because the object is still running its own event handler. The
            // filter is already removed, so a later Show does not apply the cap again.
            deleteLater();
        }
        return false;
    }

private:
    QTableView* m_grid;
};

} // namespace

void capColumnWidths(QTableView* grid) {
    if (!grid || !grid->model())
        return;
    if (grid->isVisible()) {
        applyCap(grid);
        return;
    }
    // A grid not shown yet may not have its final width, so the cap waits for Show and then takes
    // the column widths set by that time. Repeated calls before that leave a single waiting cap.
    if (!grid->findChild<QObject*>(QStringLiteral("PendingColumnCap"), Qt::FindDirectChildrenOnly))
        new PendingCap(grid);
}
