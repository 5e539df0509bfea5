// Mesh reading, writing and ray intersection through the triangle hierarchy.
#include "shapes/mesh.h"
#include "shapes/texture_footprint.h"

#include <cmath>
#include <istream>

#include "lexer/flags.h"
#include "lexer/paths.h"
#include "lexer/report.h"
#include "model/image_cache.h"
#include "model/material.h"
#include "model/preview_listener.h"
#include "math/tangent_space.h"
#include "shapes/obj_reader.h"

const MeshTriangles Mesh::empty_;

Mesh::Mesh(const char* sceneDirectory, MeshFiles* files, ImageCache* images) : files_(files), images_(images) {
    copyName(directory_.data(), directory_.size(), sceneDirectory);
}

Mesh::~Mesh() {
    // A window's preview may hold display lists made for this mesh.
    if (PreviewListener* preview = previewListener()) preview->nodeReleased(*this);
}

std::istream& Mesh::read(std::istream& in) {
    FlagSpec table[6];
    commonFlags(table);
    table[4] = {"-f", FLAG_STRING, true, kPathSize, fileName_.data()};
    table[5] = {"-M", FLAG_BOOL, false, sizeof(bool), &ownMaterialOnly_};
    int flagCount = 6;
    if (parseFlags(in, table, flagCount) < 0) {
        report::error(report::here(), "Mesh: flag parsing failed!");
        return in;
    }
    flagsParsed();

    // Whatever is wrong with the file, the directive itself was read: the
    // mesh stays empty and the scene's reading goes on.
    if (!joinPath(path_, directory_.data(), fileName_.data())) {
        report::error(report::here(), "Mesh: path of mesh file longer than ", (kPathSize - 1),
                      " characters: ", directory_.data(), "/", fileName_.data());
        return in;
    }
    if (files_ == nullptr) {
        ownFiles_ = std::make_unique<MeshFiles>();
        files_ = ownFiles_.get();
    }
    file_ = files_->load(path_.data());
    if (!ownMaterialOnly_ && !file_->refs().empty()) {
        if (images_ == nullptr) {
            ownImages_ = std::make_unique<ImageCache>();
            images_ = ownImages_.get();
        }
        files_->readMaterials(*file_, *images_);
    }
    return in;
}

std::ostream& Mesh::write(std::ostream& out) const {
    // The file is written by the path it was found at, made absolute when it
    // exists, so the saved scene finds it wherever the scene is saved.
    std::array<char, kPathSize> saved{};
    if (!savedPath(saved, directory_.data(), fileName_.data())) {
        report::error(report::here(), "Mesh: path of mesh file longer than ", (kPathSize - 1), " characters");
        out.setstate(std::ios::failbit);
        return out;
    }
    const std::string extra = std::string(" -f ") + saved.data() + (ownMaterialOnly_ ? " -M" : "");
    return writeHead(out, "mesh", true, extra.c_str());
}

int Mesh::makeLinks(SceneLinks& scene) {
    const int result = Shape::makeLinks(scene);
    // The file's own textured materials need coordinates as much as -m does.
    if (result == 0 && linked() && !ownMaterialOnly_ && file_ && !warnedTexCoords_) {
        if (const char* missing = missingTexCoords()) {
            for (const auto& material : file_->materials().owned) {
                const char* map = material->hasTexture()     ? "a texture"
                                  : material->hasNormalMap() ? "a normal map"
                                  : material->hasCutout()    ? "a cut-out map"
                                                             : nullptr;
                if (map == nullptr) continue;
                warnedTexCoords_ = true;
                report::warning(report::here(), "material ", material->name(), " has ", map,
                                ", but this shape gives no texture coordinates to map it by; ", missing);
                break;
            }
        }
    }
    // A bump scale (-u) asks for the bump maps of the mesh's materials, which
    // need texture coordinates as much as textures do.
    if (result == 0 && linked() && bumpMapped_ && !warnedBumpCoords_ && file_ && !triangles().empty() &&
        triangles().texCoordCount() == 0) {
        const Material* bumpy = material_->hasBumpMap() ? material_ : nullptr;
        if (!ownMaterialOnly_)
            for (const auto& material : file_->materials().owned)
                if (bumpy == nullptr && material->hasBumpMap()) bumpy = material.get();
        if (bumpy != nullptr) {
            warnedBumpCoords_ = true;
            report::warning(report::here(), "material ", bumpy->name(),
                            " has a bump map, but this shape gives no texture coordinates to map it by; ",
                            missingTexCoords());
        }
    }
    // Whether any material of a face maps its normals or cuts its faces,
    // asked once here rather than at every hit.
    normalMapped_ = material_ != nullptr && material_->hasNormalMap();
    cutouts_ = material_ != nullptr && material_->hasCutout();
    if (!ownMaterialOnly_ && file_)
        for (const auto& material : file_->materials().owned) {
            normalMapped_ = normalMapped_ || material->hasNormalMap();
            cutouts_ = cutouts_ || material->hasCutout();
        }
    prepare();
    return result;
}

const char* Mesh::missingTexCoords() const {
    if (triangles().empty() || triangles().texCoordCount() != 0) return nullptr;
    return "give its OBJ file texture coordinates (vt lines, and faces whose corners use them: v/vt)";
}

