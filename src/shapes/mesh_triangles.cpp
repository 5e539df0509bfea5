// Storage of a mesh's triangles and the watertight ray/triangle test.
#include "shapes/mesh_triangles.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "model/allowed_threads.h"
#include "util/parallel_loop.h"

MeshTriangles::RayFrame::RayFrame(const Ray& ray) {
    const Vector3& d = ray.direction;
    for (int a = 0; a < 3; ++a) {
        origin[a] = ray.origin[a];
        direction[a] = d[a];
    }
    // z is the axis the direction is largest along; x and y follow it
    // cyclically, swapped when the direction points down z so that the
    // winding (and with it the sign of the edge functions) is kept.
    kz = 0;
    if (std::fabs(d[1]) > std::fabs(d[kz])) kz = 1;
    if (std::fabs(d[2]) > std::fabs(d[kz])) kz = 2;
    kx = kz == 2 ? 0 : kz + 1;
    ky = kx == 2 ? 0 : kx + 1;
    if (d[kz] < 0) std::swap(kx, ky);
    // A zero direction gives infinite or undefined shears, and every test
    // below then fails: such a ray hits nothing.
    sx = d[kx] / d[kz];
    sy = d[ky] / d[kz];
    sz = 1.0 / d[kz];
}

void MeshTriangles::reserve(std::size_t positions, std::size_t normals, std::size_t texCoords,
                            std::size_t triangles) {
    positions_.reserve(3 * positions);
    normals_.reserve(3 * normals);
    texCoords_.reserve(2 * texCoords);
    corners_.reserve(3 * triangles);
}

void MeshTriangles::addPosition(float x, float y, float z) {
    positions_.push_back(x);
    positions_.push_back(y);
    positions_.push_back(z);
}

void MeshTriangles::addNormal(float x, float y, float z) {
    normals_.push_back(x);
    normals_.push_back(y);
    normals_.push_back(z);
}

void MeshTriangles::addTexCoord(float u, float v) {
    texCoords_.push_back(u);
    texCoords_.push_back(v);
}

void MeshTriangles::addTriangle(const std::array<std::uint32_t, 3>& positions,
                                const std::array<std::uint32_t, 3>& normals,
                                const std::array<std::uint32_t, 3>& texCoords) {
    // The normal and texture tables are started only at the first triangle
    // that needs them; the triangles before it get kNone.
    if (normals[0] != kNone && !anyNormals_) {
        anyNormals_ = true;
        normalIndex_.assign(corners_.size(), kNone);
    }
    if (texCoords[0] != kNone && !anyTexCoords_) {
        anyTexCoords_ = true;
        texIndex_.assign(corners_.size(), kNone);
    }
    corners_.insert(corners_.end(), positions.begin(), positions.end());
    if (anyNormals_) normalIndex_.insert(normalIndex_.end(), normals.begin(), normals.end());
    if (anyTexCoords_) texIndex_.insert(texIndex_.end(), texCoords.begin(), texCoords.end());
}

void MeshTriangles::addPositions(const float* xyz, std::size_t count) {
    positions_.insert(positions_.end(), xyz, xyz + 3 * count);
}

void MeshTriangles::addNormals(const float* xyz, std::size_t count) {
    normals_.insert(normals_.end(), xyz, xyz + 3 * count);
}

void MeshTriangles::addTexCoords(const float* uv, std::size_t count) {
    texCoords_.insert(texCoords_.end(), uv, uv + 2 * count);
}

void MeshTriangles::addTriangles(const std::uint32_t* positions, const std::uint32_t* normals,
                                 const std::uint32_t* texCoords, std::size_t count) {
    const auto anyOf = [count](const std::uint32_t* table) {
        for (std::size_t k = 0; k < 3 * count; k += 3)
            if (table[k] != kNone) return true;
        return false;
    };
    if (!anyNormals_ && anyOf(normals)) {
        anyNormals_ = true;
        normalIndex_.assign(corners_.size(), kNone);
    }
    if (!anyTexCoords_ && anyOf(texCoords)) {
        anyTexCoords_ = true;
        texIndex_.assign(corners_.size(), kNone);
    }
    corners_.insert(corners_.end(), positions, positions + 3 * count);
    if (anyNormals_) normalIndex_.insert(normalIndex_.end(), normals, normals + 3 * count);
    if (anyTexCoords_) texIndex_.insert(texIndex_.end(), texCoords, texCoords + 3 * count);
}

void MeshTriangles::finish() {
    if (!anyNormals_) {
        normals_.clear();
        normalIndex_.clear();
    }
    if (!anyTexCoords_) {
        texCoords_.clear();
        texIndex_.clear();
    }
    positions_.shrink_to_fit();
    normals_.shrink_to_fit();
    texCoords_.shrink_to_fit();
    corners_.shrink_to_fit();
    normalIndex_.shrink_to_fit();
    texIndex_.shrink_to_fit();
    materials_.shrink_to_fit();
}

void MeshTriangles::clear() {
    *this = MeshTriangles();
}

