/*
 * Draws chosen columns of a table, view or query result as a line, scatter or bar chart in a dock.
 * While the dock is visible, sourceChanged() and rowsChanged() fetch the source; they and the
 * controls go through scheduleDraw() to a timer, whose draw() builds a fresh chart. A query result
 * is sampled at once, while a table or view is read by a PlotSampler that poll() empties every 50
 * ms until finishReading(). Both paths feed addPoints(), which extends the series and the axis
 * ranges, and showNote(), which puts the state in words. m_stale marks a chart that must be drawn
 * again.
 */
#include "app/PlotDock.h"

#include "connection/AppError.h"
#include "connection/Connection.h"
#include "connection/Query.h"
#include "ui/ErrorGuard.h"
#include "ui/Prompts.h"
#include "ui/PluralCount.h"

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QBuffer>
#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineSeries>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QSaveFile>
#include <QScatterSeries>
#include <QSettings>
#include <QSpinBox>
#include <QSvgGenerator>
#include <QVBoxLayout>
#include <QValueAxis>

#include <cmath>

namespace {

// The entries of PlotKind, in order.
enum ChartKind { Line = 0, Scatter = 1, Bar = 2 };

// QSettings cannot be copied; returning it this way works because the object is constructed
// directly in the caller.
QSettings plotSettings() {
    return QSettings(QStringLiteral("SqliteWorkbench"), QStringLiteral("SqliteWorkbench"));
}

QString countText(std::int64_t n) {
    return QLocale(QLocale::English).toString(static_cast<qlonglong>(n));
}

} // namespace

