#include "render/emitters.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <typeinfo>
#include <unordered_map>

#include "model/material.h"
#include "model/shape.h"
#include "model/shape_group.h"
#include "scene/group.h"
#include "scene/instance.h"
#include "shapes/box.h"
#include "shapes/mesh.h"
#include "shapes/mesh_triangles.h"
#include "shapes/sphere.h"
#include "shapes/triangle.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

// Where `target` lies within [below, above), as a number of [0, 1): the
// part of a choice left once it chose the interval, which then draws the
// point, so that the points of several emitters (or triangles) together
// keep the spread of the numbers that chose them.
double restOf(double target, double below, double above) {
    const double share = above - below;
    if (!(share > 0.0)) return 0.0;
    return std::min(std::max((target - below) / share, 0.0), std::nextafter(1.0, 0.0));
}

double power(const Color3& c) { return (c[0] + c[1] + c[2]) / 3.0; }

// Whether the material's emission may be sampled: it emits, with no
// negative channel, and no texture filters it unless the shape drawn on
// gives the drawn point its texture coordinate (`textured`).
bool samplable(const Material& material, bool textured = false) {
    const Color3& e = material.emissive();
    return e[0] >= 0.0 && e[1] >= 0.0 && e[2] >= 0.0 && power(e) > 0.0 && (textured || !material.hasTexture());
}

bool emits(const Material& material) {
    const Color3& e = material.emissive();
    return e[0] != 0.0 || e[1] != 0.0 || e[2] != 0.0;
}

// The one scale of a transform that keeps spheres spheres, or 0 for any
// other (a stretch or a shear).
double similarityScale(const Matrix& m) {
    Vector3 axis[3];
    for (int c = 0; c < 3; ++c) axis[c] = Vector3(m(0, c), m(1, c), m(2, c));
    const double s0 = axis[0].dot(axis[0]);
    if (!(s0 > 0.0) || !std::isfinite(s0)) return 0.0;
    constexpr double kTolerance = 1e-9;
    for (int i = 0; i < 3; ++i) {
        if (std::fabs(axis[i].dot(axis[i]) - s0) > kTolerance * s0) return 0.0;
        if (std::fabs(axis[i].dot(axis[(i + 1) % 3])) > kTolerance * s0) return 0.0;
    }
    if (m(3, 0) != 0.0 || m(3, 1) != 0.0 || m(3, 2) != 0.0 || m(3, 3) != 1.0) return 0.0;
    return std::sqrt(s0);
}

// The matrix whose columns are the cofactors of m's turning and scaling
// part: it carries normals as m's inverse transpose does, up to their
// length and side, and needs no inverse (a flat transform has none).
Matrix cofactors(const Matrix& m) {
    Vector3 axis[3];
    for (int c = 0; c < 3; ++c) axis[c] = Vector3(m(0, c), m(1, c), m(2, c));
    const Vector3 column[3] = {axis[1].cross(axis[2]), axis[2].cross(axis[0]), axis[0].cross(axis[1])};
    Matrix n = Matrix::identity();
    for (int c = 0; c < 3; ++c)
        for (int r = 0; r < 3; ++r) n(r, c) = column[c][r];
    return n;
}

Point3 worldCorner(const Matrix& toWorld, const MeshTriangles& triangles, std::size_t i, int j) {
    const float* p = triangles.position(i, j);
    return toWorld.transformPoint(Point3(p[0], p[1], p[2]));
}

double triangleArea(const Vector3& b, const Vector3& c) { return 0.5 * b.cross(c).length(); }

// A placed mesh's triangles that may be sampled, before the materials are
// judged.
struct PendingMesh {
    const Mesh* mesh;
    Matrix toWorld;
    std::vector<std::uint32_t> triangles;
};

struct Gathering {
    explicit Gathering(bool bumps) : bumpMaps(bumps) {}

    const bool bumpMaps;
    std::vector<Emitters::Emitter> emitters;
    std::vector<PendingMesh> meshes;
    std::size_t meshTriangles = 0;
    std::unordered_map<const Mesh*, std::vector<std::uint32_t>> candidates;
    std::vector<const Material*> refused;  // emissive materials of surfaces not sampled
    bool overflow = false;

