#include "render/row_blocks.h"

#include <algorithm>

namespace {

// A block holds at least one row per thread of its taker (so every thread
// has a row) and at most this many rows per thread (so a block's slowest
// row holds up little and the takers still meet often).
constexpr int kMaxRowsPerThread = 16;
// Each block is about this share of the rows left per taker, so blocks
// shrink as the picture fills up and the takers finish together.
constexpr int kSharesPerTaker = 4;

}  // namespace

RowBlocks::RowBlocks(int height, int askers) : height_(std::max(height, 0)), askers_(std::max(askers, 1)) {}

RowBlock RowBlocks::next(int threads) {
    threads = std::max(threads, 1);
    const std::lock_guard<std::mutex> lock(mutex_);
    const int left = height_ - next_;
    if (left <= 0) return {height_, height_};
    const long long share = left / (static_cast<long long>(askers_) * kSharesPerTaker);
    const long long most = static_cast<long long>(threads) * kMaxRowsPerThread;
    const int rows = static_cast<int>(std::min<long long>(left, std::clamp<long long>(share, threads, most)));
    const RowBlock block{next_, next_ + rows};
    next_ += rows;
    return block;
}