// The controls get their first values before their signals are connected, so that building the
// dock schedules no draw.
PlotDock::PlotDock(Connection& db, Prompts& prompts, std::function<PlotSource()> source,
                   QWidget* parent)
    : QDockWidget(tr("图表"), parent), m_db(db), m_prompts(prompts), m_sourceOf(std::move(source)) {
    setObjectName(QStringLiteral("PlotDock"));
    setFeatures(QDockWidget::DockWidgetClosable | QDockWidget::DockWidgetMovable |
                QDockWidget::DockWidgetFloatable);
    toggleViewAction()->setObjectName(QStringLiteral("ShowPlot"));
    toggleViewAction()->setText(tr("图表"));

    auto* contents = new QWidget(this);
    contents->setObjectName(QStringLiteral("PlotContents"));
    auto* outer = new QHBoxLayout(contents);
    outer->setContentsMargins(4, 2, 4, 4);
    // The controls in a narrow column; the chart takes the rest of the width.
    auto* controlPane = new QWidget(contents);
    controlPane->setMaximumWidth(230);
    auto* controls = new QVBoxLayout(controlPane);
    controls->setContentsMargins(0, 0, 0, 0);
    auto* form = new QFormLayout;
    form->setContentsMargins(0, 0, 0, 0);
    m_kind = new QComboBox(contents);
    m_kind->setObjectName(QStringLiteral("PlotKind"));
    m_kind->addItems({tr("折线图"), tr("散点图"), tr("柱状图")});
    m_x = new QComboBox(contents);
    m_x->setObjectName(QStringLiteral("PlotX"));
    m_maxPoints = new QSpinBox(contents);
    m_maxPoints->setObjectName(QStringLiteral("PlotMaxPoints"));
    // The range must come before the value: a new spin box ends at 99 and would cut a larger
    // setting. A stored value below the range, say 50, becomes 100, and so does one that is no
    // number, as it reads as 0.
    m_maxPoints->setRange(100, 10'000'000);
    m_maxPoints->setMinimumWidth(90);
    m_maxPoints->setSingleStep(10000);
    m_maxPoints->setGroupSeparatorShown(true);
    m_maxPoints->setValue(
        static_cast<int>(plotSettings()
                             .value(QStringLiteral("plot/maxPoints"), qlonglong{kDefaultMaxPoints})
                             .toLongLong()));
    m_maxPoints->setToolTip(tr("最多绘制的点数；行数更多时均匀抽样"));
    form->addRow(tr("类型"), m_kind);
    form->addRow(tr("X 轴"), m_x);
    form->addRow(tr("最多点数"), m_maxPoints);
    controls->addLayout(form);
    controls->addWidget(new QLabel(tr("Y 轴（可选多列）"), contents));
    m_y = new QListWidget(contents);
    m_y->setObjectName(QStringLiteral("PlotY"));
    controls->addWidget(m_y, 1);
    auto* buttons = new QHBoxLayout;
    m_redraw = new QPushButton(tr("重新绘制"), contents);
    m_redraw->setObjectName(QStringLiteral("PlotRedraw"));
    m_save = new QPushButton(tr("保存图片…"), contents);
    m_save->setObjectName(QStringLiteral("PlotSave"));
    buttons->addWidget(m_redraw);
    buttons->addWidget(m_save);
    controls->addLayout(buttons);
    outer->addWidget(controlPane);

    auto* right = new QVBoxLayout;
    m_view = new QChartView(contents);
    m_view->setObjectName(QStringLiteral("PlotChart"));
    m_view->setRenderHint(QPainter::Antialiasing, false);
    m_view->setMinimumSize(240, 160);
    m_note = new QLabel(contents);
    m_note->setObjectName(QStringLiteral("PlotNote"));
    m_note->setTextFormat(Qt::PlainText);
    m_note->setWordWrap(true);
    right->addWidget(m_view, 1);
    right->addWidget(m_note);
    outer->addLayout(right, 1);
    setWidget(contents);

    m_drawSoon.setSingleShot(true);
    // An exception must not leave a slot into Qt's event loop, so a failing draw() ends in the
    // guard.
    connect(&m_drawSoon, &QTimer::timeout, this,
            [this] { guarded(this, m_prompts, [this] { draw(); }); });
    m_poller.setInterval(50);
    connect(&m_poller, &QTimer::timeout, this, &PlotDock::poll);
    // fillColumns() changes the same controls with m_filling set; those changes are not the
    // user's, and its caller schedules the draw itself.
    auto changed = [this] {
        if (!m_filling)
            scheduleDraw();
    };
    connect(m_kind, &QComboBox::currentIndexChanged, this, changed);
    connect(m_x, &QComboBox::currentIndexChanged, this, changed);
    connect(m_y, &QListWidget::itemChanged, this, changed);
    // Waits for the end of the editing: typing 50000 would otherwise draw and store the numbers
    // passed on the way.
    connect(m_maxPoints, &QSpinBox::editingFinished, this, [this, changed] {
        plotSettings().setValue(QStringLiteral("plot/maxPoints"), m_maxPoints->value());
        changed();
    });
    connect(m_redraw, &QPushButton::clicked, this, [this] { rowsChanged(); });
    connect(m_save, &QPushButton::clicked, this,
            [this] { guarded(this, m_prompts, [this] { save(); }); });
    connect(this, &QDockWidget::visibilityChanged, this, [this](bool visible) {
        // The signal also comes when the dock is tabbed with another and its tab is selected or
        // left, not just when it is shown or closed.
        if (visible && m_stale) {
            sourceChanged();
        } else if (!visible) {
            // Hidden, it reads nothing; shown again, it reads the rows as they are then.
            stopReading();
            m_stale = true;
        }
    });
    m_chart = new QChart;
    m_chart->legend()->setVisible(false);
    m_view->setChart(m_chart);
    showNote();
    // Comes last, so that the connection gets to know a dock whose controls all exist.
    m_db.registerDataset(this);
}

// Unregistering comes first, so that the connection no longer knows a dock that is being taken
// apart.
PlotDock::~PlotDock() {
    m_db.unregisterDataset(this);
    m_sampler.reset();
}

