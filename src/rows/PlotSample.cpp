/*
 * Turns rows into flat runs of doubles for a chart, either at once from a result or in batches
 * from a worker thread. plotStep() sets the spacing and plotNumber() the conversion for both ways.
 * In the sampler, read() runs on the worker and fills a local batch, hand() moves it under the
 * mutex to m_pending, and take() empties that for the caller.
 */
#include "rows/PlotSample.h"

#include "connection/AppError.h"
#include "connection/Connection.h"
#include "connection/SqlText.h"
#include "connection/SqliteDatabase.h"
#include "connection/SqliteLibrary.h"
#include "connection/Statement.h"
#include "connection/TestSeam.h"
#include "rows/CellKind.h"

#include <QByteArray>

#include <chrono>
#include <cmath>
#include <limits>
#include <thread>

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// The first batch goes over after this many points; later ones about every kBatchTime.
constexpr size_t kFirstBatchPoints = 2000;
constexpr auto kBatchTime = std::chrono::milliseconds(100);
// How often the clock is looked at, in rows stepped.
constexpr std::int64_t kRowsPerClockCheck = 4096;

} // namespace

// Rounding up keeps the sample within the limit: 250000 rows for 100000 points give step 3 and
// 83334 points, where rounding down to 2 would give 125000. A limit below 1 means step 1.
std::int64_t plotStep(std::int64_t rows, std::int64_t maxPoints) {
    if (maxPoints < 1 || rows <= maxPoints)
        return 1;
    return (rows + maxPoints - 1) / maxPoints;
}

double plotNumber(const CellView& cell) {
    switch (cell.type) {
    case CellValue::Type::Integer:
        return static_cast<double>(cell.integer);
    case CellValue::Type::Real:
        return cell.real;
    case CellValue::Type::Text: {
        bool ok = false;
        const double v = QByteArray(cell.bytes.data(), cell.bytes.size()).trimmed().toDouble(&ok);
        return ok ? v : kNaN;
    }
    default:
        return kNaN;
    }
}

PlotPoints samplePlotRows(const ResultSet& rows, std::int64_t rowCount,
                          const PlotRequest& request) {
    PlotPoints points;
    points.yCount = static_cast<int>(request.yColumns.size());
    const ColumnLayout layout = layoutColumns(rows);
    auto columnOf = [&](const QString& title) {
        for (const VisibleColumn& c : layout.columns)
            if (c.name == title)
                return c.source;
        return -1;
    };
    const int x = request.xColumn.isEmpty() ? -1 : columnOf(request.xColumn);
    std::vector<int> ys;
    for (const QString& y : request.yColumns)
        ys.push_back(columnOf(y));
    rowCount = std::min(rowCount, rows.rowCount());
    const std::int64_t step = plotStep(rowCount, request.maxPoints);
    // The number of sampled rows is rounded up too, as sampling starts at row 0: 10 rows at step 4
    // take rows 0, 4 and 8, so three points.
    points.values.reserve(static_cast<size_t>((rowCount + step - 1) / step * (1 + points.yCount)));
    for (std::int64_t r = 0; r < rowCount; r += step) {
        points.values.push_back(x < 0 ? static_cast<double>(r + 1) : plotNumber(rows.cell(r, x)));
        for (const int y : ys)
            points.values.push_back(y < 0 ? kNaN : plotNumber(rows.cell(r, y)));
    }
    return points;
}

PlotSampler::PlotSampler(Connection& db, const QString& object, PlotRequest request,
                         std::int64_t knownRows)
    : m_db(db), m_yCount(static_cast<int>(request.yColumns.size())), m_work(db) {
    // Registered before the thread starts, so the connection can ask the reading to yield from its
    // first statement on. A reading already over is not marked as yielded.
    m_db.addOwnReader(this, [this] {
        if (m_work.finished())
            return;
        m_yielded = true;
        stop();
    });
    m_work.start([this, object, request = std::move(request), knownRows](SqliteDatabase& handle) {
        read(handle, object, request, knownRows);
    });
}

