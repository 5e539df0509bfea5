/*
 * Builds ever smaller copies of an image and samples them with filtering, so that a wide area of a
 * texture can be averaged from a few reads. The constructor fills the levels once, and the const
 * lookups only read them. Level 0 comes straight from the image's bytes, coarser levels from the
 * float array coarse_, in which offsets_ and sizes_ locate each one. lookup and filtered turn a
 * width or a footprint into a level, atLevel blends two neighbouring levels, and bilinear blends
 * four texels within one. Coordinates wrap round, so the image repeats, and texel i is centred on
 * coordinate i.
 */
#include "image/mip_pyramid.h"

#include <algorithm>
#include <cmath>

#include "image/image.h"

// Level 0 is not copied: pixels_ points into the image's raster, which must therefore stay in
// place for as long as the pyramid is used.
MipPyramid::MipPyramid(const Image& image, Values values, const std::array<double, 256>& levels)
    : image_(image), values_(values), byteLevels_(levels) {
    if (!image.isValid()) {
        // One 1 x 1 level keeps sizes_[0] valid for the lookups, which read it without a check.
        sizes_.push_back({1, 1});
        offsets_.push_back(0);
        return;
    }
    channels_ = values == Values::Height ? 1 : image.channels();
    pixels_ = image.data();
    imageChannels_ = image.channels();
    build();
}

// Takes i and j already inside level 0 and converts the stored bytes at each read: through the
// table of levels, or to a single height.
inline MipPyramid::Texel MipPyramid::fineTexel(int i, int j) const {
    Texel t{0.0, 0.0, 0.0};
    if (pixels_ == nullptr) return t;
    const unsigned char* p = pixels_ + (std::size_t(i) + std::size_t(j) * sizes_[0][0]) * imageChannels_;
    if (values_ == Values::Height) {
        double sum = 0.0;
        for (int k = 0; k < imageChannels_; ++k) {
            const double v = p[k] / 255.0;
            sum += v * v;
        }
        t[0] = sum / 3.0;
        return t;
    }
    for (int k = 0; k < imageChannels_; ++k) t[k] = byteLevels_[p[k]];
    return t;
}

// The coordinates must already be wrapped, as texel and bilinear see to; nothing is checked here.
inline MipPyramid::Texel MipPyramid::texelAt(int level, int x, int y) const {
    if (level == 0) return fineTexel(x, y);
    const int w = sizes_[level][0];
    Texel t{0.0, 0.0, 0.0};
    const float* p = &coarse_[offsets_[level] + (std::size_t(x) + std::size_t(y) * w) * channels_];
    for (int k = 0; k < channels_; ++k) t[k] = p[k];
    return t;
}

// Gives, for each of the smaller side's pixels, the larger side's pixels under it and their
// shares, which sum to 1. From 5 to 2, pixel 0 covers -1.25 to 1.25: pixels -1, 0 and 1 overlap it
// by 0.75, 1 and 0.75, giving weights 0.3, 0.4 and 0.3, and pixel -1 wraps to 4.
std::vector<std::vector<MipPyramid::Tap>> MipPyramid::boxTaps(int from, int to) {
    // Pixel i of the larger side covers [i - 0.5, i + 0.5) in its own pixel
    // units; pixel j of the smaller one covers [(j - 0.5), (j + 0.5)) times
    // from / to of them, reaching past the first pixel and wrapping round.
    std::vector<std::vector<Tap>> taps(static_cast<std::size_t>(to));
    const double ratio = static_cast<double>(from) / to;
    for (int j = 0; j < to; ++j) {
        const double a = (j - 0.5) * ratio;
        const double b = (j + 0.5) * ratio;
        for (long long i = static_cast<long long>(std::floor(a + 0.5)); i - 0.5 < b; ++i) {
            const double overlap = std::min(b, i + 0.5) - std::max(a, i - 0.5);
            // Rounding can make the first pixel only touch the interval; it then adds nothing.
            if (overlap <= 0.0) continue;
            const int index = static_cast<int>(((i % from) + from) % from);
            taps[static_cast<std::size_t>(j)].push_back({index, static_cast<float>(overlap / (b - a))});
        }
    }
    return taps;
}

