#pragma once

#include "connection/ResultSet.h"

#include <QString>

#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

class Connection;

// Walks the rows of a table in slices, for work that advances a step at a time: by rowid, each
// slice the rows from where the last one ended up to a number of rows tuned so that a slice
// takes about a given time; a table without rowid in one slice.
class RowSlices {
public:
    struct Slice {
        QString where;                 // " WHERE key >= ?1 AND key <= ?2", or empty: every row
        std::vector<CellValue> bounds; // the values of ?1 and ?2
        std::int64_t rows = 0;         // rows in the slice; 0 for the last one (what is left)
    };

    // `table`: the table as SQL text (quoted, with its schema); `key`: the name that reaches its
    // rowid as SQL text, or empty to take every row in one slice.
    RowSlices(QString table, QString key);

    // The next slice, or nothing once every row has had its slice. Throws AppError with SQLite's
    // message.
    std::optional<Slice> next(Connection& db);
    // Sizes the next slices after one that took `took`, aiming at `target`.
    void tune(std::chrono::nanoseconds took, std::chrono::nanoseconds target);
    // The time a slice aims at within a step of `budget`: half of it, between 1 ms and a quarter
    // of a second.
    static std::chrono::nanoseconds targetFor(std::chrono::nanoseconds budget);

private:
    QString m_table;
    QString m_key;
    std::int64_t m_next; // the rowid the next slice starts at
    std::int64_t m_size = 1024;
    bool m_done = false;
};
