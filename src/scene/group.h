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
    // The hint names a child, which is asked first; a blocker found there
    // decides once no child is hit at or before near.
    double occluderDistanceWith(Intersection& rec, double near, double far, BlockerHint& hint) const override;
    void accept(NodeVisitor& visitor) const override { visitor.visit(*this); }
    int makeLinks(SceneLinks& scene) override;
    std::istream& read(std::istream& in) override;
    std::ostream& write(std::ostream& out) const override;

    void addChild(std::unique_ptr<ShapeGroup> child);
    const std::vector<std::unique_ptr<ShapeGroup>>& children() const { return children_; }
    // Reads "#translate", "#rotate" and "#scale" directives and composes them
    // in the order written. A scale factor beyond kLargestMagnitude
    // (math/constants.h) is refused with an "ERROR: " line and left out.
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
    // A version 2002 matrix whose upper-left 3 x 3 block holds an element
    // beyond kLargestMagnitude is refused with an "ERROR: " line: the group
    // keeps the identity.
    void refuseHugeMatrix();
    // The ray carried into the group's frame, as every child sees it.
    Ray localRay(const Ray& ray) const;
    // What intersect returns (intersect itself adds the ray counting of
    // benchmark builds).
    double nearestHit(Intersection& rec) const;
    // nearestHit for a ray that carries its neighbours: they go into the
    // group's frame with it.
    [[gnu::noinline]] double nearestHitCarrying(Intersection& rec) const;
    // nearestHit with the children handed differential (the neighbours in
    // the group's frame, or none); the record comes back with the child's.
    double nearestHitIn(Intersection& rec, const RayDifferential* differential) const;
    // The shadow answers of the children, as Bvh::shadow gives them for
    // its window: the caller's window carried into the group's frame, with
    // margins applied.
    enum class ScanAnswer { Blocked, Clear, Undecided };
    struct ShadowWindow {
        double nearCut;
        double farLow;
        double farHigh;
    };
    static ScanAnswer fromBvh(int answer);
    // The window for ray (the caller's) carried to local (the group's
    // frame); false when the transform's numbers leave no safe margin.
    bool shadowWindow(const Ray& ray, const Ray& local, double near, double far, ShadowWindow& window) const;
    // Blocked when child `index` blocks scratch.ray and no child is hit at
    // or before nearCut; otherwise Undecided. For groups without a hierarchy.
    ScanAnswer hintedShadow(Intersection& scratch, const ShadowWindow& window, int index, double& blocker) const;
    // Whether a child from `first` on (but `skip`) may be hit at or before nearCut.
    bool scanNearHit(Intersection& scratch, double nearCut, std::size_t first, int skip) const;
    // The children in file order.
    ScanAnswer scanShadow(Intersection& scratch, const ShadowWindow& window, double& blocker,
                          int& blockerIndex) const;
    // Sets shadowFrame_ and the norms from the transforms.
    void measureFrame();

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
