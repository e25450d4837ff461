/*
 * Scrolls a table whose model holds only a window of a larger source, keeping two scroll bars, the
 * current cell and the selection in step with source rows. Scrolling arrives through the view's
 * own bar (viewScrolled) or the visible one (barMoved), and either can lead to moveWindow, which
 * shifts the window and then restores the top row, the current cell and the selection. syncBar
 * carries the resulting position back to the visible bar. The flags m_moving, m_syncingBar and
 * m_showingSelection mark changes the class makes itself, so that its handlers do not take them
 * for the user's.
 */
#include "grid/WindowedGridView.h"

#include "rows/RowWindow.h"

#include <QEvent>
#include <QGuiApplication>
#include <QInputEvent>
#include <QKeyEvent>
#include <QScrollBar>

#include <algorithm>
#include <limits>
#include <utility>

namespace {

// Scroll bars count in int: a negative value becomes 0 and one past the int range becomes the
// largest int, instead of wrapping.
int toInt(std::int64_t v) {
    return static_cast<int>(std::clamp<std::int64_t>(v, 0, std::numeric_limits<int>::max()));
}

} // namespace

WindowedGridView::WindowedGridView(QWidget* parent) : QTableView(parent) {
    // With scrolling per item the own bar's value counts rows, which is what lets the code add it
    // to windowOffset() to get a source row.
    setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    QScrollBar* own = verticalScrollBar();
    // Both bars share a parent, so the own bar's geometry can be copied to m_bar unchanged.
    m_bar = new QScrollBar(Qt::Vertical, own->parentWidget());
    m_bar->setObjectName(QStringLiteral("SourceScrollBar"));
    m_bar->setGeometry(own->geometry());
    m_bar->setVisible(own->isVisible());
    m_bar->raise();
    own->installEventFilter(this);
    connect(own, &QScrollBar::valueChanged, this, &WindowedGridView::viewScrolled);
    connect(own, &QScrollBar::rangeChanged, this, [this] { syncBar(); });
    connect(m_bar, &QScrollBar::valueChanged, this, &WindowedGridView::barMoved);
}

void WindowedGridView::setWindowedModel(WindowedTableModel* model) {
    m_model = model;
    setModel(model);
    m_currentSource = -1;
    connect(model, &WindowedTableModel::totalRowsChanged, this, [this] { syncBar(); });
    connect(model, &QAbstractItemModel::modelReset, this, [this] {
        // A reset in the middle of a window move keeps the remembered source row, because
        // moveWindow() needs it afterwards to put the current cell back.
        if (!m_moving)
            m_currentSource = -1;
        m_selection.clear();
        m_anchorRow = -1;
        syncBar();
    });
    // Rows added or removed move the view's own selection with them.
    connect(model, &QAbstractItemModel::rowsInserted, this, [this] { takeViewSelection(); });
    connect(model, &QAbstractItemModel::rowsRemoved, this, [this] { takeViewSelection(); });
    syncBar();
}

// Mirrors what the view's layout does to its own bar onto m_bar; the event still goes on to the
// base class.
bool WindowedGridView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == verticalScrollBar()) {
        switch (event->type()) {
        case QEvent::Move:
        case QEvent::Resize:
            m_bar->setGeometry(verticalScrollBar()->geometry());
            break;
        case QEvent::Show:
            m_bar->setGeometry(verticalScrollBar()->geometry());
            m_bar->show();
            m_bar->raise();
            break;
        case QEvent::Hide:
            m_bar->hide();
            break;
        default:
            break;
        }
    }
    return QTableView::eventFilter(watched, event);
}

void WindowedGridView::syncBar() {
    if (!m_model)
        return;
    const QScrollBar* own = verticalScrollBar();
    // Rows of the source beyond the window lengthen the bar by as many steps; past the int range
    // of a scroll bar each step of the bar stands for several rows.
    const std::int64_t steps = barSteps();
    const std::int64_t limit = std::numeric_limits<int>::max();
    // Rounded up so that the bar's range fits an int: 5,000,000,000 steps give a scale of 3 and a
    // maximum of 1,666,666,667.
    m_barScale = steps > limit ? (steps + limit - 1) / limit : 1;
    const std::int64_t top = m_model->windowOffset() + own->value();
    const int maximum = toInt((steps + m_barScale - 1) / m_barScale);
    // setRange() and setValue() can emit valueChanged; the flag makes barMoved() ignore it, or the
    // rounded bar position would scroll the view.
    m_syncingBar = true;
    m_bar->setRange(0, maximum);
    m_bar->setPageStep(m_barScale == 1
                           ? own->pageStep()
                           : toInt(std::max<std::int64_t>(1, own->pageStep() / m_barScale)));
    m_bar->setSingleStep(own->singleStep());
    // The end is set explicitly because division rounds down: at scale 3, step 5,000,000,000 would
    // land on 1,666,666,666, one short of the maximum that barMoved() reads as the end.
    m_bar->setValue(top >= steps ? maximum : toInt(top / m_barScale));
    m_syncingBar = false;
}

