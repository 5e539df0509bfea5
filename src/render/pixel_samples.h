// The colour of one pixel: one ray through its centre, or a grid of
// jittered rays averaged with equal weights (anti-aliasing). The sampler
// gives every sample's numbers (its place in the pixel, its lens point), the
// camera frame turns them into a camera ray and the integrator its colour.
#pragma once

#include "math/tuple.h"

class Integrator;
class Sampler;

// The largest number of jittered samples per side of a pixel (64 x 64 =
// 4096 rays); larger counts are traced as this one.
constexpr int kMaxJitterRays = 64;

// The camera's image plane as the render loop sets it up: the eye, the top
// left corner of the plane and the unit vectors along a row (right) and up
// a column, all in pixel units.
struct PixelFrame {
    Point3 eye;
    Point3 topLeft;
    Vector3 right;
    Vector3 up;
    // The lens (model/lens.h): its radius in scene units, 0 for a pinhole
    // (every ray from the eye); the factor that carries a point of the image
    // plane, as an offset from the eye, to the plane that is sharp; and the
    // samples of a pixel, whose lens points share the disc between them.
    double lensRadius = 0.0;
    double focusScale = 0.0;
    int lensSamples = 1;
    // Above 0 (filtered texture lookups): each camera ray carries the rays
    // through the points this many pixels along its row and down its column
    // (from the same point of the lens), its differential.
    double differentialStep = 0.0;
};

// What every pixel of one render is traced with.
struct PixelSampling {
    int jitterRays = 0;   // samples per side; 1 or fewer: one ray through the centre
    int shadowRays = 0;   // shadow rays per light with a size; above kMaxShadowRays traced as that
    // Above 0: the adaptive threshold (-a). The passes of a render
    // (render/adaptive_passes.h) add samples only to pixels whose error is
    // estimated above it, and a light with a size casts its shadow rays
    // corners first, the rest only where those disagree (shadowShare,
    // render/shadow_probe.h). 0: every sample and every ray.
    double threshold = 0.0;
    // Whether each sample's colour is clamped to [0, 1] before the pixel's
    // samples are averaged (the ray tracer's rule); without it (path
    // tracing) the pixel is the mean of its samples as they are, clamped
    // only as a whole when its bytes are stored, and a sample that is not a
    // finite number is dropped.
    bool clampSamples = true;
};

// A pixel's colour as a render stores it. `shown` is what the 8-bit bytes
// hold once clamped to [0, 1]: the mean of the samples as the sampling's
// rule takes them. `linear` is the mean of the samples as the integrator
// gave them, unclamped: the film of a floating-point picture (EXR). Without
// the per-sample clamp, a sample that is not a finite number in every
// channel is left out of both and counted in `dropped`; a pixel whose every
// sample was dropped is black.
struct PixelColor {
    Color3 shown;
    Color3 linear;
    int dropped = 0;
};

// What a sample's colour `raw`, as the integrator gave it, adds to its
// pixel's shown mean: `value`, clamped to [0, 1] when clampEach; false (the
// sample is dropped) when it is not clamped and not a finite number in
// every channel.
bool sampleValue(const Color3& raw, bool clampEach, Color3& value);

// The sums of a pixel's samples as they come. No allocation.
class SampleSums {
public:
    explicit SampleSums(bool clampEach) : clampEach_(clampEach) {}
    // Adds a sample's colour as the integrator gave it; false when it was
    // dropped. `shown`, when given, receives what the sample adds to the
    // shown mean.
    bool add(const Color3& raw, Color3* shown = nullptr);
    PixelColor mean() const;
    int kept() const { return kept_; }
    int dropped() const { return dropped_; }

private:
    bool clampEach_;
    Color3 shown_;
    Color3 linear_;
    int kept_ = 0;
    int dropped_ = 0;
};

// The colour of pixel (column, row), row 0 at the top (PixelColor).
// With jitterRays N >= 2 the pixel is cut into N x N cells, one ray goes
// through a point jittered inside each cell, and the colours are averaged
// (each clamped first unless the sampling says otherwise); with a lens each ray leaves from its own point of the lens
// (Sampler::lensPoint). The jitter, the lens points and every light's sample
// points are functions of the pixel and the sample index only (Sampler). No
// heap allocation.
//
// Every cell is traced whatever the threshold: a pixel's adaptive samples
// depend on its neighbours, which the passes of a render decide; the
// threshold reaches only the lights. When `samples` is given it receives
// the number of primary rays traced.
PixelColor samplePixel(const Integrator& integrator, const PixelFrame& frame, int column, int row,
                       const PixelSampling& sampling, int* samples = nullptr);

// The sampler of every pixel of a render traced with the frame and the
// sampling, as samplePixel makes it; startPixel and startSample choose the
// sample.
Sampler pixelSampler(const PixelFrame& frame, const PixelSampling& sampling);

// The colour of the sampler's current sample of pixel (column, row), as
// the integrator gives it (not clamped), exactly as samplePixel traces it: the ray from the eye through the
// sample's point of the pixel; with a lens, the ray from the sample's lens
// point through the point where that ray meets the sharp plane. A function
// of the pixel and the sample index alone.
Color3 sampleColor(const Integrator& integrator, const PixelFrame& frame, int column, int row,
                   const Sampler& sampler);
