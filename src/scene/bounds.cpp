// Bounds of the primitive shapes, of groups and of instances.
#include "scene/bounds.h"

#include <algorithm>
#include <cmath>

#include "math/matrix.h"
#include "math/slab.h"
#include "scene/group.h"
#include "scene/instance.h"
#include "shapes/box.h"
#include "shapes/cone.h"
#include "shapes/cylinder.h"
#include "shapes/mesh.h"
#include "shapes/plane.h"
#include "shapes/sphere.h"
#include "shapes/torus.h"
#include "shapes/triangle.h"

namespace {

// Margins of padded(): relative to the box's largest edge, relative to its
// largest coordinate, and absolute.
constexpr double kPadRelativeSize = 1e-6;
constexpr double kPadRelativePosition = 1e-9;
constexpr double kPadAbsolute = 1e-9;

// A group's transform is trusted for bounds only when its inverse undoes it
// to within this and its condition stays below kMaxCondition; otherwise the
// hit points it carries out need not lie near the ray, and the group is
// always tested.
constexpr double kInverseTolerance = 1e-12;
constexpr double kMaxCondition = 1e6;

using Triple = std::array<double, 3>;

Triple triple(const Point3& p) { return {p[0], p[1], p[2]}; }

Bounds boundsAround(const Point3& center, double rx, double ry, double zLow, double zHigh) {
    return Bounds::box({center[0] - rx, center[1] - ry, center[2] + zLow},
                       {center[0] + rx, center[1] + ry, center[2] + zHigh});
}

// The box of a shape standing on its base centre along +z (cylinder, cone).
Bounds axialBounds(const Point3& base, double radius, double height) {
    const double r = std::fabs(radius);
    return boundsAround(base, r, r, std::min(0.0, height), std::max(0.0, height));
}

Bounds shapeBounds(const Shape& shape) {
    // An unlinked shape answers every ray with a miss.
    if (shape.material() == nullptr) return Bounds::empty();
    if (const Sphere* s = Sphere::of(shape)) {
        const double r = std::fabs(s->radius());
        return boundsAround(s->center(), r, r, -r, r);
    }
    if (const auto* b = dynamic_cast<const Box*>(&shape)) {
        const Vector3& size = b->size();
        const double hz = std::fabs(size[2]) / 2;
        return boundsAround(b->center(), std::fabs(size[0]) / 2, std::fabs(size[1]) / 2, -hz, hz);
    }
    if (const auto* t = dynamic_cast<const Triangle*>(&shape)) {
        Bounds result = Bounds::box(triple(t->vertex(0)), triple(t->vertex(1)));
        result.extend(Bounds::box(triple(t->vertex(2)), triple(t->vertex(2))));
        return result;
    }
    if (const auto* m = dynamic_cast<const Mesh*>(&shape)) {
        Triple lo;
        Triple hi;
        if (!m->bounds(lo, hi)) return Bounds::empty();  // a mesh without triangles is never hit
        return Bounds::box(lo, hi);
    }
    if (const auto* c = dynamic_cast<const Cylinder*>(&shape)) return axialBounds(c->center(), c->radius(), c->height());
    if (const auto* c = dynamic_cast<const Cone*>(&shape)) return axialBounds(c->center(), c->radius(), c->height());
    // A plane reaches to infinity: no box holds it, so it is always tested.
    if (dynamic_cast<const Plane*>(&shape) != nullptr) return Bounds::unbounded();
    // The torus's closed-form quartic roots carry no accuracy guarantee, so
    // the points it reports need not lie inside its geometric box: it is
    // always tested. Unknown shapes are treated alike.
    return Bounds::unbounded();
}

// The largest absolute element of the upper-left 3 x 3 block.
double linearNorm(const Matrix& m) {
    double norm = 0;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) norm = std::max(norm, std::fabs(m(r, c)));
    return norm;
}

// Whether inverse undoes m as the rays see it: both are applied through
// their upper three rows only, so the check composes those affine maps.
bool trustedTransform(const Matrix& m, const Matrix& inverse) {
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 4; ++c) {
            double v = c == 3 ? m(r, 3) : 0.0;
            for (int k = 0; k < 3; ++k) v += m(r, k) * inverse(k, c);
            const double expected = r == c ? 1.0 : 0.0;
            if (!(std::fabs(v - expected) <= kInverseTolerance * (1.0 + std::fabs(m(r, 3))))) return false;
        }
    }
    return linearNorm(m) * linearNorm(inverse) <= kMaxCondition;
}

Bounds groupBounds(const Group& group) {
    const Bounds& inner = group.childBounds();
    if (!inner.isFinite()) return inner;
    if (!trustedTransform(group.transform(), group.inverseTransform())) return Bounds::unbounded();
    return transformBounds(inner, group.transform());
}

}  // namespace

Bounds Bounds::box(const Triple& a, const Triple& b) {
    Bounds result;
    result.kind = Kind::Finite;
    for (int i = 0; i < 3; ++i) {
        if (!std::isfinite(a[i]) || !std::isfinite(b[i])) return unbounded();
        result.lo[i] = std::min(a[i], b[i]);
        result.hi[i] = std::max(a[i], b[i]);
    }
    return result;
}

void Bounds::extend(const Bounds& other) {
    if (other.isEmpty() || isUnbounded()) return;
    if (other.isUnbounded() || isEmpty()) {
        *this = other;
        return;
    }
    for (int i = 0; i < 3; ++i) {
        lo[i] = std::min(lo[i], other.lo[i]);
        hi[i] = std::max(hi[i], other.hi[i]);
    }
}

Bounds Bounds::padded() const {
    if (!isFinite()) return *this;
    double size = 0;
    double position = 0;
    for (int i = 0; i < 3; ++i) {
        size = std::max(size, hi[i] - lo[i]);
        position = std::max({position, std::fabs(lo[i]), std::fabs(hi[i])});
    }
    const double pad = kPadRelativeSize * size + kPadRelativePosition * position + kPadAbsolute;
    Bounds result = *this;
    for (int i = 0; i < 3; ++i) {
        result.lo[i] -= pad;
        result.hi[i] += pad;
        // Near the end of the number range the margin may overflow.
        if (!std::isfinite(result.lo[i]) || !std::isfinite(result.hi[i])) return unbounded();
    }
    return result;
}

bool Bounds::mayMeet(const double o[3], const double d[3], double t0, double t1) const {
    if (isEmpty()) return false;
    if (isUnbounded()) return true;
    return slabMayMeet(o, d, lo.data(), hi.data(), t0, t1);
}

Bounds transformBounds(const Bounds& b, const Matrix& m) {
    if (!b.isFinite()) return b;
    Bounds result;
    for (int corner = 0; corner < 8; ++corner) {
        const Point3 p((corner & 1) ? b.hi[0] : b.lo[0], (corner & 2) ? b.hi[1] : b.lo[1],
                       (corner & 4) ? b.hi[2] : b.lo[2]);
        const Triple q = triple(m.transformPoint(p));
        result.extend(Bounds::box(q, q));
    }
    return result;
}

Bounds nodeBounds(const ShapeGroup& node) {
    if (const Sphere* sphere = Sphere::of(node)) return shapeBounds(*sphere);
    if (const auto* shape = dynamic_cast<const Shape*>(&node)) return shapeBounds(*shape);
    if (const auto* group = dynamic_cast<const Group*>(&node)) return groupBounds(*group);
    if (const auto* instance = dynamic_cast<const Instance*>(&node))
        return instance->group() != nullptr ? groupBounds(*instance->group()) : Bounds::empty();
    return Bounds::unbounded();
}
