// The triangle-mesh primitive ("#mesh"): the triangles of an OBJ file,
// placed like any shape by the groups around it. The file is named by -f,
// relative to the directory of the scene the directive stands in. Meshes
// that name one file share its triangles (shapes/mesh_files.h).
//
// The faces of the file take the materials it names (usemtl, from its
// mtllib libraries: shapes/mtl_reader.h); -m is the material of the faces
// before any usemtl and of those whose material is not found, and of all
// of them with -M, which leaves the file's materials unread.
//
// A file that cannot be read leaves an empty mesh (never hit, drawn as
// nothing) after one message; the scene's reading goes on.
#pragma once

#include <array>
#include <iosfwd>
#include <memory>

#include "lexer/limits.h"
#include "model/shape.h"
#include "shapes/mesh_files.h"
#include "shapes/mesh_triangles.h"

class Mesh : public Shape {
public:
    // sceneDirectory is where a relative -f path is looked for (empty or
    // null: the current directory); files are the scene's mesh files and
    // images its texture images (null: the mesh reads its files for itself).
    explicit Mesh(const char* sceneDirectory = nullptr, MeshFiles* files = nullptr, ImageCache* images = nullptr);
    ~Mesh() override;

    // The nearest triangle hit. The normal faces the ray: the interpolated
    // vertex normal where the triangle has them, else the plane normal;
    // entering is true when the ray meets the side the winding's plane
    // normal points to. texCoord is always written: interpolated from the
    // file's texture coordinates, (0, 0) without them. The face material's
    // normal map turns the normal; its cut-out map lets the ray pass
    // through the holes (see nearestHit).
    double intersect(Intersection& rec) const override;
    // The distance intersect returns, without its record (holes passed
    // through alike).
    double occluderDistance(Intersection& rec, double near, double far) const override;
    void accept(NodeVisitor& visitor) const override { visitor.visit(*this); }
    // Resolves the material and builds the hierarchy (once). A mesh whose
    // file could not be read links like any shape: only its material counts.
    // The hit's material is the triangle's own from the file, or -m.
    int makeLinks(SceneLinks& scene) override;
    std::istream& read(std::istream& in) override;
    std::ostream& write(std::ostream& out) const override;
    // Builds the hierarchy over the triangles, the first time only;
    // makeLinks calls it.
    void prepare();

    // -f as given, and the path it was opened as.
    const char* fileName() const { return fileName_.data(); }
    const char* path() const { return path_.data(); }
    const MeshTriangles& triangles() const { return file_ ? file_->triangles() : empty_; }
    // The file read, with its materials; null until one was.
    const MeshFile* file() const { return file_.get(); }
    // The box around every triangle; false for an empty mesh.
    bool bounds(std::array<double, 3>& lo, std::array<double, 3>& hi) const { return triangles().bounds(lo, hi); }
    // Bytes held by the triangles and their hierarchy (shared with other
    // meshes of the same file).
    std::size_t memoryBytes() const { return triangles().memoryBytes(); }
    // -M: the file's materials are ignored.
    bool ownMaterialOnly() const { return ownMaterialOnly_; }
    // The material triangle i (as numbered by triangles()) is shaded with.
    const Material* triangleMaterial(std::size_t i) const { return materialOf(i); }

protected:
    // The file's faces carry the coordinates, whatever the flags say.
    const char* missingTexCoords() const override;

private:
    // The nearest triangle hit (MeshTriangles::nearest), passing through
    // the faces cut away where the ray meets them: the hit of a face whose
    // material has a cut-out map, and that has texture coordinates, counts
    // only where the map keeps the surface. intersect and occluderDistance
    // both ask it, so shadows fall through the holes too. For a cut-out
    // face hit, one interpolation and one texture lookup.
    std::int64_t nearestHit(const Ray& ray, MeshTriangles::Hit& hit) const;
    // Turns rec.normal by the bump map of rec.material with the frame of
    // triangle i's texture coordinates; a triangle whose coordinates give no
    // frame is left smooth.
    void bumpNormal(std::size_t i, Intersection& rec) const;
    // The unit normal (on the side of the triangle's own normal, before it
    // is turned towards the ray) that material's normal map gives at the
    // hit's texture coordinate on triangle i (over its footprint with
    // filtered lookups), in the frame of the triangle's texture coordinates
    // (math/tangent_space.h); normal itself for a triangle without texture
    // coordinates.
    Vector3 normalMapped(std::size_t i, const Vector3& normal, const Intersection& rec,
                         const Material& material) const;
    // With a ray differential: the hit's texture footprint on triangle i,
    // whose plane normal is plane.
    void texFootprint(std::size_t i, const Vector3& plane, Intersection& rec) const;
    // The material triangle i is drawn and shaded with.
    const Material* materialOf(std::size_t i) const {
        const Material* own = ownMaterialOnly_ || !file_ ? nullptr : file_->materialOf(i);
        return own != nullptr ? own : material_;
    }

    std::array<char, kPathSize> directory_{};
    std::array<char, kPathSize> fileName_{};
    std::array<char, kPathSize> path_{};
    MeshFiles* files_;
    std::unique_ptr<MeshFiles> ownFiles_;  // when the mesh was given none
    ImageCache* images_;
    std::unique_ptr<ImageCache> ownImages_;  // when the mesh was given none
    bool ownMaterialOnly_ = false;
    bool warnedBumpCoords_ = false;  // a bump map without coordinates was told
    // Some face's material has a normal map: only then does a hit ask its
    // material for one (one test of this flag per hit otherwise).
    bool normalMapped_ = false;
    // Some face's material has a cut-out map: only then are hits filtered
    // through it (one test of this flag per ray otherwise).
    bool cutouts_ = false;
    std::shared_ptr<MeshFile> file_;       // null until a file was read
    static const MeshTriangles empty_;
};
