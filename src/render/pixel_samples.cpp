#include "render/pixel_samples.h"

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

Sampler pixelSampler(const PixelFrame& frame, const PixelSampling& sampling) {
    const int side = sampling.jitterRays < kMaxJitterRays ? sampling.jitterRays : kMaxJitterRays;
    const int count = side <= 1 ? 1 : side * side;
    return Sampler(count, frame.lensRadius > 0.0 ? frame.lensSamples : 0, sampling.shadowRays, sampling.threshold);
}

Color3 samplePixel(const Integrator& integrator, const PixelFrame& frame, int column, int row,
                   const PixelSampling& sampling, int* samples) {
    const int side = sampling.jitterRays < kMaxJitterRays ? sampling.jitterRays : kMaxJitterRays;
    const int count = side <= 1 ? 1 : side * side;
    Sampler sampler = pixelSampler(frame, sampling);
    sampler.startPixel(column, row);

    if (count == 1) {
        if (samples != nullptr) *samples = 1;
        return sampleColor(integrator, frame, column, row, sampler);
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
