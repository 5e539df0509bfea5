/*
 * Traces a block of rows in passes, adding samples to running sums kept for each pixel. prepare
 * comes first, as it sizes and clears the state; then traceRow covers the rows of each pass in
 * ascending order, and color and samples read the outcome. Every pass writes means and errors into
 * the slot of its parity while refines reads the other slot, so rows of one pass do not disturb
 * each other's decisions.
 */
#include "render/adaptive_passes.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "render/sampler.h"

namespace {

// Samples of pass 1 (see the header).
constexpr int kFirstSamples = 4;
constexpr int kFirstSamplesLens = 16;

}  // namespace

// Keeps for each cell the squared distance to its nearest taken cell and picks the largest. For
// side 3 the corners 0, 2, 6, 8 come first, then the centre 4 at squared distance 2, then 1, 3, 5,
// 7, which tie at 1.
std::vector<int> farthestPointOrder(int side) {
    const int count = side * side;
    std::vector<int> order;
    order.reserve(static_cast<std::size_t>(count));
    std::vector<long> nearest(static_cast<std::size_t>(count), std::numeric_limits<long>::max());
    std::vector<char> taken(static_cast<std::size_t>(count), 0);
    auto add = [&](int cell) {
        // With side 1 all four corners are cell 0, which must enter the order only once.
        if (taken[static_cast<std::size_t>(cell)] != 0) return;
        taken[static_cast<std::size_t>(cell)] = 1;
        order.push_back(cell);
        const int cx = cell % side;
        const int cy = cell / side;
        for (int i = 0; i < count; ++i) {
            const long dx = i % side - cx;
            const long dy = i / side - cy;
            nearest[static_cast<std::size_t>(i)] = std::min(nearest[static_cast<std::size_t>(i)], dx * dx + dy * dy);
        }
    };
    for (const int corner : {0, side - 1, count - side, count - 1}) add(corner);
    while (static_cast<int>(order.size()) < count) {
        int best = -1;
        for (int i = 0; i < count; ++i)
            if (taken[static_cast<std::size_t>(i)] == 0 &&
                (best < 0 || nearest[static_cast<std::size_t>(i)] > nearest[static_cast<std::size_t>(best)]))
                best = i;
        add(best);
    }
    return order;
}

// A 2 x 2 grid with a lens gives 4, not 16, as it has no more cells.
int firstPassSamples(int count, bool lens) { return std::min(count, lens ? kFirstSamplesLens : kFirstSamples);
}

AdaptivePasses::AdaptivePasses(const Integrator& integrator, const PixelFrame& frame,
                               const PixelSampling& sampling, const std::vector<int>& order, int width, int height)
    : integrator_(integrator),
      frame_(frame),
      sampling_(sampling),
      width_(width),
      height_(height),
      count_(std::min(sampling.jitterRays, kMaxJitterRays) * std::min(sampling.jitterRays, kMaxJitterRays)),
      order_(order) {
    int samples = firstPassSamples(count_, frame.lensRadius > 0.0);
    counts_.push_back(samples);
    // A grid of 25 cells without a lens gives 4, 8, 16, 25, so four passes; the last step is cut
    // to the grid.
    while (samples < count_) {
        samples = std::min(count_, 2 * samples);
        counts_.push_back(samples);
    }
}

void AdaptivePasses::prepare(int first, int last) {
    first_ = std::max(first, 0);
    last_ = std::min(last, height_);
    // Pass 0 reaches farthest, so its rows bound the storage for all passes. Assigning afresh also
    // clears what an earlier block left.
    stateFirst_ = passFirst(0);
    const int rows = std::max(0, passLast(0) - stateFirst_);
    state_.assign(static_cast<std::size_t>(rows) * static_cast<std::size_t>(width_), PixelState());
}

// The halo shrinks by one row a pass: with four passes, rows [10, 20) need [7, 23) in pass 0 and
// just [10, 20) in pass 3.
int AdaptivePasses::passFirst(int pass) const { return std::max(0, first_ - (passCount() - 1 - pass)); }

int AdaptivePasses::passLast(int pass) const { return std::min(height_, last_ + (passCount() - 1 - pass)); }

