// Every random number of a pixel sample. A number is addressed by the pixel
// (column, row), the sample's index inside the pixel and its dimension, and
// is a pure function of that address: counter-based streams
// (math/sampling.h), nothing shared, nothing drawn before it matters. So a
// picture is the same at any thread count, process count and order of the
// pixels, and a pass over the picture may take any sample of any pixel.
//
// The dimensions, each a stream of the key (column, row, sample, last word):
//
//   dimension                          last word                        numbers
//   position in the pixel              0                                0, 1
//   point on the lens                  kLensKey                         0, 1
//   (the pixel's shuffle of lens cells: sample word kShuffleSample, number 0)
//   shadow ray k of light i on ray p   mixBits(p * 0x100000001b3 + i) + 1   2k, 2k + 1
//   bounce dimension d on ray p        mixBits(p * 0x100000001b3 + kBounceBase + d) + 1
//   (the pixel's shuffle of the cells of bounce dimension d on ray p: sample
//   word kShuffleSample, that dimension's last word, number 0)
//
// Ray p is the place of a ray in the sample's recursion tree (RaySamples):
// 0 the camera ray, 2p + 1 and 2p + 2 its mirrored and refracted rays. A
// path of one ray per bounce numbers its rays kPathRays + b instead, b the
// bounce (0 the camera ray), which no tree of fewer than 63 generations
// reaches. The bounce dimensions are free for what a ray of a light-transport
// method draws beyond the lights' shadow rays (directions of a path, say);
// bounceCell spreads a pair of them over the pixel's samples: sample i takes
// point i of the Sobol' points of the square, scrambled (Owen's nested
// scrambling, order and coordinates) by a hash of pixel, ray and dimension,
// so any first 4^k samples lie one in each cell of a 2^k x 2^k grid, at any
// sample count and through adaptive passes. The path tracer
// (render/path_integrator.cpp) takes, on the ray of bounce b:
//
//   bounce dimension   what                                  numbers
//   0                  the next direction's cell             bounceCell
//   1                  the lobe's choice, the roulette       0, 1
//   2                  (not drawn)
//   3                  the emitter and the point on it       bounceCell
//   4                  the environment's direction           bounceCell
//
// Nothing is allocated; a Sampler is a few words and two cell layouts on
// the stack of the pixel loop.
#pragma once

#include <cstddef>
#include <cstdint>

#include "math/sampling.h"

// The most shadow rays a light with a size casts for one hit; larger counts
// are traced as this one (the share then has 1/4096 steps, far below what a
// pixel byte shows).
constexpr int kMaxShadowRays = 4096;

class Sampler;

// The numbers of one light's shadow rays at one hit: ray k of count()
// aims at cell(k) of the unit square, its stratified and jittered cell.
class LightRays {
public:
    int count() const { return count_; }
    // Above 0: the adaptive threshold under which the rays may stop early.
    double threshold() const { return threshold_; }
    SamplePoint2 cell(int k) const {
        const std::uint64_t n = 2 * static_cast<std::uint64_t>(k);
        return cells_->point(k, stream_.at(n), stream_.at(n + 1));
    }

private:
    friend class RaySamples;
    LightRays(const SampleStream& stream, const StratifiedCells& cells, int count, double threshold)
        : stream_(stream), cells_(&cells), count_(count), threshold_(threshold) {}

    SampleStream stream_;
    const StratifiedCells* cells_;
    int count_;
    double threshold_;
};

// The sampler as one ray of the recursion tree of the current sample sees
// it: two words, handed down the recursion by value.
class RaySamples {
public:
    RaySamples reflected() const { return RaySamples(*sampler_, 2 * path_ + 1); }
    RaySamples refracted() const { return RaySamples(*sampler_, 2 * path_ + 2); }

