// Axis-aligned bounds of scene-tree nodes, used to skip whole sets of
// children that a ray cannot reach. A bound is conservative: every point the
// node's own intersection test can report lies inside it.
#pragma once

#include <array>

class Matrix;
class ShapeGroup;

struct Bounds {
    // Empty: the node is never hit (an unlinked shape or instance, a group
    // without children). Unbounded: no finite box is known for the node, so
    // it must always be tested.
    enum class Kind { Empty, Finite, Unbounded };

    Kind kind = Kind::Empty;
    std::array<double, 3> lo{};
    std::array<double, 3> hi{};

    static Bounds empty() { return Bounds{}; }
    static Bounds unbounded() {
        Bounds b;
        b.kind = Kind::Unbounded;
        return b;
    }
    // The box spanned by the two corners (in any order); unbounded when a
    // coordinate is not a finite number.
    static Bounds box(const std::array<double, 3>& a, const std::array<double, 3>& b);

    bool isEmpty() const { return kind == Kind::Empty; }
    bool isFinite() const { return kind == Kind::Finite; }
    bool isUnbounded() const { return kind == Kind::Unbounded; }

    // Grows this bound to hold other as well.
    void extend(const Bounds& other);
    // Grows a finite box by a margin relative to its size and position plus a
    // small absolute one, so that rounding in the shapes' tests and in the
    // slab test never puts an accepted hit outside it.
    Bounds padded() const;

    // False only when no point o + d t with t0 <= t <= t1 lies in the box
    // (slabMayMeet); false for an empty bound, true for an unbounded one.
    bool mayMeet(const double o[3], const double d[3], double t0, double t1) const;
};

// The bounds of node in the frame of the group that holds it. Shapes use
// their geometry, groups their children's bounds carried through the group's
// transform, instances the group they are linked to.
Bounds nodeBounds(const ShapeGroup& node);

// The box around the eight corners of b carried through the affine part of m
// (its upper three rows).
Bounds transformBounds(const Bounds& b, const Matrix& m);