// Resumes at the first cell not yet taken, so no sample is traced twice. Dropped samples count as
// taken too and are not replaced.
void AdaptivePasses::take(PixelState& pixel, Sampler& sampler, int x, int y, int upTo) const {
    if (pixel.taken < upTo) sampler.startPixel(x, y);
    for (int i = pixel.taken; i < upTo; ++i) {
        sampler.startSample(order_[static_cast<std::size_t>(i)]);
        const Color3 raw = sampleColor(integrator_, frame_, x, y, sampler);
        Color3 c;
        if (!sampleValue(raw, sampling_.clampSamples, c)) {
            ++pixel.dropped;
            continue;
        }
        ++pixel.kept;
        for (int k = 0; k < 3; ++k) {
            pixel.sum[k] += c[k];
            pixel.squares[k] += c[k] * c[k];
            pixel.linear[k] += raw[k];
        }
    }
    pixel.taken = std::max(pixel.taken, upTo);
}

// Valid from pass 1 on, since it reads the slot of the pass before. The neighbourhood is cut at
// the picture's edges; the pixel itself is among those compared, but differs from itself by 0.
bool AdaptivePasses::refines(int pass, int x, int y) const {
    const PixelState& pixel = at(x, y);
    if (pixel.taken >= count_) return false;
    const int before = (pass - 1) & 1;
    const double threshold = sampling_.threshold;
    if (pixel.error[before] > threshold) return true;
    const int top = std::max(y - 1, 0);
    const int bottom = std::min(y + 1, height_ - 1);
    const int left = std::max(x - 1, 0);
    const int right = std::min(x + 1, width_ - 1);
    for (int ny = top; ny <= bottom; ++ny)
        for (int nx = left; nx <= right; ++nx) {
            const PixelState& other = at(nx, ny);
            const double e = pixel.error[before];
            const double f = other.error[before];
            // With a threshold of 0.05 and errors 0.03 and 0.04, the combined error is 0.05 and a
            // gap up to 0.15 is allowed. A neighbour whose error is unknown carries the largest
            // float, so its mean cannot trigger refinement.
            const double allowed = threshold + 2.0 * std::sqrt(e * e + f * f);
            for (int k = 0; k < 3; ++k)
                if (std::fabs(static_cast<double>(pixel.mean[before][k]) - other.mean[before][k]) > allowed)
                    return true;
        }
    return false;
}

// Each call makes its own sampler, so threads share none. A pixel doubles its own count, not the
// pass's: one skipped in pass 1 goes from 4 to 8 in pass 2. Mean and error are rewritten even for
// pixels not refined, because the next pass reads this slot, which would otherwise hold older
// values.
void AdaptivePasses::traceRow(int pass, int y) {
    const int now = pass & 1;
    Sampler sampler = pixelSampler(frame_, sampling_);
    for (int x = 0; x < width_; ++x) {
        PixelState& pixel = at(x, y);
        if (pass == 0)
            take(pixel, sampler, x, y, counts_[0]);
        else if (refines(pass, x, y))
            take(pixel, sampler, x, y, std::min(count_, 2 * pixel.taken));
        // The mean and the error of this pass, for the next one's decisions.
        // Without two samples kept (the others dropped) the error is not
        // known: the pixel refines while it can.
        const double n = pixel.kept;
        if (pixel.kept < 2) {
            for (int k = 0; k < 3; ++k)
                pixel.mean[now][k] = pixel.kept == 0 ? 0.0f : static_cast<float>(pixel.sum[k]);
            pixel.error[now] = std::numeric_limits<float>::max();
            continue;
        }
        float worst = 0.0f;
        for (int k = 0; k < 3; ++k) {
            const double mean = pixel.sum[k] / n;
            // Samples 0, 0, 1, 1 have sum 2, squares 2 and mean 0.5, so the variance is (2 - 1) /
            // 3 and the error about 0.29. The lower bound of 0 catches rounding that would put a
            // negative number under the root.
            const double variance = std::max(0.0, (pixel.squares[k] - pixel.sum[k] * mean) / (n - 1.0));
            pixel.mean[now][k] = static_cast<float>(mean);
            worst = std::max(worst, static_cast<float>(std::sqrt(variance / n)));
        }
        pixel.error[now] = worst;
    }
}

// Divides by the samples kept, so dropped ones do not darken the pixel; with none kept, the
// default colour goes back with the dropped count.
PixelColor AdaptivePasses::color(int x, int y) const {
    const PixelState& pixel = at(x, y);
    PixelColor color;
    color.dropped = pixel.dropped;
    if (pixel.kept == 0) return color;
    const double n = pixel.kept;
    color.shown = Color3(pixel.sum[0] / n, pixel.sum[1] / n, pixel.sum[2] / n);
    color.linear = Color3(pixel.linear[0] / n, pixel.linear[1] / n, pixel.linear[2] / n);
    return color;
}


// Includes the dropped samples, as they were traced too.
int AdaptivePasses::samples(int x, int y) const { return at(x, y).taken; }