    void add(const Emitters::Emitter& e) {
        if (emitters.size() >= Emitters::kMostEmitters) {
            overflow = true;
            return;
        }
        emitters.push_back(e);
    }

    // Whether the shape's bump map turns the normals of its hits.
    bool bumped(const Shape& shape, const Material& material) const {
        return bumpMaps && shape.bumpMapped() && material.hasBumpMap();
    }

    // One emitter per pair of opposite faces.
    void addBox(const Box& box, const Material* material, const Matrix& toWorld) {
        const Point3& centre = box.center();
        const Vector3& size = box.size();
        for (int axis = 0; axis < 3; ++axis) {
            const int u = (axis + 1) % 3;
            const int v = (axis + 2) % 3;
            Vector3 edgeU, edgeV, depth;
            edgeU[u] = size[u];
            edgeV[v] = size[v];
            depth[axis] = -size[axis];
            const Vector3 b = toWorld.transformVector(edgeU);
            const Vector3 c = toWorld.transformVector(edgeV);
            // Faces without area emit nothing anyone sees.
            if (!(b.cross(c).length() > 0.0)) continue;
            Point3 corner = centre;
            corner[axis] += 0.5 * size[axis];
            corner[u] -= 0.5 * size[u];
            corner[v] -= 0.5 * size[v];
            add(Emitters::Emitter{Emitters::Kind::kBoxFaces, material, toWorld.transformPoint(corner), b, c,
                                  toWorld.transformVector(depth), nullptr, 0.0, 0});
        }
    }

    // The mesh's emissive triangles whose materials may be sampled, found
    // once per mesh however often instances place it; the others' emissive
    // materials are refused then.
    const std::vector<std::uint32_t>& candidatesOf(const Mesh& mesh) {
        const auto found = candidates.find(&mesh);
        if (found != candidates.end()) return found->second;
        std::vector<std::uint32_t> list;
        const Material* lastRefused = nullptr;
        const MeshTriangles& triangles = mesh.triangles();
        for (std::size_t i = 0; i < triangles.triangleCount(); ++i) {
            const Material* material = mesh.triangleMaterial(i);
            if (material == nullptr || !emits(*material)) continue;
            // A normal map turns a hit's normal, a cut-out map takes away
            // parts of the triangle: neither is known where a point is drawn.
            if (!samplable(*material, true) || bumped(mesh, *material) || material->hasNormalMap() ||
                material->hasCutout()) {
                if (material != lastRefused) refused.push_back(material);
                lastRefused = material;
                continue;
            }
            list.push_back(static_cast<std::uint32_t>(i));
        }
        return candidates.emplace(&mesh, std::move(list)).first->second;
    }

    void addMesh(const Mesh& mesh, const Matrix& toWorld) {
        const MeshTriangles& triangles = mesh.triangles();
        PendingMesh pending{&mesh, toWorld, {}};
        for (const std::uint32_t i : candidatesOf(mesh)) {
            const Point3 a = worldCorner(toWorld, triangles, i, 0);
            const Vector3 b(a, worldCorner(toWorld, triangles, i, 1));
            const Vector3 c(a, worldCorner(toWorld, triangles, i, 2));
            if (!(triangleArea(b, c) > 0.0)) continue;
            if (meshTriangles >= Emitters::kMostMeshTriangles) {
                overflow = true;
                return;
            }
            ++meshTriangles;
            pending.triangles.push_back(static_cast<std::uint32_t>(i));
        }
        if (pending.triangles.empty()) return;
        add(Emitters::Emitter{Emitters::Kind::kMesh, nullptr, Point3(), Vector3(), Vector3(), Vector3(), nullptr,
                              0.0, meshes.size()});
        meshes.push_back(std::move(pending));
    }

