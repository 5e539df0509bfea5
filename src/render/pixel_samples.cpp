#include "render/pixel_samples.h"

#include <cstdint>

#include "math/sampling.h"
#include "model/lens.h"
#include "model/ray.h"
#include "model/sample_context.h"
#include "scene/ray_file.h"

namespace {

// The clamped colour of the ray from the eye through the image-plane point
// (x, y) in pixel units from the top left corner; with a lens, of the ray
// from the sample's lens point through the point where that ray meets the
// sharp plane.
Color3 sampleColor(const RayFile& scene, const PixelFrame& frame, double x, double y,
                   const PixelSampling& sampling, const SampleContext& context) {
    const Point3 pixel = frame.topLeft + frame.right * x - frame.up * y;
    Ray ray;
    if (frame.lensRadius > 0.0) {
        const Point3 sharp = frame.eye + Vector3(frame.eye, pixel) * frame.focusScale;
        ray = lensRay(frame.eye, frame.right, frame.up, frame.lensRadius, sharp,
                      lensPoint(context, frame.lensSamples));
    } else {
        ray.setOrigin(frame.eye);
        ray.setDirection(Vector3(frame.eye, pixel));
    }
    Color3 color = scene.getColor(ray, sampling.depth, sampling.limit, context);
    // Hits come back clamped; a background outside [0, 1] is clamped here
    // so the stored byte is its nearest displayable value.
    color.clamp(0.0, 1.0);
    return color;
}

// The mean of the grid of side x side cells taken in stages, each stage
// a coarser grid spread over the pixel, until the samples agree to within
// the threshold or the grid is complete.
Color3 adaptivePixel(const RayFile& scene, const PixelFrame& frame, int column, int row,
                     const PixelSampling& sampling, SampleContext& context, int side, int& taken) {
    const int count = side * side;
    const StratifiedCells cells(count);
    std::uint64_t done[kMaxJitterRays * kMaxJitterRays / 64] = {};
    Color3 sum;
    Color3 low(1.0, 1.0, 1.0);
    Color3 high(0.0, 0.0, 0.0);
    taken = 0;
    auto take = [&](int s) {
        if ((done[s >> 6] >> (s & 63)) & 1u) return;
        done[s >> 6] |= std::uint64_t{1} << (s & 63);
        context.sample = static_cast<std::uint32_t>(s);
        const SampleStream stream = context.pixelStream();
        const SamplePoint2 cell = cells.point(s, stream.at(0), stream.at(1));
        const Color3 color = sampleColor(scene, frame, column + cell.x, row + cell.y, sampling, context);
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

Color3 samplePixel(const RayFile& scene, const PixelFrame& frame, int column, int row,
                  const PixelSampling& sampling, int* samples) {
    SampleContext context;
    context.column = static_cast<std::uint32_t>(column);
    context.row = static_cast<std::uint32_t>(row);
    context.shadowRays = sampling.shadowRays < kMaxShadowRays ? sampling.shadowRays : kMaxShadowRays;
    context.threshold = sampling.threshold;

    const int side = sampling.jitterRays < kMaxJitterRays ? sampling.jitterRays : kMaxJitterRays;
    if (side <= 1) {
        if (samples != nullptr) *samples = 1;
        return sampleColor(scene, frame, column + 0.5, row + 0.5, sampling, context);
    }
    if (sampling.threshold > 0.0) {
        int taken = 0;
        const Color3 color = adaptivePixel(scene, frame, column, row, sampling, context, side, taken);
        if (samples != nullptr) *samples = taken;
        return color;
    }

    const int count = side * side;
    const StratifiedCells cells(count);
    Color3 sum;
    for (int s = 0; s < count; ++s) {
        context.sample = static_cast<std::uint32_t>(s);
        const SampleStream stream = context.pixelStream();
        const SamplePoint2 cell = cells.point(s, stream.at(0), stream.at(1));
        sum += sampleColor(scene, frame, column + cell.x, row + cell.y, sampling, context);
    }
    sum /= static_cast<double>(count);
    if (samples != nullptr) *samples = count;
    return sum;
}
