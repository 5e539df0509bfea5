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
    for (const auto& file : scene.meshFiles().loaded()) {
        std::array<double, 3> lo{};
        std::array<double, 3> hi{};
        if (!file->triangles().bounds(lo, hi)) continue;
        const std::size_t count = file->triangles().triangleCount();
        out << "                mesh: " << file->path() << ": " << count << (count == 1 ? " triangle" : " triangles")
            << ", from (" << lo[0] << ", " << lo[1] << ", " << lo[2] << ") to (" << hi[0] << ", " << hi[1] << ", "
            << hi[2] << ")" << std::endl;
        any = true;
    }
    if (any) out << std::endl;
}
