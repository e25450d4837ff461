#include "script/ScriptRun.h"

#include "connection/AppError.h"
#include "connection/Connection.h"
#include "connection/Statement.h"

#include <algorithm>
#include <chrono>

int runStatements(ConnectionLease& lease, const std::vector<QString>& texts, int from,
                  const std::atomic<bool>& stop, std::vector<StatementRun>& reports,
                  std::atomic<int>* passed, const std::map<QString, CellValue>* parameters) {
    using Clock = std::chrono::steady_clock;
    int last = from - 1;
    Session& session = lease.session();
    // A stop that comes while a statement is being prepared reaches it once it runs.
    struct StopWhen {
        Session& session;
        StopWhen(Session& s, const std::atomic<bool>& stop) : session(s) {
            session.stopWhen(&stop);
        }
        ~StopWhen() { session.stopWhen(nullptr); }
        StopWhen(const StopWhen&) = delete;
        StopWhen& operator=(const StopWhen&) = delete;
    } stopWhen(session, stop);
    reports.reserve(reports.size() + texts.size() - static_cast<size_t>(std::max(from, 0)));
    for (int i = from; i < static_cast<int>(texts.size()); ++i) {
        StatementRun run;
        const auto began = Clock::now();
        last = i;
        if (stop.load(std::memory_order_relaxed)) {
            run.result = StatementRun::Result::Stopped;
            run.error = QStringLiteral("interrupted");
            reports.push_back(std::move(run));
            break;
        }
        try {
            Statement statement = session.prepare(texts[static_cast<size_t>(i)]);
            if (parameters)
                statement.bindNamed(*parameters);
            if (statement.columnCount() > 0) {
                run.result = StatementRun::Result::ReturnsRows;
                reports.push_back(std::move(run));
                break;
            }
            run.readOnly = statement.isReadOnly();
            if (!statement.isEmpty()) {
                const std::int64_t before = session.totalChanges();
                while (statement.step()) {
                }
                statement.finalize();
                // A statement that changed no row (CREATE, say) leaves sqlite3_changes at the
                // count of an earlier one.
                run.changes = session.totalChanges() != before ? session.changes() : 0;
            }
            run.inTransaction = session.inTransaction();
        } catch (const AppError& e) {
            run.result = stop.load() ? StatementRun::Result::Stopped : StatementRun::Result::Failed;
            run.error = e.message();
            run.code = e.sqliteCode();
        }
        run.nanoseconds =
            std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - began).count();
        const bool ended = run.result != StatementRun::Result::Done;
        reports.push_back(std::move(run));
        if (passed)
            passed->store(i + 1, std::memory_order_relaxed);
        if (ended)
            break;
    }
    return last;
}
