#pragma once

#include <atomic>
#include <cstdint>
#include <functional>

// The points where tests hold the program's work at a known moment, in one place. The program
// asks the seam where its work stands; nothing sets it outside tests, and a point then costs a
// load or an empty check. The functions are set and called on the window's thread; the holds are
// read by the readers' threads too, and may be released at any moment. reset() clears them all.
struct TestSeam {
    // While true, every background reader of rows (a view's copy) pauses after handing over its
    // first batch, holding its statement and the file's read lock as a slow statement would.
    static inline std::atomic<bool> holdRowsAfterFirstBatch{false};
    // While true, every plot sampler pauses after handing over its first batch, as a slow disk
    // would.
    static inline std::atomic<bool> holdSamplesAfterFirstBatch{false};
    // While true, an ordered view's scan takes nothing from the reading of the whole order
    // (OrderedRows): its first page shows, and the rest waits.
    static inline std::atomic<bool> holdWholeOrder{false};
    // Asked before every slice of the window's long work in slices (an export, the work on a
    // table with rows, a statement of the integrity check): while it returns false the work takes
    // no slice (its progress still shows, and it can still be stopped). While one is set, every
    // slice is as short as it can be.
    static inline std::function<bool()> sliceGate;
    // Called at each slice of work paced on the window's thread (a large value written in
    // slices), before the window's events run, with the bytes done and in all.
    static inline std::function<void(std::int64_t done, std::int64_t total)> pacedSlice;
    // While true, a comparison of two databases waits before it reads each table's rows, as the
    // reading of a large table would take its time.
    static inline std::atomic<bool> holdComparedTables{false};
    // Called after each row of a CSV import and each statement of an SQL-file import, with the
    // count so far.
    static inline std::function<void(std::int64_t count)> importStep;

    static void reset() {
        holdRowsAfterFirstBatch = false;
        holdSamplesAfterFirstBatch = false;
        holdWholeOrder = false;
        holdComparedTables = false;
        sliceGate = nullptr;
        pacedSlice = nullptr;
        importStep = nullptr;
    }
};