// Does nothing when no reading is under way, so a finished chart is not marked stale. A reading
// cut short leaves its points on the chart; m_stale makes the next sourceChanged() draw afresh
// even if the source is the same.
void PlotDock::stopReading() {
    if (!m_sampler)
        return;
    m_sampler.reset();
    m_poller.stop();
    m_stale = true;
    m_error = tr("读取已停止");
    showNote();
}

void PlotDock::sourceChanged() {
    if (!isVisible()) {
        stopReading();
        m_stale = true;
        return;
    }
    const PlotSource now = m_sourceOf();
    // The same columns of the same object need no new draw when, for instance, the user only
    // switches tabs. Changed rows do not show in this comparison; rowsChanged() draws without it.
    const bool same = now.kind == m_source.kind && now.object == m_source.object &&
                      now.columns == m_source.columns;
    // Stored even when it counts as the same: the query pointer and the known row count may
    // differ, and draw() uses both.
    m_source = now;
    if (!same)
        fillColumns(now);
    if (!same || m_stale)
        scheduleDraw();
}

// Draws whatever the source is, but leaves the X and Y choices alone, as only sourceChanged()
// refills them.
void PlotDock::rowsChanged() {
    if (!isVisible()) {
        m_stale = true;
        return;
    }
    m_source = m_sourceOf();
    scheduleDraw();
}

