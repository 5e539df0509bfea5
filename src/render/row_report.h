// The console report of a batch render: for each row, top first, the text
// that tracing the row wrote (each line once, messages::RepeatedLines), then the row's progress dot when the dot rule
// calls for one. Whoever delivers the rows (the renderer's threads, or
// blocks gathered from other processes) gets the same text.
#pragma once

#include <string>

#include "util/messages.h"

class RowReport {
public:
    // A report on rows 0 to height - 1; with quiet set no dots are written.
    RowReport(int height, bool quiet) : height_(height), quiet_(quiet) {}

    // Writes row's text and its dot to std::cerr. Rows must come in
    // ascending order, one call at a time.
    void row(int row, const std::string& text);
    // After the last row: how often each message that came more than once
    // came (the rows' texts show each line once).
    void finish() const;

private:
    const int height_;
    const bool quiet_;
    messages::RepeatedLines lines_;
    // Lowered by 1/79 for every dot: a dot is written while row / height
    // is at most this value.
    double progress_ = 1.0;
};

// After a render: one line with the count of samples that were dropped for
// not being finite numbers (path tracing), nothing when there were none.
void writeDroppedSamples(long long count);
