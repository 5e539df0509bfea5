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
    const std::uint64_t key = bounceKey(path_, dimension);
    const StratifiedCells& cells = sampler_->pixelCells_;
    const SampleStream numbers = stream(key);
    if (cells.count() <= 1) return SamplePoint2{numbers.at(0), numbers.at(1)};
    const SampleStream shuffle(sampler_->column_, sampler_->row_, kShuffleSample, key);
    const std::uint32_t seed = static_cast<std::uint32_t>(shuffle.at(0) * 4294967296.0);
    const int cell = shuffledIndex(static_cast<int>(sampler_->sample_), cells.count(), seed);
    return cells.point(cell, numbers.at(0), numbers.at(1));
}
