#include "render/pixel_samples.h"

#include <cstdint>

#include "math/sampling.h"
#include "model/ray.h"
#include "model/sample_context.h"
#include "scene/ray_file.h"

namespace {

// The clamped colour of the ray from the eye through the image-plane point
// (x, y) in pixel units from the top left corner.
Color3 sampleColor(const RayFile& scene, const PixelFrame& frame, double x, double y,
                   const PixelSampling& sampling, const SampleContext& context) {
    const Point3 pixel = frame.topLeft + frame.right * x - frame.up * y;
    Ray ray;
    ray.setOrigin(frame.eye);
    ray.setDirection(Vector3(frame.eye, pixel));
    Color3 color = scene.getColor(ray, sampling.depth, sampling.limit, context);
    // Hits come back clamped; a background outside [0, 1] is clamped here
    // so the stored byte is its nearest displayable value.
    color.clamp(0.0, 1.0);
    return color;
}

}  // namespace

Color3 samplePixel(const RayFile& scene, const PixelFrame& frame, int column, int row,
                  const PixelSampling& sampling) {
    SampleContext context;
    context.column = static_cast<std::uint32_t>(column);
    context.row = static_cast<std::uint32_t>(row);
    context.shadowRays = sampling.shadowRays < kMaxShadowRays ? sampling.shadowRays : kMaxShadowRays;

    const int side = sampling.jitterRays < kMaxJitterRays ? sampling.jitterRays : kMaxJitterRays;
    if (side <= 1) return sampleColor(scene, frame, column + 0.5, row + 0.5, sampling, context);

    const int count = side * side;
    Color3 sum;
    for (int s = 0; s < count; ++s) {
        context.sample = static_cast<std::uint32_t>(s);
        const SampleStream stream = context.pixelStream();
        const SamplePoint2 cell = stratifiedPoint(s, count, stream.at(0), stream.at(1));
        sum += sampleColor(scene, frame, column + cell.x, row + cell.y, sampling, context);
    }
    sum /= static_cast<double>(count);
    return sum;
}
