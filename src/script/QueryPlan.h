#pragma once

#include <QStringList>

#include <vector>

// One row of EXPLAIN QUERY PLAN: its id, its parent's id (0 at the top) and its text.
struct PlanRow {
    int id = 0;
    int parent = 0;
    QString detail;
};

// The plan as an indented tree: one line per row, two blanks deeper than its parent, children in
// the order SQLite gave them. A row whose parent is missing stands at the top.
QStringList indentPlan(const std::vector<PlanRow>& rows);

// "EXPLAIN QUERY PLAN " before a statement.
QString explainQueryPlanSql(const QString& statement);
