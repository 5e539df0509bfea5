#include "scene/ray_file_instance.h"

#include <array>
#include <iostream>

#include "scene/group.h"
#include "scene/ray_file.h"
#include "lexer/tokens.h"

double RayFileInstance::occluderDistance(Intersection& rec, double near, double far) const {
    return group_ != nullptr ? group_->occluderDistance(rec, near, far) : -1.0;
}

double RayFileInstance::intersect(Intersection& rec) const {
    return group_ != nullptr ? group_->intersect(rec) : -1.0;
}

void RayFileInstance::drawOpenGL() const {
    if (group_ != nullptr) group_->drawOpenGL();
}

int RayFileInstance::makeLinks(SceneLinks& scene) {
    group_ = nullptr;
    rayFile_ = scene.findRayFile(name());
    if (rayFile_ == nullptr) return -1;
    group_ = &rayFile_->root();
    // The included tree resolves its names in its own file's tables.
    const Group::Placement placement;
    const int result = rayFile_->linkPlaced();
    // Placed here, the tree would take tracing past the link step's limits.
    if (result == -1 && Group::linkRefused()) {
        rayFile_ = nullptr;
        group_ = nullptr;
    }
    return result;
}

std::istream& RayFileInstance::read(std::istream& in) {
    std::array<char, kNameSize> token{};
    readToken(in, token.data(), kNameSize);
    name_ = token.data();
    if (in.fail()) std::cerr << "ERROR: RayFileInstance: unknown stream error" << std::endl;
    return in;
}

std::ostream& RayFileInstance::write(std::ostream& out) const {
    return out << "#rayfile_instance " << name() << "\n";
}
