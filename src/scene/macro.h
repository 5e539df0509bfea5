// A named list of nodes defined once at the top level of a file; macro
// instances place its body wherever they stand in the tree.
#pragma once

#include <array>
#include <cstdint>
#include <iosfwd>
#include <memory>

#include "lexer/limits.h"
#include "model/scene_links.h"

class Group;
class RayFile;

class Macro {
public:
    explicit Macro(RayFile& scene);
    virtual ~Macro();
    Macro(const Macro&) = delete;
    Macro& operator=(const Macro&) = delete;

    virtual std::istream& read(std::istream& in);
    virtual std::ostream& write(std::ostream& out) const;

    const char* name() const { return name_.data(); }
    Group& group() { return *group_; }
    const Group& group() const { return *group_; }

    // Links the body against the scene. While it runs the macro counts as
    // being linked, so an instance met inside its own body (directly or
    // through other macros) can be told from an ordinary one. A body that
    // linked once against a scene is not linked again for that scene: every
    // instance would otherwise relink it, and macros that place each other
    // several times over would take exponential time to link. An instance
    // deeper in the tree than the one that linked the body links it again,
    // so the depth limit of the link step (Group::kMaxDepth) sees the body
    // at the deepest place it is used; one that finds it linked counts the
    // nodes the body places (Group::kMaxPlacedNodes) without walking it.
    int linkBody(SceneLinks& scene);
    bool linking() const { return linking_; }

private:
    std::array<char, kNameSize> name_{};
    std::unique_ptr<Group> group_;  // the body; its matrices stay the identity
    RayFile* rayFile_;              // not owned
    bool linking_ = false;          // true while linkBody runs
    const SceneLinks* linkedWith_ = nullptr;  // the scene the body last linked against
    int linkedDepth_ = 0;                  // Group::linkDepth() when it linked there
    std::int64_t placedNodes_ = 0;         // nodes the body placed when it linked there
};

inline std::istream& operator>>(std::istream& in, Macro& m) { return m.read(in); }
inline std::ostream& operator<<(std::ostream& out, const Macro& m) { return m.write(out); }
