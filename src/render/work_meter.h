// The share of a render's work that is done, for a progress report.
//
// Rows differ in cost by far (a row of sky against one under a glass ball,
// or of a floor in soft shadow), so a WorkMeter weighs the rows done by the
// time each took on its thread, and estimates a row not traced yet from the
// finished rows nearest to it: between two finished rows by the straight
// line through their times, above the first or below the last by that
// row's time. The render threads take rows all over the picture (idle
// threads steal the largest untouched stretch), so the finished rows soon
// sample every part of it; on one thread, rows come from the top and the
// rows left are taken to cost what the last ones did.
//
// RenderWork puts stages one after the other: a plain render is one stage
// of every row; adaptive sampling is its passes, block of rows by block.
// A stage not begun yet is estimated from the last begun stage of the same
// kind (the same pass of the block before), else from the last begun
// stage, in proportion to its rows.
#pragma once

#include <utility>
#include <vector>

class WorkMeter {
public:
    explicit WorkMeter(int rows);

    // Row `row` (from 0) took `seconds` on its thread. Each row once.
    void rowDone(int row, double seconds);

    // The seconds of the rows done, and those and the estimate of the rest
    // (0 before the first row). One pass over the rows.
    double doneSeconds() const { return secondsDone_; }
    double estimatedSeconds() const;
    // The estimated share of the work done: 0 before the first row, 1 once
    // every row is done.
    double doneShare() const;

private:
    std::vector<double> seconds_;  // per row; below 0 while not done
    int rowsDone_ = 0;
    double secondsDone_ = 0.0;
};

class RenderWork {
public:
    struct Stage {
        int rows;  // as planned
        int kind;  // stages of one kind cost alike per row
    };

    // Without stages the share is 0 until plan is called.
    RenderWork() = default;
    explicit RenderWork(std::vector<Stage> stages) { plan(std::move(stages)); }
    // Sets the stages; what was begun is forgotten.
    void plan(std::vector<Stage> stages);

    // Stage `stage` begins, on rows [first, last) of the picture; the stages
    // begin in order, one at a time.
    void begin(int stage, int first, int last);
    // Row `row` of the picture, in the stage begun last, took `seconds`.
    void rowDone(int row, double seconds);
    // The estimated share of the whole render done, 0 to 1.
    double doneShare() const;

private:
    std::vector<Stage> plan_;
    std::vector<WorkMeter> begun_;  // one per stage begun, in order
    int first_ = 0;                 // the first row of the stage begun last
};