PlotSampler::~PlotSampler() {
    // The callback goes first, since it uses this object; then the thread must end before the
    // members it writes are destroyed.
    m_db.removeOwnReader(this);
    stop();
    m_work.join();
}

bool PlotSampler::take(PlotPoints& out) {
    out.yCount = m_yCount;
    const std::lock_guard lock(m_work.mutex());
    if (m_pending.empty())
        return false;
    out.values.insert(out.values.end(), m_pending.begin(), m_pending.end());
    m_pending.clear();
    return true;
}

bool PlotSampler::isDone() const {
    // Finished is asked before the lock: after it no further batch comes, so an empty m_pending is
    // final. Asked the other way round, the last batch could slip in between.
    if (!m_work.finished())
        return false;
    const std::lock_guard lock(m_work.mutex());
    return m_pending.empty();
}

void PlotSampler::hand(std::vector<double>& batch) {
    const std::lock_guard lock(m_work.mutex());
    m_pending.insert(m_pending.end(), batch.begin(), batch.end());
    batch.clear();
}

void PlotSampler::read(SqliteDatabase& db, const QString& object, const PlotRequest& request,
                       std::int64_t knownRows) {
    const QString from = QStringLiteral(" FROM ") + quoteIdentifier(object);
    std::int64_t total = knownRows;
    if (total < 0)
        total = db.scalar(QStringLiteral("SELECT count(*)") + from).toLongLong();
    m_total = total;
    const std::int64_t step = plotStep(total, request.maxPoints);
    m_step = step;
    // The X column (when it is one) first, then the Y columns.
    QStringList columns;
    if (!request.xColumn.isEmpty())
        columns << quoteIdentifier(request.xColumn);
    for (const QString& y : request.yColumns)
        columns << quoteIdentifier(y);
    Statement stmt = db.prepare(QStringLiteral("SELECT ") + columns.join(QLatin1Char(',')) + from);
    const bool rowNumber = request.xColumn.isEmpty();
    const int yCount = static_cast<int>(request.yColumns.size());
    std::vector<double> batch;
    bool first = true;
    auto handed = std::chrono::steady_clock::now();
    std::int64_t row = 0;
    std::int64_t taken = 0;
    // The object may hold more rows than knownRows said, so the step alone does not bound the
    // sample: for 1000 known rows and 100 points the step is 10, and reading stops at 100 points
    // even if 5000 rows are there.
    const std::int64_t maxPoints = std::max<std::int64_t>(1, request.maxPoints);
    // Rows not sampled are only stepped over: SQLite reads no column of them.
    while (taken < maxPoints && stmt.step()) {
        if (row % step == 0) {
            int c = 0;
            // The statement has an X column only when one was asked for, so c++ leaves the Y
            // columns starting at 1 or at 0.
            batch.push_back(rowNumber ? static_cast<double>(row + 1) : plotNumber(stmt.cell(c++)));
            for (int y = 0; y < yCount; ++y)
                batch.push_back(plotNumber(stmt.cell(c++)));
            ++taken;
        }
        ++row;
        if (row % kRowsPerClockCheck == 0) {
            m_read = row;
            if (m_work.stopping())
                break;
        }
        // Counted in doubles, not points: with two Y columns 2000 points are 6000 values. The
        // clock can send the first batch earlier, which matters for a large step, where 2000
        // points take many rows.
        const bool firstFull = first && batch.size() >= kFirstBatchPoints * (1 + yCount);
        if (firstFull || (row % kRowsPerClockCheck == 0 &&
                          std::chrono::steady_clock::now() - handed >= kBatchTime)) {
            hand(batch);
            handed = std::chrono::steady_clock::now();
            if (first)
                while (TestSeam::holdSamplesAfterFirstBatch && !m_work.stopping())
                    std::this_thread::sleep_for(std::chrono::milliseconds(5));
            first = false;
        }
    }
    // What was read before a stop is still handed over; the throw then makes the reading end with
    // an error instead of looking complete.
    m_read = row;
    hand(batch);
    if (m_work.stopping())
        throw AppError(QStringLiteral("interrupted"));
}
