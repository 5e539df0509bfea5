// Reading the mesh formats other than OBJ through the assimp library:
// glTF 2.0 (.gltf, .glb), PLY, STL (ASCII and binary), FBX, COLLADA (.dae),
// 3DS and OFF. Polygons are split here rather than by assimp's
// triangulation step, which stops the program on some broken faces.
//
// The file is read whole through SourceFile::open (listed among the scene's
// inputs) and handed to assimp from memory, with its extension as the hint.
// The content must fit the format the extension names (glTF: JSON or binary
// glTF; PLY: its header; STL: "solid" or as long as its triangle count
// says; FBX: binary FBX or text; COLLADA: XML; 3DS: its main chunk; OFF: its
// "OFF" word), and only assimp's readers of that format see it: the others
// are taken out of the importer first. A file it refers to
// (a .gltf file's buffers) is opened relative to its directory through
// SourceFile::open as well, read whole within the mesh budget and listed
// among the inputs; assimp opens no file itself. Every node's meshes go
// into the one set of triangles with the node's transform applied (normals
// by its inverse transpose); polygons are split in their own plane as OBJ
// faces are (shapes/polygon_split.h), points and lines are dropped. Vertex
// normals and the first set of texture coordinates are kept where the mesh
// has them.
//
// Each material of a glTF, FBX, COLLADA or 3DS file becomes a qv material
// (README.md has the table): a glTF metallic-roughness material gives
// diffuse = base colour x (1 - metallic), specular = base colour x metallic
// + 0.04 x (1 - metallic), kshine = (2 / roughness^4 - 2) / 128 (at most 1),
// emissive = the emissive colour times its strength; any other material
// its diffuse, ambient, specular (times its strength) and emissive colours
// and its shininess (a Phong exponent) / 128 as kshine; both its opacity
// onto ktrans as 1 - opacity. The material assimp makes up for a file
// without any is left out, so such triangles take the mesh's own material,
// as do all triangles of PLY, STL and OFF files. A material's base colour
// (or diffuse) texture is its texture: a picture the file holds (a .glb
// buffer, a data: URI, an FBX file's embedded picture) decoded from memory
// by qv's image readers, or a file named relative to the model's directory
// (a backslash read as "/", a name differing in letter case found when the
// exact one is missing), both within the texture budget. A glTF material's
// normal texture is its normal map in the same way (the slopes times its
// scale), as the MTL reader's norm is.
//
// Before assimp sees a file, what it would read past, follow without end or
// take at its word is checked: a PLY header (every line one of its
// statements in printable ASCII, no element of more entries than the file
// has bytes), a binary glTF file's length and chunks (within the file), a
// glTF image's media type (with its "/"), a COLLADA file's geometry
// (shapes/collada_check.h), a 3DS file's key tracks (no more keys than
// bytes), an FBX file's nesting (at most 128 deep) and connections (no
// cycle), an OFF file's counts (no larger than the file).
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "shapes/mtl_reader.h"
#include "shapes/obj_reader.h"

class ImageCache;
class MeshTriangles;

// Whether the file at path is read through assimp: by its extension
// (.gltf, .glb, .ply, .stl, .fbx, .dae, .3ds, .off in any letter case).
bool readsThroughAssimp(const std::string& path);

// The texture one of a file's materials names, kept from the reading of the
// file until the scene's image cache loads it.
struct ModelTexture {
    enum class Kind { Texture, NormalMap };
    Kind kind = Kind::Texture;
    double scale = 1.0;        // a normal map's: its slopes are multiplied by it
    std::size_t material = 0;  // index into MtlMaterials::owned
    std::string name;          // as the file names it
    bool held = false;         // the file holds the picture: bytes are its file's bytes
    std::string bytes;
};

// Reads the file at path into out, its materials into materials, their
// names into refs (material k of a triangle is refs.materials[k - 1]) and
// the textures they name into textures. A file that cannot be opened gets
// the messages of the OBJ reader; one that assimp cannot read gets the one
// line "ERROR: Mesh: <path>: not an OBJ file (<assimp's reason>)"; one that
// refers to a file that cannot be read "ERROR: Mesh: <path>: the file
// <file> it refers to was not read (<reason>)"; a mesh whose triangles
// would take it over budget.left is refused before it is built. On failure
// out is empty and false is returned.
bool readAssimpFile(const std::string& path, MeshTriangles& out, ObjBudget budget, ObjMaterialRefs& refs,
                    MtlMaterials& materials, std::vector<ModelTexture>& textures);

// The same for bytes already in memory; name is the file name shown in
// messages and hint its extension. Files it refers to are opened relative
// to the directory of name when otherFiles is set, else not at all.
bool readAssimpBytes(const std::string& bytes, const std::string& name, const std::string& hint, MeshTriangles& out,
                     ObjBudget budget, ObjMaterialRefs& refs, MtlMaterials& materials,
                     std::vector<ModelTexture>& textures, bool otherFiles = true);

// Loads the textures (and glTF normal maps) of the materials of the model
// file at path through
// images: a picture the file holds from its bytes, a named one from the
// file relative to the model's directory. Each one that is missing or
// cannot be read gets one warning naming the file, the texture and the
// material, which is then used without it. Counts what loaded in
// materials.textures.
void readModelTextures(const std::string& path, const std::vector<ModelTexture>& textures, ImageCache& images,
                       MtlMaterials& materials);
