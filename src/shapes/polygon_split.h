// Splitting a polygon of a mesh file into triangles.
//
// The polygon is projected onto the plane of its Newell normal (along the
// normal's largest axis). A polygon without a reflex corner there becomes a
// fan around its first corner; any other is split by ear clipping, which
// follows the fan's order wherever the fan would do: the ear tried first is
// always the corner after the first one left, so a convex run of corners
// gives the fan's triangles. Every triangle keeps the polygon's winding.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class PolygonSplitter {
public:
    // Larger polygons that are not convex stay fans: clipping takes time
    // that grows with the square of the corners. Clipping also stops, and
    // the corners left become a fan, once it has tested about that square
    // of corners against ears (only a polygon that twists over itself gets
    // there).
    static constexpr std::uint32_t kMaxClippedCorners = 1024;

    // Splits the polygon of count corners (position indices into xyz, three
    // floats each) into count - 2 triangles, written to triangles as corner
    // numbers 0 .. count - 1, three per triangle, appended. Returns false
    // when the polygon is not convex but was split as a fan, or partly so
    // (larger than kMaxClippedCorners, or too tangled to clip).
    bool split(const float* xyz, const std::uint32_t* corners, std::uint32_t count, std::vector<std::uint32_t>& triangles);

private:
    void project(const float* xyz, const std::uint32_t* corners);
    // Corner i in the projection.
    void point(std::uint32_t i, double& u, double& v) const;
    void fan(std::uint32_t count, std::vector<std::uint32_t>& triangles) const;
    bool clip(std::uint32_t count, std::vector<std::uint32_t>& triangles);
    // Twice the signed area of corners a, b, c in the projection, positive
    // for a turn the polygon's own way.
    double turn(std::uint32_t a, std::uint32_t b, std::uint32_t c) const;
    // The product of the lengths of edges ab and bc in the projection.
    double edges(std::uint32_t a, std::uint32_t b, std::uint32_t c) const;
    bool convex(std::uint32_t a, std::uint32_t b, std::uint32_t c) const;
    bool isEar(std::uint32_t b);

    const float* xyz_ = nullptr;
    const std::uint32_t* corners_ = nullptr;
    int uAxis_ = 0, vAxis_ = 1;
    double vSign_ = 1;  // -1 mirrors the projection, so that the polygon turns counter-clockwise
    // Reused from polygon to polygon.
    std::vector<std::uint32_t> prev_, next_;  // the ring of corners left
    std::vector<char> removed_, notConvex_;
    std::vector<std::uint32_t> notConvexList_;  // corners that may lie inside an ear
    std::uint64_t workLeft_ = 0;                // corners that may still be tested against ears
};
