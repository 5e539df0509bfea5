// Random sample positions that are pure functions of where they are used.
// Every number comes from a counter-based generator: a hash of its key (for
// example the pixel column and row, the sample index and a light index) and
// of its position in the stream. Nothing is shared and nothing depends on
// what was drawn before, so a picture is the same at any thread count and in
// every run.
#pragma once

#include <cstdint>

#include "math/tuple.h"

// The splitmix64 finaliser: scrambles all 64 bits of z into all 64 bits of
// the result, a bijection.
constexpr std::uint64_t mixBits(std::uint64_t z) {
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
}

// The uniform numbers of one key. A stream is two 64-bit words on the stack;
// at(i) depends only on the key and i.
class SampleStream {
public:
    SampleStream(std::uint64_t a, std::uint64_t b, std::uint64_t c, std::uint64_t d);

    // The i-th number of the stream, uniform in [0, 1).
    double at(std::uint64_t i) const;

private:
    std::uint64_t seed_;
};

// A point of the unit square or of the unit disc.
struct SamplePoint2 {
    double x = 0.0;
    double y = 0.0;
};

// The cell `index` of `count` cells of equal area tiling the unit square,
// with (u, v) in [0, 1)^2 placing the point inside it. The cells form
// floor(sqrt(count)) rows, each of equal-width cells; rows hold
// count / rows or one more cells and are as high as their share of the
// area, so a square count gives the regular grid. An index outside
// [0, count) is taken modulo count; a count below 1 is one cell.
SamplePoint2 stratifiedPoint(int index, int count, double u, double v);

// The same cells with their layout worked out once, for drawing many
// points of one count: point(index, u, v) gives stratifiedPoint(index,
// count, u, v) to the last bit.
class StratifiedCells {
public:
    explicit StratifiedCells(int count);
    SamplePoint2 point(int index, double u, double v) const;
    // The index of the cell that holds the point (x, y) of the unit square
    // (points outside it are taken to the nearest cell).
    int cellAt(double x, double y) const;
    int count() const { return count_; }

private:
    int count_ = 1;
    int narrow_ = 1;     // cells in a row of the short kind
    int wideCells_ = 0;  // cells in the rows that hold one cell more, which come first
};

// Where `index` of [0, count) goes under a shuffle of [0, count) chosen by
// seed: each seed gives a permutation, found without any table by a
// bijection of the next power of two's range, applied again while it lands
// at count or above. Pairs two stratifications without lining their cells
// up. An index outside [0, count) is taken modulo count; a count below 1 is
// one place.
int shuffledIndex(int index, int count, std::uint32_t seed);

// Maps the unit square onto the unit disc, keeping areas in proportion and
// neighbouring cells neighbours (the concentric mapping), so stratified
// squares give stratified discs.
SamplePoint2 squareToDisc(const SamplePoint2& p);

// Two unit vectors that make a right-handed orthonormal frame with the unit
// vector w.
struct OrthonormalFrame {
    Vector3 u;
    Vector3 v;
};
OrthonormalFrame frameAround(const Vector3& w);

// The point of the disc of `radius` centred on `centre` and spanned by the
// frame, at the position p of the unit disc.
Point3 discPoint(const Point3& centre, const OrthonormalFrame& frame, double radius, const SamplePoint2& p);

// A unit direction in the cone around the unit vector `axis` (with `frame`
// its frameAround) whose half-angle has cosine `cosHalfAngle`, for a point p
// of the unit square; uniform square points give directions spread evenly
// over the cone's solid angle.
Vector3 conePoint(const Vector3& axis, const OrthonormalFrame& frame, double cosHalfAngle, const SamplePoint2& p);
