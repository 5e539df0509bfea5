// Reading the Wavefront MTL material libraries an OBJ file names into qv
// materials, one for each material name the file's faces use.
//
// The values of a library map onto a material as follows (docs/manual.md
// has the table): Ka ambient, Kd diffuse, Ks specular, Ke emissive, Ns 0 to
// 1000 onto kshine 0 to 1, d onto ktrans as 1 - d and Tr as it is (the
// later of the two counts), Ni onto refind; illum 0 gives the diffuse colour
// as emitted light and nothing else, illum 1 drops the specular colour;
// map_Kd is the texture, norm and map_Kn the normal map (its -bm option
// the multiplier of its slopes), map_d the cut-out map (its coverage: the
// file's alpha, else its grey; d still gives the kept surface's ktrans).
// bump and map_bump the bump map (its -bm option the multiplier of the
// mesh's bump scale). Options of these maps that are not applied get one
// warning per library, naming the first. Texture paths are relative to the library's
// directory, with "\" read as "/", and a part of a path that is missing
// matches a directory entry differing only in letter case.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "shapes/obj_reader.h"

class ImageCache;
class Material;

struct MtlMaterials {
    MtlMaterials();
    ~MtlMaterials();
    MtlMaterials(MtlMaterials&&) noexcept;
    MtlMaterials& operator=(MtlMaterials&&) noexcept;
    std::vector<std::unique_ptr<Material>> owned;
    // The material of each OBJ material number: [0] is null (the mesh's
    // own), and so is a number whose name no library defines.
    std::vector<const Material*> byNumber;
    std::size_t textures = 0;  // maps loaded: textures, normal, cut-out and bump maps
    std::size_t bytes = 0;     // what the materials and their names hold (about)
};

// The largest material library read, in bytes.
constexpr std::size_t kMaxMtlBytes = std::size_t(64) << 20;

// Reads the libraries of refs, relative to the directory of objPath, through
// SourceFile::open (listed among the scene's inputs), and their textures
// through images. Each missing library, texture or material gets one
// warning naming the file, the material and the OBJ line; the faces of a
// material that is not found take the mesh's own. Materials stop (with a
// warning) where they would hold more than budgetLeft bytes.
void readMtlMaterials(const std::string& objPath, const ObjMaterialRefs& refs, ImageCache& images,
                      std::size_t budgetLeft, MtlMaterials& out);
