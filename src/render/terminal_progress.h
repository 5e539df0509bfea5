// The progress of a batch render on a terminal: one line, redrawn in place
// (a carriage return, no line feed), with the share of the work done (see
// render/work_meter.h), the time since the render started and the time left, taken
// as elapsed × (1 − share) / share. Messages that tracing a row wrote are
// put on lines of their own above it: the line is blanked, the text written
// and the line drawn again below it.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "render/work_meter.h"

class TerminalProgress {
public:
    // Draws the line at 0 %.
    TerminalProgress();

    // The stages of the work (RenderWork), before the first begins.
    void plan(std::vector<RenderWork::Stage> stages) { work_.plan(std::move(stages)); }
    // Stage `stage` of the plan begins, on rows [first, last).
    void begin(int stage, int first, int last) { work_.begin(stage, first, last); }
    // Row `row` took `seconds` on its thread; the line is redrawn when the
    // last drawing is a tenth of a second old.
    void rowDone(int row, double seconds);
    // Writes the text of a row (its messages) above the line.
    void rowText(const std::string& text);
    // Draws the line of the finished render and ends it.
    void finish();

private:
    using Clock = std::chrono::steady_clock;

    void draw(const std::string& line);
    std::string currentLine();

    RenderWork work_;
    const Clock::time_point start_;
    Clock::time_point lastDraw_;
    std::size_t drawn_ = 0;  // characters of the line now on the screen
    int shownPercent_ = 0;   // the highest percentage drawn
};