double MeshTriangles::boxMargin(const std::array<float, 3>& lo, const std::array<float, 3>& hi) {
    double extent = 0;
    double position = 0;
    for (int a = 0; a < 3; ++a) {
        extent = std::max(extent, double(hi[a]) - lo[a]);
        position = std::max({position, std::fabs(double(lo[a])), std::fabs(double(hi[a]))});
    }
    return 1e-6 * extent + 1e-9 * position + 1e-30;
}

void MeshTriangles::bounds(std::size_t i, std::array<float, 3>& lo, std::array<float, 3>& hi) const {
    const float* p0 = position(i, 0);
    const float* p1 = position(i, 1);
    const float* p2 = position(i, 2);
    for (int a = 0; a < 3; ++a) {
        lo[a] = std::min(p0[a], std::min(p1[a], p2[a]));
        hi[a] = std::max(p0[a], std::max(p1[a], p2[a]));
    }
}

MeshTriangles::Hit MeshTriangles::intersect(std::size_t i, const RayFrame& f) const {
    Hit hit;
    const float* pa = position(i, 0);
    const float* pb = position(i, 1);
    const float* pc = position(i, 2);

    // Corners relative to the ray origin, then sheared so the ray runs along
    // z. Each corner's values depend only on the corner and the ray, so
    // triangles sharing a corner see the same numbers.
    const double az = pa[f.kz] - f.origin[f.kz];
    const double bz = pb[f.kz] - f.origin[f.kz];
    const double cz = pc[f.kz] - f.origin[f.kz];
    const double ax = (pa[f.kx] - f.origin[f.kx]) - f.sx * az;
    const double ay = (pa[f.ky] - f.origin[f.ky]) - f.sy * az;
    const double bx = (pb[f.kx] - f.origin[f.kx]) - f.sx * bz;
    const double by = (pb[f.ky] - f.origin[f.ky]) - f.sy * bz;
    const double cx = (pc[f.kx] - f.origin[f.kx]) - f.sx * cz;
    const double cy = (pc[f.ky] - f.origin[f.ky]) - f.sy * cz;

    // Edge functions: u belongs to the edge opposite corner a, and so on.
    const double u = cx * by - cy * bx;
    const double v = ax * cy - ay * cx;
    const double w = bx * ay - by * ax;
    // Inside when all three have one sign, zero counting for both; written
    // so that NaN (a zero direction) fails too.
    const bool allNonNegative = u >= 0 && v >= 0 && w >= 0;
    const bool allNonPositive = u <= 0 && v <= 0 && w <= 0;
    if (!allNonNegative && !allNonPositive) return hit;
    const double det = u + v + w;
    if (det == 0 || !std::isfinite(det)) return hit;  // edge-on ray or degenerate triangle

    const double t = (u * az + v * bz + w * cz) * f.sz / det;
    // A direction too short to normalise can give an infinite parameter.
    if (!(t >= 0) || !std::isfinite(t)) return hit;

    // For a ray (almost) edge-on to a (nearly) degenerate triangle the edge
    // functions are rounding noise, and so is t: the hit must lie in the
    // triangle's box, within the margin the hierarchy's boxes allow for.
    std::array<float, 3> lo;
    std::array<float, 3> hi;
    bounds(i, lo, hi);
    const double margin = boxMargin(lo, hi);
    for (int a = 0; a < 3; ++a) {
        const double p = f.origin[a] + t * f.direction[a];
        if (!(p >= lo[a] - margin && p <= hi[a] + margin)) return hit;
    }
    hit.t = t;
    hit.b0 = u / det;
    hit.b1 = v / det;
    hit.b2 = w / det;
    return hit;
}

Vector3 MeshTriangles::planeNormal(std::size_t i) const {
    const float* p0 = position(i, 0);
    const float* p1 = position(i, 1);
    const float* p2 = position(i, 2);
    const Vector3 e1(double(p1[0]) - p0[0], double(p1[1]) - p0[1], double(p1[2]) - p0[2]);
    const Vector3 e2(double(p2[0]) - p0[0], double(p2[1]) - p0[1], double(p2[2]) - p0[2]);
    Vector3 n = e1.cross(e2);
    const double length = n.length();
    if (length > 0) n *= 1.0 / length;
    return n;
}

const float* MeshTriangles::normal(std::size_t i, int j) const {
    if (normalIndex_.empty()) return nullptr;
    const std::uint32_t k = normalIndex_[3 * i + j];
    return k == kNone ? nullptr : &normals_[3 * k];
}

const float* MeshTriangles::texCoordAt(std::size_t i, int j) const {
    if (texIndex_.empty()) return nullptr;
    const std::uint32_t k = texIndex_[3 * i + j];
    return k == kNone ? nullptr : &texCoords_[2 * k];
}

bool MeshTriangles::shadingNormal(std::size_t i, const Hit& hit, Vector3& out) const {
    const float* n0 = normal(i, 0);
    if (n0 == nullptr) return false;
    const float* n1 = normal(i, 1);
    const float* n2 = normal(i, 2);
    Vector3 n;
    for (int a = 0; a < 3; ++a) n[a] = hit.b0 * n0[a] + hit.b1 * n1[a] + hit.b2 * n2[a];
    const double length = n.length();
    if (!(length > 0) || !std::isfinite(length)) return false;
    out = n * (1.0 / length);
    return true;
}

