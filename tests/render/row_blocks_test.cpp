// Row blocks: every row handed out once, top first, in blocks sized to the
// taker's threads, shrinking towards the end; and the console report of
// rows (text, then the dot by the dot rule).
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "render/row_blocks.h"
#include "render/row_report.h"
#include "support/capture.h"

TEST(RowBlocks, EveryRowOnceTopFirstWithinTheBoundsOfTheTaker) {
    struct Case {
        int height, askers, threads;
    };
    // Fields are height, askers, threads. With 4000 rows and 3 threads no block may pass 16 * 3 =
    // 48 rows; with 1 row and 8 threads the only block is smaller than the thread count.
    for (const Case c : {Case{4000, 4, 3}, Case{1, 2, 8}, Case{37, 4, 2}, Case{300, 1, 15}, Case{10, 3, 1}}) {
        SCOPED_TRACE(std::to_string(c.height) + " rows, " + std::to_string(c.askers) + " takers");
        RowBlocks blocks(c.height, c.askers);
        int next = 0;
        int previous = c.height;
        for (RowBlock block = blocks.next(c.threads); !block.empty(); block = blocks.next(c.threads)) {
            EXPECT_EQ(block.first, next);
            const int rows = block.last - block.first;
            EXPECT_LE(rows, 16 * c.threads);
            // Only a block that reaches the bottom row may hold fewer rows than the taker has
            // threads, since it gets whatever is left.
            if (block.last < c.height) {
                EXPECT_GE(rows, c.threads);
            }
            EXPECT_LE(rows, previous);  // never growing
            previous = rows;
            next = block.last;
        }
        EXPECT_EQ(next, c.height);
        // Once used up, the source must stay empty however often it is asked, because each taker
        // stops only on an empty block of its own.
        EXPECT_TRUE(blocks.next(c.threads).empty());
    }
}

TEST(RowBlocks, TakersOnSeveralThreadsShareTheRowsWithoutOverlap) {
    RowBlocks blocks(5000, 8);
    std::vector<std::vector<RowBlock>> taken(8);
    std::vector<std::thread> takers;
    for (int t = 0; t < 8; ++t)
        takers.emplace_back([&, t] {
            // Each taker appends only to its own list, so blocks.next() is the only contended
            // call. Asking for t + 1 threads mixes block sizes.
            for (RowBlock b = blocks.next(t + 1); !b.empty(); b = blocks.next(t + 1)) taken[t].push_back(b);
        });
    for (std::thread& t : takers) t.join();
    // Counting per row catches both faults: a skipped row stays at 0, a row handed out twice
    // reaches 2.
    std::vector<int> count(5000, 0);
    for (const auto& list : taken)
        for (const RowBlock& b : list)
            for (int row = b.first; row < b.last; ++row) ++count[row];
    for (int row = 0; row < 5000; ++row) ASSERT_EQ(count[row], 1) << "row " << row;
}

TEST(RowReport, WritesEachRowsTextThenItsDot) {
    CaptureStderr capture;
    RowReport report(10, false);
    for (int row = 0; row < 10; ++row) report.row(row, row == 3 ? "note\n" : "");
    // 10 rows give 9 dots; the fourth row's text comes before its dot.
    EXPECT_EQ(capture.text(), "...note\n......");
}

TEST(RowReport, QuietWritesOnlyTheText) {
    CaptureStderr capture;
    RowReport report(300, true);
    // Text on the last row alone means a dot from any earlier row would show in front of it.
    for (int row = 0; row < 300; ++row) report.row(row, row == 299 ? "last" : "");
    EXPECT_EQ(capture.text(), "last");
}

TEST(RowReport, ThreeHundredRowsGiveSixtyThreeDots) {
    CaptureStderr capture;
    RowReport report(300, false);
    for (int row = 0; row < 300; ++row) report.row(row, "");
    EXPECT_EQ(capture.text(), std::string(63, '.'));
}
