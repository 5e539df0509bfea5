// Reading the mesh formats other than OBJ: glTF 2.0 (.gltf, .glb), PLY and
// STL (ASCII and binary), through the assimp library. Polygons are split
// here rather than by assimp's triangulation step, which stops the program
// on some broken faces.
//
// The file is read whole through SourceFile::open (listed among the scene's
// inputs) and handed to assimp from memory, with its extension as the hint;
// assimp tells the format by the content. A file that refers to other files
// (a .gltf with an external buffer or image) is refused: assimp is given no
// way to open files itself. Every node's meshes go into the one set of
// triangles with the node's transform applied (normals by its inverse
// transpose); polygons are split in their own plane as OBJ faces are
// (shapes/polygon_split.h), points and lines are dropped. Vertex normals and the first set
// of texture coordinates are kept where the mesh has them. Each material of
// a glTF file becomes a qv material, its diffuse (or base) colour the diffuse
// colour, its ambient, specular and emissive colours and its opacity (onto
// ktrans as 1 - opacity) taken where the file gives them; the material
// assimp makes up for a file without any is left out, so such triangles take
// the mesh's own material, as do all triangles of PLY and STL files.
// Textures are not read. The content must fit the format the extension
// names (glTF: JSON or binary glTF; PLY: its header; STL: "solid" or as
// long as its triangle count says). A PLY file's header is checked first: every line
// one of its statements in printable ASCII, and no element of more entries
// than the file has bytes; so is a binary glTF file's: its length and its
// chunks' within the file.
#pragma once

#include <string>

#include "shapes/mtl_reader.h"
#include "shapes/obj_reader.h"

class MeshTriangles;

// Whether the file at path is read through assimp: by its extension
// (.gltf, .glb, .ply, .stl in any letter case).
bool readsThroughAssimp(const std::string& path);

// Reads the file at path into out, its materials into materials and their
// names into refs (material k of a triangle is refs.materials[k - 1]). A
// file that cannot be opened gets the messages of the OBJ reader; one that
// assimp cannot read gets the one line
// "ERROR: Mesh: <path>: not an OBJ file (<assimp's reason>)"; one that
// refers to another file "ERROR: Mesh: <path>: refers to the file <name>; ..."; a mesh whose triangles would take it
// over budget.left is refused before it is built. On failure out is empty
// and false is returned.
bool readAssimpFile(const std::string& path, MeshTriangles& out, ObjBudget budget, ObjMaterialRefs& refs,
                    MtlMaterials& materials);

// The same for bytes already in memory; name is the file name shown in
// messages and hint its extension.
bool readAssimpBytes(const std::string& bytes, const std::string& name, const std::string& hint, MeshTriangles& out,
                     ObjBudget budget, ObjMaterialRefs& refs, MtlMaterials& materials);
