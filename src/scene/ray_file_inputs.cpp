// The files a read scene depends on: its own, its included scenes' and the
// images its materials loaded.
#include <array>
#include <set>
#include <string>
#include <vector>

#include "lexer/paths.h"
#include "model/material.h"
#include "scene/ray_file.h"

// Walks the include graph with an explicit stack that starts at this scene, so a named scene's own
// file heads the list.
std::vector<RayFile::InputFile> RayFile::inputFiles() const {
    std::vector<InputFile> files;
    std::set<const RayFile*> visited;
    std::vector<const RayFile*> pending{this};
    while (!pending.empty()) {
        const RayFile* scene = pending.back();
        pending.pop_back();
        // A scene included under several names is pushed once for each. The set lets only the
        // first pop through, which also ends the walk if includes form a cycle.
        if (!visited.insert(scene).second) continue;

        if (scene->fileName_[0] != '\0') {
            const char* role = scene == this ? "scene" : "included scene";
            std::array<char, kPathSize> path{};
            // A file whose path joinPath fails to build is left out, but its materials and
            // includes are still visited.
            if (scene->directory_[0] == '\0')
                files.push_back({scene->fileName(), role});
            else if (joinPath(path, scene->directory(), scene->fileName()))
                files.push_back({path.data(), role});
        }
        for (const auto& entry : scene->materials_) {
            const Material& material = *entry.second;
            // Only scenes are deduplicated: two materials using one image give two entries.
            if (material.hasTexture()) files.push_back({material.texturePath(), "texture"});
            if (material.hasBumpMap()) files.push_back({material.bumpMapPath(), "bump map"});
        }
        for (const auto& entry : scene->rayFiles_) pending.push_back(entry.second.get());
    }
    return files;
}
