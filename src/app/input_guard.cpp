#include "app/input_guard.h"

#include <sys/stat.h>

#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>
#include <unordered_set>

#include "lexer/report.h"
#include "scene/ray_file.h"

namespace {

// The real path of an existing file, or an empty string.
std::string realPath(const char* path) {
    const std::unique_ptr<char, decltype(&std::free)> resolved(realpath(path, nullptr), &std::free);
    return resolved ? std::string(resolved.get()) : std::string();
}

}  // namespace

bool sameFile(const char* a, const char* b) {
    struct stat first {};
    struct stat second {};
    if (stat(a, &first) == 0 && stat(b, &second) == 0)
        return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
    const std::string realA = realPath(a);
    return !realA.empty() && realA == realPath(b);
}

bool destinationSparesInputs(const RayFile& scene, const char* destination) {
    // A destination that does not exist yet cannot be any file that was read.
    struct stat target {};
    if (stat(destination, &target) != 0 && realPath(destination).empty()) return true;

    // Many materials may name one texture; each path is looked up once.
    std::unordered_set<std::string> checked;
    for (const RayFile::InputFile& input : scene.inputFiles()) {
        if (!checked.insert(input.path).second) continue;
        if (!sameFile(destination, input.path.c_str())) continue;
        report::error(report::kNowhere, "destination ", destination, " is the same file as the ", input.role, " ",
                      input.path, "; nothing was rendered");
        return false;
    }
    return true;
}