    // Shadow rays per light with a size: 1 or fewer is one ray to the
    // light's centre, the hard shadow.
    int shadowRays() const;
    // The shadow rays of the light at place `lightIndex` of the scene.
    LightRays light(std::size_t lightIndex) const;
    // The numbers of bounce dimension `dimension` of this ray.
    SampleStream bounce(std::uint32_t dimension) const;
    // A point of the unit square of bounce dimension `dimension`: the
    // current sample's point of a scrambled Sobol' sequence of its own per
    // pixel, ray and dimension (four hashes, three bit scramblings, four
    // table lookups; about 3 % of a path's instructions on the bench box).
    SamplePoint2 bounceCell(std::uint32_t dimension) const;

    std::uint64_t path() const { return path_; }

private:
    friend class Sampler;
    RaySamples(const Sampler& sampler, std::uint64_t path) : sampler_(&sampler), path_(path) {}
    SampleStream stream(std::uint64_t key) const;

    const Sampler* sampler_;
    // Modulo 2^64, which only merges numbers of rays far below a pixel's share.
    std::uint64_t path_;
};

class Sampler {
public:
    // The samples of a pixel: `pixelSamples` primary samples (1 or fewer:
    // one through the pixel's centre), a lens whose disc is shared between
    // `lensSamples` samples (0: a pinhole, no lens numbers), `shadowRays`
    // per light with a size (at most kMaxShadowRays are cast) and the
    // adaptive threshold (0: every shadow ray).
    Sampler(int pixelSamples = 1, int lensSamples = 0, int shadowRays = 0, double threshold = 0.0);

    // Starts pixel (column, row), row 0 at the top, at its sample 0.
    void startPixel(int column, int row);
    // Starts sample `index` of the current pixel.
    void startSample(int index) { sample_ = static_cast<std::uint32_t>(index); }
    // Both at once: the sampler then stands at the address (pixel, sample)
    // and every dimension drawn is that address's.
    void startPixelSample(int column, int row, int index) {
        startPixel(column, row);
        startSample(index);
    }

    std::uint32_t column() const { return column_; }
    std::uint32_t row() const { return row_; }
    std::uint32_t sampleIndex() const { return sample_; }

    // The sample's position in the pixel, in [0, 1)^2 from its top left
    // corner: the pixel's centre for one sample; otherwise the sample's cell
    // of pixelSamples cells of equal area, jittered.
    SamplePoint2 pixelPoint() const;
    // The point of the unit disc where the sample crosses the lens: the
    // disc is cut into lensSamples cells of equal area, each sample gets one
    // cell (in an order shuffled per pixel, so that a sample's cell in the
    // pixel says nothing about its cell on the lens) and a random point in
    // it. Only with a lens.
    SamplePoint2 lensPoint() const;
    // The camera ray's numbers.
    RaySamples cameraRay() const { return RaySamples(*this, 0); }
    // The numbers of the ray that leaves bounce `bounce` of a path (0: the
    // camera ray) when a method follows one ray per bounce.
    RaySamples pathRay(int bounce) const {
        return RaySamples(*this, kPathRays + static_cast<std::uint64_t>(bounce));
    }
    static constexpr std::uint64_t kPathRays = 1ULL << 63;

    int shadowRays() const { return shadowRays_; }
    double threshold() const { return threshold_; }

private:
    friend class RaySamples;

    StratifiedCells pixelCells_;
    StratifiedCells lensCells_;
    StratifiedCells lightCells_;
    int lensSamples_;
    int shadowRays_;
    double threshold_;
    std::uint32_t column_ = 0;
    std::uint32_t row_ = 0;
    std::uint32_t sample_ = 0;
    std::uint32_t lensShuffle_ = 0;  // the pixel's shuffle of the lens cells
};

inline int RaySamples::shadowRays() const { return sampler_->shadowRays_; }

inline SampleStream RaySamples::stream(std::uint64_t key) const {
    return SampleStream(sampler_->column_, sampler_->row_, sampler_->sample_, key);
}

inline LightRays RaySamples::light(std::size_t lightIndex) const {
    const std::uint64_t key = mixBits(path_ * 0x100000001b3ULL + lightIndex) + 1;
    return LightRays(stream(key), sampler_->lightCells_, sampler_->shadowRays_, sampler_->threshold_);
}
