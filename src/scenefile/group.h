// A scene-tree node that holds other nodes and places them with one 4x4
// transform. Rays are carried into the group's frame, intersected with the
// children there, and the nearest hit is carried back out.
#pragma once

#include <iosfwd>
#include <memory>
#include <vector>

#include "math/matrix.h"
#include "model/shape_group.h"
#include "scenefile/bounds.h"

class Bvh;

class Group : public ShapeGroup {
public:
    // The scene the group is read for: its version decides the transform
    // syntax, and nested nodes are created for it.
    explicit Group(RayFile& scene);
    ~Group() override;

    double intersect(Intersection& rec) const override;
    void drawOpenGL() const override;
    int makeLinks(RayFile& scene) override;
    std::istream& read(std::istream& in) override;
    std::ostream& write(std::ostream& out) const override;

    void addChild(std::unique_ptr<ShapeGroup> child);
    const std::vector<std::unique_ptr<ShapeGroup>>& children() const { return children_; }
    // Reads "#translate", "#rotate" and "#scale" directives and composes them
    // in the order written.
    Matrix readTransforms(std::istream& in);

    const Matrix& transform() const { return transform_; }
    const Matrix& inverseTransform() const { return inverseTransform_; }
    const Matrix& normalTransform() const { return normalTransform_; }
    // The bounds of the children in the group's own frame, as of the last
    // successful makeLinks (unbounded before one).
    const Bounds& childBounds() const { return childBounds_; }
    // Whether intersect runs through a hierarchy over the children.
    bool accelerated() const { return bvh_ != nullptr; }

private:
    Matrix transform_ = Matrix::identity();
    Matrix inverseTransform_ = Matrix::identity();
    Matrix normalTransform_ = Matrix::identity();
    std::vector<std::unique_ptr<ShapeGroup>> children_;
    RayFile* rayFile_;  // not owned
    Bounds childBounds_ = Bounds::unbounded();
    std::unique_ptr<Bvh> bvh_;  // built by makeLinks for groups of many children
};
