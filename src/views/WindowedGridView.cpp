#include "views/WindowedGridView.h"

#include "views/RowWindow.h"

#include <QEvent>
#include <QScrollBar>

#include <algorithm>
#include <limits>

namespace {

int toInt(std::int64_t v) {
    return static_cast<int>(std::clamp<std::int64_t>(v, 0, std::numeric_limits<int>::max()));
}

} // namespace

WindowedGridView::WindowedGridView(QWidget* parent) : QTableView(parent) {
    setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    QScrollBar* own = verticalScrollBar();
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
        if (!m_moving)
            m_currentSource = -1;
        syncBar();
    });
    syncBar();
}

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
    // Rows of the source beyond the window lengthen the bar by as many steps.
    const std::int64_t beyond = m_model->totalRows() - m_model->rowCount();
    m_syncingBar = true;
    m_bar->setRange(0, toInt(own->maximum() + beyond));
    m_bar->setPageStep(own->pageStep());
    m_bar->setSingleStep(own->singleStep());
    m_bar->setValue(toInt(m_model->windowOffset() + own->value()));
    m_syncingBar = false;
}

void WindowedGridView::viewScrolled(int value) {
    syncBar();
    if (!m_model || m_moving)
        return;
    // Near an edge of the window with more rows beyond it: re-centre on what is shown.
    const std::int64_t offset = m_model->windowOffset();
    const int margin = m_model->windowRows() / 8;
    const int max = verticalScrollBar()->maximum();
    const bool moreBefore = offset > 0;
    const bool moreAfter = offset + m_model->rowCount() < m_model->totalRows();
    if ((moreBefore && value < margin) || (moreAfter && value > max - margin))
        centreWindowOn(offset + value);
}

void WindowedGridView::barMoved(int value) {
    if (m_syncingBar || !m_model)
        return;
    QScrollBar* own = verticalScrollBar();
    const std::int64_t offset = m_model->windowOffset();
    const std::int64_t inWindow = value - offset;
    if (inWindow >= 0 && inWindow <= own->maximum()) {
        own->setValue(static_cast<int>(inWindow)); // re-centres near the edges
        return;
    }
    // Centred on the row, yet so that the row can be the first one shown.
    const std::int64_t centred = value - m_model->windowRows() / 2;
    moveWindow(std::clamp<std::int64_t>(centred, value - own->maximum(), value));
    own->setValue(toInt(value - m_model->windowOffset()));
}

void WindowedGridView::centreWindowOn(std::int64_t row) {
    if (!m_model || m_model->totalRows() <= m_model->windowRows())
        return;
    moveWindow(row - m_model->windowRows() / 2);
}

void WindowedGridView::moveWindow(std::int64_t offset) {
    const std::int64_t before = m_model->windowOffset();
    QScrollBar* own = verticalScrollBar();
    const std::int64_t top = before + own->value();
    const int column = currentIndex().isValid() ? currentIndex().column() : 0;
    m_moving = true;
    m_model->setWindowOffset(offset);
    const std::int64_t after = m_model->windowOffset();
    if (after != before) {
        own->setValue(toInt(top - after));
        if (m_currentSource >= 0) {
            const int row = m_model->viewRow(m_currentSource);
            if (row >= 0)
                setCurrentIndex(m_model->index(row, column));
            else if (selectionModel())
                selectionModel()->clearCurrentIndex();
        }
    }
    m_moving = false;
    syncBar();
}

void WindowedGridView::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
    QTableView::currentChanged(current, previous);
    if (!m_moving && m_model)
        m_currentSource = current.isValid() ? m_model->sourceRow(current.row()) : -1;
}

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
    const bool nearEdge = inWindow < 0 || (m_model->windowOffset() > 0 && inWindow < margin) ||
                          (m_model->windowOffset() + m_model->rowCount() < m_model->totalRows() &&
                           inWindow > m_model->rowCount() - margin);
    if (nearEdge)
        centreWindowOn(row);
    const int viewRow = m_model->viewRow(row);
    if (viewRow >= 0 && model()->columnCount() > 0)
        scrollTo(m_model->index(viewRow, std::max(0, currentIndex().column())));
}

void WindowedGridView::setCurrentSourceCell(std::int64_t row, int column) {
    if (!m_model || row < 0 || row >= m_model->totalRows())
        return;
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
            moveWindow(m_model->totalRows());
            return m_model->index(m_model->rowCount() - 1, column);
        }
        if (cursorAction == MoveHome && ctrl) {
            moveWindow(0);
            return m_model->index(0, column);
        }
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
