#pragma once

#include "connection/Connection.h"
#include "rows/PlotSample.h"

#include <QDockWidget>
#include <QList>
#include <QPointF>
#include <QStringList>
#include <QTimer>

#include <cstdint>
#include <functional>
#include <memory>

class Prompts;
class Query;
class QCheckBox;
class QComboBox;
class QLabel;
class QListWidget;
class QPushButton;
class QSpinBox;
class QChart;
class QChartView;
class QAbstractSeries;
class QBarCategoryAxis;
class QBarSeries;
class QValueAxis;

// What the chart shows: the rows of a table or view (read from the database), or the query
// tab's result.
struct PlotSource {
    enum class Kind { None, Object, Result };
    Kind kind = Kind::None;
    QString object;      // the table or view (Object)
    QStringList columns; // its columns, or the query grid's column titles
    QStringList numeric; // the columns whose declared type is a number's (the first Y offered)
    std::int64_t knownRows = -1;  // the object's row count when known
    const Query* query = nullptr; // Result: finished, its rows read in place
};

// The chart dock (PlotDock, shown by 视图 / 图表 ShowPlot): the current table's, view's or
// query result's rows as a line, scatter or bar chart (PlotKind), X a column or the row number
// (PlotX), one or more Y columns (PlotY, checked in a list). At most PlotMaxPoints rows are
// drawn (100,000 at first, remembered), sampled evenly over the rows, and the line under the
// chart (PlotNote) tells how many of how many and how many values were not numbers (NULLs are
// skipped); a bar chart draws at most kMaxBars bars. A table or view is read on a thread of its
// own (PlotSampler): the first points show at once and the rest fill in while the window stays
// usable; a result is sampled where it is. 保存图片… (PlotSave) writes the chart as PNG or SVG.
// The dock follows the window's source (`source`, asked again by sourceChanged()); while hidden
// it reads nothing.
class PlotDock : public QDockWidget, public DatasetLink {
    Q_OBJECT
public:
    static constexpr std::int64_t kDefaultMaxPoints = 100000;
    static constexpr std::int64_t kMaxBars = 1000;

    PlotDock(Connection& db, Prompts& prompts, std::function<PlotSource()> source,
             QWidget* parent = nullptr);
    ~PlotDock() override;

    // The window's source may have changed (another table, tab or result): the chart follows
    // it once shown.
    void sourceChanged();
    // The same source holds other rows now (a new result, a table read again): drawn again.
    void rowsChanged();
    // Stops a reading under way.
    void stopReading();
    // The connection closes: a reading under way stops first.
    void closeDataset() override { stopReading(); }

    // For tests and benchmarks: whether the chart is complete (nothing being read), and the
    // points drawn in all series.
    bool isReading() const { return m_sampler != nullptr; }
    std::int64_t pointsDrawn() const { return m_drawn; }
    QChartView* chartView() const { return m_view; }

private:
    void fillColumns(const PlotSource& source);
    void scheduleDraw();
    void draw();
    void poll();
    void addPoints(const PlotPoints& points);
    void finishReading();
    void showNote();
    void save();
    PlotRequest request() const;

    Connection& m_db;
    Prompts& m_prompts;
    std::function<PlotSource()> m_sourceOf;
    PlotSource m_source;
    bool m_stale = true; // the chart does not show the source as it is

    QComboBox* m_kind = nullptr;
    QComboBox* m_x = nullptr;
    QListWidget* m_y = nullptr;
    QSpinBox* m_maxPoints = nullptr;
    QPushButton* m_redraw = nullptr;
    QPushButton* m_save = nullptr;
    QLabel* m_note = nullptr;
    QChartView* m_view = nullptr;
    bool m_filling = false; // the controls are being filled, not changed by the user

    QTimer m_drawSoon;
    QTimer m_poller;
    std::unique_ptr<PlotSampler> m_sampler;
    // The chart being drawn: its series (one per Y column), or the bar sets.
    QChart* m_chart = nullptr;
    std::vector<QAbstractSeries*> m_series;
    // Each series' points so far: a series takes them all at once (replace()), since appending
    // to one redraws it for every point added.
    std::vector<QList<QPointF>> m_points;
    QBarSeries* m_bars = nullptr;
    QBarCategoryAxis* m_categories = nullptr;
    QValueAxis* m_axisX = nullptr;
    QValueAxis* m_axisY = nullptr;
    double m_minX = 0, m_maxX = 0, m_minY = 0, m_maxY = 0;
    bool m_anyPoint = false;
    std::int64_t m_drawn = 0;   // points drawn
    std::int64_t m_rows = 0;    // rows sampled
    std::int64_t m_skipped = 0; // values left out (not numbers)
    std::int64_t m_total = -1;  // rows of the source
    std::int64_t m_step = 1;
    QString m_error;
};
