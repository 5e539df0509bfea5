// Writing a scene back as a ray file. The version line is always the matrix
// form's, whatever version was read: groups write their composed matrices.

#include <istream>

#include "lexer/report.h"
#include "model/camera.h"
#include "model/light.h"
#include "model/material.h"
#include "scene/group.h"
#include "scene/macro.h"
#include "lexer/paths.h"
#include "scene/ray_file.h"

std::ostream& RayFile::write(std::ostream& out) const {
    out << "#version QRBKX417FALL2002\n\n";
    out << "#background " << background_ << "\n";
    out << *camera_ << "\n";
    if (lens_.isSet()) out << lens_;
    environment_.write(out);
    out << "#ambient " << ambient_ << "\n\n";

    for (const std::unique_ptr<Light>& light : lights_) out << *light << "\n";
    out << "\n";
    for (const auto& entry : materials_) out << *entry.second << "\n";
    out << "\n";
    for (const auto& entry : macros_) out << *entry.second << "\n";
    out << "\n";

    // Included scenes are declared again, each by its name and the path it
    // was opened from. A relative path would be taken relative to wherever
    // the saved file ends up, so the path is written absolute when the file
    // exists; otherwise as it was joined (directory and file name, as stored).
    for (const auto& entry : rayFiles_) {
        const RayFile& included = *entry.second;
        std::array<char, kPathSize> path{};
        if (!savedPath(path, included.directory(), included.fileName())) {
            report::error(report::here(), "RayFile: path of included rayfile ", entry.first, " longer than ",
                          (kPathSize - 1), " characters");
            out.setstate(std::ios::failbit);
            return out;
        }
        // A file included under several names is one shared scene; each
        // name is declared again.
        out << "#rayfile_include -n " << entry.first << " -f " << path.data() << " --\n";
    }
    out << "\n";

    for (const std::unique_ptr<ShapeGroup>& child : root_->children()) out << *child << "\n";
    out << "#rayfile_end\n";
    return out;
}
