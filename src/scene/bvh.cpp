// Building and tracing the hierarchy over a group's children.
#include "scene/bvh.h"

#include <cmath>
#include <vector>

#include "model/allowed_threads.h"
#include "model/material.h"
#include "model/shape.h"
#include "model/shape_group.h"
#include "shapes/sphere.h"
#include "shapes/mesh.h"
#include "shapes/triangle.h"

namespace {

bool accelerationOn = true;
bool shortcutsOn = true;
std::size_t minChildren = 12;

// Whether node leaves a stale texture coordinate for shading: a linked shape
// with a textured material that writes texture coordinates only when asked
// to (every shape but the triangle, which writes one whenever its material
// has a texture, and the mesh, which writes one on every hit). Nodes of
// unknown kind count as unsafe.
bool leavesTexCoordStale(const ShapeGroup& node) {
    const Sphere* const sphere = Sphere::of(node);
    const auto* shape = sphere != nullptr ? sphere : dynamic_cast<const Shape*>(&node);
    if (shape == nullptr) return false;  // groups and instances
    if (shape->material() == nullptr) return false;  // never hit
    if (!shape->material()->hasTexture()) return false;
    if (dynamic_cast<const Triangle*>(shape) != nullptr) return false;
    if (dynamic_cast<const Mesh*>(shape) != nullptr) return false;
    return !(shape->textured() || shape->bumpMapped());
}

WideBvh::Triple triple(const Point3& p) { return {p[0], p[1], p[2]}; }
WideBvh::Triple triple(const Vector3& v) { return {v[0], v[1], v[2]}; }

}  // namespace

void setGroupAcceleration(bool on) { accelerationOn = on; }
bool groupAcceleration() { return accelerationOn; }
void setShadowShortcuts(bool on) { shortcutsOn = on; }
bool shadowShortcuts() { return shortcutsOn; }
void setMinAcceleratedChildren(std::size_t count) { minChildren = count; }
std::size_t minAcceleratedChildren() { return minChildren; }

bool Bvh::wanted(const Children& children) {
    if (children.size() >= minChildren) return true;
    constexpr std::size_t kMinSpheres = 4;
    if (children.size() < kMinSpheres) return false;
    for (const std::unique_ptr<ShapeGroup>& child : children) {
        const Sphere* const sphere = Sphere::of(*child);
        if (sphere == nullptr || !sphere->distanceIsPlain()) return false;
    }
    return true;
}

bool Bvh::orderSafe(const Children& children) {
    for (const std::unique_ptr<ShapeGroup>& child : children)
        if (leavesTexCoordStale(*child)) return false;
    return true;
}

bool Bvh::canTrace(const Ray& ray) {
    WideBvh::RayData data;
    return WideBvh::prepare(triple(ray.origin), triple(ray.direction), data);
}

std::unique_ptr<Bvh> Bvh::build(const Children& children) {
    if (!orderSafe(children)) return nullptr;
    auto bvh = std::unique_ptr<Bvh>(new Bvh());
    bvh->tree_.reserve(children.size());
    int finite = 0;
    for (int i = 0; i < static_cast<int>(children.size()); ++i) {
        const Bounds b = nodeBounds(*children[i]).padded();
        if (b.isEmpty()) continue;  // never hit: leaving it out changes nothing
        if (b.isUnbounded()) {
            bvh->unbounded_.push_back(i);
            continue;
        }
        bvh->tree_.add(b.lo, b.hi, i);
        ++finite;
    }
    bvh->boxOf_.assign(children.size(), -1);
    for (std::size_t i = 0; i < children.size(); ++i) {
        if (dynamic_cast<const Shape*>(children[i].get()) != nullptr) continue;
        bvh->boxOf_[i] = static_cast<int>(bvh->boxes_.size());
        bvh->boxes_.push_back(nodeBounds(*children[i]).padded());
    }
    if (finite < 2) return nullptr;
    reserveThreadStacks();  // a large tree is built on worker threads
    bvh->tree_.build(allowedThreads());
    if (bvh->tree_.empty()) return nullptr;
    bvh->unbounded_.shrink_to_fit();
    const int slots = static_cast<int>(bvh->tree_.primitiveCount());
    bvh->slots_.resize(slots);
    // Filled in the children's order, which is the order they lie in memory,
    // rather than in slot order, which would visit them at random.
    std::vector<int>& slotOf = bvh->slotOf_;
    slotOf.assign(children.size(), -1);
    for (int slot = 0; slot < slots; ++slot) slotOf[bvh->tree_.idAt(slot)] = slot;
    for (std::size_t child = 0; child < children.size(); ++child) {
        const int slot = slotOf[child];
        if (slot < 0) continue;
        Slot& s = bvh->slots_[slot];
        const Sphere* const sphere = Sphere::of(*children[child]);
        if (sphere != nullptr && sphere->distanceIsPlain()) {
            for (int a = 0; a < 3; ++a) s.center[a] = sphere->center()[a];
            s.radius = sphere->radius();
            s.material = sphere->recordIsPlain() ? sphere->material() : nullptr;
        } else {
            s.center[0] = s.center[1] = s.center[2] = std::nan("");
            s.radius = 0;
            s.material = nullptr;
        }
    }
    return bvh;
}

