// The OpenGL preview of the whole scene: the camera's projection and view,
// up to eight lights, then the tree, in two passes when transparency is on.

#include <GL/gl.h>

#include <algorithm>

#include "model/camera.h"
#include "model/light.h"
#include "model/preview_window.h"
#include "model/settings.h"
#include "scene/group.h"
#include "scene/ray_file.h"

namespace {
// OpenGL guarantees eight lights; later ones take part only in ray tracing.
constexpr std::size_t kMaxPreviewLights = 8;
}  // namespace

void RayFile::drawOpenGL() const {
    // Unlit previews add this scene's ambient light to every material,
    // included scenes' materials too.
    setPreviewSceneAmbient(ambient_);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    camera_->applyProjection();

    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    camera_->applyView();

    const RenderOptions& options = *renderOptions;
    if (options.lights) {
        glEnable(GL_LIGHTING);
        const std::size_t count = std::min(lights_.size(), kMaxPreviewLights);
        for (std::size_t i = 0; i < count; ++i) {
            lights_[i]->setupOpenGL(GL_LIGHT0 + static_cast<unsigned>(i));
            lights_[i]->drawOpenGL();
        }
    }

    if (options.backfaceCulling) {
        glCullFace(GL_BACK);
        glEnable(GL_CULL_FACE);
    }

    if (options.transparency) {
        // Pass one: the opaque surfaces (material alpha 0).
        glEnable(GL_ALPHA_TEST);
        glAlphaFunc(GL_EQUAL, 0.0f);
        root_->drawOpenGL();

        // Pass two: the transparent ones, blended over, without depth writes.
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        glAlphaFunc(GL_NOTEQUAL, 0.0f);
        glDepthMask(GL_FALSE);
        root_->drawOpenGL();
        glDepthMask(GL_TRUE);
        glDisable(GL_BLEND);
        glDisable(GL_ALPHA_TEST);
    } else {
        root_->drawOpenGL();
    }

    glDisable(GL_LIGHTING);
    glDisable(GL_CULL_FACE);
}
