// Places the shared body of a named macro; it has no geometry of its own.
#pragma once

#include "model/shape_group.h"

class Group;
class Macro;

class MacroInstance : public ShapeGroup {
public:
    double intersect(Intersection& rec) const override;
    // The placed group's shadow query.
    double occluderDistance(Intersection& rec, double near, double far) const override;
    void drawOpenGL() const override;
    int makeLinks(SceneLinks& scene) override;
    std::istream& read(std::istream& in) override;
    std::ostream& write(std::ostream& out) const override;

    // The macro's shared body once linked, null before or after a failed link.
    const Group* group() const { return group_; }
    const Macro* macro() const { return macro_; }

private:
    Macro* macro_ = nullptr;  // not owned
    Group* group_ = nullptr;  // the macro's body, not owned
};
