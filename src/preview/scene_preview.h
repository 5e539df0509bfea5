// The OpenGL state the window's preview keeps for the scene it shows: a
// texture object for each image a material shows as its texture (made when
// the material loads it) and the display lists of each mesh (compiled when
// it is first drawn), each deleted when its image or mesh goes. As the
// window's preview listener (model/preview_listener.h) it is told of those
// and of the colours a scene's reading sets at once. Needs the window's
// context for everything it does; used on the window's thread only.
#pragma once

#include <map>
#include <vector>

#include "model/preview_listener.h"

class Mesh;

class ScenePreview : public PreviewListener {
public:
    ScenePreview() = default;
    ScenePreview(const ScenePreview&) = delete;
    ScenePreview& operator=(const ScenePreview&) = delete;

    // The clear colour (alpha 0) and the light model's ambient colour
    // (alpha 1) follow the colours read.
    void backgroundRead(const Color3& colour) override;
    void ambientRead(const Color3& colour) override;
    void textureLoaded(const CachedImage& image) override;
    void imageReleased(const CachedImage& image) override;
    void nodeReleased(const ShapeGroup& node) override;

    // The image's texture object, made and filled the first time (repeat
    // wrapping, linear filtering; left bound to GL_TEXTURE_2D then).
    unsigned texture(const CachedImage& image);
    // The mesh's display lists, one per material number (0 for a number
    // without triangles), and whether they were made before: the caller
    // compiles them into the empty vector it gets the first time.
    std::vector<unsigned>& displayLists(const Mesh& mesh, bool& made);

private:
    std::map<const CachedImage*, unsigned> textures_;
    std::map<const ShapeGroup*, std::vector<unsigned>> displayLists_;
};