// A ray's origin and direction as plain numbers, for the spheres' tests.
struct Bvh::PlainRay {
    double origin[3];
    double direction[3];
    double a;   // the direction's squared length, as the sphere test takes it
    bool unit;  // the direction is of unit length (to rounding), as the quick miss test needs
    explicit PlainRay(const Ray& ray) {
        for (int i = 0; i < 3; ++i) {
            origin[i] = ray.origin[i];
            direction[i] = ray.direction[i];
        }
        a = Sphere::squaredLength(direction);
        unit = std::fabs(a - 1.0) < 1e-12;
    }
    // Whether the hit at t lands on the point c exactly, as intersect computes it.
    bool landsOn(double t, const double c[3]) const {
        return origin[0] + direction[0] * t == c[0] && origin[1] + direction[1] * t == c[1] &&
               origin[2] + direction[2] * t == c[2];
    }
};

namespace {

// The distance Sphere::intersect returns for the sphere (center, radius),
// or not a number when the sphere's own test must run: a hit on the centre
// itself, where that test prints its message.
[[gnu::always_inline]] inline double sphereDistance(const double center[3], double radius, const Bvh::PlainRay& ray) {
    if (ray.unit && Sphere::surelyMissed(center, radius, ray.origin, ray.direction)) return -1.0;
    const double t = Sphere::nearestRoot(center, radius, ray.origin, ray.direction, ray.a);
    if (t >= 0 && ray.landsOn(t, center)) return std::nan("");
    return t;
}

}  // namespace

bool Bvh::intersect(const Children& children, Intersection& local, Intersection& rec, double& t) const {
    WideBvh::RayData ray;
    if (!WideBvh::prepare(triple(local.ray.origin), triple(local.ray.direction), ray)) return false;

    // Spheres give their distance alone; other children fill local, which
    // is copied out whenever one becomes the best. The winner's record is
    // filled at the end if it has not been yet.
    bool lastFilled = false;
    bool winnerFilled = false;
    const PlainRay plain(local.ray);
    auto test = [&](int index, int slot) {
        if (slot >= 0 && !std::isnan(slots_[slot].center[0])) {
            const double d = sphereDistance(slots_[slot].center, slots_[slot].radius, plain);
            lastFilled = std::isnan(d);
            if (!lastFilled) return d;
        }
        lastFilled = true;
        return children[index]->intersect(local);
    };
    auto improved = [&](int, double) {
        winnerFilled = lastFilled;
        if (lastFilled) rec = local;
    };

    WideBvh::Hit best;
    for (const int index : unbounded_) {
        const double d = test(index, -1);
        if (d >= 0.0 && (best.id < 0 || d < best.t)) {
            best.id = index;
            best.t = d;
            improved(index, d);
        }
    }
    best = tree_.nearest(ray, test, improved, best);
    if (best.id >= 0 && !winnerFilled) {
        const Slot* s = best.slot >= 0 ? &slots_[best.slot] : nullptr;
        if (s != nullptr && s->material != nullptr) {
            // A plain sphere: its record from the copy, without touching the child.
            Sphere::fillHit(Point3(s->center[0], s->center[1], s->center[2]), s->material, best.t, local);
        } else {
            children[best.id]->intersect(local);
        }
        rec = local;
    }
    t = best.t;
    return true;
}