// The largest source row that can be the first one shown. With 1,000,000 rows, a window of 1,000
// and an own maximum of 980, it is 980 + 999,000 = 999,980.
std::int64_t WindowedGridView::barSteps() const {
    const std::int64_t beyond = m_model->totalRows() - m_model->rowCount();
    return verticalScrollBar()->maximum() + beyond;
}

void WindowedGridView::viewScrolled(int value) {
    syncBar();
    // moveWindow() sets the own bar itself; without this check that change could start another
    // move inside the first.
    if (!m_model || m_moving)
        return;
    // Near an edge of the window with more rows beyond it: re-centre on what is shown.
    const std::int64_t offset = m_model->windowOffset();
    const int margin = m_model->windowRows() / 8;
    const int max = verticalScrollBar()->maximum();
    const bool moreBefore = offset > 0;
    const bool moreAfter = offset + m_model->rowCount() < m_model->totalRows();
    // With 1,000 window rows the margin is 125: given an own maximum of 980, values below 125 or
    // above 855 move the window, but only on a side where the source has more rows.
    if ((moreBefore && value < margin) || (moreAfter && value > max - margin))
        centreWindowOn(offset + value);
}

void WindowedGridView::barMoved(int value) {
    if (m_syncingBar || !m_model)
        return;
    QScrollBar* own = verticalScrollBar();
    // The first source row to show: the bar's end shows the last rows.
    const std::int64_t top =
        value >= m_bar->maximum() ? barSteps() : static_cast<std::int64_t>(value) * m_barScale;
    const std::int64_t offset = m_model->windowOffset();
    const std::int64_t inWindow = top - offset;
    if (inWindow >= 0 && inWindow <= own->maximum()) {
        own->setValue(static_cast<int>(inWindow)); // re-centres near the edges
        return;
    }
    // Centred on the row, yet so that the row can be the first one shown.
    const std::int64_t centred = top - m_model->windowRows() / 2;
    // The own bar must be able to reach `top`, so the offset may lie at most own->maximum() before
    // it. For top 50,000 and 1,000 window rows the centred offset is 49,500; with an own maximum
    // of only 400 it is raised to 49,600.
    moveWindow(std::clamp<std::int64_t>(centred, top - own->maximum(), top));
    own->setValue(toInt(top - m_model->windowOffset()));
}

void WindowedGridView::centreWindowOn(std::int64_t row) {
    if (!m_model || m_model->totalRows() <= m_model->windowRows())
        return;
    // Near the source's ends this offset can be negative or too large; it is passed on as it is,
    // and moveWindow() reads back the offset the model settled on.
    moveWindow(row - m_model->windowRows() / 2);
}

// Notes the top row in source terms, moves the window, then puts the view back on the same rows.
// m_moving stays set throughout, so that currentChanged() and selectionChanged() leave
// m_currentSource and m_selection alone.
void WindowedGridView::moveWindow(std::int64_t offset) {
    const std::int64_t before = m_model->windowOffset();
    QScrollBar* own = verticalScrollBar();
    const std::int64_t top = before + own->value();
    // Read before the move, which may invalidate the current index.
    const int column = currentIndex().isValid() ? currentIndex().column() : 0;
    m_moving = true;
    m_model->setWindowOffset(offset);
    const std::int64_t after = m_model->windowOffset();
    if (after != before) {
        // The same source row stays on top: with offset 0 and value 900, a move to offset 400 sets
        // the value to 500.
        own->setValue(toInt(top - after));
        if (m_currentSource >= 0) {
            // A current row outside the new window clears only the view's current cell.
            // m_currentSource keeps the row, so a later move that brings it back makes it current
            // again.
            const int row = m_model->viewRow(m_currentSource);
            if (row >= 0)
                setCurrentIndex(m_model->index(row, column));
            else if (selectionModel())
                selectionModel()->clearCurrentIndex();
        }
        // Must come after setCurrentIndex(), which can change the view's selection as well; this
        // replaces whatever it left.
        showSelection(); // the selected source rows, where the window now shows them
    }
    m_moving = false;
    // The own bar may not have emitted anything, yet the offset or the row counts behind the
    // visible bar's position can have changed.
    syncBar();
}

void WindowedGridView::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
    QTableView::currentChanged(current, previous);
    if (!m_moving && m_model)
        m_currentSource = current.isValid() ? m_model->sourceRow(current.row()) : -1;
}

// The row may lie outside the window, where the view itself has no current cell.
std::int64_t WindowedGridView::currentSourceRow() const {
    return m_currentSource;
}

