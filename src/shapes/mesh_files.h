// The mesh files (OBJ, and the formats of shapes/assimp_reader.h) a scene's
// meshes are read from: each file is read once,
// whatever name it is given (told by its device and inode), and shared by
// every #mesh that names it, within a budget on
// the bytes all of them hold together. The outermost scene owns one and
// shares it with the scenes it includes.
#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "shapes/assimp_reader.h"
#include "shapes/mesh_triangles.h"
#include "shapes/mtl_reader.h"
#include "shapes/obj_reader.h"

class ImageCache;

// One file's triangles, with the hierarchy built over them once, and the
// materials its faces name, read once for the meshes that use them.
class MeshFile {
public:
    explicit MeshFile(std::string path) : path_(std::move(path)) {}
    MeshTriangles& triangles() { return triangles_; }
    const MeshTriangles& triangles() const { return triangles_; }
    // The path it was opened as.
    const std::string& path() const { return path_; }
    // Builds the hierarchy the first time, on the threads -t allows.
    void prepare();
    ObjMaterialRefs& refs() { return refs_; }
    const ObjMaterialRefs& refs() const { return refs_; }
    // The file's materials (empty until MeshFiles::readMaterials).
    const MtlMaterials& materials() const { return materials_; }
    bool materialsRead() const { return materialsRead_; }
    // The material of triangle i: the file's, or null for the mesh's own.
    const Material* materialOf(std::size_t i) const {
        const std::uint16_t number = triangles_.materialOf(i);
        return number < materials_.byNumber.size() ? materials_.byNumber[number] : nullptr;
    }

private:
    friend class MeshFiles;
    std::string path_;
    MeshTriangles triangles_;
    ObjMaterialRefs refs_;
    MtlMaterials materials_;
    // The textures a model file's materials name, until they are loaded.
    std::vector<ModelTexture> modelTextures_;
    bool materialsRead_ = false;
    bool texturesRead_ = false;
    bool built_ = false;
};

class MeshFiles {
public:
    static constexpr std::size_t kDefaultBudgetBytes = std::size_t(8) << 30;

    explicit MeshFiles(std::size_t budgetBytes = kDefaultBudgetBytes) : budgetBytes_(budgetBytes) {}

    // The mesh of the file at path (by its extension an OBJ file or one
    // read through assimp): the one read before from the same
    // file (under any of its names), or read now. A file that cannot be
    // read, or whose mesh would take the total over the budget, gives an
    // empty mesh after its message, and is tried only once.
    std::shared_ptr<MeshFile> load(const std::string& path);

    // Reads the material libraries of the file and the textures of its
    // materials through images, the first time only, charging the budget.
    void readMaterials(MeshFile& file, ImageCache& images);

    // The meshes read with triangles, in the order they were first read.
    const std::vector<std::shared_ptr<MeshFile>>& loaded() const { return loaded_; }
    std::size_t bytesHeld() const { return bytesHeld_; }
    std::size_t budgetBytes() const { return budgetBytes_; }

private:
    std::map<std::string, std::shared_ptr<MeshFile>> files_;
    std::vector<std::shared_ptr<MeshFile>> loaded_;
    std::size_t budgetBytes_;
    std::size_t bytesHeld_ = 0;
};