bool Bvh::nearHit(const Children& children, Intersection& scratch, const WideBvh::RayData& ray,
                  const PlainRay& plain, double nearCut) const {
    // The window just beyond nearCut asks each child for its distance there.
    const double justBeyond = std::nextafter(nearCut, HUGE_VAL);
    auto near = [&](int index, int slot) {
        if (slot >= 0 && !std::isnan(slots_[slot].center[0])) {
            const double d = sphereDistance(slots_[slot].center, slots_[slot].radius, plain);
            if (!std::isnan(d)) return d >= 0.0 && d <= nearCut;
        }
        const double d = children[index]->occluderDistance(scratch, nearCut, justBeyond);
        return d >= 0.0 && d <= nearCut;
    };
    for (const int index : unbounded_)
        if (near(index, -1)) return true;
    return tree_.any(ray, nearCut, near);
}

Bvh::Shadow Bvh::shadow(const Children& children, Intersection& scratch, double nearCut, double farLow,
                        double farHigh, double& blocker, int& blockerIndex, int named) const {
    const Ray& localRay = scratch.ray;
    WideBvh::RayData ray;
    if (!WideBvh::prepare(triple(localRay.origin), triple(localRay.direction), ray)) return Shadow::Undecided;

    const PlainRay plain(localRay);
    const bool farOpen = std::isinf(farLow);
    // A child's answer for the window (nearCut, farLow): its distance, or
    // inside the window, or (a group or instance only) a miss for a hit at
    // or beyond farLow.
    auto distanceOf = [&](int index, int slot, double far) {
        if (slot >= 0 && !std::isnan(slots_[slot].center[0])) {
            const double d = sphereDistance(slots_[slot].center, slots_[slot].radius, plain);
            if (!std::isnan(d)) return d;
        }
        return children[index]->occluderDistance(scratch, nearCut, far);
    };

    // One walk over the whole window [0, farHigh]: the first blocker inside
    // it decides once nothing is hit at or before nearCut. From the blocker
    // on, the same walk goes on over the boxes that begin at or before
    // nearCut only (the limit drops to nearCut), asking each child for its
    // distance just beyond it; a hit at or before nearCut, or near the far
    // end, leaves the answer to the exact test.
    if (named >= 0) {
        const double d = distanceOf(named, slotOf_[named], farLow);
        if (d > nearCut && (d < farLow || farOpen) && !nearHit(children, scratch, ray, plain, nearCut)) {
            blocker = d;
            blockerIndex = named;
            return Shadow::Blocked;
        }
    }
    double justBeyond = nearCut;  // set once a blocker is found
    bool blocked = false;
    bool nearFound = false;
    bool unsure = false;
    double limit = farHigh;
    auto visit = [&](int index, int slot) {
        if (blocked) {
            const double d = distanceOf(index, slot, justBeyond);
            nearFound = d >= 0.0 && d <= nearCut;
            return nearFound;
        }
        const double d = distanceOf(index, slot, farLow);
        if (d > nearCut && (d < farLow || farOpen)) {
            blocker = d;
            blockerIndex = index;
            blocked = true;
            limit = nearCut;
            justBeyond = std::nextafter(nearCut, HUGE_VAL);
            return false;
        }
        if (d >= 0.0 && d <= nearCut) nearFound = true;
        if (d >= farLow && d < farHigh) unsure = true;
        // A miss from a group may stand for a hit beyond farLow.
        if (d < 0.0 && !farOpen && boxOf_[index] >= 0 &&
            boxes_[boxOf_[index]].mayMeet(plain.origin, plain.direction, farLow, farHigh))
            unsure = true;
        // A hit at or before nearCut settles nothing; the walk stops there.
        return nearFound;
    };
    for (const int index : unbounded_)
        if (visit(index, -1)) break;
    if (!nearFound) tree_.anyWithin(ray, [&] { return limit; }, visit);
    if (nearFound || !blocked) return nearFound || unsure ? Shadow::Undecided : Shadow::Clear;
    return Shadow::Blocked;
}
