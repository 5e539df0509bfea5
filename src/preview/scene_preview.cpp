/*
 * Caches OpenGL names under the addresses of the images and meshes they belong to, and passes the
 * colours read from a scene straight to OpenGL. Loading and drawing both reach textures through
 * texture(), so whichever comes first does the upload. The release calls must arrive before an
 * address can be reused, or a new object there would be given the old one's texture or lists.
 */
#include "preview/scene_preview.h"

#include <GL/gl.h>

#include "model/image_cache.h"
#include "preview/image_transfers.h"
#include "shapes/mesh.h"

void ScenePreview::backgroundRead(const Color3& colour) {
    glClearColor(static_cast<float>(colour[0]), static_cast<float>(colour[1]), static_cast<float>(colour[2]), 0.0f);
}

void ScenePreview::ambientRead(const Color3& colour) {
    const float values[4] = {static_cast<float>(colour[0]), static_cast<float>(colour[1]),
                             static_cast<float>(colour[2]), 1.0f};
    glLightModelfv(GL_LIGHT_MODEL_AMBIENT, values);
}

void ScenePreview::textureLoaded(const CachedImage& image) { texture(image); }

unsigned ScenePreview::texture(const CachedImage& image) {
    const auto known = textures_.find(&image);
    // A hit leaves the texture binding untouched; callers that draw must bind the name themselves.
    if (known != textures_.end()) return known->second;
    GLuint id = 0;
    glGenTextures(1, &id);
    // A name not given (an error OpenGL reports itself) is asked for again
    // at the next use.
    if (id != 0) textures_.emplace(&image, id);
    glBindTexture(GL_TEXTURE_2D, id);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    // Only level 0 is uploaded, and OpenGL's default minifying filter expects mipmaps, without
    // which the texture would not be applied.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    texImage(image.image());
    return id;
}

void ScenePreview::imageReleased(const CachedImage& image) {
    const auto known = textures_.find(&image);
    if (known == textures_.end()) return;
    const GLuint id = known->second;
    glDeleteTextures(1, &id);
    textures_.erase(known);
}

std::vector<unsigned>& ScenePreview::displayLists(const Mesh& mesh, bool& made) {
    // try_emplace leaves an existing entry alone. The reference returned stays valid while other
    // meshes are added, as map entries do not move.
    const auto [entry, added] = displayLists_.try_emplace(&mesh);
    made = !added;
    return entry->second;
}

void ScenePreview::nodeReleased(const ShapeGroup& node) {
    const auto known = displayLists_.find(&node);
    if (known == displayLists_.end()) return;
    for (const unsigned list : known->second)
        if (list != 0) glDeleteLists(list, 1);
    displayLists_.erase(known);
}
