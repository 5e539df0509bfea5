/*
 * Reads a macro's nodes into a group of its own, writes them back in the order they are held, and
 * links that group for the instances that place it. Nodes come from the same factory as a scene's
 * top-level nodes. A successful link leaves its scene, depth and node count behind for later
 * instances to use.
 */
#include "scene/macro.h"

#include <cstring>
#include <istream>

#include "lexer/report.h"
#include "model/shape_group.h"
#include "lexer/flags.h"
#include "scene/group.h"
#include "scene/shape_factory.h"
#include "lexer/tokens.h"

Macro::Macro(RayFile& scene) : group_(std::make_unique<Group>(scene)), rayFile_(&scene) {}

Macro::~Macro() = default;

std::istream& Macro::read(std::istream& in) {
    FlagSpec table[] = {{"-n", FLAG_STRING, true, kNameSize, name_.data()}};
    int flagCount = 1;
    if (parseFlags(in, table, flagCount) == -1) {
        report::error(report::here(), "Macro: flag parsing failed!");
        return in;
    }

    char token[kTokenSize] = {};
    bool endRead = false;
    while (!in.fail() && !endRead) {
        readToken(in, token, kTokenSize);
        // At the end of the input the token is empty and lands here too.
        if (token[0] != '#') {
            report::error(report::here(), "Macro: unrecognized symbol: ", token);
            in.setstate(std::ios::failbit);
            return in;
        }
        // Only the prefix is compared, so a longer word that starts with it closes the macro too.
        if (std::strncmp(token, "#macro_end", std::strlen("#macro_end")) == 0) {
            endRead = true;
            break;
        }
        std::unique_ptr<ShapeGroup> node = makeShapeGroup(in, token, *rayFile_);
        if (!node) {
            report::error(report::here(), "Macro: unrecognized directive: ", token);
            in.setstate(std::ios::failbit);
            return in;
        }
        // Kept even when its own reading failed; the failed stream ends the loop.
        group_->addChild(std::move(node));
    }
    // Without the end directive, the loop gets past here only when the stream failed, for instance
    // inside a child's own reading.
    if (endRead) return in;

    report::error(report::here(), "Macro: missing #macro_end");
    if (!in.eof()) report::error(report::here(), "Macro: unknown stream failure");
    return in;
}

std::ostream& Macro::write(std::ostream& out) const {
    out << "#macro_begin ";
    if (name_[0] != '\0') out << "-n " << name_.data();
    out << " --\n\n";
    for (const std::unique_ptr<ShapeGroup>& child : group_->children()) {
        child->write(out);
        out << "\n";
    }
    out << "#macro_end\n";
    return out;
}

int Macro::linkBody(SceneLinks& scene) {
    const int depth = Group::linkDepth();
    // A body linked at depth 3 with 40 nodes just adds 40 for an instance at depth 2 or 3; one at
    // depth 5 walks it again and raises linkedDepth_ to 5.
    if (linkedWith_ == &scene && depth <= linkedDepth_) return Group::addPlacedNodes(placedNodes_) ? 0 : -1;
    linking_ = true;
    // The count is a running total, so the body's share is a difference: 100 before and 140 after
    // gives 40.
    const std::int64_t before = Group::placedNodes();
    const int result = group_->makeLinks(scene);
    linking_ = false;
    if (result == 0) {
        linkedWith_ = &scene;
        linkedDepth_ = depth;
        placedNodes_ = Group::placedNodes() - before;
    } else {
        // Forgetting the scene makes the next instance link the body again, whatever its depth.
        linkedWith_ = nullptr;
    }
    return result;
}
