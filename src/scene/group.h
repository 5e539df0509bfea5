// A scene-tree node that holds other nodes and places them with one 4x4
// transform. Rays are carried into the group's frame, intersected with the
// children there, and the nearest hit is carried back out.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <vector>

#include "math/matrix.h"
#include "model/shape_group.h"
#include "scene/bounds.h"

class Bvh;

class Group : public ShapeGroup {
public:
    // The scene the group is read for: its version decides the transform
    // syntax, and nested nodes are created for it.
    explicit Group(RayFile& scene);
    ~Group() override;

    double intersect(Intersection& rec) const override;
    // A shadow ray stops at the first blocker when that decides the answer
    // exactly (see ShapeGroup), through the hierarchy or the children in
    // file order; the ray is carried into the group's frame once.
    double occluderDistance(Intersection& rec, double near, double far) const override;
    void drawOpenGL() const override;
    int makeLinks(SceneLinks& scene) override;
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

    // Limits of the link step, which walks the tree the way tracing does,
    // through macro and ray-file instances. Groups nest by recursion both
    // when read and when traced: the reader refuses files with groups nested
    // deeper than kMaxDepth, and the link step refuses trees in which
    // instances nest them deeper (a scene's root is not counted, a macro
    // body is). Instances placing instances multiply: the link step refuses
    // trees in which instances place more than kMaxPlacedNodes nodes, which
    // a ray may have to visit. The limit leaves room for large scenes built
    // from instances (a thousand copies of a thousand-triangle model) and
    // stops the few kilobytes that would stand for billions of nodes.
    static constexpr int kMaxDepth = 1000;
    static constexpr std::int64_t kMaxPlacedNodes = 1000000;

    // How deep the group being linked right now lies, counted along the path
    // from the root through the instances.
    static int linkDepth();
    // Nodes placed through instances so far in this link step.
    static std::int64_t placedNodes();
    // Counts nodes placed again without walking them (a macro body already
    // linked); false, with the message, when that passes kMaxPlacedNodes.
    static bool addPlacedNodes(std::int64_t count);
    // True from the moment the link step passed one of its limits until the
    // next link step begins, so the instances on the way back drop the tree
    // they would place.
    static bool linkRefused();
    // For a tree whose link failed before in this reading, its messages
    // given: the link step fails again without a new message, refused when
    // that failure was. repeatedFailure() then tells, until the next link
    // step begins, that the step's failure has been told already.
    static void failAgain(bool refused);
    static bool repeatedFailure();

    // Held by an instance while it links the tree it places.
    class Placement {
    public:
        Placement();
        ~Placement();
        Placement(const Placement&) = delete;
        Placement& operator=(const Placement&) = delete;
    };

private:
    // The ray carried into the group's frame, as every child sees it.
    Ray localRay(const Ray& ray) const;
    // What intersect returns (intersect itself adds the ray counting of
    // benchmark builds).
    double nearestHit(Intersection& rec) const;
    // The shadow answer of the children in file order, as Bvh::shadow gives
    // it for its window (margins applied, in the group's frame).
    enum class ScanAnswer { Blocked, Clear, Undecided };
    // The shadow answer of the children for scratch, whose ray is ray (in
    // the caller's frame) carried into the group's frame, against the
    // caller's window: Blocked with a value inside the window, Clear, or
    // Undecided (the exact test decides).
    ScanAnswer shadowInFrame(Intersection& scratch, const Ray& ray, double near, double far, double& value) const;
    // Sets shadowFrame_ and the norms from the transforms.
    void measureFrame();
    ScanAnswer scanShadow(Intersection& scratch, double nearCut, double farLow, double farHigh,
                          double& blocker) const;

    // What the shadow scan knows of each child, as of makeLinks: its padded
    // bounds; whether its shadow query answers its distance itself (a
    // primitive shape) rather than possibly a miss beyond the window; and
    // whether that query costs less than a test of the bounds (a sphere,
    // box, plane or triangle), so that the scan asks it straight away.
    struct ShadowChild {
        Bounds bounds;
        bool exact;
        bool cheap;
    };

    Matrix transform_ = Matrix::identity();
    Matrix inverseTransform_ = Matrix::identity();
    Matrix normalTransform_ = Matrix::identity();
    std::vector<std::unique_ptr<ShapeGroup>> children_;
    RayFile* rayFile_;  // not owned
    Bounds childBounds_ = Bounds::unbounded();
    std::unique_ptr<Bvh> bvh_;  // built by makeLinks for groups of many children
    bool identity_ = false;     // the transform and its inverse are exactly the identity (as of makeLinks)
    std::vector<ShadowChild> shadowChildren_;  // by child, for groups without a hierarchy
    // Whether shadow rays may take the early answers through this group's
    // transform: an affine transform of finite numbers whose condition
    // (the product of the norms of its linear part and of that part's
    // inverse) is at most 1e4, so that the rounding of a distance carried
    // out of the group stays far inside the margins. With the largest row
    // sum of the linear part and the largest translation.
    bool shadowFrame_ = false;
    double linearNorm_ = 1.0;
    double translationNorm_ = 0.0;
};
