// A scene's root seen through counters of the queries put to it: nearest
// hits and the any-hit queries of shadow rays.
#pragma once

#include <iosfwd>

#include "model/intersection.h"
#include "model/shape_group.h"

class CountedRoot : public ShapeGroup {
public:
    explicit CountedRoot(const ShapeGroup& root) : root_(root) {}
    double intersect(Intersection& rec) const override {
        ++nearestHits;
        return root_.intersect(rec);
    }
    double occluderDistance(Intersection& rec, double near, double far) const override {
        ++anyHits;
        return root_.occluderDistance(rec, near, far);
    }
    void accept(NodeVisitor&) const override {}
    int makeLinks(SceneLinks&) override { return 0; }
    std::istream& read(std::istream& in) override { return in; }
    std::ostream& write(std::ostream& out) const override { return out; }

    mutable int nearestHits = 0;
    mutable int anyHits = 0;

private:
    const ShapeGroup& root_;
};
