#pragma once

#include "columns/RowSlices.h"
#include "columns/TableDesign.h"
#include "columns/TypeChange.h"

#include <QString>
#include <QStringList>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

class Connection;

// What a table's rows say about a change of its design, looked at before anything is written:
// for each NOT NULL, CHECK, UNIQUE or PRIMARY KEY and FOREIGN KEY that the change adds or
// changes, how many rows break it and which is the first; and for each column whose values a
// new type (or STRICT) would store otherwise, what TypeChangeSurvey finds. The rows are read a
// slice at a time into a temporary table shaped as the new table's columns (their types,
// collations and generated expressions, none of their constraints), so that each check sees the
// values as the new table would hold them. Reads only; leaves the database as it was.
class TableEditSurvey {
public:
    struct Finding {
        QString constraint;    // what is broken: "NOT NULL (b)", "UNIQUE (a, b)", "CHECK (a > 0)"
        std::int64_t rows = 0; // rows that break it
        QString first;         // the first of them: "rowid 5", or "a = 1, b = 'x'"
    };
    struct Progress {
        std::int64_t looked = 0; // rows looked at in the current pass
        std::int64_t total = 0;  // rows the table holds
    };

    // Prepares the survey of `table` for the change to `wanted`. Throws AppError with SQLite's
    // message.
    TableEditSurvey(Connection& db, const QString& table, const TableDesign& wanted);
    // Drops the temporary tables (errors are dropped).
    ~TableEditSurvey();
    TableEditSurvey(const TableEditSurvey&) = delete;
    TableEditSurvey& operator=(const TableEditSurvey&) = delete;

    // Looks at the next rows for about `budget` (always at least one slice) and returns true once
    // it has looked at all of them for every check. Throws AppError with SQLite's message (a
    // CHECK expression that does not compile, say).
    bool step(std::chrono::nanoseconds budget);
    Progress progress() const;

    // Complete once step() returned true: the constraints broken, in the order of the checks.
    const std::vector<Finding>& findings() const { return m_findings; }
    // What the new types do to the stored values, one sentence per column that changes any;
    // empty when none does.
    QStringList typeEffects() const;
    // Whether a new type leaves a value that the STRICT table will refuse.
    bool strictRefuses() const;
    // The findings as lines for the user: "NOT NULL (b)：3 行不满足，第一行：rowid 2".
    QStringList findingLines() const;

private:
    struct Check {
        QString label;
        QString predicate; // over the temporary table's columns; empty: a uniqueness check
        QString unique;    // the uniqueness check's table, its columns' list and their match
        QStringList uniqueColumns;
        Finding finding;
    };
    void prepareChecks(const TableDesign& shown, const TableDesign& renamed,
                       const TableDesign& wanted);
    void lookAtSlice(const RowSlices::Slice& slice);

    Connection& m_db;
    QString m_table;       // main."t"
    QString m_rows;        // the temporary table of the slice's rows
    QString m_fill;        // fills it from a slice of the table
    QStringList m_scratch; // every temporary table, dropped at the end
    QString m_keyName;     // the temporary tables' column of the row's key
    std::vector<Check> m_checks;
    std::optional<RowSlices> m_slices;
    Progress m_progress;
    std::vector<Finding> m_findings;
    std::vector<std::unique_ptr<TypeChangeSurvey>> m_types; // the type passes, after the checks
    size_t m_typePass = 0;
    bool m_keyIsRowid = false;
};