    // The link step bounds the depth of groups and instances, and so this
    // recursion.
    void visit(const ShapeGroup& node, const Matrix& toWorld) {
        if (overflow) return;  // nothing will be sampled
        if (const auto* group = dynamic_cast<const Group*>(&node)) {
            const Matrix inner = toWorld * group->transform();
            for (const auto& child : group->children()) visit(*child, inner);
            return;
        }
        if (const auto* instance = dynamic_cast<const Instance*>(&node)) {
            if (instance->group() != nullptr) visit(*instance->group(), toWorld);
            return;
        }
        const auto* shape = dynamic_cast<const Shape*>(&node);
        if (shape == nullptr || shape->material() == nullptr) return;
        // A mesh's triangles wear the materials of its file.
        if (const auto* mesh = dynamic_cast<const Mesh*>(&node)) {
            addMesh(*mesh, toWorld);
            return;
        }
        if (!emits(*shape->material())) return;
        const Material* material = shape->material();
        const bool triangle = typeid(node) == typeid(Triangle);
        if (samplable(*material, triangle)) {
            if (const Sphere* sphere = Sphere::of(node)) {
                const double scale = similarityScale(toWorld);
                if (scale > 0.0 && sphere->radius() > 0.0) {
                    add(Emitters::Emitter{Emitters::Kind::kSphere, material, toWorld.transformPoint(sphere->center()),
                                          Vector3(), Vector3(), Vector3(), nullptr, sphere->radius() * scale, 0});
                    return;
                }
            } else if (triangle) {
                const auto& shape3 = static_cast<const Triangle&>(node);
                const Point3 a = toWorld.transformPoint(shape3.vertex(0));
                const Vector3 b(a, toWorld.transformPoint(shape3.vertex(1)));
                const Vector3 c(a, toWorld.transformPoint(shape3.vertex(2)));
                if (b.cross(c).length() > 0.0)
                    add(Emitters::Emitter{Emitters::Kind::kTriangle, material, a, b, c, Vector3(),
                                          material->hasTexture() ? &shape3.texCoord(0) : nullptr, 0.0, 0});
                return;  // a triangle without area emits nothing anyone sees
            } else if (typeid(node) == typeid(Box) && !bumped(*shape, *material)) {
                addBox(static_cast<const Box&>(node), material, toWorld);
                return;
            }
        }
        refused.push_back(material);
    }
};

double area(const Emitters::Emitter& e) {
    if (e.kind == Emitters::Kind::kSphere) return 4.0 * kPi * e.radius * e.radius;
    if (e.kind == Emitters::Kind::kBoxFaces) return 2.0 * e.b.cross(e.c).length();
    return 0.5 * e.b.cross(e.c).length();
}

}  // namespace

