// A material's OpenGL state around the drawing of a shape.
#include <GL/gl.h>

#include "model/image_cache.h"
#include "model/material.h"
#include "model/settings.h"
#include "model/shape.h"
#include "preview/gl_tuples.h"
#include "preview/preview_drawer.h"
#include "preview/scene_preview.h"

namespace {

// The render switches, with their defaults when no options record exists.
bool lightsOn() { return renderOptions == nullptr || renderOptions->lights; }
bool texturesOn() { return renderOptions == nullptr || renderOptions->textures; }

// Sets both faces, since the window's lighting is two-sided.
void setMaterialColor(GLenum which, const Color3& c, double alpha) {
    const GLfloat values[4] = {static_cast<GLfloat>(c[0]), static_cast<GLfloat>(c[1]), static_cast<GLfloat>(c[2]),
                               static_cast<GLfloat>(alpha)};
    glMaterialfv(GL_FRONT_AND_BACK, which, values);
}

}  // namespace

// Without an options record the answer is no, unlike texturesOn(). The material is dereferenced
// last, once the cheaper tests have passed.
bool drawsTexture(const Shape& shape) {
    return renderOptions != nullptr && renderOptions->textures && shape.textured() && shape.material()->hasTexture();
}

void PreviewDrawer::setupMaterial(const Material& material) {
    if (lightsOn()) {
        setMaterialColor(GL_AMBIENT, material.ambient(), material.ktrans());
        setMaterialColor(GL_DIFFUSE, material.diffuse(), material.ktrans());
        setMaterialColor(GL_SPECULAR, material.specular(), material.ktrans());
        setMaterialColor(GL_EMISSION, material.emissive(), material.ktrans());
        glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, static_cast<GLfloat>(material.kshine()));
    } else {
        // The result is a Color, so emitOpenGL sends it as the current colour: ambient 0.2 under
        // scene ambient 0.5 with emissive 0.1 gives 0.2.
        emitOpenGL(material.ambient() * sceneAmbient_ + material.emissive());
    }

    if (material.texture() != nullptr && texturesOn()) {
        // The explicit bind is needed because texture() binds only when it makes the object, not
        // when it finds one.
        glBindTexture(GL_TEXTURE_2D, preview_.texture(*material.texture()));
        glTexEnvf(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
        if (material.hasTextureTransform()) {
            // The preview takes the coordinates through the same transform.
            glMatrixMode(GL_TEXTURE);
            // Saved for teardownMaterial to pop; both methods test the same conditions, which must
            // not change in between or the texture stack loses its balance.
            glPushMatrix();
            glLoadIdentity();
            // OpenGL applies the last call first, so a coordinate is scaled, rotated, then offset:
            // u = 0.5 with scale 2, no rotation and offset 0.25 becomes 1.25.
            glTranslated(material.textureOffsetU(), material.textureOffsetV(), 0.0);
            glRotated(material.textureRotation(), 0.0, 0.0, 1.0);
            glScaled(material.textureScaleU(), material.textureScaleV(), 1.0);
            // Callers push and translate the current matrix right after this, so it has to be the
            // modelview one again.
            glMatrixMode(GL_MODELVIEW);
        }
    }
}

// The material colours stay as they are; the next setupMaterial overwrites those it uses.
void PreviewDrawer::teardownMaterial(const Material& material) {
    if (material.texture() != nullptr && texturesOn()) {
        if (material.hasTextureTransform()) {
            glMatrixMode(GL_TEXTURE);
            glPopMatrix();
            glMatrixMode(GL_MODELVIEW);
        }
        glBindTexture(GL_TEXTURE_2D, 0);
        glDisable(GL_TEXTURE_2D);
    }
}
