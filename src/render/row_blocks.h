// Hands out the rows of a picture in blocks, top first, to whoever asks
// next: each block is a share of the rows still left (so blocks shrink
// towards the end and the last ones even out), at least as many rows as the
// asker has threads and at most a fixed multiple of that. Rows differ in
// cost by orders of magnitude, so blocks go to whoever is free rather than
// being split up front. Safe to call from several threads.
#pragma once

#include <mutex>

struct RowBlock {
    int first = 0;
    int last = 0;  // one past the block's last row; first == last: no rows left
    bool empty() const { return first >= last; }
};

class RowBlocks {
public:
    // The rows 0 to height - 1, shared among `askers` takers.
    RowBlocks(int height, int askers);

    // The next block for a taker rendering on `threads` threads; an empty
    // block once every row has been handed out.
    RowBlock next(int threads);

private:
    std::mutex mutex_;
    const int height_;
    const int askers_;
    int next_ = 0;
};
