// The share of the work done, from the times of the finished rows and the
// estimate of the others from their nearest finished neighbours.
#include "render/work_meter.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace {

TEST(WorkMeter, WeighsRowsByTheirTimeAndEstimatesTheOthersFromTheirNeighbours) {
    const struct {
        const char* label;
        int rows;
        std::vector<std::pair<int, double>> done;  // row, seconds
        double share;
    } cases[] = {
        {"nothing done", 4, {}, 0.0},
        {"every row done", 3, {{0, 1.0}, {1, 5.0}, {2, 0.5}}, 1.0},
        // Rows below the last finished one cost what it did.
        {"the top row of four", 4, {{0, 2.0}}, 2.0 / 8.0},
        // Rows above the first finished one cost what it did.
        {"the bottom row of four", 4, {{3, 1.0}}, 1.0 / 4.0},
        // Between two finished rows: the straight line through their times.
        {"both ends", 4, {{0, 1.0}, {3, 3.0}}, 4.0 / 8.0},
        // A cheap half done counts for little against an expensive one.
        {"sky done, floor not", 8, {{0, 0.1}, {1, 0.1}, {2, 0.1}, {3, 0.1}, {6, 1.0}}, 1.4 / (1.4 + 0.55 + 0.55 + 1.0)},
        {"a row told twice counts once", 2, {{0, 1.0}, {0, 9.0}}, 0.5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        WorkMeter meter(c.rows);
        for (const auto& [row, seconds] : c.done) meter.rowDone(row, seconds);
        EXPECT_DOUBLE_EQ(meter.doneShare(), c.share);
    }
}

// Stages one after another: those not begun are estimated from the last
// begun one of their kind, else from the last begun one, by their rows.
TEST(RenderWork, EstimatesStagesNotBegunFromTheirKindOrTheLastBegun) {
    using Stage = RenderWork::Stage;
    {
        RenderWork work({{4, 0}, {4, 1}, {2, 0}, {2, 1}});
        EXPECT_EQ(work.doneShare(), 0.0);
        work.begin(0, 0, 4);
        for (int row = 0; row < 4; ++row) work.rowDone(row, 1.0);  // 4 s, 1 a row
        // Kind 1 not begun yet: as the last begun, 1 a row. 4 / (4 + 4 + 2 + 2).
        EXPECT_DOUBLE_EQ(work.doneShare(), 4.0 / 12.0);
        work.begin(1, 0, 4);
        work.rowDone(0, 3.0);  // this stage's rows: 3 a row, 12 s
        // 4 + 3 done of 4 + 12 + 2 (kind 0) + 6 (kind 1).
        EXPECT_DOUBLE_EQ(work.doneShare(), 7.0 / 24.0);
        // Rows are counted from the stage's first row.
        work.begin(2, 4, 6);
        work.rowDone(5, 1.0);
        EXPECT_DOUBLE_EQ(work.doneShare(), 8.0 / 24.0);
    }
    {
        RenderWork work;
        EXPECT_EQ(work.doneShare(), 0.0);  // nothing planned
        work.plan(std::vector<Stage>{{2, 0}});
        work.begin(0, 0, 2);
        work.rowDone(0, 1.0);
        work.rowDone(1, 1.0);
        EXPECT_EQ(work.doneShare(), 1.0);
    }
}

}  // namespace
