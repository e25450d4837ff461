#include "script/QueryPlan.h"

#include <QHash>

QStringList indentPlan(const std::vector<PlanRow>& rows) {
    QHash<int, int> depthOf; // id -> depth
    QStringList out;
    for (const PlanRow& r : rows) {
        const auto parent = depthOf.constFind(r.parent);
        const int depth = parent == depthOf.constEnd() ? 0 : *parent + 1;
        depthOf.insert(r.id, depth);
        out << QString(depth * 2, QLatin1Char(' ')) + r.detail;
    }
    return out;
}

QString explainQueryPlanSql(const QString& statement) {
    return QStringLiteral("EXPLAIN QUERY PLAN ") + statement;
}
