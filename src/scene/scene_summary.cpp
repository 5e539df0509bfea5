/*
 * Prints what a scene holds as lines under labels padded to one column: the lens, the environment
 * picture, then the loaded meshes. Parts that are unset print nothing. One flag, raised by
 * whichever part prints, decides at the end whether a closing blank line follows.
 */
#include "scene/scene_summary.h"

#include <array>
#include <ostream>

#include "scene/ray_file.h"
#include "shapes/mesh_files.h"

void printSceneSummary(const RayFile& scene, std::ostream& out) {
    bool any = false;
    const Lens& lens = scene.lens();
    if (lens.isSet()) {
        out << "                lens: aperture " << lens.aperture() << ", focal distance " << lens.focalDistance()
            << std::endl;
        any = true;
    }
    const Environment& environment = scene.environment();
    if (environment.isSet()) {
        out << "         environment: " << environment.path() << ": " << environment.width() << " x "
            << environment.height() << " pixels, strength " << environment.strength() << std::endl;
        any = true;
    }
    for (const auto& file : scene.meshFiles().loaded()) {
        std::array<double, 3> lo{};
        std::array<double, 3> hi{};
        // A mesh that gives no bounds is skipped whole, so it neither prints a line nor brings on
        // the closing blank line.
        if (!file->triangles().bounds(lo, hi)) continue;
        const std::size_t count = file->triangles().triangleCount();
        out << "                mesh: " << file->path() << ": " << count << (count == 1 ? " triangle" : " triangles")
            << ", from (" << lo[0] << ", " << lo[1] << ", " << lo[2] << ") to (" << hi[0] << ", " << hi[1] << ", "
            << hi[2] << ")";
        // Files with materials of their own add what was found of them.
        if (file->materialsRead() && !file->refs().materials.empty()) {
            // The count printed is of the materials owned; refs only helps decide whether this
            // part appears.
            const std::size_t materials = file->materials().owned.size();
            const std::size_t textures = file->materials().textures;
            out << ", " << materials << (materials == 1 ? " material" : " materials") << ", " << textures
                << (textures == 1 ? " texture" : " textures");
        }
        out << std::endl;
        any = true;
    }
    if (any) out << std::endl;
}
