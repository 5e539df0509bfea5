#include "render/pixel_samples.h"

#include <cstdint>

#include "math/sampling.h"
#include "model/lens.h"
#include "model/ray.h"
#include "render/integrator.h"
#include "render/sampler.h"

namespace {

// The clamped colour of the sampler's current sample of pixel (column, row):
// the ray from the eye through the sample's point of the pixel, in pixel
// units from the image plane's top left corner; with a lens, the ray from
// the sample's lens point through the point where that ray meets the sharp
// plane.
Color3 sampleColor(const Integrator& integrator, const PixelFrame& frame, int column, int row,
                   const Sampler& sampler) {
    const SamplePoint2 inPixel = sampler.pixelPoint();
    const double x = column + inPixel.x;
    const double y = row + inPixel.y;
    const Point3 pixel = frame.topLeft + frame.right * x - frame.up * y;
    Ray ray;
    if (frame.lensRadius > 0.0) {
        const Point3 sharp = frame.eye + Vector3(frame.eye, pixel) * frame.focusScale;
        ray = lensRay(frame.eye, frame.right, frame.up, frame.lensRadius, sharp, sampler.lensPoint());
    } else {
        ray.setOrigin(frame.eye);
        ray.setDirection(Vector3(frame.eye, pixel));
    }
    Color3 color = integrator.cameraRayColor(ray, sampler);
    // Hits come back clamped; a background outside [0, 1] is clamped here
    // so the stored byte is its nearest displayable value.
    color.clamp(0.0, 1.0);
    return color;
}

// The mean of the grid of side x side cells taken in stages, each stage
// a coarser grid spread over the pixel, until the samples agree to within
// the threshold or the grid is complete.
Color3 adaptivePixel(const Integrator& integrator, const PixelFrame& frame, int column, int row,
                     const PixelSampling& sampling, Sampler& sampler, int side, int& taken) {
    const int count = side * side;
    std::uint64_t done[kMaxJitterRays * kMaxJitterRays / 64] = {};
    Color3 sum;
    Color3 low(1.0, 1.0, 1.0);
    Color3 high(0.0, 0.0, 0.0);
    taken = 0;
    auto take = [&](int s) {
        if ((done[s >> 6] >> (s & 63)) & 1u) return;
        done[s >> 6] |= std::uint64_t{1} << (s & 63);
        sampler.startSample(s);
        const Color3 color = sampleColor(integrator, frame, column, row, sampler);
        sum += color;
        for (int c = 0; c < 3; ++c) {
            if (color[c] < low[c]) low[c] = color[c];
            if (color[c] > high[c]) high[c] = color[c];
        }
        ++taken;
    };
    auto disagree = [&] {
        for (int c = 0; c < 3; ++c)
            if (high[c] - low[c] > sampling.threshold) return true;
        return false;
    };
    // Place i of the `stage` places spread evenly from the first cell of a
    // row or column to the last one (rounded to the nearest cell): the
    // first stage takes the four corner cells, so an edge that crosses the
    // pixel anywhere but through a corner cell parts them; later stages keep
    // the places of the earlier ones.
    auto place = [&](int i, int stage) { return (2 * i * (side - 1) + (stage - 1)) / (2 * (stage - 1)); };
    bool settled = false;
    for (int stage = 2; stage < side && !settled; stage *= 2) {
        for (int j = 0; j < stage; ++j)
            for (int i = 0; i < stage; ++i) take(place(j, stage) * side + place(i, stage));
        settled = !disagree();
    }
    if (!settled)
        for (int s = 0; s < count; ++s) take(s);
    sum /= static_cast<double>(taken);
    return sum;
}

}  // namespace

Color3 samplePixel(const Integrator& integrator, const PixelFrame& frame, int column, int row,
                   const PixelSampling& sampling, int* samples) {
    const int side = sampling.jitterRays < kMaxJitterRays ? sampling.jitterRays : kMaxJitterRays;
    const int count = side <= 1 ? 1 : side * side;
    Sampler sampler(count, frame.lensRadius > 0.0 ? frame.lensSamples : 0, sampling.shadowRays, sampling.threshold);
    sampler.startPixel(column, row);

    if (count == 1) {
        if (samples != nullptr) *samples = 1;
        return sampleColor(integrator, frame, column, row, sampler);
    }
    if (sampling.threshold > 0.0) {
        int taken = 0;
        const Color3 color = adaptivePixel(integrator, frame, column, row, sampling, sampler, side, taken);
        if (samples != nullptr) *samples = taken;
        return color;
    }

    Color3 sum;
    for (int s = 0; s < count; ++s) {
        sampler.startSample(s);
        sum += sampleColor(integrator, frame, column, row, sampler);
    }
    sum /= static_cast<double>(count);
    if (samples != nullptr) *samples = count;
    return sum;
}
