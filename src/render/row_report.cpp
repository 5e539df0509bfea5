/*
 * Sends each row's messages and progress dot to std::cerr through one lines_, whose counts
 * finish() writes last; dropped samples become a separate warning.
 */
#include "render/row_report.h"

#include <iostream>

#include "lexer/report.h"

namespace {

// The progress value drops by this much for every dot written.
constexpr double kDotStep = 1.0 / 79.0;

}  // namespace

void RowReport::row(int row, const std::string& text) {
    if (!text.empty()) lines_.write(std::cerr, text);
    // Once a row fails this test progress_ stays put, so later rows fail too: at height 100, row
    // 44 passes (0.44 against 0.443), row 45 does not (0.45 against 0.430).
    if (!quiet_ && static_cast<double>(row) / height_ <= progress_) {
        std::cerr << '.' << std::flush;
        progress_ -= kDotStep;
    }
}

void RowReport::finish() const { lines_.writeCounts(std::cerr); }

void writeDroppedSamples(long long count) {
    if (count <= 0) return;
    if (count == 1)
        report::warning(report::kNowhere, "1 sample was not a finite number (NaN or infinite) and was left out of its pixel");
    else
        report::warning(report::kNowhere, count,
                        " samples were not finite numbers (NaN or infinite) and were left out of their pixels");
}
