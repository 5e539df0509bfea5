#include "scene/group.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <istream>
#include <string>
#include <typeinfo>
#include <vector>

#include "lexer/report.h"
#include "math/constants.h"
#include "model/shape.h"
#include "shapes/box.h"
#include "shapes/plane.h"
#include "shapes/sphere.h"
#include "shapes/triangle.h"
#include "scene/bvh.h"
#include "lexer/flags.h"
#include "lexer/reading.h"
#include "scene/ray_count.h"
#include "scene/ray_file.h"
#include "scene/shape_factory.h"
#include "lexer/tokens.h"

namespace {

// Groups nest by recursion (a group's reader reads its child groups), so a
// file of endlessly nested groups would exhaust the stack. No real scene
// comes near this depth.
constexpr int kMaxGroupDepth = Group::kMaxDepth;

// Scenes are read on one thread; the depth counts the group readers that are
// running, across macro bodies too (they read their groups through here).
int groupDepth = 0;
// Set when the depth limit stopped a read: the groups that are unwinding
// then do not add their "missing #group_end" lines to the one clear error.
bool depthExceeded = false;

class DepthGuard {
public:
    DepthGuard() { ++groupDepth; }
    ~DepthGuard() {
        if (--groupDepth == 0) depthExceeded = false;
    }
    DepthGuard(const DepthGuard&) = delete;
    DepthGuard& operator=(const DepthGuard&) = delete;
};

// The state of the link step's walk. Instances link the group they place
// from inside their own makeLinks, so the depth is the one at which the
// group being linked will be traced, whichever macros and included files
// the path goes through.
struct LinkWalk {
    int depth = 0;            // groups being linked, one inside the other, roots not counted
    int calls = 0;            // every makeLinks running, roots included: 0 between link steps
    int placements = 0;       // instances being linked, one inside the other
    std::int64_t placed = 0;  // nodes placed through instances in this link step
    bool refused = false;     // a limit stopped this link step
    bool repeated = false;    // it failed again where an earlier one had failed and said why
};
LinkWalk walk;

class LinkLevel {
public:
    explicit LinkLevel(bool counted) : counted_(counted) {
        // The refusal and the repetition belong to one link step and stay
        // known after it, for its caller.
        if (walk.calls++ == 0) {
            walk.refused = false;
            walk.repeated = false;
        }
        if (counted_) ++walk.depth;
    }
    ~LinkLevel() {
        if (counted_) --walk.depth;
        // The count belongs to one link step; the depth and the placements
        // are kept balanced by their own guards.
        if (--walk.calls == 0) walk.placed = 0;
    }
    LinkLevel(const LinkLevel&) = delete;
    LinkLevel& operator=(const LinkLevel&) = delete;

private:
    const bool counted_;
};

// Refuses the rest of the link step with one message.
void refuseLink(const std::string& message) {
    if (!walk.refused) report::error(report::here(), "Group: ", message);
    walk.refused = true;
}

bool isIdentity(const Matrix& m) {
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            if (m(r, c) != (r == c ? 1.0 : 0.0)) return false;
    return true;
}

bool beginsWith(const char* text, const char* prefix) {
    return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

}  // namespace

Group::Group(RayFile& scene) : rayFile_(&scene) {}

Group::~Group() = default;

void Group::addChild(std::unique_ptr<ShapeGroup> child) {
    children_.push_back(std::move(child));
    // A hierarchy covers the children it was built over: until the next
    // makeLinks the group scans them all.
    bvh_.reset();
    childBounds_ = Bounds::unbounded();
    shadowChildren_.clear();
    shadowFrame_ = false;
}

std::istream& Group::read(std::istream& in) {
    const DepthGuard guard;
    if (groupDepth > kMaxGroupDepth) {
        report::error(report::here(), "Group: groups nested deeper than ", kMaxGroupDepth, " levels");
        in.setstate(std::ios::failbit);
        depthExceeded = true;
        return in;
    }

    FlagSpec flags[] = {{"-n", FLAG_NAME, false, kNameSize, &name_}};
    int flagCount = 1;
    if (parseFlags(in, flags, flagCount) == -1) {
        report::error(report::here(), "Group: flag parsing failed!");
        return in;
    }

    const char* version = rayFile_->version();
    if (std::strcmp(version, "QRBKX417FALL2002") == 0) {
        readMatrix(in, transform_);
        refuseHugeMatrix();
    } else if (std::strcmp(version, "QRBKX417FALL2005") == 0) {
        transform_ = readTransforms(in);
    } else {
        report::error(report::here(), "Group: Unknown file version... Freaking out!");
        return in;
    }

    // The token lives on the heap so that each level of nesting costs the
    // stack little.
    std::vector<char> buffer(kTokenSize);
    char* token = buffer.data();
    bool endRead = false;
    while (!in.fail() && !endRead) {
        readToken(in, token, kTokenSize);
        if (token[0] != '#') {
            report::error(report::here(), "Group: unrecognized symbol: ", token);
            in.setstate(std::ios::failbit);
            return in;
        }
        if (beginsWith(token, "#group_end")) {
            endRead = true;
            break;
        }
        std::unique_ptr<ShapeGroup> child = makeShapeGroup(in, token, *rayFile_);
        if (!child) {
            report::error(report::here(), "Group: unrecognized directive: ", token);
            in.setstate(std::ios::failbit);
            return in;
        }
        addChild(std::move(child));
    }

    if (endRead) {
        inverseTransform_ = transform_.inverse();
        normalTransform_ = transform_.transpose().inverse();
        return in;
    }
    if (depthExceeded) return in;
    report::error(report::here(), "Group: missing #group_end");
    if (!in.eof()) report::error(report::here(), "Group: unknown stream failure");
    return in;
}

void Group::refuseHugeMatrix() {
    // As a scale beyond the limit: rays carried into the frame shrink to
    // directions that cannot be normalised. The translation may be large.
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            if (!withinLargestMagnitude(transform_(r, c))) {
                report::error(report::here(), "Group: matrix element ", transform_(r, c),
                              ": an element of the turning and scaling part may be at most ", kLargestMagnitude,
                              " in size; the matrix is left out");
                transform_ = Matrix::identity();
                return;
            }
}

Matrix Group::readTransforms(std::istream& in) {
    Matrix acc = Matrix::identity();
    std::vector<char> buffer(kTokenSize);
    char* token = buffer.data();
    while (!in.fail()) {
        peekToken(in, token, kTokenSize);
        if (token[0] != '#') {
            report::error(report::here(), "Group: unrecognized transform: ", token);
            in.setstate(std::ios::failbit);
            break;
        }
        Matrix m;
        if (beginsWith(token, "#translate")) {
            skipToken(in);
            const double x = readDouble(in);
            const double y = readDouble(in);
            const double z = readDouble(in);
            m = Matrix::translation(x, y, z);
        } else if (beginsWith(token, "#rotate")) {
            skipToken(in);
            const double angle = readDouble(in);
            const double x = readDouble(in);
            const double y = readDouble(in);
            const double z = readDouble(in);
            m = Matrix::rotation(angle, x, y, z);
        } else if (beginsWith(token, "#scale")) {
            skipToken(in);
            const double x = readDouble(in);
            const double y = readDouble(in);
            const double z = readDouble(in);
            if (withinLargestMagnitude(x) && withinLargestMagnitude(y) && withinLargestMagnitude(z)) {
                m = Matrix::scaling(x, y, z);
            } else {
                // Rays carried into such a frame shrink to directions that
                // cannot be normalised.
                report::error(report::here(), "Group: scale ", x, ' ', y, ' ', z, ": a factor may be at most ",
                              kLargestMagnitude, " in size; the scale is left out");
                m = Matrix::identity();
            }
        } else {
            break;  // the first child directive (or "#group_end") stays in the stream
        }
        acc = acc * m;
    }
    return acc;
}

Ray Group::localRay(const Ray& ray) const {
    Ray local;
    local.setOrigin(inverseTransform_.transformPoint(ray.origin));
    local.setDirection(inverseTransform_.transformVector(ray.direction));
    return local;
}

double Group::intersect(Intersection& rec) const {
    if (this == &rayFile_->root()) QV_COUNT_RAY(traced);
    return nearestHit(rec);
}

double Group::nearestHit(Intersection& rec) const {
    if (rec.differential != nullptr) return nearestHitCarrying(rec);
    return nearestHitIn(rec, nullptr);
}

double Group::nearestHitCarrying(Intersection& rec) const {
    // The ray's neighbours go into the frame with it; the record handed back
    // keeps the caller's.
    const RayDifferential* const differential = rec.differential;
    RayDifferential local;
    local.xOrigin = inverseTransform_.transformPoint(differential->xOrigin);
    local.xDirection = inverseTransform_.transformVector(differential->xDirection);
    local.yOrigin = inverseTransform_.transformPoint(differential->yOrigin);
    local.yDirection = inverseTransform_.transformVector(differential->yDirection);
    local.unbounded = differential->unbounded;
    const double t = nearestHitIn(rec, &local);
    rec.differential = differential;
    return t;
}

inline double Group::nearestHitIn(Intersection& rec, const RayDifferential* differential) const {
    double best = -1.0;
    // Plain assignment keeps the caller's ray exactly as it was.
    Ray saved;
    saved = rec.ray;

    Intersection local;
    local.ray = localRay(rec.ray);
    local.differential = differential;

    // Same hit and record as the scan below, fewer children tested.
    const bool traced = bvh_ != nullptr && groupAcceleration() && bvh_->intersect(children_, local, rec, best);
    if (!traced) {
        for (const std::unique_ptr<ShapeGroup>& child : children_) {
            const double t = child->intersect(local);
            // Strictly nearer only: of two hits at the same distance the earlier
            // child keeps the record.
            if (t >= 0.0 && (best < 0.0 || t < best)) {
                best = t;
                rec = local;
            }
        }
    }
    if (best < 0.0) return -1.0;

    rec.hitPoint = transform_.transformPoint(rec.hitPoint);
    rec.normal = normalTransform_.transformVector(rec.normal);
    rec.normal.normalize();
    rec.ray = saved;
    return Vector3(saved.origin, rec.hitPoint).length();
}

namespace {

// A value strictly inside the window (near, far), far possibly infinite.
double insideWindow(double near, double far) {
    if (std::isinf(far)) return std::fabs(near) * 2 + 1;
    return near * 0.5 + far * 0.5;
}

}  // namespace

double Group::occluderDistance(Intersection& rec, double near, double far) const {
    BlockerHint none;
    return occluderDistanceWith(rec, near, far, none);
}

double Group::occluderDistanceWith(Intersection& rec, double near, double far, BlockerHint& hint) const {
    if (this == &rayFile_->root()) QV_COUNT_RAY(shadow);
    if (!shadowShortcuts() || !groupAcceleration() || !shadowFrame_ ||
        (bvh_ == nullptr && shadowChildren_.size() != children_.size()) || std::isnan(near) || std::isnan(far) ||
        !(near < far) || std::isinf(near))
        return nearestHit(rec);

    // The children see the ray nearestHit hands them, so that each answers
    // for the very ray of the exact test; the caller's ray is put back
    // before any return.
    Ray saved;
    saved = rec.ray;
    // localRay's steps, written straight into the record.
    rec.ray.setOrigin(inverseTransform_.transformPoint(saved.origin));
    rec.ray.setDirection(inverseTransform_.transformVector(saved.direction));
    ShadowWindow window;
    ScanAnswer answer = ScanAnswer::Undecided;
    double blocker = -1.0;
    if (shadowWindow(saved, rec.ray, near, far, window)) {
        const int count = static_cast<int>(children_.size());
        // Below some dozens of children a hierarchy's walk costs about what a
        // wrong guess does (most rays are not blocked): the hint is left out.
        constexpr int kMinHinted = 32;
        const bool hinted = bvh_ == nullptr || count >= kMinHinted;
        const int named = hinted && hint.child >= 0 && hint.child < count ? hint.child : -1;
        int index = -1;
        if (bvh_ != nullptr) {
            // The hierarchy tries the named child itself, with the ray set up once.
            answer = fromBvh(static_cast<int>(bvh_->shadow(children_, rec, window.nearCut, window.farLow,
                                                           window.farHigh, blocker, index, named)));
        } else {
            if (named >= 0) answer = hintedShadow(rec, window, named, blocker);
            if (answer == ScanAnswer::Blocked)
                index = named;
            else
                answer = scanShadow(rec, window, blocker, index);
        }
        if (answer == ScanAnswer::Blocked) hint.child = index;
    }
    rec.ray = saved;
    switch (answer) {
        case ScanAnswer::Blocked:
            // A blocker lies inside (nearCut, farLow), so inside the
            // caller's window too when the frame is the caller's.
            return identity_ ? blocker : insideWindow(near, far);
        case ScanAnswer::Clear:
            return -1.0;
        case ScanAnswer::Undecided:
            break;
    }
    return nearestHit(rec);
}

Group::ScanAnswer Group::fromBvh(int answer) {
    switch (static_cast<Bvh::Shadow>(answer)) {
        case Bvh::Shadow::Blocked:
            return ScanAnswer::Blocked;
        case Bvh::Shadow::Clear:
            return ScanAnswer::Clear;
        case Bvh::Shadow::Undecided:
            break;
    }
    return ScanAnswer::Undecided;
}

bool Group::shadowWindow(const Ray& ray, const Ray& local, double near, double far, ShadowWindow& window) const {
    // The early answer compares the children's distances with the window,
    // carried into the group's frame with margins that cover many times
    // over the rounding between a child's distance and the length the
    // exact test returns (see nearestHit): 1e-9 of the distance (times
    // perDistance) and of the scale of the numbers involved.
    constexpr double kMargin = 1e-9;
    double scale = 1.0;
    for (int a = 0; a < 3; ++a) scale = std::max(scale, std::fabs(ray.origin[a]));
    if (identity_) {
        window.nearCut = near + kMargin * (std::fabs(near) + scale);
        // An infinite far (no upper limit) stays as it is.
        const double farMargin = std::isfinite(far) ? kMargin * (std::fabs(far) + scale) : 0.0;
        window.farLow = far - farMargin;
        window.farHigh = far + farMargin;
        return true;
    }
    // The group's distances over the children's, to rounding.
    const double stretch = transform_.transformVector(local.direction).length();
    double origin = 0.0;
    for (int a = 0; a < 3; ++a) origin = std::max(origin, std::fabs(local.origin[a]));
    scale += translationNorm_ + linearNorm_ * origin;
    const double perDistance = 1.0 + linearNorm_ / stretch;
    if (!(stretch > 0.0) || !std::isfinite(stretch) || !std::isfinite(scale) || !std::isfinite(perDistance))
        return false;
    auto margin = [&](double x) { return kMargin * (std::fabs(x) * perDistance + scale); };
    window.nearCut = (near + margin(near)) / stretch;
    // An infinite far (no upper limit) stays as it is.
    window.farLow = std::isfinite(far) ? (far - margin(far)) / stretch : far;
    window.farHigh = std::isfinite(far) ? (far + margin(far)) / stretch : far;
    return true;
}

Group::ScanAnswer Group::hintedShadow(Intersection& scratch, const ShadowWindow& window, int index,
                                      double& blocker) const {
    const double v = children_[index]->occluderDistance(scratch, window.nearCut, window.farLow);
    if (!(v > window.nearCut && (v < window.farLow || std::isinf(window.farLow)))) return ScanAnswer::Undecided;
    // The child's hits lie beyond nearCut; the others must too.
    if (scanNearHit(scratch, window.nearCut, 0, index)) return ScanAnswer::Undecided;
    blocker = v;
    return ScanAnswer::Blocked;
}

bool Group::scanNearHit(Intersection& scratch, double nearCut, std::size_t first, int skip) const {
    const Ray& ray = scratch.ray;
    const double o[3] = {ray.origin[0], ray.origin[1], ray.origin[2]};
    const double d[3] = {ray.direction[0], ray.direction[1], ray.direction[2]};
    // The window just beyond nearCut asks each child for its distance there.
    const double justBeyond = std::nextafter(nearCut, HUGE_VAL);
    for (std::size_t i = first; i < children_.size(); ++i) {
        if (static_cast<int>(i) == skip) continue;
        const ShadowChild& child = shadowChildren_[i];
        if (!child.cheap && !child.bounds.mayMeet(o, d, 0.0, nearCut)) continue;
        const double v = children_[i]->occluderDistance(scratch, nearCut, justBeyond);
        if (v >= 0.0 && v <= nearCut) return true;
    }
    return false;
}

Group::ScanAnswer Group::scanShadow(Intersection& scratch, const ShadowWindow& window, double& blocker,
                                    int& blockerIndex) const {
    const double nearCut = window.nearCut;
    const double farLow = window.farLow;
    const double farHigh = window.farHigh;
    const Ray& ray = scratch.ray;
    const double o[3] = {ray.origin[0], ray.origin[1], ray.origin[2]};
    const double d[3] = {ray.direction[0], ray.direction[1], ray.direction[2]};
    const bool farOpen = std::isinf(farLow);
    const std::size_t count = children_.size();
    bool unsure = false;
    for (std::size_t i = 0; i < count; ++i) {
        const ShadowChild& child = shadowChildren_[i];
        // A child whose box the ray does not reach before farHigh is hit
        // nowhere that matters.
        if (!child.cheap && !child.bounds.mayMeet(o, d, 0.0, farHigh)) continue;
        const double v = children_[i]->occluderDistance(scratch, nearCut, farLow);
        if (v > nearCut && (v < farLow || farOpen)) {
            // The children after the blocker may still hold a hit at or
            // before nearCut; those before it were seen to hold none.
            if (scanNearHit(scratch, nearCut, i + 1, -1)) return ScanAnswer::Undecided;
            blocker = v;
            blockerIndex = static_cast<int>(i);
            return ScanAnswer::Blocked;
        }
        // A hit at or before nearCut may leave the light visible whatever
        // lies beyond: the exact test decides.
        if (v >= 0.0 && v <= nearCut) return ScanAnswer::Undecided;
        if (farOpen) continue;
        if (v >= farLow && v < farHigh) unsure = true;
        // A miss from a group may stand for a hit beyond farLow.
        if (v < 0.0 && !child.exact && child.bounds.mayMeet(o, d, farLow, farHigh)) unsure = true;
    }
    return unsure ? ScanAnswer::Undecided : ScanAnswer::Clear;
}

void Group::measureFrame() {
    shadowFrame_ = false;
    linearNorm_ = 1.0;
    translationNorm_ = 0.0;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            if (!std::isfinite(transform_(r, c)) || !std::isfinite(inverseTransform_(r, c))) return;
    if (transform_(3, 0) != 0.0 || transform_(3, 1) != 0.0 || transform_(3, 2) != 0.0 || transform_(3, 3) != 1.0)
        return;
    double norm = 0.0;
    double inverseNorm = 0.0;
    double translation = 0.0;
    for (int r = 0; r < 3; ++r) {
        double row = 0.0;
        double inverseRow = 0.0;
        for (int c = 0; c < 3; ++c) {
            row += std::fabs(transform_(r, c));
            inverseRow += std::fabs(inverseTransform_(r, c));
        }
        norm = std::max(norm, row);
        inverseNorm = std::max(inverseNorm, inverseRow);
        translation = std::max(translation, std::fabs(transform_(r, 3)));
    }
    constexpr double kMaxCondition = 1e4;
    if (!(norm > 0.0) || !(norm * inverseNorm <= kMaxCondition)) return;
    shadowFrame_ = true;
    linearNorm_ = norm;
    translationNorm_ = translation;
}

int Group::linkDepth() { return walk.depth; }

std::int64_t Group::placedNodes() { return walk.placed; }

bool Group::linkRefused() { return walk.refused; }

void Group::failAgain(bool refused) {
    walk.refused = walk.refused || refused;
    walk.repeated = true;
}

bool Group::repeatedFailure() { return walk.repeated; }

bool Group::addPlacedNodes(std::int64_t count) {
    if (walk.calls == 0) return true;  // an instance linked on its own, outside a link step
    walk.placed += count;
    if (walk.placed <= kMaxPlacedNodes) return true;
    refuseLink("macro and ray-file instances place more than " + std::to_string(kMaxPlacedNodes) + " nodes");
    return false;
}

Group::Placement::Placement() { ++walk.placements; }

Group::Placement::~Placement() { --walk.placements; }

int Group::makeLinks(SceneLinks& scene) {
    bvh_.reset();
    childBounds_ = Bounds::unbounded();
    shadowChildren_.clear();
    shadowFrame_ = false;
    // The reader's limit counts the groups inside a scene, not its root.
    const LinkLevel level(this != &rayFile_->root());
    if (walk.depth > kMaxDepth) {
        refuseLink("groups nested deeper than " + std::to_string(kMaxDepth) +
                   " levels through macro and ray-file instances");
        return -1;
    }
    if (walk.placements > 0 && !addPlacedNodes(static_cast<std::int64_t>(children_.size()))) return -1;
    for (const std::unique_ptr<ShapeGroup>& child : children_) {
        linkingAt(child->place());
        if (child->makeLinks(scene) == -1) return -1;
    }
    // Materials and instance targets are known now, and with them the
    // children's bounds and whether their order matters.
    childBounds_ = Bounds::empty();
    for (const std::unique_ptr<ShapeGroup>& child : children_) childBounds_.extend(nodeBounds(*child));
    if (Bvh::wanted(children_)) bvh_ = Bvh::build(children_);
    identity_ = isIdentity(transform_) && isIdentity(inverseTransform_);
    shadowChildren_.clear();
    if (bvh_ == nullptr) {
        shadowChildren_.reserve(children_.size());
        for (const std::unique_ptr<ShapeGroup>& child : children_) {
            const ShapeGroup& node = *child;
            const bool cheap = Sphere::of(node) != nullptr || typeid(node) == typeid(Box) ||
                               typeid(node) == typeid(Plane) || typeid(node) == typeid(Triangle);
            shadowChildren_.push_back(
                {nodeBounds(node).padded(), dynamic_cast<const Shape*>(&node) != nullptr, cheap});
        }
    }
    measureFrame();
    return 0;
}

std::ostream& Group::write(std::ostream& out) const {
    out << "#group_begin ";
    if (!name_.empty()) out << "-n " << name_;
    out << " --\n";
    writeMatrix(out, transform_);
    out << "\n";
    for (const std::unique_ptr<ShapeGroup>& child : children_) {
        child->write(out);
        out << "\n";
    }
    out << "#group_end\n";
    return out;
}