void PlotDock::fillColumns(const PlotSource& source) {
    m_filling = true;
    // The X choice is kept by name, so it is read before the list is cleared. Entry 0 is the row
    // number, hence the + 1 below: a column at position 1 of the source is entry 2. If the new
    // source lacks the column, X falls back to the row number. The Y choices start over.
    const QString x = m_x->currentIndex() > 0 ? m_x->currentText() : QString();
    m_x->clear();
    m_x->addItem(tr("行号"));
    m_x->addItems(source.columns);
    if (const qsizetype at = source.columns.indexOf(x); at >= 0)
        m_x->setCurrentIndex(static_cast<int>(at) + 1);
    // The first numeric column is the Y offered at first (else the first column).
    m_y->clear();
    const QString firstY = source.numeric.value(0, source.columns.value(0));
    for (const QString& c : source.columns) {
        auto* item = new QListWidgetItem(c, m_y);
        item->setFlags(Qt::ItemIsUserCheckable | Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        item->setCheckState(c == firstY ? Qt::Checked : Qt::Unchecked);
    }
    m_filling = false;
}

// Each call restarts the zero timer, so several changes made in one handler end in one draw() once
// control is back in the event loop.
void PlotDock::scheduleDraw() {
    m_stale = true;
    m_drawn = 0;
    m_drawSoon.start(0);
}

// An empty xColumn stands for the row number, entry 0 of the X list. Y columns come in list order,
// and the series, bar sets and point lists built from them keep that order.
PlotRequest PlotDock::request() const {
    PlotRequest r;
    if (m_x->currentIndex() > 0)
        r.xColumn = m_x->currentText();
    for (int i = 0; i < m_y->count(); ++i)
        if (m_y->item(i)->checkState() == Qt::Checked)
            r.yColumns << m_y->item(i)->text();
    r.maxPoints = m_maxPoints->value();
    // Bars have their own, fixed limit. It applies to this request alone: the user's number stays
    // in the box for the other kinds.
    if (m_kind->currentIndex() == Bar)
        r.maxPoints = std::min(r.maxPoints, kMaxBars);
    return r;
}

void PlotDock::draw() {
    // The old sampler goes before the series do: what it has read answers the previous request and
    // must not reach the new chart.
    m_sampler.reset();
    m_poller.stop();
    m_stale = false;
    m_error.clear();
    m_drawn = m_rows = m_skipped = 0;
    // -1 means not counted yet, which showNote() tells apart from a source of 0 rows. A step of 1
    // means that every row is drawn.
    m_total = -1;
    m_step = 1;
    m_anyPoint = false;
    // These pointers lead into the old chart, so they are dropped before it is deleted below.
    m_series.clear();
    m_points.clear();
    m_bars = nullptr;
    m_categories = nullptr;
    m_axisX = m_axisY = nullptr;
    // A new chart each time: its series and axes go with the old one.
    auto* chart = new QChart;
    chart->legend()->setVisible(false);
    chart->setMargins(QMargins(2, 2, 2, 2));
    QChart* old = m_view->chart();
    // setChart() gives the ownership of the previous chart back to the caller, so without the
    // delete each draw would leave one behind.
    m_view->setChart(chart);
    delete old;
    m_chart = chart;

    const PlotRequest r = request();
    if (m_source.kind == PlotSource::Kind::None || r.yColumns.isEmpty()) {
        showNote();
        return;
    }
    const int kind = m_kind->currentIndex();
    m_axisY = new QValueAxis(chart);
    m_axisY->setLabelFormat(QStringLiteral("%.4g"));
    if (kind == Bar) {
        m_bars = new QBarSeries(chart);
        // One set for each Y column, in the request's order: addPoints() finds the set of a column
        // by its position.
        for (const QString& y : r.yColumns)
            m_bars->append(new QBarSet(y));
        chart->addSeries(m_bars);
        m_categories = new QBarCategoryAxis(chart);
        chart->addAxis(m_categories, Qt::AlignBottom);
        chart->addAxis(m_axisY, Qt::AlignLeft);
        m_bars->attachAxis(m_categories);
        m_bars->attachAxis(m_axisY);
    } else {
        m_axisX = new QValueAxis(chart);
        m_axisX->setTitleText(r.xColumn.isEmpty() ? tr("行号") : r.xColumn);
        // Numbers as short as they read: 1e+07 rather than a label cut to "10...".
        m_axisX->setLabelFormat(QStringLiteral("%.4g"));
        m_axisX->setTickCount(5);
        chart->addAxis(m_axisX, Qt::AlignBottom);
        chart->addAxis(m_axisY, Qt::AlignLeft);
        for (const QString& y : r.yColumns) {
            QXYSeries* series = nullptr;
            if (kind == Scatter) {
                auto* scatter = new QScatterSeries(chart);
                scatter->setMarkerSize(4);
                scatter->setPen(Qt::NoPen);
                series = scatter;
            } else {
                series = new QLineSeries(chart);
            }
            series->setName(y);
            // An axis can be attached only once both it and the series belong to the chart, so
            // addAxis() and addSeries() come before attachAxis().
            chart->addSeries(series);
            series->attachAxis(m_axisX);
            series->attachAxis(m_axisY);
            m_series.push_back(series);
            // m_points runs parallel to m_series: entry s of both belongs to Y column s.
            m_points.emplace_back();
        }
    }
    chart->legend()->setVisible(r.yColumns.size() > 1);
    if (m_source.kind == PlotSource::Kind::Result) {
        const Query& query = *m_source.query;
        // Rows are not sampled while the statement still adds to them. m_stale, cleared at the
        // top, is set again so that the next sourceChanged() draws even with unchanged columns.
        if (query.isRunning()) {
            m_stale = true; // drawn once the statement has ended
            m_error = tr("查询仍在执行，结束后绘制");
            showNote();
            return;
        }
        // The total is set before addPoints(), which takes the X range from it when X is the row
        // number.
        const std::int64_t rows = query.recordCount();
        m_total = rows;
        m_rows = 0;
        m_step = plotStep(rows, r.maxPoints);
        addPoints(samplePlotRows(query.result(), rows, r));
        showNote();
        return;
    }
    // From here the chart fills in batches: the sampler reads, and each tick of the poller moves
    // what it has so far into the series.
    m_sampler = std::make_unique<PlotSampler>(m_db, m_source.object, r, m_source.knownRows);
    m_poller.start();
    showNote();
}

void PlotDock::poll() {
    if (!m_sampler)
        return;
    m_total = m_sampler->totalRows();
    m_step = m_sampler->step();
    PlotPoints points;
    if (m_sampler->take(points))
        addPoints(points);
    // isDone() is asked after take(), so points may have come in between the two; finishReading()
    // takes once more to get them.
    if (m_sampler->isDone())
        finishReading();
    else
        showNote();
}

void PlotDock::finishReading() {
    PlotPoints rest;
    if (m_sampler->take(rest))
        addPoints(rest);
    // After an error the points already read stay on the chart, with the message in the note.
    // m_stale lets the next sourceChanged() try again.
    if (const std::optional<QString> error = m_sampler->error()) {
        m_error =
            m_sampler->yielded() ? tr("读取被中断：本程序要写入数据库；点“重新绘制”再读") : *error;
        m_stale = true;
    }
    // Must go before showNote(), which takes an existing sampler for a reading under way and would
    // show progress instead of the outcome.
    m_sampler.reset();
    m_poller.stop();
    showNote();
}

// Adds one batch to what is already drawn. The bounds and counts run on over all batches until
// draw() resets them.
void PlotDock::addPoints(const PlotPoints& points) {
    const std::int64_t n = points.size();
    if (n == 0)
        return;
    m_rows += n;
    auto extend = [this](double x, double y) {
        // The first point sets both ends, so that values from 500 to 600 do not get a range that
        // starts at some initial 0.
        if (!m_anyPoint) {
            m_minX = m_maxX = x;
            m_minY = m_maxY = y;
            m_anyPoint = true;
        }
        m_minX = std::min(m_minX, x);
        m_maxX = std::max(m_maxX, x);
        m_minY = std::min(m_minY, y);
        m_maxY = std::max(m_maxY, y);
    };
    if (m_bars) {
        QStringList labels;
        std::vector<QList<qreal>> values(static_cast<size_t>(points.yCount));
        for (std::int64_t r = 0; r < n; ++r) {
            const double x = points.x(r);
            // Without an X no set gets a value from this row, so all its Y values count as
            // skipped: 3 of them with three Y columns.
            if (std::isnan(x)) {
                m_skipped += points.yCount;
                continue;
            }
            labels << QString::number(x, 'g', 12);
            for (int s = 0; s < points.yCount; ++s) {
                double y = points.y(r, s);
                if (std::isnan(y)) { // a bar of nothing keeps the others in their places
                    ++m_skipped;
                    y = 0;
                } else {
                    ++m_drawn;
                }
                extend(x, y);
                values[static_cast<size_t>(s)] << y;
            }
        }
        for (int s = 0; s < points.yCount; ++s)
            m_bars->barSets().at(s)->append(values[static_cast<size_t>(s)]);
        m_categories->append(labels);
    } else {
        for (int s = 0; s < points.yCount; ++s) {
            QList<QPointF>& list = m_points[static_cast<size_t>(s)];
            const qsizetype before = list.size();
            for (std::int64_t r = 0; r < n; ++r) {
                const double x = points.x(r);
                const double y = points.y(r, s);
                // The point is left out rather than drawn as zero, so a line runs straight from
                // the point before the gap to the one after it.
                if (std::isnan(x) || std::isnan(y)) {
                    ++m_skipped;
                    continue;
                }
                extend(x, y);
                list << QPointF(x, y);
            }
            // The list holds the earlier batches too, so just the growth counts: from 100 points
            // to 140 adds 40.
            m_drawn += list.size() - before;
            // Replacing the whole list updates the series once, where appending would signal a
            // change for each point.
            static_cast<QXYSeries*>(m_series[static_cast<size_t>(s)])->replace(list);
        }
    }
    if (!m_anyPoint)
        return;
    // A little room around the points, and some range when they are all on one line.
    auto padded = [](double lo, double hi, QValueAxis* axis) {
        // From 10 to 60 the pad is 1, giving 9 to 61. When all values are 50 it is 5, giving 45 to
        // 55; when all are 0 it is 1, as a range needs two different ends.
        const double pad = hi > lo ? (hi - lo) * 0.02 : std::max(1.0, std::abs(lo) * 0.1);
        axis->setRange(lo - pad, hi + pad);
    };
    // With row numbers on X the axis spans the whole table from the first batch on, so it does not
    // shift as rows arrive. A single row gets 1 to 2, since 1 to 1 would be no range.
    if (m_axisX && m_x->currentIndex() == 0 && m_total > 0)
        m_axisX->setRange(1, static_cast<double>(std::max<std::int64_t>(m_total, 2)));
    else if (m_axisX)
        padded(m_minX, m_maxX, m_axisX);
    // A highest bar of 200 gives 0 to 210; bars that are all zero get 0 to 1.
    if (m_bars && m_minY >= 0) // bars stand on zero
        m_axisY->setRange(0, m_maxY > 0 ? m_maxY * 1.05 : 1);
    else
        padded(m_minY, m_maxY, m_axisY);
}

void PlotDock::showNote() {
    // The tests run from what prevents a chart to what describes it: no source, no Y column, a
    // reading under way, a sample, all rows.
    QString note;
    if (m_source.kind == PlotSource::Kind::None)
        note = tr("没有可绘制的表或查询结果");
    else if (request().yColumns.isEmpty())
        note = tr("请在 Y 轴中选择至少一列");
    else if (m_sampler)
        note = m_total < 0 ? tr("正在统计行数…")
                           : tr("正在读取… 已读取 %1 / %2 行")
                                 .arg(countText(m_sampler->rowsRead()), countText(m_total));
    else if (m_step > 1)
        note = tr("共 %1 行，均匀抽取 %2 行绘制（每 %3 行取 1 行）")
                   .arg(countText(m_total), countText(m_rows), countText(m_step));
    else if (m_total >= 0)
        note = tr("共 %1 行，全部绘制", nullptr, pluralCount(m_total)).arg(countText(m_total));
    if (m_skipped > 0)
        note += tr("；%1 个值为 NULL 或不是数字，未绘制", nullptr, pluralCount(m_skipped))
                    .arg(countText(m_skipped));
    // The message can stand alone: while a query still runs, draw() has neither a total nor a
    // sampler, and the note is empty.
    if (!m_error.isEmpty())
        note = note.isEmpty() ? m_error : note + QStringLiteral("；") + m_error;
    m_note->setText(note);
    m_save->setEnabled(m_source.kind != PlotSource::Kind::None);
}

void PlotDock::save() {
    const QString suggested =
        m_source.kind == PlotSource::Kind::Object ? m_source.object : tr("查询结果");
    const std::optional<QString> file = m_prompts.saveFileName(
        this, tr("保存图片"), tr("PNG 图片(*.png)|*.png|SVG 图片(*.svg)|*.svg"),
        suggested + QStringLiteral(".png"));
    if (!file)
        return;
    // The picture is made in memory first, so a failure to make it leaves the chosen file
    // untouched.
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // The ending of the name decides the format; a name with any other ending, or none, gets PNG.
    if (file->endsWith(QLatin1String(".svg"), Qt::CaseInsensitive)) {
        QSvgGenerator svg;
        svg.setOutputDevice(&buffer);
        svg.setSize(m_view->size());
        svg.setViewBox(QRect(QPoint(0, 0), m_view->size()));
        svg.setTitle(suggested);
        // The generator completes the document when painting ends. Both objects go at the end of
        // this block, painter first, so the bytes are whole before they are written.
        QPainter painter(&svg);
        m_view->render(&painter);
    } else if (!m_view->grab().save(&buffer, "PNG")) {
        throw AppError(tr("无法生成图片"));
    }
    // QSaveFile writes to a temporary file and replaces the target only in commit(), so an
    // existing picture survives a failed write.
    QSaveFile out(*file);
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit())
        throw AppError(tr("无法写入文件 %1：%2").arg(*file, out.errorString()));
}
