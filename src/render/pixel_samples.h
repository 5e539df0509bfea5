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
};

// The colour of pixel (column, row), row 0 at the top, clamped to [0, 1].
// With jitterRays N >= 2 the pixel is cut into N x N cells, one ray goes
// through a point jittered inside each cell, and the colours, each clamped,
// are averaged; with a lens each ray leaves from its own point of the lens
// (Sampler::lensPoint). The jitter, the lens points and every light's sample
// points are functions of the pixel and the sample index only (Sampler). No
// heap allocation.
//
// Every cell is traced whatever the threshold: a pixel's adaptive samples
// depend on its neighbours, which the passes of a render decide; the
// threshold reaches only the lights. When `samples` is given it receives
// the number of primary rays traced.
Color3 samplePixel(const Integrator& integrator, const PixelFrame& frame, int column, int row,
                   const PixelSampling& sampling, int* samples = nullptr);

// The sampler of every pixel of a render traced with the frame and the
// sampling, as samplePixel makes it; startPixel and startSample choose the
// sample.
Sampler pixelSampler(const PixelFrame& frame, const PixelSampling& sampling);

// The clamped colour of the sampler's current sample of pixel (column, row),
// exactly as samplePixel traces it: the ray from the eye through the
// sample's point of the pixel; with a lens, the ray from the sample's lens
// point through the point where that ray meets the sharp plane. A function
// of the pixel and the sample index alone.
Color3 sampleColor(const Integrator& integrator, const PixelFrame& frame, int column, int row,
                   const Sampler& sampler);