Emitters::Emitters(const ShapeGroup& root, bool bumpMaps) {
    Gathering gathering(bumpMaps);
    gathering.visit(root, Matrix::identity());
    if (gathering.overflow) return;
    const std::less<const Material*> before;
    std::sort(gathering.refused.begin(), gathering.refused.end(), before);
    const auto isRefused = [&](const Material* m) {
        return std::binary_search(gathering.refused.begin(), gathering.refused.end(), m, before);
    };
    // Each material's surfaces, counted by kind, to refuse those on both
    // kinds or on too many spheres.
    std::vector<Sampled> kinds;
    std::vector<const Material*> meshMaterials;
    // Whether each gathered sphere, triangle or face counted here, and so
    // may stay below.
    std::vector<char> counted(gathering.emitters.size(), 0);
    for (std::size_t n = 0; n < gathering.emitters.size(); ++n) {
        const Emitter& e = gathering.emitters[n];
        if (e.kind == Kind::kMesh) {
            meshMaterials.clear();
            const PendingMesh& pending = gathering.meshes[e.mesh];
            for (const std::uint32_t i : pending.triangles) meshMaterials.push_back(pending.mesh->triangleMaterial(i));
            std::sort(meshMaterials.begin(), meshMaterials.end(), before);
            meshMaterials.erase(std::unique(meshMaterials.begin(), meshMaterials.end()), meshMaterials.end());
            for (const Material* m : meshMaterials)
                if (!isRefused(m)) kinds.push_back(Sampled{m, 0.0, 0.0, {}, 0, false});
            continue;
        }
        if (isRefused(e.material)) continue;
        const double p = power(e.material->emissive()) * area(e);
        if (!(p > 0.0) || !std::isfinite(total_ + p)) continue;
        total_ += p;
        counted[n] = 1;
        kinds.push_back(
            Sampled{e.material, 0.0, 0.0, {}, e.kind == Kind::kSphere ? std::size_t{1} : 0, e.kind == Kind::kBoxFaces});
    }
    std::sort(kinds.begin(), kinds.end(), [&](const Sampled& x, const Sampled& y) { return before(x.material, y.material); });
    for (std::size_t k = 0; k < kinds.size();) {
        std::size_t spheres = 0, boxes = 0, end = k;
        for (; end < kinds.size() && kinds[end].material == kinds[k].material; ++end) {
            spheres += kinds[end].sphereCount;
            boxes += kinds[end].boxes ? 1 : 0;
        }
        const std::size_t count = end - k;
        if ((spheres == 0 && (boxes == 0 || boxes == count)) || (spheres == count && spheres <= kMostSpheres))
            sampled_.push_back(Sampled{kinds[k].material, 0.0, 0.0, {}, 0, boxes != 0});
        k = end;
    }
    const auto entryOf = [&](const Material* m) -> Sampled* {
        const auto at = std::lower_bound(sampled_.begin(), sampled_.end(), m,
                                         [&](const Sampled& x, const Material* y) { return before(x.material, y); });
        return at == sampled_.end() || at->material != m ? nullptr : &*at;
    };
    // The emitters of sampled materials stay, their powers summed in the
    // order of the tree; a mesh keeps the triangles of sampled materials.
    double total = 0.0;
    for (std::size_t n = 0; n < gathering.emitters.size(); ++n) {
        const Emitter& e = gathering.emitters[n];
        if (e.kind == Kind::kMesh) {
            PendingMesh& pending = gathering.meshes[e.mesh];
            MeshEmitter placed{pending.mesh, pending.toWorld, cofactors(pending.toWorld), {}, {}};
            const MeshTriangles& triangles = pending.mesh->triangles();
            double sum = 0.0;
            for (const std::uint32_t i : pending.triangles) {
                const Material* m = pending.mesh->triangleMaterial(i);
                if (entryOf(m) == nullptr) continue;
                const Point3 a = worldCorner(placed.toWorld, triangles, i, 0);
                const Vector3 b(a, worldCorner(placed.toWorld, triangles, i, 1));
                const Vector3 c(a, worldCorner(placed.toWorld, triangles, i, 2));
                const double p = power(m->emissive()) * triangleArea(b, c);
                if (!std::isfinite(sum + p)) continue;
                sum += p;
                placed.index.push_back(i);
                placed.cumulative.push_back(sum);
            }
            if (placed.index.empty() || !(sum > 0.0) || !std::isfinite(total + sum)) continue;
            total += sum;
            emitters_.push_back(
                Emitter{Kind::kMesh, nullptr, Point3(), Vector3(), Vector3(), Vector3(), nullptr, 0.0, meshes_.size()});
            meshes_.push_back(std::move(placed));
            cumulative_.push_back(total);
            continue;
        }
        Sampled* const entry = counted[n] != 0 ? entryOf(e.material) : nullptr;
        if (entry == nullptr) continue;
        const double p = power(e.material->emissive()) * area(e);
        if (!(p > 0.0) || !std::isfinite(total + p)) continue;
        total += p;
        if (e.kind == Kind::kSphere) entry->spheres[entry->sphereCount++] = emitters_.size();
        emitters_.push_back(e);
        cumulative_.push_back(total);
    }
    if (emitters_.empty()) {
        sampled_.clear();
        return;
    }
    total_ = total;
    for (Sampled& entry : sampled_) entry.areaDensity = entry.chance = power(entry.material->emissive()) / total_;
}

const Emitters::Sampled* Emitters::find(const Material* material) const {
    const auto at = std::lower_bound(sampled_.begin(), sampled_.end(), material, [](const Sampled& x, const Material* m) {
        return std::less<const Material*>()(x.material, m);
    });
    return at != sampled_.end() && at->material == material ? &*at : nullptr;
}

