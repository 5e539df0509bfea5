// The OBJ files a scene's meshes are read from: each file is read once,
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

#include "shapes/mesh_triangles.h"

// One file's triangles, with the hierarchy built over them once.
class MeshFile {
public:
    explicit MeshFile(std::string path) : path_(std::move(path)) {}
    MeshTriangles& triangles() { return triangles_; }
    const MeshTriangles& triangles() const { return triangles_; }
    // The path it was opened as.
    const std::string& path() const { return path_; }
    // Builds the hierarchy the first time, on the threads -t allows.
    void prepare();

private:
    std::string path_;
    MeshTriangles triangles_;
    bool built_ = false;
};

class MeshFiles {
public:
    static constexpr std::size_t kDefaultBudgetBytes = std::size_t(8) << 30;

    explicit MeshFiles(std::size_t budgetBytes = kDefaultBudgetBytes) : budgetBytes_(budgetBytes) {}

    // The mesh of the OBJ file at path: the one read before from the same
    // file (under any of its names), or read now. A file that cannot be
    // read, or whose mesh would take the total over the budget, gives an
    // empty mesh after its message, and is tried only once.
    std::shared_ptr<MeshFile> load(const std::string& path);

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