void Mesh::prepare() {
    if (file_) file_->prepare();
}

std::int64_t Mesh::nearestHit(const Ray& ray, MeshTriangles::Hit& hit) const {
    if (!cutouts_) return triangles().nearest(ray, hit);
    // Only a hit on a face of a cut-out material with texture coordinates
    // looks at the map; a ray through a hole goes on to what lies beyond.
    return triangles().nearestKept(ray, hit, [this](std::size_t i, const MeshTriangles::Hit& h) {
        const Material* material = materialOf(i);
        if (material == nullptr || !material->hasCutout() || triangles().texCoordAt(i, 0) == nullptr) return true;
        const TexCoord2 at = triangles().texCoord(i, h);
        return !material->cutAway(at[0], at[1]);
    });
}

double Mesh::occluderDistance(Intersection& rec, double, double) const {
    if (!linked()) return -1;
    MeshTriangles::Hit hit;
    return nearestHit(rec.ray, hit) < 0 ? -1 : hit.t;
}

double Mesh::intersect(Intersection& rec) const {
    if (!linked()) return -1;  // an unlinked mesh is an empty node

    MeshTriangles::Hit hit;
    const std::int64_t index = nearestHit(rec.ray, hit);
    if (index < 0) return -1;

    const std::size_t i = static_cast<std::size_t>(index);
    const Vector3& d = rec.ray.direction;
    rec.hitPoint = rec.ray.origin + d * hit.t;
    const Vector3 plane = triangles().planeNormal(i);
    // The winding decides the side, as for the triangle.
    rec.entering = !(plane.dot(d) > 0);
    // The interpolated vertex normal, else the plane's, turned towards the
    // ray; a normal map turns it first, on the side its frame was built.
    Vector3 normal;
    if (!triangles().shadingNormal(i, hit, normal)) normal = plane;
    const bool away = normal.dot(d) > 0;
    rec.material = materialOf(i);
    rec.texCoord = triangles().texCoord(i, hit);
    if (rec.differential != nullptr && rec.material != nullptr &&
        (rec.material->hasTexture() || rec.material->hasBumpMap() || rec.material->hasNormalMap()))
        texFootprint(i, plane, rec);
    if (normalMapped_ && rec.material != nullptr && rec.material->hasNormalMap())
        normal = normalMapped(i, normal, rec, *rec.material);
    rec.normal = away ? -normal : normal;
    if (bumpMapped_ && rec.material != nullptr && rec.material->hasBumpMap()) bumpNormal(i, rec);
    return hit.t;
}

// The texture coordinate is linear across the triangle's plane: the
// footprint from its corners' positions and coordinates.
void Mesh::texFootprint(std::size_t i, const Vector3& plane, Intersection& rec) const {
    rec.texFootprint = false;  // for a triangle without texture coordinates
    const float* uv0 = triangles().texCoordAt(i, 0);
    const float* uv1 = triangles().texCoordAt(i, 1);
    const float* uv2 = triangles().texCoordAt(i, 2);
    if (uv0 == nullptr || uv1 == nullptr || uv2 == nullptr) return;
    const float* p0 = triangles().position(i, 0);
    const float* p1 = triangles().position(i, 1);
    const float* p2 = triangles().position(i, 2);
    const Point3 corner(p0[0], p0[1], p0[2]);
    const Vector3 e1(double(p1[0]) - p0[0], double(p1[1]) - p0[1], double(p1[2]) - p0[2]);
    const Vector3 e2(double(p2[0]) - p0[0], double(p2[1]) - p0[1], double(p2[2]) - p0[2]);
    const TexCoord2 t0(uv0[0], uv0[1]);
    const TexCoord2 t1(uv1[0], uv1[1]);
    const TexCoord2 t2(uv2[0], uv2[1]);
    setTexFootprint(rec, plane,
                    [&](const Point3& q) { return planarTexCoord(q, corner, e1, e2, t0, t1, t2); });
}

// The surface's directions of rising u and v, from the triangle's edges and
// the differences of their texture coordinates, made perpendicular to the
// normal. A few dozen operations per bump-mapped hit, nothing allocated.
void Mesh::bumpNormal(std::size_t i, Intersection& rec) const {
    Vector3 alongU;
    Vector3 alongV;
    if (!triangles().texCoordDirections(i, alongU, alongV)) return;
    const Vector3& n = rec.normal;
    alongU -= n * alongU.dot(n);
    alongV -= n * alongV.dot(n);
    if (alongU.length() == 0.0 || alongV.length() == 0.0) return;
    alongU.normalize();
    alongV.normalize();
    rec.material->bumpNormal(rec.normal, alongV, alongU, rec, bumpScale_);
}

Vector3 Mesh::normalMapped(std::size_t i, const Vector3& normal, const Intersection& rec,
                           const Material& material) const {
    // Triangles without texture coordinates have nothing to map by.
    if (triangles().texCoordAt(i, 0) == nullptr) return normal;
    Vector3 alongU;
    Vector3 alongV;
    if (!triangles().texCoordDirections(i, alongU, alongV)) alongU = alongV = Vector3();
    const TangentFrame frame = tangentFrame(normal, alongU, alongV);
    return material.mappedNormal(frame, rec);
}