namespace {

// The solid angle of the cone a sphere of radius r at distance d fills, over
// 2 pi: 1 - cos of its half angle, without the cancellation of a small cone.
double coneShare(double r, double d) {
    const double sine2 = r * r / (d * d);
    return sine2 / (1.0 + std::sqrt(std::max(0.0, 1.0 - sine2)));
}

// A flat piece's density per solid angle seen from `from`, for its density
// per unit area at `hit` with unit normal `normal`.
double flatDensity(double areaDensity, const Point3& from, const Point3& hit, const Vector3& normal) {
    const Vector3 way(from, hit);
    const double d2 = way.dot(way);
    const double cosine = std::fabs(way.dot(normal)) / std::sqrt(d2);
    return cosine > 0.0 ? areaDensity * d2 / cosine : 0.0;
}

}  // namespace

double Emitters::sphereDensity(std::size_t i, const Point3& from) const {
    const Emitter& e = emitters_[i];
    const double d = Vector3(from, e.a).length();
    if (!(d > e.radius)) return 0.0;
    const double chance = power(e.material->emissive()) * area(e) / total_;
    return chance / (2.0 * kPi * coneShare(e.radius, d));
}

double Emitters::density(const Material* material, const Point3& from, const Point3& hit, const Vector3& normal,
                         bool entering) const {
    const Sampled* entry = find(material);
    if (entry == nullptr) return 0.0;
    // A box's face seen from outside is drawn whenever its pair is.
    if (entry->boxes) return flatDensity(entry->areaDensity * (entering ? 2.0 : 1.0), from, hit, normal);
    if (entry->sphereCount == 0) return flatDensity(entry->areaDensity, from, hit, normal);
    // The sphere whose surface the hit lies closest to.
    std::size_t best = entry->spheres[0];
    double bestGap = -1.0;
    for (std::size_t k = 0; k < entry->sphereCount; ++k) {
        const Emitter& e = emitters_[entry->spheres[k]];
        const double gap = std::fabs(Vector3(e.a, hit).length() - e.radius) / e.radius;
        if (bestGap < 0.0 || gap < bestGap) {
            bestGap = gap;
            best = entry->spheres[k];
        }
    }
    return sphereDensity(best, from);
}

EmitterPoint Emitters::meshPoint(const MeshEmitter& mesh, const Point3& from, double target, double y) const {
    const std::size_t j = std::min<std::size_t>(
        static_cast<std::size_t>(std::upper_bound(mesh.cumulative.begin(), mesh.cumulative.end(), target) -
                                 mesh.cumulative.begin()),
        mesh.index.size() - 1);
    const SamplePoint2 cell{restOf(target, j == 0 ? 0.0 : mesh.cumulative[j - 1], mesh.cumulative[j]), y};
    const std::size_t i = mesh.index[j];
    const MeshTriangles& triangles = mesh.mesh->triangles();
    const Material* material = mesh.mesh->triangleMaterial(i);
    const Point3 a = worldCorner(mesh.toWorld, triangles, i, 0);
    const Vector3 b(a, worldCorner(mesh.toWorld, triangles, i, 1));
    const Vector3 c(a, worldCorner(mesh.toWorld, triangles, i, 2));
    const double root = std::sqrt(cell.x);
    const double u = 1.0 - root;
    const double v = cell.y * root;
    EmitterPoint p;
    p.emission = material->emissive();
    p.material = material;
    p.position = a + b * (1.0 - u - v) + c * v;
    p.normal = b.cross(c);
    p.normal.normalize();
    const double areaDensity = find(material)->areaDensity;
    p.density = flatDensity(areaDensity, from, p.position, p.normal);
    p.hitDensity = p.density;
    // A hit there carries the interpolated normal, which judges its weight.
    MeshTriangles::Hit hit;
    hit.b0 = u;
    hit.b1 = 1.0 - u - v;
    hit.b2 = v;
    p.texCoord = triangles.texCoord(i, hit);
    Vector3 smooth;
    if (triangles.shadingNormal(i, hit, smooth)) {
        smooth = mesh.normalToWorld.transformVector(smooth);
        const double length = smooth.length();
        if (length > 0.0 && std::isfinite(length))
            p.hitDensity = flatDensity(areaDensity, from, p.position, smooth / length);
    }
    return p;
}

