// The image render loop's entry point: the renderer (render/renderer.cpp)
// traces the scene's picture into the image with the current settings.
#include "render/raytrace.h"

#include "image/image.h"
#include "model/settings.h"
#include "render/renderer.h"
#include "scene/ray_file.h"

namespace {

DisplayRoutine displayRoutine = nullptr;

}  // namespace

void setDisplayRoutine(DisplayRoutine routine) { displayRoutine = routine; }

void raytrace(const RayFile& scene, Image& image) {
    if (!image.isValid()) return;  // no raster to fill
    const RenderOptions defaults;
    const RenderOptions& options = renderOptions != nullptr ? *renderOptions : defaults;
    Renderer renderer(scene, options, image.width(), image.height());
    renderer.render(image, displayRoutine);
}
