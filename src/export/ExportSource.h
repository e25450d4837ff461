#pragma once

#include "connection/ResultSet.h"

#include <QString>
#include <QStringList>

#include <chrono>
#include <cstdint>
#include <functional>
#include <span>

// Rows to export, read a slice at a time so that the caller can stop between slices.
class ExportSource {
public:
    // Takes one row: a cell per exported column, valid only during the call.
    using RowSink = std::function<void(std::span<const CellView> row)>;

    virtual ~ExportSource() = default;

    // The names of the exported columns, in order.
    virtual const QStringList& columnNames() const = 0;
    // The table that the SQL form inserts the rows into.
    virtual const QString& tableName() const = 0;
    // The statement that the SQL form writes before the rows to create the table; empty: none.
    virtual const QString& createStatement() const = 0;
    // How many rows there are, when known; -1 when not.
    virtual std::int64_t expectedRows() const = 0;

    // Hands the next rows, in order, to `sink` until every row has been handed or `deadline` has
    // passed (at least one row when any is left). Returns true once every row has been handed.
    // Throws AppError with SQLite's message.
    virtual bool read(const RowSink& sink, std::chrono::steady_clock::time_point deadline) = 0;
};
