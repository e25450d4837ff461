#pragma once

#include <chrono>

// The protocol of a long job that a window runs in slices between its events, on its own thread
// (an export, a CSV or SQL-file import, a table rebuild): each step() works for about a budget
// and says whether the job has ended (done, failed or cancelled); between steps the window shows
// the job's progress and may cancel() it, which undoes what the job did. A job that has ended does
// nothing more. SliceDriver runs one from the window's event loop.
//
//     while (!job.step(std::chrono::milliseconds(40)))
//         showProgress(job.progress());      // or: one step per turn of the event loop
class SlicedJob {
public:
    virtual ~SlicedJob() = default;

    // Works for about `budget` (at least one unit of work while any is left) and returns true
    // once the job has ended.
    virtual bool step(std::chrono::nanoseconds budget) = 0;
    // Stops the job and undoes what it did. Nothing happens once the job has ended.
    virtual void cancel() = 0;
    virtual bool isFinished() const = 0;

    // Runs the job to its end, in steps of `slice`. Throws what step() throws.
    void runToEnd(std::chrono::nanoseconds slice = std::chrono::seconds(1)) {
        while (!step(slice)) {
        }
    }
};
