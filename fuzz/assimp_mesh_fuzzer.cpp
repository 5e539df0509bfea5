// Fuzz target for the meshes read through assimp: the first byte of the
// input chooses the extension given as the format hint (gltf, glb, ply,
// stl, fbx, dae, 3ds or off), the rest is the file. It is read from memory with readAssimpBytes;
// a refused file must leave no triangles, materials or names behind. An
// accepted one must hold finite corners, a material number for each
// triangle within the file's materials, and then the hierarchy is built and
// rays are cast at it (fuzz/mesh_rays.h); the pictures the file holds for
// its materials' textures are decoded from memory by the image readers.
// No other file is opened.
//
// Set QV_FUZZ_VERBOSE=1 to keep the reader's messages on standard error.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "fuzz_support.h"
#include "mesh_rays.h"
#include "model/image_cache.h"
#include "model/settings.h"
#include "shapes/assimp_reader.h"
#include "shapes/mesh_triangles.h"

namespace {

bool setUp() {
    fuzz::silenceMessagesUnlessVerbose();
    initRenderOptions();
    renderOptions->threads = 1;
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool ready = setUp();
    (void)ready;
    if (size == 0) return 0;
    static const char* const hints[] = {"gltf", "glb", "ply", "stl", "fbx", "dae", "3ds", "off"};
    const std::string hint = hints[data[0] % 8];
    const std::string bytes(reinterpret_cast<const char*>(data) + 1, size - 1);

    MeshTriangles triangles;
    ObjMaterialRefs refs;
    MtlMaterials materials;
    std::vector<ModelTexture> textures;
    if (!readAssimpBytes(bytes, "input." + hint, hint, triangles, ObjBudget{}, refs, materials, textures, false)) {
        if (!triangles.empty() || !refs.empty() || !materials.owned.empty()) std::abort();
        return 0;
    }
    if (triangles.empty()) std::abort();
    if (materials.byNumber.size() != refs.materials.size() + 1 || materials.owned.size() != refs.materials.size())
        std::abort();
    for (std::size_t i = 0; i < triangles.triangleCount(); ++i) {
        if (triangles.materialOf(i) >= materials.byNumber.size()) std::abort();
        for (int j = 0; j < 3; ++j) {
            const float* p = triangles.position(i, j);
            if (!std::isfinite(p[0]) || !std::isfinite(p[1]) || !std::isfinite(p[2])) std::abort();
            (void)triangles.normal(i, j);
            (void)triangles.texCoordAt(i, j);
        }
    }
    std::vector<ModelTexture> held;
    for (ModelTexture& texture : textures) {
        if (texture.material >= materials.owned.size()) std::abort();
        if (texture.held) held.push_back(std::move(texture));
    }
    ImageCache images(std::size_t(64) << 20);
    readModelTextures("input." + hint, held, images, materials);
    if (materials.textures > held.size()) std::abort();
    triangles.buildHierarchy();
    fuzz::castRays(triangles);
    return 0;
}
