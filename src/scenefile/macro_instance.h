// Places the shared body of a named macro; it has no geometry of its own.
#pragma once

#include "model/shape_group.h"

class Group;
class Macro;

class MacroInstance : public ShapeGroup {
public:
    double intersect(Intersection& rec) const override;
    void drawOpenGL() const override;
    int makeLinks(RayFile& scene) override;
    std::istream& read(std::istream& in) override;
    std::ostream& write(std::ostream& out) const override;

private:
    Macro* macro_ = nullptr;  // not owned
    Group* group_ = nullptr;  // the macro's body, not owned
};
