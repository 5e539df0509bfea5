// Adaptive sampling (-a T) as passes over the picture. The first pass gives
// every pixel a few samples of its jittered grid; each later pass adds
// samples to the pixels whose error, estimated from their own samples, is
// above T, and to those whose neighbours differ from them by more than T.
// A pixel's decisions read only what the pass before left, so the picture
// is a function of the scene and the settings alone: the same at any thread
// count, row order and division of the picture into blocks of rows.
//
// Samples. Pixel (x, y) has the cells of its -j grid, sample s of them the
// very sample of the uniform picture (sampleColor with the sampler at
// sample s): its position in the pixel, its lens point and every light's
// shadow rays are the sampler's numbers of the pixel and s. The cells are taken in farthest-point order from the four
// corner cells, so that the samples of any pass are spread over the pixel.
// Pass 1 takes the first `firstSamples` of them, pass k doubles the count of
// every pixel it refines, up to the whole grid.
//
// The first pass. Four samples, the corner cells: an edge that crosses the
// pixel anywhere but through one corner cell parts them. With a lens, 16:
// each sample has one point of the lens, and a feature seen through a
// quarter of the lens shows in 4 samples with chance 1 - (3/4)^4 = 68 %
// only, in 16 with 99 %; 16 samples also estimate their own spread to about
// a third of it (4: within a factor of about two). Lights with a size need
// no more samples: under -a each sample casts at least the four corner
// strata of such a light's -h grid (cornerShare, render/shadow_probe.h), so
// four samples already put 16 points on it.
//
// The error of a pixel after n samples is the standard error of their mean,
// sqrt(variance / n), in its worst channel. The pixel refines when that is
// above T, or when the mean of one of its 3 x 3 neighbours differs from its
// own by more than T plus twice the two pixels' combined error (a gap that
// their own noise does not explain): a thin feature or a blurred edge that
// the pixel's first samples all missed is caught from the side. The colour
// is the mean of the samples taken.
//
// Blocks of rows. Pass k's decision at a pixel reads its neighbours after
// pass k - 1, one row up and down. So the P passes of rows [first, last)
// trace pass k on rows [first - (P - k), last + (P - k)) (within the
// picture): the halo rows are traced again by whoever renders their own
// block, with the same result, so the bytes do not depend on the blocks.
// Cost: 2 (P - k) rows more in pass k of each block, nothing for a block
// that is the whole picture; state for each pixel of the block and its halo
// (PixelState, 120 bytes).
#pragma once

#include <vector>

#include "math/tuple.h"
#include "render/pixel_samples.h"

class Integrator;
class Sampler;

// The order in which the cells of a side x side grid are sampled: the four
// corner cells, then each time the cell farthest from all taken so far
// (the lowest index of equals). Made once per renderer: side^4 steps (about
// 17 million for -j 64).
std::vector<int> farthestPointOrder(int side);

// The samples of pass 1 for a grid of `count` cells: 4, or 16 with a lens
// (see above); never more than count.
int firstPassSamples(int count, bool lens);

class AdaptivePasses {
public:
    // The passes of a width x height picture, each sample's colour the
    // integrator's, as the frame and the sampling say (sampling.threshold
    // above 0, jitterRays 2 or more), the grid's cells taken in `order`
    // (farthestPointOrder of the grid's side). The integrator, the frame and
    // the order must outlive the passes.
    AdaptivePasses(const Integrator& integrator, const PixelFrame& frame, const PixelSampling& sampling,
                   const std::vector<int>& order, int width, int height);

    // Passes of the render, and the samples of a pixel refined by every one
    // up to pass k (from 0).
    int passCount() const { return static_cast<int>(counts_.size()); }
    int samplesAfter(int pass) const { return counts_[static_cast<std::size_t>(pass)]; }

    // Makes the state of rows [first, last) and their halo, every pixel
    // without samples.
    void prepare(int first, int last);
    // The rows pass k (from 0) traces for the prepared block: [passFirst,
    // passLast).
    int passFirst(int pass) const;
    int passLast(int pass) const;
    // Traces pass k of row y (one of passFirst .. passLast - 1). Rows of one
    // pass may be traced at once on several threads; pass k starts once
    // every row of pass k - 1 is done. No allocation.
    void traceRow(int pass, int y);

    // After the last pass: the colour of pixel (x, y) of the block, and the
    // samples it took.
    PixelColor color(int x, int y) const;
    int samples(int x, int y) const;

private:
    struct PixelState {
        // Of the samples as the sampling's rule takes them (clamped each
        // by the ray tracer), which the decisions read, and of the samples
        // as they are, the film's.
        double sum[3] = {0.0, 0.0, 0.0};
        double squares[3] = {0.0, 0.0, 0.0};
        double linear[3] = {0.0, 0.0, 0.0};
        // The mean and the error after the last even and odd pass: a pass
        // reads its neighbours' from the pass before while writing its own.
        float mean[2][3] = {{0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}};
        float error[2] = {0.0f, 0.0f};
        int taken = 0;
        // Samples kept and dropped (not finite, under path tracing) of those taken.
        int kept = 0;
        int dropped = 0;
    };

    PixelState& at(int x, int y) { return state_[static_cast<std::size_t>(y - stateFirst_) * width_ + x]; }
    const PixelState& at(int x, int y) const {
        return state_[static_cast<std::size_t>(y - stateFirst_) * width_ + x];
    }
    bool refines(int pass, int x, int y) const;
    void take(PixelState& pixel, Sampler& sampler, int x, int y, int upTo) const;

    const Integrator& integrator_;
    const PixelFrame& frame_;
    PixelSampling sampling_;
    const int width_;
    const int height_;
    const int count_;  // cells of the grid
    const std::vector<int>& order_;
    std::vector<int> counts_;
    int first_ = 0;
    int last_ = 0;
    int stateFirst_ = 0;
    std::vector<PixelState> state_;
};
