#pragma once

#include "rows/ViewCopy.h"

#include <QString>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>

class Connection;

// A view's rows made into temporary tables of the connection, so that the data tab reads them as
// it reads a table's, by their rowids: the store (kViewStore) holds the view's rows in its order,
// copied in slices between the window's events (ViewCopy); for an order, the ordered store
// (kOrderedViewStore) holds the store's rows in that order, copied once the store is whole, rows
// of equal values in the view's order. Until then the rows show in the view's order and the order
// waits (isOrderWaiting()).
//
// The store is read once for every order and filter: prepare() with `keep` reuses the store (and
// a copy still running) when it is there. A statement of the connection that has to wait for the
// file stops the copy's reading (which holds the file's read lock): the copy then ends with
// copyAgain(), and the owner opens the view anew once the connection is free. The tables go with
// the connection, or with drop().
class ViewStore {
public:
    static constexpr const char* kViewStore = "workbench_view_rows";
    static constexpr const char* kOrderedViewStore = "workbench_view_rows_ordered";

    explicit ViewStore(Connection& db) : m_db(db) {}

    // Makes view `view` ready to be read, in the order of the store's column `orderColumn` (-1:
    // the view's own order; descending when `descending`): copies the view anew unless `keep`
    // and the store is there, and creates the ordered store when the order can be read now.
    // Returns the temporary table to read. Throws AppError with SQLite's message (no such view,
    // a view that fails to compile), "no such column" for a column past the view's.
    QString prepare(const QString& view, int orderColumn, bool descending, bool keep);

    // True while the view's rows are still being copied into the store.
    bool isCopying() const { return m_copy && !m_copy->isDone(); }
    // True while an order waits for the copy to end.
    bool isOrderWaiting() const { return m_orderWaiting; }
    // True when the copy let go of the file for a statement that waited: the view is to be
    // opened anew.
    bool copyAgain() const { return m_copyAgain; }
    // True when anything is still to come: the copy, a waiting order, a copy anew or the copy's
    // failure, which the next copy() reports.
    bool isPending() const {
        return isCopying() || m_orderWaiting || m_copyAgain || m_failure.has_value();
    }

    // What one slice of the copy did.
    struct Slice {
        std::int64_t copied = 0;        // rows put into the store
        std::optional<QString> failure; // why the copy ended early (not for a copy anew)
        bool orderReady = false;        // the order that waited can be read now
    };
    // Copies the rows read so far into the store for about `budget`, and reports a failure of
    // the copy once. Never throws.
    Slice copy(std::chrono::nanoseconds budget);
    // Waits for the view's first rows for at most `timeout`, then copies what came for about
    // `budget`; returns the rows copied (a failure is reported by the next copy()). Never throws.
    std::int64_t copyFirstRows(std::chrono::milliseconds timeout, std::chrono::nanoseconds budget);

    // Ends the copy (its reading with it) and forgets a waiting order; the tables stay. Never
    // throws.
    void stop();
    // Stops, then drops both tables (when the connection may run a statement). Outside a
    // transaction they are dropped without the temporary database's journal: a journaled drop
    // writes the pages it frees there first, which takes three times as long (seconds for a
    // store of ten million rows). The journal mode is restored after. Never throws.
    void drop();

private:
    // Notes how the copy ended, once it has: to be copied anew, or its failure.
    void noteCopyEnd();

    Connection& m_db;
    std::unique_ptr<ViewCopy> m_copy;
    bool m_orderWaiting = false;
    bool m_copyAgain = false;
    std::optional<QString> m_failure; // the copy's failure, until copy() reports it
};
