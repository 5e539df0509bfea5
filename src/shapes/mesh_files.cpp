/*
 * Keeps one shared object per file identity, so a repeated load returns the earlier result. load
 * gathers triangles and material references and charges them to a running byte total.
 * readMaterials works on what load left in the file, so it has to come after it.
 */
#include "shapes/mesh_files.h"

#include "lexer/paths.h"
#include "model/allowed_threads.h"
#include "shapes/assimp_reader.h"
#include "shapes/obj_reader.h"

void MeshFile::prepare() {
    if (built_) return;
    built_ = true;
    runOnAllowedThreads([this] { triangles_.buildHierarchy(); });
}

std::shared_ptr<MeshFile> MeshFiles::load(const std::string& path) {
    const std::string key = fileIdentity(path);
    const auto known = files_.find(key);
    if (known != files_.end()) return known->second;

    auto file = std::make_shared<MeshFile>(path);
    // Clamped because the subtraction is unsigned: with 9 bytes held of a budget of 8 it would
    // wrap to a huge allowance instead of 0.
    const std::size_t left = bytesHeld_ < budgetBytes_ ? budgetBytes_ - bytesHeld_ : 0;
    const ObjBudget budget{left, budgetBytes_};
    bool read = false;
    if (readsThroughAssimp(path)) {
        // The file's materials come with its triangles.
        read = readAssimpFile(path, file->triangles(), budget, file->refs(), file->materials_, file->modelTextures_);
        file->materialsRead_ = true;
    } else {
        read = readObjFile(path, file->triangles(), budget, &file->refs());
    }
    if (read) {
        bytesHeld_ += estimatedMeshBytes(file->triangles()) + (file->refs().empty() ? 0 : file->refs().bytes()) +
                      file->materials_.bytes;
        loaded_.push_back(file);
    }
    // Failed reads are recorded too, though not in loaded_, so a later load finds them here.
    files_.emplace(key, file);
    return file;
}

void MeshFiles::readMaterials(MeshFile& file, ImageCache& images) {
    if (!file.texturesRead_ && !file.triangles().empty()) {
        // A model file's materials came with its triangles; their textures
        // load now, into the scene's image cache.
        file.texturesRead_ = true;
        readModelTextures(file.path(), file.modelTextures_, images, file.materials_);
        // Assigning a fresh vector gives up the storage, which clear() would keep.
        file.modelTextures_ = std::vector<ModelTexture>();
    }
    // Files read through assimp stop here, as load already set materialsRead_.
    if (file.materialsRead_ || file.triangles().empty()) return;
    file.materialsRead_ = true;
    const std::size_t left = bytesHeld_ < budgetBytes_ ? budgetBytes_ - bytesHeld_ : 0;
    readMtlMaterials(file.path(), file.refs(), images, left, file.materials_);
    bytesHeld_ += file.materials_.bytes;
}