void MipPyramid::build() {
    sizes_.push_back({image_.width(), image_.height()});
    // Level 0 has no place in coarse_; this entry only keeps offsets_ and sizes_ indexed alike.
    offsets_.push_back(0);
    std::size_t total = 0;
    // Sizes and offsets are settled for all levels before any is filled, so coarse_ is allocated
    // once. The loop runs until both sides are 1; a wide image goes on after its height has got
    // there.
    while (sizes_.back()[0] > 1 || sizes_.back()[1] > 1) {
        const std::array<int, 2> next = {halved(sizes_.back()[0]), halved(sizes_.back()[1])};
        offsets_.push_back(total);
        total += std::size_t(next[0]) * std::size_t(next[1]) * std::size_t(channels_);
        sizes_.push_back(next);
    }
    coarse_.assign(total, 0.0f);

    const std::size_t c = static_cast<std::size_t>(channels_);
    std::vector<double> across;
    // Each level is averaged from the one before, so the order must be ascending. Filtering rows
    // and columns separately gives the same weights as a two-dimensional box with far fewer reads.
    for (int level = 1; level < levelCount(); ++level) {
        const int fromW = sizes_[level - 1][0];
        const int fromH = sizes_[level - 1][1];
        const int toW = sizes_[level][0];
        const int toH = sizes_[level][1];
        const std::vector<std::vector<Tap>> tapsX = boxTaps(fromW, toW);
        const std::vector<std::vector<Tap>> tapsY = boxTaps(fromH, toH);
        // Along the rows first, into toW x fromH, then up the columns.
        across.assign(std::size_t(toW) * std::size_t(fromH) * c, 0.0);
        for (int j = 0; j < fromH; ++j) {
            for (int i = 0; i < toW; ++i) {
                double* out = &across[(std::size_t(i) + std::size_t(j) * toW) * c];
                for (const Tap& tap : tapsX[static_cast<std::size_t>(i)]) {
                    const Texel value = texel(level - 1, tap.index, j);
                    for (std::size_t k = 0; k < c; ++k) out[k] += tap.weight * value[k];
                }
            }
        }
        float* into = &coarse_[offsets_[level]];
        for (int j = 0; j < toH; ++j) {
            for (int i = 0; i < toW; ++i) {
                double sum[3] = {0.0, 0.0, 0.0};
                for (const Tap& tap : tapsY[static_cast<std::size_t>(j)]) {
                    const double* in = &across[(std::size_t(i) + std::size_t(tap.index) * toW) * c];
                    for (std::size_t k = 0; k < c; ++k) sum[k] += tap.weight * in[k];
                }
                float* out = into + (std::size_t(i) + std::size_t(j) * toW) * c;
                for (std::size_t k = 0; k < c; ++k) out[k] = static_cast<float>(sum[k]);
            }
        }
    }
}

// The remainder of a negative number is negative or zero in C++, hence the second step: with w =
// 4, i = -1 gives -1, then 3.
MipPyramid::Texel MipPyramid::texel(int level, long long i, long long j) const {
    const int w = sizes_[level][0];
    const int h = sizes_[level][1];
    return texelAt(level, static_cast<int>(((i % w) + w) % w), static_cast<int>(((j % h) + h) % h));
}

namespace {

// x taken modulo n, in [0, n). Far from 0 the rounding of the quotient can
// leave the remainder outside (by up to the spacing of numbers there): such a
// coordinate is past any sensible texel and takes the first.
double wrapped(double x, int n) {
    const double r = x - std::floor(x / n) * n;
    // A tiny negative x also lands outside: -1e-20 with n = 4 rounds to 4, which would index one
    // texel past the row.
    return r >= 0.0 && r < n ? r : 0.0;
}

}  // namespace

// Texel centres lie on whole coordinates, so no half texel is subtracted. With w = 4 and s =
// -0.0625, x is -0.25 and wraps to 3.75: columns 3 and 0 are mixed, 0.25 to 0.75.
MipPyramid::Texel MipPyramid::bilinear(int level, double s, double t) const {
    Texel result{0.0, 0.0, 0.0};
    const int w = sizes_[level][0];
    const int h = sizes_[level][1];
    const double x = s * w;
    const double y = t * h;
    // Converting an infinite or NaN coordinate to int would be undefined, so such a lookup gives
    // zeros.
    if (!std::isfinite(x) || !std::isfinite(y)) return result;
    const double wx = wrapped(x, w);
    const double wy = wrapped(y, h);
    const int x0 = static_cast<int>(wx);
    const int y0 = static_cast<int>(wy);
    const double fx = wx - x0;
    const double fy = wy - y0;
    // The next column and row, round the edge after the last.
    const int x1 = x0 + 1 == w ? 0 : x0 + 1;
    const int y1 = y0 + 1 == h ? 0 : y0 + 1;
    const Texel p00 = texelAt(level, x0, y0);
    const Texel p10 = texelAt(level, x1, y0);
    const Texel p01 = texelAt(level, x0, y1);
    const Texel p11 = texelAt(level, x1, y1);
    for (int k = 0; k < channels_; ++k)
        result[k] = ((1 - fx) * p00[k] + fx * p10[k]) * (1 - fy) + fy * ((1 - fx) * p01[k] + fx * p11[k]);
    return result;
}

