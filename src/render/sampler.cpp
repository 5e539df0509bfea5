#include "render/sampler.h"

namespace {

// The last word of the lens's sample streams; the pixel position's streams
// end in 0 and the lights' in hashes.
constexpr std::uint64_t kLensKey = 0x6c656e73ULL;
// The sample word of the stream that chooses a pixel's shuffle of the lens
// cells: no sample index reaches it.
constexpr std::uint64_t kShuffleSample = 0xffffffffULL;
// Bounce dimensions are hashed past every light index.
constexpr std::uint64_t kBounceBase = 0x100000000ULL;

// The last word of bounce dimension d's streams on ray p.
std::uint64_t bounceKey(std::uint64_t path, std::uint32_t dimension) {
    return mixBits(path * 0x100000001b3ULL + kBounceBase + dimension) + 1;
}

std::uint32_t reversedBits(std::uint32_t x) {
    x = ((x >> 1) & 0x55555555U) | ((x & 0x55555555U) << 1);
    x = ((x >> 2) & 0x33333333U) | ((x & 0x33333333U) << 2);
    x = ((x >> 4) & 0x0f0f0f0fU) | ((x & 0x0f0f0f0fU) << 4);
    return __builtin_bswap32(x);
}

// A random permutation of the binary digits of x (x a fraction of 2^32,
// its highest bit the first digit) in which each digit is flipped or not
// according to the digits above it alone: a nested uniform scrambling,
// drawn by `seed`. On the reversed bits, each step below changes a bit only
// from the bits under it.
std::uint32_t nestedScramble(std::uint32_t x, std::uint32_t seed) {
    x = reversedBits(x);
    x ^= x * 0x3d20adeaU;
    x += seed;
    x *= (seed >> 16) | 1U;
    x ^= x * 0x05526c56U;
    x ^= x * 0x53a22864U;
    return reversedBits(x);
}

// The second coordinate of point `index` of the Sobol' sequence of the
// plane (the first is the reversed bits of the index): its generator is
// Pascal's triangle modulo 2, whose columns are the numbers below; the
// coordinate is the exclusive or of the columns of the index's set bits,
// taken a byte at a time from tables of the 256 sums of each byte's eight.
struct SobolSecondTables {
    std::uint32_t byte[4][256];
    constexpr SobolSecondTables() : byte() {
        std::uint32_t column[32] = {};
        std::uint32_t digit = 1U << 31;
        for (int bit = 0; bit < 32; ++bit, digit ^= digit >> 1) column[bit] = digit;
        for (int b = 0; b < 4; ++b)
            for (int value = 0; value < 256; ++value) {
                std::uint32_t sum = 0;
                for (int bit = 0; bit < 8; ++bit)
                    if ((value >> bit) & 1) sum ^= column[8 * b + bit];
                byte[b][value] = sum;
            }
    }
};
constexpr SobolSecondTables kSobolSecond;

std::uint32_t sobolSecond(std::uint32_t index) {
    return kSobolSecond.byte[0][index & 0xffU] ^ kSobolSecond.byte[1][(index >> 8) & 0xffU] ^
           kSobolSecond.byte[2][(index >> 16) & 0xffU] ^ kSobolSecond.byte[3][index >> 24];
}

// Point `index` of the Sobol' points of the unit square, the order of the
// points and both coordinates scrambled by the words of `seed`; the bits
// below the 32 of the sequence are random. The first 2^m points of any
// scrambling hold one point in every box of area 2^-m whose sides are
// powers of two.
SamplePoint2 scrambledSobolPoint(std::uint32_t index, std::uint64_t seed) {
    const std::uint32_t order = nestedScramble(index, static_cast<std::uint32_t>(seed));
    const std::uint64_t more = mixBits(seed + index);
    const std::uint32_t x = nestedScramble(reversedBits(order), static_cast<std::uint32_t>(seed >> 32));
    const std::uint32_t y = nestedScramble(sobolSecond(order), static_cast<std::uint32_t>(mixBits(seed)));
    constexpr double kUnit = 1.0 / 9007199254740992.0;  // 2^-53
    const double fx = static_cast<double>((static_cast<std::uint64_t>(x) << 21) | (more & 0x1fffffU)) * kUnit;
    const double fy = static_cast<double>((static_cast<std::uint64_t>(y) << 21) | ((more >> 21) & 0x1fffffU)) * kUnit;
    return SamplePoint2{fx, fy};
}

int atMost(int value, int cap) { return value < cap ? value : cap; }

}  // namespace

Sampler::Sampler(int pixelSamples, int lensSamples, int shadowRays, double threshold)
    : pixelCells_(pixelSamples),
      lensCells_(lensSamples),
      lightCells_(atMost(shadowRays, kMaxShadowRays)),
      lensSamples_(lensSamples),
      shadowRays_(atMost(shadowRays, kMaxShadowRays)),
      threshold_(threshold) {}

void Sampler::startPixel(int column, int row) {
    column_ = static_cast<std::uint32_t>(column);
    row_ = static_cast<std::uint32_t>(row);
    sample_ = 0;
    if (lensSamples_ > 0) {
        const SampleStream shuffle(column_, row_, kShuffleSample, kLensKey);
        lensShuffle_ = static_cast<std::uint32_t>(shuffle.at(0) * 4294967296.0);
    }
}

SamplePoint2 Sampler::pixelPoint() const {
    if (pixelCells_.count() <= 1) return SamplePoint2{0.5, 0.5};
    const SampleStream stream(column_, row_, sample_, 0);
    return pixelCells_.point(static_cast<int>(sample_), stream.at(0), stream.at(1));
}

SamplePoint2 Sampler::lensPoint() const {
    const int cell = shuffledIndex(static_cast<int>(sample_), lensSamples_, lensShuffle_);
    const SampleStream stream(column_, row_, sample_, kLensKey);
    return squareToDisc(lensCells_.point(cell, stream.at(0), stream.at(1)));
}

SampleStream RaySamples::bounce(std::uint32_t dimension) const {
    return stream(bounceKey(path_, dimension));
}

SamplePoint2 RaySamples::bounceCell(std::uint32_t dimension) const {
    // One scrambling per pixel and dimension, the same for all the pixel's
    // samples: the samples are then points 0, 1, 2, ... of one scrambled
    // sequence, and any first 4^k of them lie one in each cell of a
    // 2^k x 2^k grid.
    const std::uint64_t pixel = (static_cast<std::uint64_t>(sampler_->column_) << 32) | sampler_->row_;
    const std::uint64_t seed = mixBits(bounceKey(path_, dimension) ^ mixBits(pixel + kShuffleSample));
    return scrambledSobolPoint(sampler_->sample_, seed);
}
