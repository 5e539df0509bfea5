#include "scene/macro_instance.h"

#include <array>
#include <iostream>

#include "scene/group.h"
#include "scene/macro.h"
#include "scene/ray_file.h"
#include "lexer/tokens.h"

double MacroInstance::occluderDistance(Intersection& rec, double near, double far) const {
    return group_ != nullptr ? group_->occluderDistance(rec, near, far) : -1.0;
}

double MacroInstance::intersect(Intersection& rec) const {
    return group_ != nullptr ? group_->intersect(rec) : -1.0;
}

void MacroInstance::drawOpenGL() const {
    if (group_ != nullptr) group_->drawOpenGL();
}

int MacroInstance::makeLinks(SceneLinks& scene) {
    macro_ = nullptr;
    group_ = nullptr;
    Macro* macro = scene.findMacro(name());
    if (macro == nullptr) return -1;
    // Met again while its own body is being linked: placing it here would
    // make the tree infinite, so this instance stays empty.
    if (macro->linking()) {
        std::cerr << "ERROR: Macro: cyclic instance of macro " << name() << std::endl;
        return -1;
    }
    macro_ = macro;
    group_ = &macro->group();
    // The body is shared: the first instance links it, later ones find it
    // linked already.
    const Group::Placement placement;
    const int result = macro->linkBody(scene);
    // Placed here, the body would take tracing past the link step's limits.
    if (result == -1 && Group::linkRefused()) {
        macro_ = nullptr;
        group_ = nullptr;
    }
    return result;
}

std::istream& MacroInstance::read(std::istream& in) {
    std::array<char, kNameSize> token{};
    readToken(in, token.data(), kNameSize);
    name_ = token.data();
    if (in.fail()) std::cerr << "ERROR: MacroInstance: unknown stream error" << std::endl;
    return in;
}

std::ostream& MacroInstance::write(std::ostream& out) const {
    return out << "#macro_instance " << name() << "\n";
}