TexCoord2 MeshTriangles::texCoord(std::size_t i, const Hit& hit) const {
    const float* t0 = texCoordAt(i, 0);
    if (t0 == nullptr) return TexCoord2(0.0, 0.0);
    const float* t1 = texCoordAt(i, 1);
    const float* t2 = texCoordAt(i, 2);
    return TexCoord2(hit.b0 * t0[0] + hit.b1 * t1[0] + hit.b2 * t2[0],
                     hit.b0 * t0[1] + hit.b1 * t1[1] + hit.b2 * t2[1]);
}

bool MeshTriangles::texCoordDirections(std::size_t i, Vector3& alongU, Vector3& alongV) const {
    const float* uv0 = texCoordAt(i, 0);
    const float* uv1 = texCoordAt(i, 1);
    const float* uv2 = texCoordAt(i, 2);
    if (uv0 == nullptr || uv1 == nullptr || uv2 == nullptr) return false;
    const float* p0 = position(i, 0);
    const float* p1 = position(i, 1);
    const float* p2 = position(i, 2);
    const Vector3 e1(double(p1[0]) - p0[0], double(p1[1]) - p0[1], double(p1[2]) - p0[2]);
    const Vector3 e2(double(p2[0]) - p0[0], double(p2[1]) - p0[1], double(p2[2]) - p0[2]);
    const double du1 = double(uv1[0]) - uv0[0], dv1 = double(uv1[1]) - uv0[1];
    const double du2 = double(uv2[0]) - uv0[0], dv2 = double(uv2[1]) - uv0[1];
    const double det = du1 * dv2 - du2 * dv1;
    if (det == 0.0 || !std::isfinite(det)) return false;
    alongU = (e1 * dv2 - e2 * dv1) * (1.0 / det);
    alongV = (e2 * du1 - e1 * du2) * (1.0 / det);
    return true;
}

void MeshTriangles::buildHierarchy() {
    hierarchy_ = WideBvh();
    built_ = true;
    const std::size_t count = triangleCount();
    if (count == 0) return;
    // Each box widened by twice the margin a hit may lie outside it (the
    // tree rounds it outward to single precision).
    hierarchy_.resize(count);
    parallel::forEach(std::size_t(0), count, std::size_t(4096), [&](std::size_t i) {
        std::array<float, 3> lo;
        std::array<float, 3> hi;
        bounds(i, lo, hi);
        const double margin = 2 * boxMargin(lo, hi);
        hierarchy_.set(i, {lo[0] - margin, lo[1] - margin, lo[2] - margin},
                       {hi[0] + margin, hi[1] + margin, hi[2] + margin}, static_cast<int>(i));
    });
    hierarchy_.build(allowedThreads());
    if (hierarchy_.empty()) return;  // too many triangles for the tree: every ray tests them all

    // The walk reads the triangles of a leaf one after the other.
    auto reorder = [&](std::vector<std::uint32_t>& table) {
        if (table.empty()) return;
        std::vector<std::uint32_t> ordered(table.size());
        parallel::forEach(std::size_t(0), count, std::size_t(4096), [&](std::size_t slot) {
            const std::size_t id = static_cast<std::size_t>(hierarchy_.idAt(static_cast<int>(slot)));
            for (int j = 0; j < 3; ++j) ordered[3 * slot + j] = table[3 * id + j];
        });
        table.swap(ordered);
    };
    reorder(corners_);
    reorder(normalIndex_);
    reorder(texIndex_);
    if (!materials_.empty()) {
        std::vector<std::uint16_t> ordered(materials_.size());
        parallel::forEach(std::size_t(0), count, std::size_t(4096), [&](std::size_t slot) {
            ordered[slot] = materials_[static_cast<std::size_t>(hierarchy_.idAt(static_cast<int>(slot)))];
        });
        materials_.swap(ordered);
    }
}

std::int64_t MeshTriangles::nearest(const Ray& ray, Hit& hit) const {
    return nearestKept(ray, hit, [](std::size_t, const Hit&) { return true; });
}

bool MeshTriangles::bounds(std::array<double, 3>& lo, std::array<double, 3>& hi) const {
    if (empty()) return false;
    lo.fill(std::numeric_limits<double>::infinity());
    hi.fill(-std::numeric_limits<double>::infinity());
    for (std::size_t i = 0; i < triangleCount(); ++i) {
        std::array<float, 3> l;
        std::array<float, 3> h;
        bounds(i, l, h);
        for (int a = 0; a < 3; ++a) {
            lo[a] = std::min(lo[a], double(l[a]));
            hi[a] = std::max(hi[a], double(h[a]));
        }
    }
    return true;
}

std::size_t MeshTriangles::memoryBytes() const {
    return hierarchy_.memoryBytes() + positions_.capacity() * sizeof(float) + normals_.capacity() * sizeof(float) +
           texCoords_.capacity() * sizeof(float) +
           (corners_.capacity() + normalIndex_.capacity() + texIndex_.capacity()) * sizeof(std::uint32_t) +
           materials_.capacity() * sizeof(std::uint16_t);
}