std::int64_t WindowedGridView::firstVisibleSourceRow() const {
    return m_model ? m_model->sourceRow(verticalScrollBar()->value()) : 0;
}

void WindowedGridView::scrollToSourceRow(std::int64_t row) {
    if (!m_model || row < 0 || row >= m_model->totalRows())
        return;
    const int margin = m_model->windowRows() / 8;
    const int inWindow = m_model->viewRow(row);
    // An edge of the window counts only where the source goes on beyond it; at the source's first
    // or last row there is nothing to make room for.
    const bool nearEdge = inWindow < 0 || (m_model->windowOffset() > 0 && inWindow < margin) ||
                          (m_model->windowOffset() + m_model->rowCount() < m_model->totalRows() &&
                           inWindow > m_model->rowCount() - margin);
    if (nearEdge)
        centreWindowOn(row);
    // Looked up again, because centring the window changes which view row shows the source row.
    const int viewRow = m_model->viewRow(row);
    if (viewRow >= 0 && model()->columnCount() > 0)
        scrollTo(m_model->index(viewRow, std::max(0, currentIndex().column())));
}

void WindowedGridView::setCurrentSourceCell(std::int64_t row, int column) {
    if (!m_model || row < 0 || row >= m_model->totalRows())
        return;
    // Scrolling comes first: the row has a model index only once the window contains it.
    scrollToSourceRow(row);
    const int viewRow = m_model->viewRow(row);
    if (viewRow >= 0)
        setCurrentIndex(m_model->index(viewRow, column));
}

QModelIndex WindowedGridView::moveCursor(CursorAction cursorAction,
                                         Qt::KeyboardModifiers modifiers) {
    if (m_model && m_model->totalRows() > m_model->windowRows()) {
        const bool ctrl = modifiers & Qt::ControlModifier;
        const int column = std::max(0, currentIndex().column());
        if (cursorAction == MoveEnd && ctrl) {
            // The offset asked for lies past the end and counts on the model to stop at the last
            // window, whose last row is then the source's last row.
            moveWindow(m_model->totalRows());
            return m_model->index(m_model->rowCount() - 1, column);
        }
        if (cursorAction == MoveHome && ctrl) {
            moveWindow(0);
            return m_model->index(0, column);
        }
        // The base class can only move within the window's rows, so the window is moved around the
        // current row before it computes the new cell.
        if (m_currentSource >= 0)
            switch (cursorAction) {
            case MoveUp:
            case MoveDown:
            case MovePageUp:
            case MovePageDown:
            case MoveNext:
            case MovePrevious:
                // Keep a page or more of rows on both sides of the cursor in the window.
                scrollToSourceRow(m_currentSource);
                break;
            default:
                break;
            }
    }
    return QTableView::moveCursor(cursorAction, modifiers);
}

void WindowedGridView::selectAll() {
    m_clearNext = false;
    if (m_model && m_model->totalRows() > 0 && m_model->columnCount() > 0 &&
        selectionMode() != SingleSelection && selectionMode() != NoSelection) {
        // The whole source is noted first, as the base call selects only the window's rows. With
        // 1,000,000 rows and a window of 400..1399, takeViewSelection() then keeps 0..399 and
        // 1400..999999 and takes the middle from the view.
        m_selection = {SourceRange{0, m_model->totalRows() - 1, 0, m_model->columnCount() - 1}};
        m_anchorRow = -1;
    }
    QTableView::selectAll();
}

// Besides choosing the flags, this records the anchor that a later setSelection() extends from;
// the anchor members are mutable because Qt declares the method const.
QItemSelectionModel::SelectionFlags WindowedGridView::selectionCommand(const QModelIndex& index,
                                                                       const QEvent* event) const {
    QItemSelectionModel::SelectionFlags flags = QTableView::selectionCommand(index, event);
    // Ctrl+Shift with a key (Ctrl+Shift+End, Ctrl+Shift+Home) extends the selection as Shift
    // does, as spreadsheets do; Qt's own views only move the current cell.
    if (event && event->type() == QEvent::KeyPress && selectionMode() == ExtendedSelection) {
        const Qt::KeyboardModifiers keys = static_cast<const QKeyEvent*>(event)->modifiers();
        if ((keys & Qt::ShiftModifier) && (keys & Qt::ControlModifier)) {
            // SelectCurrent includes the Current flag, by which setSelection() recognises an
            // extension.
            flags = QItemSelectionModel::SelectCurrent;
            if (selectionBehavior() == SelectRows)
                flags |= QItemSelectionModel::Rows;
            else if (selectionBehavior() == SelectColumns)
                flags |= QItemSelectionModel::Columns;
        }
    }
    // The window moving keeps the current cell on its source row: no new selection.
    if (!m_model || m_moving || selectionMode() != ExtendedSelection || !index.isValid())
        return flags;
    // A drag extends from where it began; a click or a key without Shift begins anew (a key
    // with Ctrl moves the anchor without changing the selection).
    if (event && event->type() == QEvent::MouseMove)
        return flags;
    const auto* input = dynamic_cast<const QInputEvent*>(event);
    const Qt::KeyboardModifiers modifiers =
        input ? input->modifiers() : QGuiApplication::keyboardModifiers();
    if (modifiers & Qt::ShiftModifier)
        return flags;
    // Remembered for takeViewSelection(): the view clears only its own rows, so the ranges outside
    // the window have to be dropped there.
    m_clearNext = flags.testFlag(QItemSelectionModel::Clear);
    m_anchorRow = m_model->sourceRow(index.row());
    m_anchorColumn = index.column();
    // After a plain click nothing else stays selected; after a Ctrl+click the earlier ranges
    // remain beside whatever a following Shift extends.
    m_anchorBase = m_clearNext ? std::vector<SourceRange>() : m_selection;
    return flags;
}

