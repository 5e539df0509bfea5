#include "preview/draw_scene.h"

#include <GL/gl.h>

#include <algorithm>

#include "model/camera.h"
#include "model/light.h"
#include "model/settings.h"
#include "preview/camera_view.h"
#include "preview/light_setup.h"
#include "preview/preview_drawer.h"
#include "scene/group.h"
#include "scene/ray_file.h"

namespace {
// OpenGL guarantees eight lights; later ones take part only in ray tracing.
constexpr std::size_t kMaxPreviewLights = 8;
}  // namespace

void drawScene(const RayFile& scene, ScenePreview& preview) {
    // Unlit previews add this scene's ambient light to every material,
    // included scenes' materials too.
    PreviewDrawer drawer(preview, scene.ambient());
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    applyProjection(scene.camera());

    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    applyView(scene.camera());

    const RenderOptions& options = *renderOptions;
    if (options.lights) {
        glEnable(GL_LIGHTING);
        const std::size_t count = std::min(scene.lights().size(), kMaxPreviewLights);
        for (std::size_t i = 0; i < count; ++i) {
            LightSetup setup(GL_LIGHT0 + static_cast<unsigned>(i));
            scene.lights()[i]->accept(setup);
        }
    }

    if (options.backfaceCulling) {
        glCullFace(GL_BACK);
        glEnable(GL_CULL_FACE);
    }

    const Group& root = scene.root();
    if (options.transparency) {
        // Pass one: the opaque surfaces (material alpha 0).
        glEnable(GL_ALPHA_TEST);
        glAlphaFunc(GL_EQUAL, 0.0f);
        root.accept(drawer);

        // Pass two: the transparent ones, blended over, without depth writes.
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        glAlphaFunc(GL_NOTEQUAL, 0.0f);
        glDepthMask(GL_FALSE);
        root.accept(drawer);
        glDepthMask(GL_TRUE);
        glDisable(GL_BLEND);
        glDisable(GL_ALPHA_TEST);
    } else {
        root.accept(drawer);
    }

    glDisable(GL_LIGHTING);
    glDisable(GL_CULL_FACE);
}