// Measures the wider extent in level 0 pixels and takes its base-2 logarithm: a width of 8 gives
// level 3, and 6 about 2.58. The result stays between 0 and the last level, as atLevel requires.
double MipPyramid::levelFor(double widthS, double widthT) const {
    const double width = std::max(std::fabs(widthS) * sizes_[0][0], std::fabs(widthT) * sizes_[0][1]);
    if (!(width > 1.0)) return 0.0;  // also NaN
    const double level = std::log2(width);
    const double last = levelCount() - 1;
    return level < last ? level : last;
}

MipPyramid::Texel MipPyramid::lookup(double s, double t, double widthS, double widthT) const {
    return atLevel(levelFor(widthS, widthT), s, t);
}

// Splits a long, thin footprint into several probes, each as wide as the shorter side, instead of
// blurring it all to the longer one. Sides of 8 and 2 pixels give 4 probes at level 1, if
// kMaxProbes allows that many.
void MipPyramid::probesFor(const Footprint& footprint, int& probes, double& level) const {
    const double w = sizes_[0][0];
    const double h = sizes_[0][1];
    double major = std::hypot(footprint.dsdx * w, footprint.dtdx * h);
    double minor = std::hypot(footprint.dsdy * w, footprint.dtdy * h);
    if (major < minor) std::swap(major, minor);
    probes = 1;
    level = 0.0;
    // A footprint without bounds takes one probe of the coarsest level.
    if (!std::isfinite(major)) {
        level = levelCount() - 1;
        return;
    }
    if (!(major > 0.0)) return;
    // A shorter side of 0 would divide by zero; it takes the full number of probes.
    const double ratio = minor > 0.0 ? major / minor : kMaxProbes;
    probes = ratio < kMaxProbes ? static_cast<int>(std::ceil(ratio)) : kMaxProbes;
    // Once the probe count is capped, probes as wide as the shorter side would leave gaps, so they
    // widen to share the longer side.
    const double width = std::max(minor, major / kMaxProbes);
    if (width > 1.0) level = std::min(std::log2(width), levelCount() - 1.0);
}

MipPyramid::Texel MipPyramid::filtered(double s, double t, const Footprint& footprint) const {
    int probes = 1;
    double level = 0.0;
    probesFor(footprint, probes, level);
    if (probes == 1) return atLevel(level, s, t);
    // Along the longer side, in texture coordinates.
    const double w = sizes_[0][0];
    const double h = sizes_[0][1];
    // Must agree with the swap in probesFor, where a tie also keeps the x side as the longer.
    const bool xLonger = std::hypot(footprint.dsdx * w, footprint.dtdx * h) >=
                         std::hypot(footprint.dsdy * w, footprint.dtdy * h);
    const double alongS = xLonger ? footprint.dsdx : footprint.dsdy;
    const double alongT = xLonger ? footprint.dtdx : footprint.dtdy;
    Texel sum{0.0, 0.0, 0.0};
    for (int i = 0; i < probes; ++i) {
        // Centres the probes on the point: four of them sit at -0.375, -0.125, 0.125 and 0.375 of
        // the longer side.
        const double offset = (i + 0.5) / probes - 0.5;
        const Texel p = atLevel(level, s + alongS * offset, t + alongT * offset);
        for (int k = 0; k < channels_; ++k) sum[k] += p[k];
    }
    for (int k = 0; k < channels_; ++k) sum[k] /= probes;
    return sum;
}

// Needs a level from 0 to the last. Level 2.25 mixes 0.75 of level 2 with 0.25 of level 3.
MipPyramid::Texel MipPyramid::atLevel(double level, double s, double t) const {
    const int fine = static_cast<int>(level);
    const double between = level - fine;
    const Texel a = bilinear(fine, s, t);
    // A whole level needs no second read, and the last has no coarser neighbour to read.
    if (between == 0.0 || fine + 1 >= levelCount()) return a;
    const Texel b = bilinear(fine + 1, s, t);
    Texel result{0.0, 0.0, 0.0};
    for (int k = 0; k < channels_; ++k) result[k] = (1 - between) * a[k] + between * b[k];
    return result;
}