void WindowedGridView::setSelection(const QRect& rect,
                                    QItemSelectionModel::SelectionFlags command) {
    // Extending the selection: from the anchor (in source rows, wherever the window is now) to
    // the cell at the rectangle's far end (the cell the click, the drag or the key reached).
    if (m_model && selectionMode() == ExtendedSelection && m_anchorRow >= 0 &&
        command.testFlag(QItemSelectionModel::Current) && m_anchorRow < m_model->totalRows()) {
        QModelIndex end = indexAt(rect.bottomRight());
        // The far end can lie outside the cells, for instance below the last row; the current cell
        // then stands in for it.
        if (!end.isValid())
            end = currentIndex();
        if (end.isValid()) {
            const std::int64_t row = m_model->sourceRow(end.row());
            // Starts from the base, not from the present selection, so that an extension can
            // shrink: from anchor 10, Shift at row 50 gives 10..50 and then Shift at row 20 gives
            // 10..20.
            m_selection = m_anchorBase;
            m_selection.push_back(SourceRange{
                std::min(m_anchorRow, row), std::max(m_anchorRow, row),
                std::min(m_anchorColumn, end.column()), std::max(m_anchorColumn, end.column())});
            // m_selection is already complete; a flag left set would make the next
            // takeViewSelection() drop its parts outside the window.
            m_clearNext = false;
            showSelection();
            return;
        }
    }
    QTableView::setSelection(rect, command);
}

void WindowedGridView::selectionChanged(const QItemSelection& selected,
                                        const QItemSelection& deselected) {
    QTableView::selectionChanged(selected, deselected);
    if (!m_showingSelection && !m_moving)
        takeViewSelection();
}

void WindowedGridView::takeViewSelection() {
    if (!m_model || !selectionModel() || m_showingSelection)
        return;
    const std::int64_t first = m_model->windowOffset();
    const std::int64_t last = first + m_model->rowCount() - 1;
    std::vector<SourceRange> next;
    // The flag is used up here, so it affects one change only. Otherwise, with a window of
    // 1000..1999, a range 500..2500 leaves 500..999 and 2000..2500, and the view's selection
    // supplies the rows between.
    if (!std::exchange(m_clearNext, false))
        for (const SourceRange& r : m_selection) {
            // The parts above and below the window.
            if (r.top < first)
                next.push_back({r.top, std::min(r.bottom, first - 1), r.left, r.right});
            if (r.bottom > last)
                next.push_back({std::max(r.top, last + 1), r.bottom, r.left, r.right});
        }
    for (const QItemSelectionRange& r : selectionModel()->selection())
        next.push_back(SourceRange{m_model->sourceRow(r.top()), m_model->sourceRow(r.bottom()),
                                   r.left(), r.right()});
    m_selection = std::move(next);
}

void WindowedGridView::showSelection() {
    if (!m_model || !selectionModel())
        return;
    const std::int64_t first = m_model->windowOffset();
    const std::int64_t last = first + m_model->rowCount() - 1;
    const int lastColumn = m_model->columnCount() - 1;
    QItemSelection inside;
    for (const SourceRange& r : m_selection) {
        const std::int64_t top = std::max(r.top, first);
        const std::int64_t bottom = std::min(r.bottom, last);
        // Clipped to the present columns, as a stored range may be wider than the model is now.
        const int right = std::min(r.right, lastColumn);
        // Ranges wholly outside the window are skipped. With the window at 1000, source rows
        // 500..1200 become view rows 0..200.
        if (top <= bottom && r.left <= right)
            inside.select(m_model->index(static_cast<int>(top - first), r.left),
                          m_model->index(static_cast<int>(bottom - first), right));
    }
    // Keeps selectionChanged() from reading this clipped copy back into m_selection.
    m_showingSelection = true;
    selectionModel()->select(inside, QItemSelectionModel::ClearAndSelect);
    m_showingSelection = false;
}
