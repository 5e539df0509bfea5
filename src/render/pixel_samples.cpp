/*
 * Builds the camera ray for one sample of a pixel, has the integrator colour it and folds the
 * samples into the pixel's two means. samplePixel drives this: it makes the sampler, places it on
 * the pixel, steps through the samples and feeds each colour to a local SampleSums. sampleColor
 * takes its points from the sampler's current state, so the sampler must be placed before the
 * call.
 */
#include "render/pixel_samples.h"

#include <cmath>
#include <cstdint>

#include "math/sampling.h"
#include "model/lens.h"
#include "model/ray.h"
#include "render/integrator.h"
#include "render/sampler.h"

Color3 sampleColor(const Integrator& integrator, const PixelFrame& frame, int column, int row,
                   const Sampler& sampler) {
    const SamplePoint2 inPixel = sampler.pixelPoint();
    const double x = column + inPixel.x;
    const double y = row + inPixel.y;
    // Rows count downwards, hence the minus: pixel (2, 3) with the point (0.5, 0.5) lies 2.5 steps
    // right of and 3.5 below the top left corner.
    const Point3 pixel = frame.topLeft + frame.right * x - frame.up * y;
    Ray ray;
    if (frame.lensRadius > 0.0) {
        const Point3 sharp = frame.eye + Vector3(frame.eye, pixel) * frame.focusScale;
        ray = lensRay(frame.eye, frame.right, frame.up, frame.lensRadius, sharp, sampler.lensPoint());
    } else {
        ray.setOrigin(frame.eye);
        ray.setDirection(Vector3(frame.eye, pixel));
    }
    if (frame.differentialStep > 0.0) {
        // The neighbours aim where the neighbouring points of the picture
        // are sharp: the picture's plane for a pinhole, the sharp plane
        // through the lens.
        const double scale = frame.lensRadius > 0.0 ? frame.focusScale : 1.0;
        // Reads the origin set above, so it must run after the ray is built; through a lens, the
        // neighbours then leave from the same lens point.
        auto toward = [&](const Point3& onPlane) {
            return Vector3(ray.origin, frame.eye + Vector3(frame.eye, onPlane) * scale).normalize();
        };
        RayDifferential differential;
        differential.xOrigin = ray.origin;
        differential.xDirection = toward(pixel + frame.right * frame.differentialStep);
        differential.yOrigin = ray.origin;
        differential.yDirection = toward(pixel - frame.up * frame.differentialStep);
        return integrator.cameraRayColor(ray, differential, sampler);
    }
    return integrator.cameraRayColor(ray, sampler);
}

bool sampleValue(const Color3& raw, bool clampEach, Color3& value) {
    value = raw;
    if (clampEach) {
        // The ray tracer's hits come back clamped; a background outside
        // [0, 1] is clamped here so the stored byte is its nearest
        // displayable value.
        value.clamp(0.0, 1.0);
        return true;
    }
    // A single NaN or infinity would spoil the whole sum, so it has to be caught before adding.
    return std::isfinite(raw[0]) && std::isfinite(raw[1]) && std::isfinite(raw[2]);
}

bool SampleSums::add(const Color3& raw, Color3* shown) {
    Color3 value;
    if (!sampleValue(raw, clampEach_, value)) {
        ++dropped_;
        return false;
    }
    shown_ += value;
    // Takes the unclamped colour: with clamping, a raw (3, 0.5, 0) adds (1, 0.5, 0) to the shown
    // sum but 3 in red here.
    linear_ += raw;
    ++kept_;
    if (shown != nullptr) *shown = value;
    return true;
}

PixelColor SampleSums::mean() const {
    PixelColor pixel;
    pixel.dropped = dropped_;
    // Avoids dividing by zero; the dropped count is already filled in.
    if (kept_ == 0) return pixel;
    pixel.shown = shown_;
    pixel.linear = linear_;
    // One sample is its own mean: no division, as the pixel of one ray
    // always was.
    if (kept_ > 1) {
        pixel.shown /= static_cast<double>(kept_);
        pixel.linear /= static_cast<double>(kept_);
    }
    return pixel;
}

Sampler pixelSampler(const PixelFrame& frame, const PixelSampling& sampling) {
    const int side = sampling.jitterRays < kMaxJitterRays ? sampling.jitterRays : kMaxJitterRays;
    // Testing the side before squaring keeps a negative count at one ray: -3 gives 1, 3 gives 9,
    // 100 is capped to 64 and gives 4096.
    const int count = side <= 1 ? 1 : side * side;
    return Sampler(count, frame.lensRadius > 0.0 ? frame.lensSamples : 0, sampling.shadowRays, sampling.threshold);
}

PixelColor samplePixel(const Integrator& integrator, const PixelFrame& frame, int column, int row,
                       const PixelSampling& sampling, int* samples) {
    const int side = sampling.jitterRays < kMaxJitterRays ? sampling.jitterRays : kMaxJitterRays;
    // Must match the count pixelSampler hands the sampler, as the loop below indexes its samples.
    const int count = side <= 1 ? 1 : side * side;
    Sampler sampler = pixelSampler(frame, sampling);
    sampler.startPixel(column, row);

    SampleSums sums(sampling.clampSamples);
    if (count == 1) {
        sums.add(sampleColor(integrator, frame, column, row, sampler));
    } else {
        for (int s = 0; s < count; ++s) {
            sampler.startSample(s);
            sums.add(sampleColor(integrator, frame, column, row, sampler));
        }
    }
    // Counts rays traced, so dropped samples are included.
    if (samples != nullptr) *samples = count;
    return sums.mean();
}
