// The identity of the sample being shaded, handed down the shading recursion
// to the lights so that every random position they draw is a function of
// where it is used: the pixel, the sample inside it, the ray of the
// recursion and the light. A few words on the stack; nothing is shared.
#pragma once

#include <cstdint>

#include "math/sampling.h"

// The most shadow rays a light with a size casts for one hit; larger counts
// are traced as this one (the share then has 1/4096 steps, far below what a
// pixel byte shows).
constexpr int kMaxShadowRays = 4096;

struct SampleContext {
    std::uint32_t column = 0;  // pixel column, from the left
    std::uint32_t row = 0;     // pixel row, from the top
    std::uint32_t sample = 0;  // index of the primary sample inside the pixel
    // Which ray of the recursion tree is shaded: 0 the primary ray; the
    // mirrored and refracted rays of ray k are 2k + 1 and 2k + 2 (modulo
    // 2^64, which only merges numbers of rays far below a pixel's share).
    std::uint64_t path = 0;
    // Shadow rays for each light with a size, at most kMaxShadowRays; 1 or
    // fewer: one ray to the light's centre, the hard shadow.
    int shadowRays = 0;
    // Above 0: the adaptive threshold, with which a light with a size may
    // stop after a subset of its shadow rays when they all agree (see
    // shadowShare); 0: every shadow ray is cast.
    double threshold = 0.0;

    SampleContext reflected() const { return child(1); }
    SampleContext refracted() const { return child(2); }

    // The numbers of light `lightIndex` for this sample. The pixel jitter
    // uses the stream with last word 0; these never do in practice.
    SampleStream lightStream(std::size_t lightIndex) const {
        const std::uint64_t key = mixBits(path * 0x100000001b3ULL + lightIndex) + 1;
        return SampleStream(column, row, sample, key);
    }

    // The numbers of the pixel jitter of this sample.
    SampleStream pixelStream() const { return SampleStream(column, row, sample, 0); }

private:
    SampleContext child(std::uint64_t branch) const {
        SampleContext c = *this;
        c.path = 2 * path + branch;
        return c;
    }
};
