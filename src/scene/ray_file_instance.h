// Places the root of an included scene; it has no geometry of its own.
#pragma once

#include "model/shape_group.h"

class Group;

class RayFileInstance : public ShapeGroup {
public:
    double intersect(Intersection& rec) const override;
    // The placed group's shadow query.
    double occluderDistance(Intersection& rec, double near, double far) const override;
    void drawOpenGL() const override;
    int makeLinks(SceneLinks& scene) override;
    std::istream& read(std::istream& in) override;
    std::ostream& write(std::ostream& out) const override;

    // The included scene's root once linked, null before or after a failed link.
    const Group* group() const { return group_; }
    const RayFile* rayFile() const { return rayFile_; }

private:
    RayFile* rayFile_ = nullptr;  // the included scene, not owned
    Group* group_ = nullptr;      // its root, not owned
};
