#pragma once

#include "connection/BackgroundWork.h"
#include "connection/ResultSet.h"

#include <QString>
#include <QStringList>

#include <atomic>
#include <cstdint>
#include <vector>

class Connection;

// Points of a chart: for each row sampled, an X value and one value per Y column, read as
// numbers. A value that is not a number (NULL, a blob, a text that does not read as one) is NaN,
// and such a point is left out of its series.
struct PlotPoints {
    int yCount = 0;
    // Row after row: x, y1, ..., yN.
    std::vector<double> values;

    std::int64_t size() const {
        return yCount < 0 ? 0 : static_cast<std::int64_t>(values.size()) / (1 + yCount);
    }
    double x(std::int64_t row) const { return values[static_cast<size_t>(row * (1 + yCount))]; }
    double y(std::int64_t row, int series) const {
        return values[static_cast<size_t>(row * (1 + yCount) + 1 + series)];
    }
};

// What to plot: X a column or the row number (1 for the first row), one or more Y columns, at
// most `maxPoints` rows, sampled evenly: when there are more rows, every k-th row from the first
// (k the row count divided by maxPoints, rounded up).
struct PlotRequest {
    QString xColumn; // empty: the row number
    QStringList yColumns;
    std::int64_t maxPoints = 100000;
};

// The step between sampled rows of `rows` rows for at most `maxPoints` points: 1 when every row
// fits.
std::int64_t plotStep(std::int64_t rows, std::int64_t maxPoints);

// A value read as a number for a chart: integers and reals as they are, a text that reads
// wholly as a number (blanks around it allowed), NaN for anything else.
double plotNumber(const CellView& cell);

// Samples the first `rowCount` rows of a result on the calling thread, its columns named as the
// query grid titles them (layoutColumns()): a result is in memory or mapped from its file, and
// reading a sample of it is quick. A column that is not among them gives NaN.
PlotPoints samplePlotRows(const ResultSet& rows, std::int64_t rowCount, const PlotRequest& request);

// Samples a table's or a view's rows on a thread of its own, through a read-only handle of its
// own on the connection's file and key (BackgroundWork): counts the rows first (unless the
// caller knows the count), then steps through them in their natural order and keeps every k-th.
// The points come in batches (take()), the first as soon as a few are read, so that a chart
// shows at once and fills in. Like the other background readers it lets go of the file's read
// lock when a statement of the connection has to wait for it (yielded()).
class PlotSampler {
public:
    // Starts sampling `object` (a table or a view) of `db`; `knownRows` is its row count when
    // known (-1 when not). Throws AppError when the connection cannot connect; errors of the
    // reading come later, from error().
    PlotSampler(Connection& db, const QString& object, PlotRequest request,
                std::int64_t knownRows = -1);
    // Stops the reading and waits for its thread.
    ~PlotSampler();
    PlotSampler(const PlotSampler&) = delete;
    PlotSampler& operator=(const PlotSampler&) = delete;

    // Appends the points read since the last take() to `out`; false when none came.
    bool take(PlotPoints& out);
    // The rows the object holds (-1 until counted), and those read so far.
    std::int64_t totalRows() const { return m_total; }
    std::int64_t rowsRead() const { return m_read; }
    std::int64_t step() const { return m_step; }
    // True once the reading has ended (or failed, or was stopped) and every point was taken.
    bool isDone() const;
    // The reading's failure (SQLite's message), once it has ended; "interrupted" after stop().
    std::optional<QString> error() const { return m_work.error(); }
    void stop() { m_work.stop(); }
    // True when the reading was stopped because a statement of the connection had to wait for
    // the file's read lock.
    bool yielded() const { return m_yielded; }

private:
    void read(SqliteDatabase& db, const QString& object, const PlotRequest& request,
              std::int64_t knownRows);
    void hand(std::vector<double>& batch);

    Connection& m_db;
    const int m_yCount;
    std::atomic<std::int64_t> m_total{-1};
    std::atomic<std::int64_t> m_read{0};
    std::atomic<std::int64_t> m_step{1};
    std::atomic<bool> m_yielded{false};
    std::vector<double> m_pending; // under m_work.mutex()
    // Declared last: its thread ends before the points go.
    BackgroundWork m_work;
};
