/*
 * Turns per-row times into a running estimate of total work, and the share done is measured time
 * over that estimate. RenderWork passes each row to the meter of the stage begun last and adds up
 * the meters' estimates, so plan comes first, then begin, then rowDone. Nothing here locks, so
 * callers on several threads must serialise their calls.
 */
#include "render/work_meter.h"

#include <utility>

WorkMeter::WorkMeter(int rows) : seconds_(rows > 0 ? static_cast<std::size_t>(rows) : 0, -1.0) {}

void WorkMeter::rowDone(int row, double seconds) {
    // Rows out of range or already timed are dropped, so secondsDone_ counts a row once.
    if (row < 0 || row >= static_cast<int>(seconds_.size()) || seconds_[row] >= 0.0) return;
    // A row too fast for the clock still counts as some work.
    const double cost = seconds > 1e-9 ? seconds : 1e-9;
    // The floor keeps the stored cost from reading as the negative "not done" mark, and makes any
    // started meter's estimate positive, which RenderWork::doneShare relies on.
    seconds_[row] = cost;
    ++rowsDone_;
    secondsDone_ += cost;
}

double WorkMeter::estimatedSeconds() const {
    const int rows = static_cast<int>(seconds_.size());
    if (rowsDone_ == 0) return 0.0;
    double estimatedLeft = 0.0;
    int previous = -1;  // the last finished row seen
    // The extra step at row == rows closes the gap below the last finished row. With five rows,
    // row 1 at 2 s and row 4 at 4 s, the rest is 2 + 2 * 3 = 8 s, the total 14 s.
    for (int row = 0; row <= rows; ++row) {
        if (row < rows && seconds_[row] < 0.0) continue;
        const int gap = row - previous - 1;  // unfinished rows between the two finished ones
        if (gap > 0) {
            if (previous < 0)
                estimatedLeft += gap * seconds_[row];  // above the first finished row
            else if (row == rows)
                estimatedLeft += gap * seconds_[previous];  // below the last
            else
                estimatedLeft += gap * (seconds_[previous] + seconds_[row]) / 2.0;  // the line's mean
        }
        previous = row;
    }
    return secondsDone_ + estimatedLeft;
}

double WorkMeter::doneShare() const {
    const double estimated = estimatedSeconds();
    if (estimated <= 0.0) return 0.0;
    const double share = secondsDone_ / estimated;
    return share < 1.0 ? share : 1.0;
}

void RenderWork::plan(std::vector<Stage> stages) {
    plan_ = std::move(stages);
    begun_.clear();
    begun_.reserve(plan_.size());
}

void RenderWork::begin(int stage, int first, int last) {
    // A stage out of turn or beyond the plan is ignored, keeping begun_[s] matched to plan_[s].
    if (stage != static_cast<int>(begun_.size()) || stage >= static_cast<int>(plan_.size())) return;
    begun_.emplace_back(last - first);
    first_ = first;
}

void RenderWork::rowDone(int row, double seconds) {
    if (!begun_.empty()) begun_.back().rowDone(row - first_, seconds);
}

double RenderWork::doneShare() const {
    double done = 0.0;
    double estimated = 0.0;
    std::vector<double> lastOfKind;  // per kind: the estimate per row of the last begun stage with some rows done
    double lastPerRow = 0.0;
    for (std::size_t s = 0; s < plan_.size(); ++s) {
        const Stage& stage = plan_[s];
        const std::size_t kind = stage.kind > 0 ? static_cast<std::size_t>(stage.kind) : 0;
        if (kind >= lastOfKind.size()) lastOfKind.resize(kind + 1, 0.0);
        const double measured = s < begun_.size() ? begun_[s].estimatedSeconds() : 0.0;
        if (measured > 0.0) {
            done += begun_[s].doneSeconds();
            estimated += measured;
            const double perRow = stage.rows > 0 ? measured / stage.rows : 0.0;
            lastOfKind[kind] = perRow;
            lastPerRow = perRow;
        } else {
            // Also reached by a begun stage with no finished row; before any measurement it adds
            // 0.
            estimated += stage.rows * (lastOfKind[kind] > 0.0 ? lastOfKind[kind] : lastPerRow);
        }
    }
    if (estimated <= 0.0) return 0.0;
    const double share = done / estimated;
    return share < 1.0 ? share : 1.0;
}
