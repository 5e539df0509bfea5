/*
 * Forwards rays to the placed group and does the linking steps shared by the derived instances,
 * which supply find() and linkFound(). Until a group is found, both ray queries return -1.0 and
 * leave rec untouched.
 */
#include "scene/instance.h"

#include <array>
#include <istream>

#include "lexer/report.h"
#include "scene/group.h"
#include "lexer/tokens.h"

double Instance::occluderDistance(Intersection& rec, double near, double far) const {
    return group_ != nullptr ? group_->occluderDistance(rec, near, far) : -1.0;
}

double Instance::intersect(Intersection& rec) const {
    return group_ != nullptr ? group_->intersect(rec) : -1.0;
}

int Instance::makeLinks(SceneLinks& scene) {
    group_ = find(scene);
    if (group_ == nullptr) return -1;
    // Has to be a named local: a temporary would be destroyed before linkFound() runs.
    const Group::Placement placement;
    const int result = linkFound(scene);
    // After any other failure group_ stays set, so rays still enter the placed group.
    if (result == -1 && Group::linkRefused()) group_ = nullptr;
    return result;
}

std::istream& Instance::read(std::istream& in) {
    std::array<char, kNameSize> token{};
    readToken(in, token.data(), kNameSize);
    name_ = token.data();
    if (in.fail()) report::error(report::here(), kind_, ": unknown stream error");
    return in;
}

std::ostream& Instance::write(std::ostream& out) const {
    return out << directive_ << " " << name() << "\n";
}
