// The parts every primitive shape shares: its flags, the head of its written
// directive and the material link.
#include "model/shape.h"

#include <istream>
#include <ostream>

#include "lexer/report.h"
#include "model/material.h"

int Shape::makeLinks(SceneLinks& scene) {
    if (refused_) return 0;
    material_ = scene.findMaterial(materialName_.c_str());
    if (material_ == nullptr) return -1;
    // Without coordinates every hit samples the texture at one place (the
    // one its record held), so the whole shape takes one texel's colour.
    if (material_->hasTexture() && !warnedTexCoords_) {
        if (const char* missing = missingTexCoords()) {
            warnedTexCoords_ = true;
            report::warning(report::here(), "material ", materialName_,
                            " has a texture, but this shape gives no texture coordinates to map it by; ", missing);
        }
    }
    return 0;
}

const char* Shape::missingTexCoords() const {
    return textured_ || bumpMapped_ ? nullptr : "add -t to its flags";
}

void Shape::commonFlags(FlagSpec* table) {
    table[0] = {"-n", FLAG_NAME, false, kNameSize, &name_};
    table[1] = {"-m", FLAG_NAME, true, kNameSize, &materialName_};
    table[2] = {"-t", FLAG_BOOL, false, sizeof(bool), &textured_};
    table[3] = {"-u", FLAG_DOUBLE, false, sizeof(double), &bumpScale_};
}

std::ostream& Shape::writeHead(std::ostream& out, const char* keyword, bool withBumpScale,
                               const char* extra) const {
    out << '#' << keyword << " -m " << materialName_;
    if (!name_.empty()) out << " -n " << name_;
    if (textured_) out << " -t";
    if (withBumpScale && bumpMapped_) out << " -u " << bumpScale_;
    out << extra << " --\n";
    return out;
}
