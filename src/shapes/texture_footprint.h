// The texture footprint of a hit: how far the texture coordinate moves
// from the hit to where the rays through the neighbouring pixels meet the
// surface's tangent plane there, each shape's own coordinate mapping
// evaluated at those two points. Written only when the ray carries its
// neighbours (filtered lookups, -f). Cost per textured hit with them: two
// ray-plane intersections and two more evaluations of the mapping; nothing
// allocated.
#pragma once

#include "math/tuple.h"
#include "model/intersection.h"
#include "model/ray_differential.h"

// The footprint from the hit's texture coordinate (rec.texCoord, already
// written) and texCoordAt, which maps a point of the tangent plane to its
// texture coordinate. With aroundAxis the coordinates go once round the
// shape (a sphere's or a cylinder's angle), so the moves are taken the short
// way round. A neighbour that misses the plane gives a footprint wider than
// any texture.
template <class TexCoordAt>
void setTexFootprint(Intersection& rec, const Vector3& normal, const TexCoordAt& texCoordAt,
                     bool aroundAxis = false);

// The texture coordinate at q, a point of the plane of the triangle with
// corner p0 and edges e1, e2 whose corners carry uv0, uv1, uv2.
TexCoord2 planarTexCoord(const Point3& q, const Point3& p0, const Vector3& e1, const Vector3& e2,
                         const TexCoord2& uv0, const TexCoord2& uv1, const TexCoord2& uv2);

namespace texture_footprint_detail {
// The move d along a coordinate that wraps at 1, taken the short way.
double shortWay(double d);
// Marks the record's footprint as wider than any texture.
void setUnbounded(Intersection& rec);
// Whether both moves are numbers below the unbounded footprint's.
bool measurable(const TexCoord2& t);
}  // namespace texture_footprint_detail

// The work of setTexFootprint, kept out of the shapes' intersection code,
// which tests one pointer without filtered lookups.
template <class TexCoordAt>
[[gnu::noinline]] void measureTexFootprint(Intersection& rec, const Vector3& normal, const TexCoordAt& texCoordAt,
                                           bool aroundAxis) {
    using namespace texture_footprint_detail;
    rec.texFootprint = false;
    Point3 atX;
    Point3 atY;
    if (rec.differential->unbounded || !neighbourHits(*rec.differential, rec.hitPoint, normal, atX, atY)) {
        setUnbounded(rec);
        return;
    }
    TexCoord2 dx = texCoordAt(atX) - rec.texCoord;
    TexCoord2 dy = texCoordAt(atY) - rec.texCoord;
    if (aroundAxis) {
        for (int i = 0; i < 2; ++i) {
            dx[i] = shortWay(dx[i]);
            dy[i] = shortWay(dy[i]);
        }
    }
    if (!measurable(dx) || !measurable(dy)) {
        setUnbounded(rec);
        return;
    }
    rec.texMoves = {static_cast<float>(dx[0]), static_cast<float>(dx[1]), static_cast<float>(dy[0]),
                    static_cast<float>(dy[1])};
    rec.texFootprint = true;
}

template <class TexCoordAt>
inline void setTexFootprint(Intersection& rec, const Vector3& normal, const TexCoordAt& texCoordAt, bool aroundAxis) {
    if (rec.differential != nullptr) measureTexFootprint(rec, normal, texCoordAt, aroundAxis);
}
