// The chart dock: what it shows, and when it looks again.
#include "app/MainForm.h"

#include "app/DataViewTools.h"
#include "app/PlotDock.h"
#include "app/QueryTab.h"
#include "rows/CellKind.h"

#include <QAction>
#include <QDockWidget>
#include <QMenu>
#include <QTabWidget>

namespace {

// Whether a declared type makes a column's values numbers (SQLite's affinity rules, and the
// money types the data grid shows as amounts).
bool numericType(const QString& declared) {
    const QString t = declared.toUpper();
    if (t.contains(QLatin1String("CHAR")) || t.contains(QLatin1String("CLOB")) ||
        t.contains(QLatin1String("TEXT")) || t.contains(QLatin1String("BLOB")))
        return false;
    for (const char* word : {"INT", "REAL", "FLOA", "DOUB", "NUM", "DEC", "MONEY", "CURRENCY"})
        if (t.contains(QLatin1String(word)))
            return true;
    return false;
}

} // namespace

void TMainF::buildPlotDock() {
    m_plotDock = new PlotDock(
        ASD_DB, m_prompts, [this] { return plotSource(); }, this);
    // Beside the value panel, hidden until asked for.
    addDockWidget(Qt::BottomDockWidgetArea, m_plotDock);
    splitDockWidget(m_valueDock, m_plotDock, Qt::Horizontal);
    m_plotDock->hide();
    QAction* show = m_plotDock->toggleViewAction();
    const QList<QAction*> items = m_viewMenu->actions();
    const qsizetype panel = items.indexOf(m_valueDock->toggleViewAction());
    m_viewMenu->insertAction(items.value(panel + 1), show);
    m_viewMenu->insertAction(items.value(panel + 1), m_dataTools->columnFiltersAction());
    // Shown the first time, the chart takes two thirds of the width the panel had alone.
    connect(m_plotDock, &QDockWidget::visibilityChanged, this, [this](bool visible) {
        if (!visible || m_plotDock->property("sized").toBool())
            return;
        m_plotDock->setProperty("sized", true);
        const int width = m_valueDock->width() + m_plotDock->width();
        resizeDocks({m_valueDock, m_plotDock}, {width / 3, width - width / 3}, Qt::Horizontal);
    });

    connect(PageControl1, &QTabWidget::currentChanged, m_plotDock, &PlotDock::sourceChanged);
    connect(&DataSource1, &QAbstractItemModel::modelReset, m_plotDock, &PlotDock::sourceChanged);
}

PlotSource TMainF::plotSource() {
    PlotSource source;
    if (!ASD_DB.isConnected() || ASD_DB.isLeased())
        return source; // a statement runs: looked at again when it ends
    if (PageControl1->currentWidget() == TabSheet3) {
        const Query& query = TabSheet3->currentQuery();
        if (!query.isOpen() || !query.returnedColumns() || query.isRunning())
            return source;
        source.kind = PlotSource::Kind::Result;
        source.query = &query;
        for (const VisibleColumn& c : layoutColumns(query.result()).columns) {
            source.columns << c.name;
            if (numericType(query.result().column(c.source).declType))
                source.numeric << c.name;
        }
        // A result with no declared types (expressions): its first column is offered.
        return source;
    }
    if (CurrentTableName.isEmpty())
        return source;
    source.kind = PlotSource::Kind::Object;
    source.object = CurrentTableName;
    // The data tab's count, once it has one, spares the reading its own: only while it counts
    // every row of the table (no filter narrows them, no row being inserted adds one).
    if (AST_Table.tableName() == CurrentTableName && AST_Table.isComplete() &&
        AST_Table.filter().isEmpty() && AST_Table.state() == TableDataset::State::Browsing)
        source.knownRows = AST_Table.rowCount();
    for (const FieldRecord& f : ASD_DB.getTableInfo(CurrentTableName)) {
        source.columns << f.name;
        // An integer key counts the rows, as the row number does: another column comes first.
        if (numericType(f.type) && !(f.pk == 1 && f.type.toUpper() == QLatin1String("INTEGER")))
            source.numeric << f.name;
    }
    return source;
}
