// Fan or ear clipping of a polygon in the plane of its Newell normal.
#include "shapes/polygon_split.h"

#include <cmath>

namespace {

// A turn smaller than this share of the product of its two edges' lengths
// counts as straight: rounding of the corners to single precision must not
// make a flat corner reflex, nor a nearly straight one an ear.
constexpr double kStraight = 1e-6;

}  // namespace

void PolygonSplitter::project(const float* xyz, const std::uint32_t* corners) {
    xyz_ = xyz;
    corners_ = corners;
}

bool PolygonSplitter::split(const float* xyz, const std::uint32_t* corners, std::uint32_t count,
                            std::vector<std::uint32_t>& triangles) {
    if (count < 3) return true;
    project(xyz, corners);
    if (count == 3) {
        fan(count, triangles);
        return true;
    }
    // The Newell normal; its largest axis is the one projected away, and its
    // sign there decides which way round the polygon turns.
    double normal[3] = {0, 0, 0};
    for (std::uint32_t i = 0; i < count; ++i) {
        const float* p = xyz + 3 * std::size_t(corners[i]);
        const float* q = xyz + 3 * std::size_t(corners[i + 1 == count ? 0 : i + 1]);
        normal[0] += (double(p[1]) - q[1]) * (double(p[2]) + q[2]);
        normal[1] += (double(p[2]) - q[2]) * (double(p[0]) + q[0]);
        normal[2] += (double(p[0]) - q[0]) * (double(p[1]) + q[1]);
    }
    int axis = 0;
    for (int a = 1; a < 3; ++a)
        if (std::fabs(normal[a]) > std::fabs(normal[axis])) axis = a;
    if (!(std::fabs(normal[axis]) > 0)) {  // no area (or not a number): nothing to split by
        fan(count, triangles);
        return true;
    }
    uAxis_ = (axis + 1) % 3;
    vAxis_ = (axis + 2) % 3;
    vSign_ = normal[axis] > 0 ? 1 : -1;

    bool reflex = false;
    for (std::uint32_t i = 0; i < count && !reflex; ++i) {
        const std::uint32_t before = i == 0 ? count - 1 : i - 1;
        const std::uint32_t after = i + 1 == count ? 0 : i + 1;
        reflex = turn(before, i, after) < -kStraight * edges(before, i, after);
    }
    if (!reflex) {
        fan(count, triangles);
        return true;
    }
    if (count > kMaxClippedCorners) {
        fan(count, triangles);
        return false;
    }
    return clip(count, triangles);
}

void PolygonSplitter::fan(std::uint32_t count, std::vector<std::uint32_t>& triangles) const {
    for (std::uint32_t k = 1; k + 1 < count; ++k) triangles.insert(triangles.end(), {0, k, k + 1});
}

void PolygonSplitter::point(std::uint32_t i, double& u, double& v) const {
    const float* p = xyz_ + 3 * std::size_t(corners_[i]);
    u = p[uAxis_];
    v = vSign_ * double(p[vAxis_]);
}

double PolygonSplitter::turn(std::uint32_t a, std::uint32_t b, std::uint32_t c) const {
    double au = 0, av = 0, bu = 0, bv = 0, cu = 0, cv = 0;
    point(a, au, av);
    point(b, bu, bv);
    point(c, cu, cv);
    return (bu - au) * (cv - bv) - (bv - av) * (cu - bu);
}

double PolygonSplitter::edges(std::uint32_t a, std::uint32_t b, std::uint32_t c) const {
    double au = 0, av = 0, bu = 0, bv = 0, cu = 0, cv = 0;
    point(a, au, av);
    point(b, bu, bv);
    point(c, cu, cv);
    return std::hypot(bu - au, bv - av) * std::hypot(cu - bu, cv - bv);
}

bool PolygonSplitter::convex(std::uint32_t a, std::uint32_t b, std::uint32_t c) const {
    return turn(a, b, c) > kStraight * edges(a, b, c);
}

bool PolygonSplitter::isEar(std::uint32_t b) {
    const std::uint32_t a = prev_[b];
    const std::uint32_t c = next_[b];
    if (!convex(a, b, c)) return false;
    double corner[3][2];
    point(a, corner[0][0], corner[0][1]);
    point(b, corner[1][0], corner[1][1]);
    point(c, corner[2][0], corner[2][1]);
    const auto side = [](const double* p, const double* q, double u, double v) {
        return (q[0] - p[0]) * (v - p[1]) - (q[1] - p[1]) * (u - p[0]);
    };
    // Only a corner that is not convex can lie inside an ear; one on the
    // ear's edge counts as inside, one at the ear's own corners does not.
    for (const std::uint32_t r : notConvexList_) {
        if (removed_[r] || !notConvex_[r] || r == a || r == b || r == c) continue;
        if (workLeft_ > 0) --workLeft_;
        double u = 0, v = 0;
        point(r, u, v);
        bool atCorner = false;
        for (const auto& k : corner) atCorner = atCorner || (k[0] == u && k[1] == v);
        if (atCorner) continue;
        if (side(corner[0], corner[1], u, v) >= 0 && side(corner[1], corner[2], u, v) >= 0 &&
            side(corner[2], corner[0], u, v) >= 0)
            return false;
    }
    return true;
}

bool PolygonSplitter::clip(std::uint32_t count, std::vector<std::uint32_t>& triangles) {
    workLeft_ = std::uint64_t(count) * count + 64 * std::uint64_t(count);
    prev_.resize(count);
    next_.resize(count);
    removed_.assign(count, 0);
    notConvex_.assign(count, 0);
    notConvexList_.clear();
    for (std::uint32_t i = 0; i < count; ++i) {
        prev_[i] = i == 0 ? count - 1 : i - 1;
        next_[i] = i + 1 == count ? 0 : i + 1;
    }
    for (std::uint32_t i = 0; i < count; ++i) {
        if (!convex(prev_[i], i, next_[i])) {
            notConvex_[i] = 1;
            notConvexList_.push_back(i);
        }
    }
    const auto recheck = [&](std::uint32_t i) {
        const bool now = !convex(prev_[i], i, next_[i]);
        if (now && !notConvex_[i]) notConvexList_.push_back(i);
        notConvex_[i] = now ? 1 : 0;
    };

    std::uint32_t head = 0;
    std::uint32_t current = next_[head];
    std::uint32_t left = count;
    std::uint32_t failures = 0;
    while (left > 3) {
        if (workLeft_ == 0) {
            // The corners left, as a fan around the first of them.
            for (std::uint32_t b = next_[head]; next_[b] != head; b = next_[b])
                triangles.insert(triangles.end(), {head, b, next_[b]});
            return false;
        }
        // A polygon that twists over itself may have no ear at all: after a
        // whole round without one, the corner at hand is cut off anyway.
        if (!isEar(current) && ++failures <= left) {
            current = next_[current];
            continue;
        }
        const std::uint32_t a = prev_[current];
        const std::uint32_t c = next_[current];
        triangles.insert(triangles.end(), {a, current, c});
        removed_[current] = 1;
        next_[a] = c;
        prev_[c] = a;
        if (current == head) head = c;
        --left;
        failures = 0;
        recheck(a);
        recheck(c);
        current = a != head ? a : c;
    }
    triangles.insert(triangles.end(), {head, next_[head], next_[next_[head]]});
    return true;
}