EmitterPoint Emitters::sample(const Point3& from, const SamplePoint2& numbers) const {
    const double target = numbers.x * cumulative_.back();
    const std::size_t i = std::min<std::size_t>(
        static_cast<std::size_t>(std::upper_bound(cumulative_.begin(), cumulative_.end(), target) - cumulative_.begin()),
        emitters_.size() - 1);
    const Emitter& e = emitters_[i];
    const double below = i == 0 ? 0.0 : cumulative_[i - 1];
    if (e.kind == Kind::kMesh) {
        // The rest of the choice, within the mesh's power, picks its triangle.
        const MeshEmitter& mesh = meshes_[e.mesh];
        return meshPoint(mesh, from, std::min(std::max(target - below, 0.0), mesh.cumulative.back()), numbers.y);
    }
    const SamplePoint2 cell{restOf(target, below, cumulative_[i]), numbers.y};
    EmitterPoint p;
    p.emission = e.material->emissive();
    p.material = e.material;
    if (e.kind == Kind::kSphere) {
        Vector3 axis(from, e.a);
        const double d = axis.length();
        if (!(d > e.radius)) return p;
        axis = axis / d;
        // cos theta = 1 - u (1 - cos of the half angle), uniform in the cone.
        const double oneMinusCos = cell.x * coneShare(e.radius, d);
        const double cosTheta = 1.0 - oneMinusCos;
        const double sinTheta = std::sqrt(std::max(0.0, oneMinusCos * (2.0 - oneMinusCos)));
        const double phi = 2.0 * kPi * cell.y;
        const OrthonormalFrame frame = frameAround(axis);
        const Vector3 direction =
            frame.u * (sinTheta * std::cos(phi)) + frame.v * (sinTheta * std::sin(phi)) + axis * cosTheta;
        // The nearer crossing of the sphere along the direction.
        const double t = d * cosTheta - std::sqrt(std::max(0.0, e.radius * e.radius - d * d * sinTheta * sinTheta));
        p.position = from + direction * t;
        p.normal = Vector3(e.a, p.position) / e.radius;
        p.density = p.hitDensity = sphereDensity(i, from);
        return p;
    }
    p.normal = e.b.cross(e.c);
    p.normal.normalize();
    if (e.kind == Kind::kBoxFaces) {
        // The outer normal of the face at a, and the side of each face's
        // plane the lit point is on.
        const Vector3 outward = p.normal.dot(e.across) > 0.0 ? -p.normal : p.normal;
        const Point3 opposite = e.a + e.across;
        const bool seesNear = Vector3(e.a, from).dot(outward) > 0.0;
        const bool seesFar = Vector3(opposite, from).dot(outward) < 0.0;
        SamplePoint2 at = cell;
        bool far = seesFar;
        if (!seesNear && !seesFar) {
            // Between the planes: either face by half, the rest of the
            // number spread over the face.
            far = cell.x >= 0.5;
            at.x = far ? 2.0 * cell.x - 1.0 : 2.0 * cell.x;
        }
        p.position = (far ? opposite : e.a) + e.b * at.x + e.c * at.y;
        p.density = p.hitDensity = density(e.material, from, p.position, p.normal, seesNear || seesFar);
        return p;
    }
    const double root = std::sqrt(cell.x);
    const double u = 1.0 - root;
    const double v = cell.y * root;
    p.position = e.a + e.b * (1.0 - u - v) + e.c * v;
    if (e.texCoords != nullptr) {
        // As the triangle's hit interpolates them.
        const TexCoord2* t = e.texCoords;
        p.texCoord = t[0] + (t[1] - t[0]) * (1.0 - u - v) + (t[2] - t[0]) * v;
    }
    p.density = p.hitDensity = density(e.material, from, p.position, p.normal, false);
    return p;
}
