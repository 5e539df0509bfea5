// The image render loop: one primary ray through the centre of every pixel,
// rows from the top, with progress shown after every row.
#include "render/raytrace.h"

#include <algorithm>
#include <cmath>
#include <iostream>

#include "model/settings.h"
#include "image/image.h"
#include "model/camera.h"
#include "model/ray.h"
#include "scene/ray_file.h"

namespace {

DisplayRoutine displayRoutine = nullptr;

constexpr double kPi = 3.141592653589793;
// The console progress value drops by this much for every dot written.
constexpr double kDotStep = 1.0 / 79.0;

}  // namespace

void setDisplayRoutine(DisplayRoutine routine) { displayRoutine = routine; }

void RayFile::raytrace(Image& image) const {
    if (!image.isValid()) return;  // no raster to fill
    const RenderOptions defaults;
    const RenderOptions& options = renderOptions != nullptr ? *renderOptions : defaults;

    const int width = image.width();
    const int height = image.height();
    const Camera& cam = *camera_;
    const Point3& eye = cam.position();
    const Vector3& up = cam.up();
    const Vector3& right = cam.right();

    // Distance from the eye to the image plane in pixel widths: the plane is
    // `height` pixels high there, so the vertical field of view is twice the
    // camera's half-height angle.
    const double planeDistance = height / (2.0 * std::tan(cam.halfHeightAngle() * kPi / 180.0));
    const Point3 centre = eye + cam.direction() * planeDistance;
    const Point3 topLeft = centre + up * (height / 2.0) - right * (width / 2.0);

    const int depth = std::min(options.recursiveDepth, kMaxRecursiveDepth);
    const float limit = static_cast<float>(options.contributionLimit);

    double progress = 1.0;
    Ray ray;
    ray.setOrigin(eye);
    for (int i = 0; i < height; ++i) {
        for (int j = 0; j < width; ++j) {
            const Point3 pixel = topLeft + right * (j + 0.5) - up * (i + 0.5);
            ray.setDirection(Vector3(eye, pixel));
            Color3 color = getColor(ray, depth, limit);
            // Hits come back clamped; a background outside [0, 1] is clamped
            // here so the stored byte is its nearest displayable value.
            color.clamp(0.0, 1.0);
            const double rgb[3] = {color[0], color[1], color[2]};
            image.setPixel(j, i, rgb);
        }

        if (options.progressiveDisplay) {
            if (displayRoutine != nullptr) displayRoutine();
        } else if (!options.quiet) {
            if (static_cast<double>(i) / height <= progress) {
                std::cerr << '.' << std::flush;
                progress -= kDotStep;
            }
        }
    }
}
